// The strong probable-prime test to base 2 (Miller-Rabin with the one base
// 2): every odd prime passes it, so a number that fails it is composite.
#pragma once
#include "arith/kz64_types.h"

namespace kz {

// n passes the strong test to base 2: with n - 1 = d 2^s, d odd, 2^d = 1
// or 2^(d 2^r) = -1 mod n for some r < s. n odd and at least 3; n is
// unchanged. For n of BarrettMinLimbs limbs or more the powering goes by
// doublings and is fastest with n in the Barrett cache (correct without).
bool BigIntStrongBaseTwo(PBigInt n);

}  // namespace kz
