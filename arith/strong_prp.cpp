// The strong probable-prime test to base 2.
#include "arith/strong_prp.h"

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/thresholds.h"

namespace kz {

namespace {

// a := 2^d mod n by doublings, for a large n whose modulus is cached.
void PowTwoLadder(PBigInt a, PBigInt d, PBigInt n) {
  BigIntSetWord(a, 2);
  for (int32_t i = BigIntBitLength(d) - 2; i >= 0; --i) {
    BigIntSqrMod(a, a, n);
    if (BigIntTestBit(d, static_cast<uint32_t>(i))) {
      BigIntShl1(a);
      if (BigIntCompare(a, n) >= 0) BigIntSub(a, n);
    }
  }
}

}  // namespace

// For a prime n the squares 2^d, 2^(2d), ..., 2^(n-1) = 1 end in 1, and the
// only square roots of 1 modulo a prime are 1 and -1: the chain is all 1 or
// holds -1 just before its first 1. A chain that does neither shows n
// composite.
bool BigIntStrongBaseTwo(PBigInt n) {
  TBigIntTempGuard Guard;
  PBigInt d, a, nm1;
  BigIntTempGet3(d, a, nm1);
  BigIntAssign(nm1, n);
  BigIntDec(nm1);
  BigIntAssign(d, nm1);
  int32_t s = BigIntRemoveTwos(d);
  if (n->Count >= BarrettMinLimbs) {
    PowTwoLadder(a, d, n);
  } else {
    BigIntSetWord(a, 2);
    BigIntPowMod(a, d, n, PowModChoose);
  }
  if (BigIntCompareWord(a, 1) == 0 || BigIntEqual(a, nm1)) return true;
  if (s <= 1) return false;
  for (;;) {
    BigIntSqrMod(a, a, n);
    if (BigIntEqual(a, nm1)) return true;
    --s;
    if (s == 1 || BigIntCompareWord(a, 1) == 0) return false;
  }
}

}  // namespace kz
