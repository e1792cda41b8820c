// Recursive block division (Burnikel-Ziegler on bit boundaries): the
// dividend is cut into blocks of as many bits as the divisor has, each block
// step is a two-by-one division, and a two-by-one division is two
// three-halves steps whose only large operation is one product; their own
// two-by-one divisions recurse on half the bit length until the divisor
// drops below DivBZThreshold limbs, where the schoolbook division takes over.
// All routines work on non-negative values. Temporaries come from the pool
// and are released to the routine's mark on its normal path; an exception
// leaves them to the caller's guard.
#pragma once
#include "arith/kz64_types.h"

namespace kz {

// q := a div d, r := a mod d for a >= 0, d > 0; q may be nullptr (no
// quotient is formed); q and r are distinct from a and d. d = 0 raises
// (10, 1, 1).
void BigIntDivRemBZ(PBigInt q, PBigInt r, PBigInt a, PBigInt d);
// r := a mod d. d = 0 raises (10, 41, 1).
void BigIntModBZ(PBigInt r, PBigInt a, PBigInt d);
// q := a div b, r := a mod b for a b of exactly n bits and 0 <= a < b*2^n.
void BigIntDivBZ2by1(PBigInt q, PBigInt r, PBigInt a, PBigInt b, int32_t n);
// q, r := (a*2^s + a3) divmod b for b = b1*2^s + b2, b1 of exactly s bits,
// 0 <= a3 < 2^s, 0 <= b2 < 2^s and a < b*2^s; r may be the same record as a.
void BigIntDivBZ3by2(PBigInt q, PBigInt r, PBigInt a, PBigInt a3, PBigInt b, PBigInt b1,
                     PBigInt b2, int32_t s);

}  // namespace kz
