// Limb-vector primitives. Carries go through the add-with-carry intrinsics
// (and, for the long loops, x86-64 assembly), products through unsigned
// __int128, the shifts two limbs at a time with SSE2 when CPUFastSSE2 is set.
#include "arith/limbs.h"
#include "arith/word_div.h"

#include <emmintrin.h>
#include <x86intrin.h>

#include <cstring>

namespace kz {

namespace {

using cc = unsigned char;

inline uint64_t MulHi(uint64_t a, uint64_t b, uint64_t& lo) {
  u128 p = (u128)a * b;
  lo = (uint64_t)p;
  return (uint64_t)(p >> 64);
}

// a + b + c with carry out, c in {0, 1}.
inline cc AddC(cc c, uint64_t a, uint64_t b, uint64_t& r) {
  unsigned long long t;
  c = _addcarry_u64(c, a, b, &t);
  r = t;
  return c;
}

inline cc SubB(cc c, uint64_t a, uint64_t b, uint64_t& r) {
  unsigned long long t;
  c = _subborrow_u64(c, a, b, &t);
  r = t;
  return c;
}

// The long loops of the additions and the word products run in x86-64
// assembly, four limbs per turn with the carry kept in the flags; the C
// loops below handle the n mod 4 limbs first and are the whole routine in
// the sanitizer build, so its memory checks see every access.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZ_ADDRESS_SANITIZER 1  // Clang's way of saying so
#endif
#endif
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(KZ_ADDRESS_SANITIZER)
#define KZ_LIMBS_ASM 1
#else
#define KZ_LIMBS_ASM 0
#endif

#if KZ_LIMBS_ASM
// Four limbs per turn of d := a op b with the carry or borrow in CF; op is
// adcq or sbbq. All loads of a turn come before its stores, so d may equal
// a or b.
#define KZ_CARRY_LOOP_ASM(op)                                                                         \
  asm volatile("btq $0, %[cf]\n\t"                                                                    \
               "1:\n\t"                                                                               \
               "movq (%[a]), %[t0]\n\t"                                                               \
               "movq 8(%[a]), %[t1]\n\t"                                                              \
               "movq 16(%[a]), %[t2]\n\t"                                                             \
               "movq 24(%[a]), %[t3]\n\t" op " (%[b]), %[t0]\n\t" op " 8(%[b]), %[t1]\n\t" op         \
               " 16(%[b]), %[t2]\n\t" op " 24(%[b]), %[t3]\n\t"                                        \
               "movq %[t0], (%[d])\n\t"                                                               \
               "movq %[t1], 8(%[d])\n\t"                                                              \
               "movq %[t2], 16(%[d])\n\t"                                                             \
               "movq %[t3], 24(%[d])\n\t"                                                             \
               "leaq 32(%[a]), %[a]\n\t"                                                              \
               "leaq 32(%[b]), %[b]\n\t"                                                              \
               "leaq 32(%[d]), %[d]\n\t"                                                              \
               "decq %[k]\n\t"                                                                        \
               "jnz 1b\n\t"                                                                           \
               "movl $0, %k[cf]\n\t"                                                                  \
               "setc %b[cf]\n\t"                                                                      \
               : [a] "+r"(a), [b] "+r"(b), [d] "+r"(dst), [k] "+r"(k), [cf] "+r"(cf), [t0] "=&r"(t0),  \
                 [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3)                                        \
               :                                                                                    \
               : "cc", "memory")
#endif

// dst := a + b + c (Sub false) or a - b - c (Sub true) over n limbs; dst
// may equal a or b.
template <bool Sub>
inline cc CarryLoop(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n, cc c) {
  int32_t i = 0;
  const int32_t head = KZ_LIMBS_ASM ? (n & 3) : n;
  for (; i < head; ++i) c = Sub ? SubB(c, a[i], b[i], dst[i]) : AddC(c, a[i], b[i], dst[i]);
#if KZ_LIMBS_ASM
  long k = (n - i) >> 2;
  if (k == 0) return c;
  a += i;
  b += i;
  dst += i;
  uint64_t cf = c, t0, t1, t2, t3;
  if constexpr (Sub) {
    KZ_CARRY_LOOP_ASM("sbbq");
  } else {
    KZ_CARRY_LOOP_ASM("adcq");
  }
  c = (cc)cf;
#endif
  return c;
}

inline cc AddLoop(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n, cc c) {
  return CarryLoop<false>(dst, a, b, n, c);
}

inline cc SubLoop(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n, cc c) {
  return CarryLoop<true>(dst, a, b, n, c);
}

#if KZ_LIMBS_ASM
// One limb of dst := src * w: t := u * w + c.
#define KZ_MUL1_STEP(off)                 \
  "movq " off "(%[u]), %%rax\n\t"         \
  "mulq %[w]\n\t"                         \
  "addq %[c], %%rax\n\t"                  \
  "adcq $0, %%rdx\n\t"                    \
  "movq %%rax, " off "(%[r])\n\t"         \
  "movq %%rdx, %[c]\n\t"
// One limb of r := r + u * w + c; the carry chain runs through c only.
#define KZ_ADDMUL1_STEP(off)              \
  "movq " off "(%[u]), %%rax\n\t"         \
  "mulq %[w]\n\t"                         \
  "movq " off "(%[r]), %[t]\n\t"          \
  "addq %%rax, %[t]\n\t"                  \
  "adcq $0, %%rdx\n\t"                    \
  "addq %[c], %[t]\n\t"                   \
  "adcq $0, %%rdx\n\t"                    \
  "movq %[t], " off "(%[r])\n\t"          \
  "movq %%rdx, %[c]\n\t"
// One limb of r := r - u * w - c.
#define KZ_SUBMUL1_STEP(off)              \
  "movq " off "(%[u]), %%rax\n\t"         \
  "mulq %[w]\n\t"                         \
  "movq " off "(%[r]), %[t]\n\t"          \
  "subq %%rax, %[t]\n\t"                  \
  "adcq $0, %%rdx\n\t"                    \
  "subq %[c], %[t]\n\t"                   \
  "adcq $0, %%rdx\n\t"                    \
  "movq %[t], " off "(%[r])\n\t"          \
  "movq %%rdx, %[c]\n\t"
#define KZ_LOOP_TAIL                      \
  "leaq 32(%[u]), %[u]\n\t"               \
  "leaq 32(%[r]), %[r]\n\t"               \
  "decq %[k]\n\t"                         \
  "jnz 1b\n\t"
#endif

#if KZ_LIMBS_ASM
inline bool HasMulxAdx() { return CPUHasMulxAdx; }

// Pieces of the two-chain product loops: t := u*w, low limb plus the incoming
// high limb on CF (mulx and adcx); the destination limb added on OF and
// stored; and the loop end on rcx, which leaves both flags alone, followed
// by the last CF into the carry limb.
#define KZ_ADX_MUL(off, lo, cin, hout) \
  "mulx " off "(%[u]), %[" lo "], %[" hout "]\n\t" "adcx %[" cin "], %[" lo "]\n\t"
#define KZ_ADX_NOT(lo) "notq %[" lo "]\n\t"
#define KZ_ADX_ACC(off, lo) "adox " off "(%[r]), %[" lo "]\n\t" "movq %[" lo "], " off "(%[r])\n\t"
#define KZ_ADX_TAIL          \
  "leaq 32(%[u]), %[u]\n\t"  \
  "leaq 32(%[r]), %[r]\n\t"  \
  "leaq -1(%[k]), %[k]\n\t"  \
  "jrcxz 2f\n\t"             \
  "jmp 1b\n\t"               \
  "2:\n\t"                   \
  "adcx %[z], %[c]\n\t"
#endif

// p := p + q * w (Sub false) or p - q * w (Sub true); returns the carry or
// borrow limb. p and q do not overlap.
template <bool Sub>
inline uint64_t MulAccLoop(PQWord p, const uint64_t* q, int32_t n, uint64_t w) {
  uint64_t carry = 0;
  int32_t i = 0;
  const int32_t head = KZ_LIMBS_ASM ? (n & 3) : n;
  for (; i < head; ++i) {
    u128 t = (u128)q[i] * w + carry;
    uint64_t lo = (uint64_t)t;
    uint64_t x = p[i];
    p[i] = Sub ? x - lo : x + lo;
    carry = (uint64_t)(t >> 64) + (Sub ? x < lo : p[i] < lo);
  }
#if KZ_LIMBS_ASM
  long k = (n - i) >> 2;
  if (k == 0) return carry;
  PQWord r = p + i;
  const uint64_t* u = q + i;
  uint64_t t;  // work register of the one-chain loops
  if constexpr (Sub) {
    if (HasMulxAdx()) {
      // CF adds the high product limbs one place up into t; OF carries
      // r + ~t + 1 = r - t, so it starts set and a clear OF is a borrow.
      uint64_t l0, h0, l1, zero, of;
      asm volatile(
          "movabsq $0x7FFFFFFFFFFFFFFF, %[z]\n\t"
          "addq $1, %[z]\n\t"  // OF := 1, CF := 0
          "movl $0, %k[z]\n\t"
          "1:\n\t"
          KZ_ADX_MUL("0", "l0", "c", "h0") KZ_ADX_NOT("l0") KZ_ADX_ACC("0", "l0")
          KZ_ADX_MUL("8", "l1", "h0", "c") KZ_ADX_NOT("l1") KZ_ADX_ACC("8", "l1")
          KZ_ADX_MUL("16", "l0", "c", "h0") KZ_ADX_NOT("l0") KZ_ADX_ACC("16", "l0")
          KZ_ADX_MUL("24", "l1", "h0", "c") KZ_ADX_NOT("l1") KZ_ADX_ACC("24", "l1")
          KZ_ADX_TAIL
          "movl $0, %k[of]\n\t"
          "setno %b[of]\n\t"
          "addq %[of], %[c]\n\t"
          : [u] "+r"(u), [r] "+r"(r), [k] "+c"(k), [c] "+r"(carry), [l0] "=&r"(l0), [h0] "=&r"(h0),
            [l1] "=&r"(l1), [z] "=&r"(zero), [of] "=&r"(of)
          : "d"(w)
          : "cc", "memory");
      return carry;
    }
    asm volatile("1:\n\t" KZ_SUBMUL1_STEP("0") KZ_SUBMUL1_STEP("8") KZ_SUBMUL1_STEP("16") KZ_SUBMUL1_STEP("24")
                     KZ_LOOP_TAIL
                 : [u] "+r"(u), [r] "+r"(r), [k] "+r"(k), [c] "+r"(carry), [t] "=&r"(t)
                 : [w] "r"(w)
                 : "rax", "rdx", "cc", "memory");
  } else if (HasMulxAdx()) {
    // Two carry chains: CF adds the high product limbs one place up, OF
    // adds the destination limbs. Nothing in the loop body touches the
    // flags otherwise; the loop runs on rcx with jrcxz for that reason.
    uint64_t l0, h0, l1, zero;
    asm volatile(
        "xorl %k[z], %k[z]\n\t"  // CF := OF := 0
        "1:\n\t"
        KZ_ADX_MUL("0", "l0", "c", "h0") KZ_ADX_ACC("0", "l0")
        KZ_ADX_MUL("8", "l1", "h0", "c") KZ_ADX_ACC("8", "l1")
        KZ_ADX_MUL("16", "l0", "c", "h0") KZ_ADX_ACC("16", "l0")
        KZ_ADX_MUL("24", "l1", "h0", "c") KZ_ADX_ACC("24", "l1")
        KZ_ADX_TAIL
        "adox %[z], %[c]\n\t"
        : [u] "+r"(u), [r] "+r"(r), [k] "+c"(k), [c] "+r"(carry), [l0] "=&r"(l0), [h0] "=&r"(h0),
          [l1] "=&r"(l1), [z] "=&r"(zero)
        : "d"(w)
        : "cc", "memory");
    return carry;
  } else {
    asm volatile("1:\n\t" KZ_ADDMUL1_STEP("0") KZ_ADDMUL1_STEP("8") KZ_ADDMUL1_STEP("16") KZ_ADDMUL1_STEP("24")
                     KZ_LOOP_TAIL
                 : [u] "+r"(u), [r] "+r"(r), [k] "+r"(k), [c] "+r"(carry), [t] "=&r"(t)
                 : [w] "r"(w)
                 : "rax", "rdx", "cc", "memory");
  }
#endif
  return carry;
}

}  // namespace

uint64_t LimbsAddN(PQWord p, const uint64_t* q, int32_t n) { return AddLoop(p, p, q, n, 0); }

uint64_t LimbsAddNC(PQWord p, const uint64_t* q, int32_t n, uint64_t cin) {
  return AddLoop(p, p, q, n, (cc)(cin & 1));
}

uint64_t LimbsAddN3(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  return AddLoop(dst, a, b, n, 0);
}

uint64_t LimbsAdd(PQWord dst, const uint64_t* a, int32_t an, const uint64_t* b, int32_t bn) {
  uint64_t c = AddLoop(dst, a, b, bn, 0);
  for (int32_t i = bn; i < an; ++i) {
    uint64_t x = a[i] + c;
    c = x < c;
    dst[i] = x;
  }
  return c;
}

uint64_t LimbsAdd1(PQWord p, int32_t n, uint64_t w) {
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = p[i] + w;
    p[i] = x;
    if (x >= w) return 0;
    w = 1;
  }
  return n == 0 ? w : 1;
}

uint64_t LimbsCopyAdd1(PQWord dst, const uint64_t* src, int32_t n, uint64_t w) {
  LimbsCopy(dst, src, n);
  return LimbsAdd1(dst, n, w);
}

void LimbsIncr(PQWord p, uint64_t w) {
  uint64_t x = *p + w;
  *p = x;
  if (x >= w) return;
  while (++*++p == 0) {
  }
}

uint64_t LimbsAddLshN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n, uint32_t s) {
  if (n <= 0) return 0;
  const uint32_t rs = 64 - s;
  uint64_t prev = 0;
  cc c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t sh = (bi << s) | (prev >> rs);
    prev = bi;
    c = AddC(c, a[i], sh, dst[i]);
  }
  return (prev >> rs) + c;
}

uint64_t LimbsAddLsh1N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev = 0;
  cc c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t sh = (bi << 1) | (prev >> 63);
    prev = bi;
    c = AddC(c, a[i], sh, dst[i]);
  }
  return (prev >> 63) + c;
}

uint64_t LimbsAddLsh2N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev = 0;
  cc c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t sh = (bi << 2) | (prev >> 62);
    prev = bi;
    c = AddC(c, a[i], sh, dst[i]);
  }
  return (prev >> 62) + c;
}

uint64_t LimbsAddMul1(PQWord p, const uint64_t* q, int32_t n, uint64_t w) { return MulAccLoop<false>(p, q, n, w); }

uint64_t LimbsSubN(PQWord p, const uint64_t* q, int32_t n) { return SubLoop(p, p, q, n, 0); }

uint64_t LimbsRSubN(PQWord p, const uint64_t* q, int32_t n) { return SubLoop(p, q, p, n, 0); }

uint64_t LimbsSubN3(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  return SubLoop(dst, a, b, n, 0);
}

uint64_t LimbsSub(PQWord p, const uint64_t* q, int32_t pn, int32_t qn) {
  uint64_t b = SubLoop(p, p, q, qn, 0);
  if (b == 0) return 0;
  return LimbsSub1(p + qn, pn - qn, 1);
}

uint64_t LimbsSub1(PQWord p, int32_t n, uint64_t w) {
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = p[i];
    p[i] = x - w;
    if (x >= w) return 0;
    w = 1;
  }
  return n == 0 ? w : 1;
}

void LimbsDecr(PQWord p, uint64_t w) {
  uint64_t x = *p;
  *p = x - w;
  if (x >= w) return;
  while ((*++p)-- == 0) {
  }
}

uint64_t LimbsSubLsh1N(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev = 0;
  cc c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bi = b[i];
    uint64_t sh = (bi << 1) | (prev >> 63);
    prev = bi;
    c = SubB(c, a[i], sh, dst[i]);
  }
  return (prev >> 63) + c;
}

uint64_t LimbsSubMul1(PQWord p, const uint64_t* q, int32_t n, uint64_t w) { return MulAccLoop<true>(p, q, n, w); }

uint64_t LimbsMul1(PQWord dst, const uint64_t* src, int32_t n, uint64_t w) {
  uint64_t carry = 0;
  int32_t i = 0;
  const int32_t head = KZ_LIMBS_ASM ? (n & 3) : n;
  for (; i < head; ++i) {
    u128 t = (u128)src[i] * w + carry;
    dst[i] = (uint64_t)t;
    carry = (uint64_t)(t >> 64);
  }
#if KZ_LIMBS_ASM
  long k = (n - i) >> 2;
  if (k == 0) return carry;
  PQWord r = dst + i;
  const uint64_t* u = src + i;
  if (HasMulxAdx()) {
    // All four source limbs of a turn are read before its stores, so dst
    // may lie below src.
    uint64_t l0, l1, l2, l3, h0, h1;
    asm volatile(
        "1:\n\t"
        "mulx (%[u]), %[l0], %[h0]\n\t"
        "mulx 8(%[u]), %[l1], %[h1]\n\t"
        "addq %[c], %[l0]\n\t"
        "adcq %[h0], %[l1]\n\t"
        "mulx 16(%[u]), %[l2], %[h0]\n\t"
        "adcq %[h1], %[l2]\n\t"
        "mulx 24(%[u]), %[l3], %[c]\n\t"
        "adcq %[h0], %[l3]\n\t"
        "adcq $0, %[c]\n\t"
        "movq %[l0], (%[r])\n\t"
        "movq %[l1], 8(%[r])\n\t"
        "movq %[l2], 16(%[r])\n\t"
        "movq %[l3], 24(%[r])\n\t"
        "leaq 32(%[u]), %[u]\n\t"
        "leaq 32(%[r]), %[r]\n\t"
        "decq %[k]\n\t"
        "jnz 1b\n\t"
        : [u] "+r"(u), [r] "+r"(r), [k] "+r"(k), [c] "+r"(carry), [l0] "=&r"(l0), [l1] "=&r"(l1),
          [l2] "=&r"(l2), [l3] "=&r"(l3), [h0] "=&r"(h0), [h1] "=&r"(h1)
        : "d"(w)
        : "cc", "memory");
    return carry;
  }
  asm volatile("1:\n\t" KZ_MUL1_STEP("0") KZ_MUL1_STEP("8") KZ_MUL1_STEP("16") KZ_MUL1_STEP("24") KZ_LOOP_TAIL
               : [u] "+r"(u), [r] "+r"(r), [k] "+r"(k), [c] "+r"(carry)
               : [w] "r"(w)
               : "rax", "rdx", "cc", "memory");
#endif
  return carry;
}

uint64_t LimbsMul1InPlace(PQWord p, int32_t n, uint64_t w) { return LimbsMul1(p, p, n, w); }

uint64_t LimbsMul2(PQWord dst, const uint64_t* src, int32_t n, const uint64_t* v) {
  dst[n] = LimbsMul1(dst, src, n, v[0]);
  return LimbsAddMul1(dst + 1, src, n, v[1]);
}

uint64_t LimbsShl1(PQWord dst, const uint64_t* src, int32_t n) {
  uint64_t prev = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = src[i];
    dst[i] = (x << 1) | (prev >> 63);
    prev = x;
  }
  return prev >> 63;
}

uint64_t LimbsShl1InPlace(PQWord p, int32_t n) { return LimbsShl1(p, p, n); }

uint64_t LimbsShl(PQWord dst, const uint64_t* src, int32_t n, uint32_t s) {
  const uint32_t rs = 64 - s;
  uint64_t out = src[n - 1] >> rs;
  int32_t i = n - 1;
  if (CPUFastSSE2) {
    // Two limbs per step, top down: dst[i-1..i] from src[i-2..i]. All loads
    // of a step precede its store, so dst >= src may overlap.
    const __m128i vs = _mm_cvtsi32_si128((int)s), vr = _mm_cvtsi32_si128((int)rs);
    for (; i >= 2; i -= 2) {
      __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i - 1));
      __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i - 2));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i - 1), _mm_or_si128(_mm_sll_epi64(hi, vs), _mm_srl_epi64(lo, vr)));
    }
  }
  uint64_t high = src[i];
  for (; i > 0; --i) {
    uint64_t low = src[i - 1];
    dst[i] = (high << s) | (low >> rs);
    high = low;
  }
  dst[0] = high << s;
  return out;
}

uint64_t LimbsShr(PQWord dst, const uint64_t* src, int32_t n, uint32_t s) {
  const uint32_t ls = 64 - s;
  uint64_t out = src[0] << ls;
  int32_t i = 0;
  if (CPUFastSSE2) {
    // Two limbs per step, bottom up: dst[i..i+1] from src[i..i+2]; dst <= src
    // may overlap.
    const __m128i vs = _mm_cvtsi32_si128((int)s), vl = _mm_cvtsi32_si128((int)ls);
    for (; i + 2 < n; i += 2) {
      __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_srl_epi64(lo, vs), _mm_sll_epi64(hi, vl)));
    }
  }
  uint64_t low = src[i];
  for (; i + 1 < n; ++i) {
    uint64_t high = src[i + 1];
    dst[i] = (low >> s) | (high << ls);
    low = high;
  }
  dst[n - 1] = low >> s;
  return out;
}

uint64_t LimbsRsh1AddN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev;
  cc c = AddC(0, a[0], b[0], prev);
  uint64_t low = prev & 1;
  for (int32_t i = 1; i < n; ++i) {
    uint64_t x;
    c = AddC(c, a[i], b[i], x);
    dst[i - 1] = (prev >> 1) | (x << 63);
    prev = x;
  }
  dst[n - 1] = (prev >> 1) | ((uint64_t)c << 63);
  return low;
}

uint64_t LimbsRsh1SubN(PQWord dst, const uint64_t* a, const uint64_t* b, int32_t n) {
  uint64_t prev;
  cc c = SubB(0, a[0], b[0], prev);
  uint64_t low = prev & 1;
  for (int32_t i = 1; i < n; ++i) {
    uint64_t x;
    c = SubB(c, a[i], b[i], x);
    dst[i - 1] = (prev >> 1) | (x << 63);
    prev = x;
  }
  dst[n - 1] = (prev >> 1) | ((uint64_t)c << 63);
  return low;
}

int32_t LimbsCmp(const uint64_t* p, const uint64_t* q, int32_t n) {
  for (int32_t i = n - 1; i >= 0; --i) {
    if (p[i] != q[i]) return p[i] > q[i] ? 1 : -1;
  }
  return 0;
}

int32_t LimbsScan1(const uint64_t* p, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] != 0) return i * 64 + __builtin_ctzll(p[i]);
  }
  return -1;
}

// memmove is correct for every overlap and uses the widest moves the
// processor has, so both directions share it.
void LimbsCopy(PQWord dst, const uint64_t* src, int32_t n) {
  if (n > 0 && dst != src) std::memmove(dst, src, (size_t)n * sizeof(uint64_t));
}

void LimbsCopyDown(PQWord dst, const uint64_t* src, int32_t n) { LimbsCopy(dst, src, n); }

void LimbsFill(PQWord p, int32_t n, uint64_t v) {
  for (int32_t i = 0; i < n; ++i) p[i] = v;
}

void LimbsOr(PQWord p, const uint64_t* q, int32_t n) {
  for (int32_t i = 0; i < n; ++i) p[i] |= q[i];
}

void LimbsXor(PQWord p, const uint64_t* q, int32_t n) {
  for (int32_t i = 0; i < n; ++i) p[i] ^= q[i];
}

uint64_t LimbsDivRem1(PQWord p, int32_t n, uint64_t d) {
  if (n <= 0) return 0;
  uint64_t r;
  const int sh = __builtin_clzll(d);
  if (sh == 0) {
    const uint64_t v = WordInvert(d);
    uint64_t top = p[n - 1];
    uint64_t qtop = top >= d;
    r = qtop ? top - d : top;
    p[n - 1] = qtop;
    for (int32_t i = n - 2; i >= 0; --i) p[i] = WordDiv2By1(r, p[i], d, v, &r);
    return r;
  }
  r = 0;
  if (p[n - 1] < d) {
    r = p[n - 1];
    p[n - 1] = 0;
    --n;
    if (n == 0) return r;
  }
  d <<= sh;
  const uint64_t v = WordInvert(d);
  const int rs = 64 - sh;
  uint64_t n1 = p[n - 1];
  r = (r << sh) | (n1 >> rs);
  for (int32_t i = n - 2; i >= 0; --i) {
    uint64_t n0 = p[i];
    p[i + 1] = WordDiv2By1(r, (n1 << sh) | (n0 >> rs), d, v, &r);
    n1 = n0;
  }
  p[0] = WordDiv2By1(r, n1 << sh, d, v, &r);
  return r >> sh;
}

void LimbsDivExactBy3(PQWord p, int32_t n) { LimbsDivExact1(p, n, 3, 0xAAAAAAAAAAAAAAABULL); }

void LimbsDivExact1(PQWord p, int32_t n, uint64_t d, uint64_t dinv) {
  uint64_t borrow = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = p[i];
    uint64_t t = x - borrow;
    uint64_t b1 = x < borrow;
    uint64_t q = t * dinv;
    p[i] = q;
    uint64_t lo;
    borrow = MulHi(q, d, lo) + b1;
  }
}

void LimbsDivExact1Shift(PQWord dst, const uint64_t* src, int32_t n, uint32_t s, uint64_t d, uint64_t dinv) {
  if (s == 0) {
    LimbsCopy(dst, src, n);
    LimbsDivExact1(dst, n, d, dinv);
    return;
  }
  const uint32_t ls = 64 - s;
  uint64_t borrow = 0;
  uint64_t low = src[0];
  for (int32_t i = 0; i < n; ++i) {
    uint64_t high = i + 1 < n ? src[i + 1] : 0;
    uint64_t x = (low >> s) | (i + 1 < n ? high << ls : 0);
    low = high;
    uint64_t t = x - borrow;
    uint64_t b1 = x < borrow;
    uint64_t q = t * dinv;
    dst[i] = q;
    uint64_t lo;
    borrow = MulHi(q, d, lo) + b1;
  }
}

uint64_t LimbsMod3(const uint64_t* p, int32_t n) {
  uint64_t sum = 0;
  uint64_t c = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint64_t x = sum + p[i];
    uint64_t c1 = x < sum;
    sum = x + c;
    c = c1 + (sum < x);
  }
  uint64_t x = sum + c;
  if (x < sum) ++x;  // end-around: 2^64 is 1 modulo 2^64 - 1
  return x % 3;
}

int32_t WordJacobi(uint64_t a, uint64_t b) {
  if (a >= b) a %= b;
  if (a == 0) return 0;
  unsigned sgn = 0;
  int tz = __builtin_ctzll(a);
  a >>= tz;
  if (tz & 1) sgn ^= ((b ^ (b >> 1)) >> 1) & 1;
  while (a != 1) {
    if (a < b) {
      uint64_t t = a;
      a = b;
      b = t;
      sgn ^= ((a & b) >> 1) & 1;
    }
    a -= b;
    if (a == 0) return 0;
    tz = __builtin_ctzll(a);
    a >>= tz;
    if (tz & 1) sgn ^= ((b ^ (b >> 1)) >> 1) & 1;
  }
  return sgn ? -1 : 1;
}

}  // namespace kz
