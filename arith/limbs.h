// Limb-vector primitives: the bottom layer of all multi-precision arithmetic.
// Vectors are uint64_t pointers with caller-supplied signed 32-bit counts.
// Nothing here allocates, checks, raises or keeps state; carries, borrows and
// remainders come back as results. Unless a routine says otherwise a result
// vector may coincide exactly with an operand, but must not overlap it partly.
// Routines documented "n >= 1" read a limb before looking at n.
#pragma once
#include "arith/kz64_types.h"

namespace kz {

// Set once at start-up by CPUInfoInit (kz64_hw.h); selects 16-byte loops in
// the routines marked (16-byte). Results never depend on it.
extern bool CPUFastSSE2;
// Set at load time (kz64_hw.cpp) when the processor has mulx and adcx/adox;
// selects the two-carry-chain loops of LimbsMul1, LimbsAddMul1 and
// LimbsSubMul1. Results never depend on it.
extern bool CPUHasMulxAdx;

// p := p + q over n limbs; carry 0/1.
uint64_t LimbsAddN(PQWord p, const uint64_t* q, int32_t n);
// p := p + q + (cin & 1); carry 0/1; n = 0 returns cin & 1.
uint64_t LimbsAddNC(PQWord p, const uint64_t* q, int32_t n, uint64_t cin);
// dst := a + b over n limbs; carry 0/1.
uint64_t LimbsAddN3(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n);
// dst (an limbs) := a (an) + b (bn), an >= bn >= 0; dst may equal a.
uint64_t LimbsAdd(PQWord dst, const uint64_t* a, int32_t an, const uint64_t* b, int32_t bn);
// p := p + w over n limbs; carry 0/1; n = 0 returns w.
uint64_t LimbsAdd1(PQWord p, int32_t n, uint64_t w);
// dst := src + w over n limbs (copy, then LimbsAdd1).
uint64_t LimbsCopyAdd1(PQWord dst, const uint64_t* src, int32_t n, uint64_t w);
// p := p + w with the carry propagated without a length bound.
void LimbsIncr(PQWord p, uint64_t w);
// dst := a + b*2^s, 1 <= s <= 63, n >= 0; returns (b[n-1] >> (64-s)) + carry;
// n = 0 returns 0. dst may equal a.
uint64_t LimbsAddLshN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n, uint32_t s);
// dst := a + 2b (0..2) / a + 4b (0..4); n >= 1; dst may equal a or b.
uint64_t LimbsAddLsh1N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n);
uint64_t LimbsAddLsh2N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n);
// p := p + q*w; returns the carry limb (0 for n = 0); p, q do not overlap.
uint64_t LimbsAddMul1(PQWord p, const uint64_t* q, int32_t n, uint64_t w);
// p := p - q; borrow 0/1.
uint64_t LimbsSubN(PQWord p, const uint64_t* q, int32_t n);
// p := q - p; borrow 0/1.
uint64_t LimbsRSubN(PQWord p, const uint64_t* q, int32_t n);
// dst := a - b; borrow 0/1.
uint64_t LimbsSubN3(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n);
// p (pn limbs) := p - q (qn limbs), pn >= qn >= 0; borrow 0/1.
uint64_t LimbsSub(PQWord p, const uint64_t* q, int32_t pn, int32_t qn);
// p := p - w over n limbs; borrow 0/1; n = 0 returns w.
uint64_t LimbsSub1(PQWord p, int32_t n, uint64_t w);
// p := p - w with the borrow propagated without a length bound.
void LimbsDecr(PQWord p, uint64_t w);
// dst := a - 2b; returns borrow plus the bit shifted out of b (0..2); n >= 1.
uint64_t LimbsSubLsh1N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n);
// p := p - q*w; returns the borrow limb; n >= 1; p, q do not overlap.
uint64_t LimbsSubMul1(PQWord p, const uint64_t* q, int32_t n, uint64_t w);
// dst := src*w; carry limb; dst may equal src or lie below it.
uint64_t LimbsMul1(PQWord dst, const uint64_t* src, int32_t n, uint64_t w);
uint64_t LimbsMul1InPlace(PQWord p, int32_t n, uint64_t w);
// dst[0..n] := src * (v[0] + v[1]*2^64), n+1 limbs written; returns limb n+1.
// n >= 2; dst does not overlap src.
uint64_t LimbsMul2(PQWord dst, const uint64_t* src, int32_t n, const uint64_t* v);
// dst := 2*src; top bit out.
uint64_t LimbsShl1(PQWord dst, const uint64_t* src, int32_t n);
uint64_t LimbsShl1InPlace(PQWord p, int32_t n);
// (16-byte) dst := src*2^s truncated to n limbs, from the top down; returns
// the bits shifted out (low bits). 2 <= s <= 63; n >= 1; dst >= src may overlap.
uint64_t LimbsShl(PQWord dst, const uint64_t* src, int32_t n, uint32_t s);
// (16-byte) dst := src/2^s, bottom up; returns the bits shifted out in the
// high bits. 1 <= s <= 63; n >= 1; dst <= src may overlap.
uint64_t LimbsShr(PQWord dst, const uint64_t* src, int32_t n, uint32_t s);
// dst := (a+b)/2 with the carry as top bit; returns the low bit of a+b.
uint64_t LimbsRsh1AddN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n);
// dst := (a-b)/2 of the n+1-limb two's-complement difference; returns low bit.
uint64_t LimbsRsh1SubN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n);
// -1, 0, 1 comparing from the top; n = 0 gives 0.
int32_t LimbsCmp(const uint64_t* p, const uint64_t* q, int32_t n);
// Index of the lowest set bit, -1 when all n limbs are zero.
int32_t LimbsScan1(const uint64_t* p, int32_t n);
// (16-byte) bottom-up copy, safe for dst <= src overlap.
void LimbsCopy(PQWord dst, const uint64_t* src, int32_t n);
// Top-down copy, safe for dst >= src overlap.
void LimbsCopyDown(PQWord dst, const uint64_t* src, int32_t n);
void LimbsFill(PQWord p, int32_t n, uint64_t v);
// (16-byte) p := p | q, p := p ^ q.
void LimbsOr(PQWord p, const uint64_t* q, int32_t n);
void LimbsXor(PQWord p, const uint64_t* q, int32_t n);
// p := floor(p/d) in place; returns the remainder; n = 0 gives 0; d > 0.
uint64_t LimbsDivRem1(PQWord p, int32_t n, uint64_t d);
// p := p/3 exactly; n >= 1.
void LimbsDivExactBy3(PQWord p, int32_t n);
// p := p/d exactly; d odd, dinv = d^-1 mod 2^64; n >= 1.
void LimbsDivExact1(PQWord p, int32_t n, uint64_t d, uint64_t dinv);
// dst := floor(src/2^s)/d exactly; 0 <= s <= 63; dst may equal src.
void LimbsDivExact1Shift(PQWord dst, const uint64_t* src, int32_t n, uint32_t s, uint64_t d, uint64_t dinv);
// p mod 3.
uint64_t LimbsMod3(const uint64_t* p, int32_t n);
// Jacobi symbol (a/b), b odd; (a/1) = 0 by this routine's convention.
int32_t WordJacobi(uint64_t a, uint64_t b);

}  // namespace kz
