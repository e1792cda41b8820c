// Remainder of limbs by a word: the reciprocal of a normalised word and the
// folding methods built on it (Moller-Granlund).
#include "arith/limbs_mod1.h"
#include "arith/thresholds.h"
#include "arith/word_div.h"

#include <array>

namespace kz {

namespace {

constexpr std::array<uint16_t, 256> MakeInvLimbTable() {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; i++) t[i] = (uint16_t)(((1u << 19) - 3u * (1u << 8)) / (256u + i));
  return t;
}
constexpr std::array<uint16_t, 256> InvTableData = MakeInvLimbTable();

inline uint64_t MulHi(uint64_t a, uint64_t b) { return (uint64_t)(((u128)a * b) >> 64); }

// Hardware 128-by-64 division; requires hi < d.
inline uint64_t HwRem(uint64_t hi, uint64_t lo, uint64_t d) {
  uint64_t q, r;
  asm("divq %4" : "=a"(q), "=d"(r) : "0"(lo), "1"(hi), "rm"(d) : "cc");
  (void)q;
  return r;
}

inline uint32_t LeadingZeros(uint64_t d) { return (uint32_t)__builtin_clzll(d); }

// Final step of the folds: the remainder of rh*B + rl by d for a value below
// about d*B, shifted into the normalised divisor's range and reduced by the
// two-by-one step.
inline uint64_t FinishFold(uint64_t rh, uint64_t rl, uint64_t d, uint64_t shift, uint64_t inv) {
  uint64_t dn = d << shift;
  uint64_t hi, lo;
  if (shift > 0) {
    hi = (rh << shift) | (rl >> (64 - shift));
    lo = rl << shift;
  } else {
    hi = rh;
    lo = rl;
  }
  // A folding coefficient may equal d (it is congruent, not always reduced),
  // which can lift the high word to dn or a little above; one subtraction
  // brings it below dn.
  if (hi >= dn) hi -= dn;
  return WordRem2By1(hi, lo, dn, inv) >> shift;
}

// End of the grouped folds: rh*B + rl is folded once more to rl + rh*b1
// (below d*B) and reduced.
inline uint64_t FinishGroups(u128 r, uint64_t b1, uint64_t d, uint64_t shift, uint64_t inv) {
  r = (u128)(uint64_t)(r >> 64) * b1 + (uint64_t)r;
  return FinishFold((uint64_t)(r >> 64), (uint64_t)r, d, shift, inv);
}

// R1 of the folding records: congruent to 2^Shift * B modulo dn.
inline uint64_t FirstPower(uint64_t dn, uint64_t shift, uint64_t inv) {
  uint64_t m = shift > 0 ? ((inv >> (64 - shift)) | (uint64_t(1) << shift)) : 1;
  return (uint64_t)(-dn) * m;
}

}  // namespace

const uint16_t InvLimbTable[256] = {
#define KZ_INV_ROW(i)                                                                      \
  InvTableData[i], InvTableData[i + 1], InvTableData[i + 2], InvTableData[i + 3],          \
      InvTableData[i + 4], InvTableData[i + 5], InvTableData[i + 6], InvTableData[i + 7]
    KZ_INV_ROW(0),   KZ_INV_ROW(8),   KZ_INV_ROW(16),  KZ_INV_ROW(24),  KZ_INV_ROW(32),
    KZ_INV_ROW(40),  KZ_INV_ROW(48),  KZ_INV_ROW(56),  KZ_INV_ROW(64),  KZ_INV_ROW(72),
    KZ_INV_ROW(80),  KZ_INV_ROW(88),  KZ_INV_ROW(96),  KZ_INV_ROW(104), KZ_INV_ROW(112),
    KZ_INV_ROW(120), KZ_INV_ROW(128), KZ_INV_ROW(136), KZ_INV_ROW(144), KZ_INV_ROW(152),
    KZ_INV_ROW(160), KZ_INV_ROW(168), KZ_INV_ROW(176), KZ_INV_ROW(184), KZ_INV_ROW(192),
    KZ_INV_ROW(200), KZ_INV_ROW(208), KZ_INV_ROW(216), KZ_INV_ROW(224), KZ_INV_ROW(232),
    KZ_INV_ROW(240), KZ_INV_ROW(248),
#undef KZ_INV_ROW
};

uint64_t WordInvert(uint64_t d) {
  uint64_t g0 = InvLimbTable[(d >> 55) - 256];
  uint64_t d40 = (d >> 24) + 1;
  uint64_t g1 = (g0 << 11) - ((g0 * g0 * d40) >> 40) - 1;
  uint64_t g2 = (g1 << 13) + ((g1 * ((uint64_t(1) << 60) - g1 * d40)) >> 47);
  uint64_t d63 = (d >> 1) + (d & 1);
  uint64_t e = ((g2 >> 1) & (uint64_t)(-(int64_t)(d & 1))) - g2 * d63;
  uint64_t g3 = (g2 << 31) + (MulHi(g2, e) >> 1);
  u128 p = (u128)g3 * d;
  uint64_t plo = (uint64_t)p;
  uint64_t phi = (uint64_t)(p >> 64);
  uint64_t sum = plo + d;
  phi += d + (sum < plo);
  return g3 - phi;
}

uint64_t LimbsMod1Div(const uint64_t* p, int32_t n, uint64_t d) {
  uint64_t r = 0;
  int32_t i = n - 1;
  if (n & 1) {
    r = p[i] % d;
    i--;
  }
  for (; i >= 1; i -= 2) {
    r = HwRem(r, p[i], d);
    r = HwRem(r, p[i - 1], d);
  }
  return r;
}

void LimbsMod1Fold1Init(TLimbsMod1Pre& pre, uint64_t d) {
  uint64_t shift = LeadingZeros(d);
  uint64_t dn = d << shift;
  uint64_t inv = WordInvert(dn);
  pre.Inverse = inv;
  pre.Shift = shift;
  if (shift > 0) pre.B1ModD = FirstPower(dn, shift, inv) >> shift;
  pre.B2ModD = (uint64_t)(-dn) * inv;
}

uint64_t LimbsMod1Fold1(const uint64_t* p, int32_t n, uint64_t d, const TLimbsMod1Pre& pre) {
  const uint64_t shift = pre.Shift;
  const uint64_t dn = d << shift;
  const uint64_t b2 = pre.B2ModD;
  uint64_t rh = p[n - 1], rl = p[n - 2];
  uint64_t carry = 0;
  for (int32_t i = n - 3; i >= 0; i--) {
    // rh*B^2 + rl*B + u with B^2 replaced by b2; a carry out of the previous
    // step stands for one more B^2 on the value, folded into rl first.
    uint64_t mid = rl;
    if (carry) {
      mid += b2;
      if (mid < b2) mid -= dn;
    }
    u128 s = (u128)rh * b2;
    u128 t = ((u128)mid << 64) | p[i];
    u128 sum = s + t;
    carry = sum < s;
    rh = (uint64_t)(sum >> 64);
    rl = (uint64_t)sum;
  }
  if (carry) rh -= dn;
  if (shift > 0) {
    u128 r = (u128)rh * pre.B1ModD + rl;
    return FinishFold((uint64_t)(r >> 64), (uint64_t)r, d, shift, pre.Inverse);
  }
  if (rh >= dn) rh -= dn;
  return WordRem2By1(rh, rl, dn, pre.Inverse);
}

namespace {

// Shifted powers R1..Rk of B modulo dn (each shifted right by Shift).
void FoldPowers(uint64_t d, uint64_t* out, int k, uint64_t& inv, uint64_t& shift) {
  shift = LeadingZeros(d);
  uint64_t dn = d << shift;
  inv = WordInvert(dn);
  uint64_t r = FirstPower(dn, shift, inv);
  out[0] = r >> shift;
  for (int j = 1; j < k; j++) {
    r = WordRem2By1(r, 0, dn, inv);
    out[j] = r >> shift;
  }
}

}  // namespace

void LimbsMod1Fold2Init(TLimbsMod1Pre2& pre, uint64_t d) {
  uint64_t b[3];
  FoldPowers(d, b, 3, pre.Inverse, pre.Shift);
  pre.B1ModD = b[0];
  pre.B2ModD = b[1];
  pre.B3ModD = b[2];
}

uint64_t LimbsMod1Fold2(const uint64_t* p, int32_t n, uint64_t d, const TLimbsMod1Pre2& pre) {
  const uint64_t b1 = pre.B1ModD, b2 = pre.B2ModD, b3 = pre.B3ModD;
  if (n == 1) return FinishFold(0, p[0], d, pre.Shift, pre.Inverse);
  u128 r;
  int32_t i;
  if (n & 1) {
    r = (u128)p[n - 2] * b1 + (u128)p[n - 1] * b2 + p[n - 3];
    i = n - 5;
  } else {
    r = ((u128)p[n - 1] << 64) | p[n - 2];
    i = n - 4;
  }
  for (; i >= 0; i -= 2) {
    uint64_t rh = (uint64_t)(r >> 64), rl = (uint64_t)r;
    r = (u128)p[i + 1] * b1 + p[i];
    r += (u128)rl * b2;
    r += (u128)rh * b3;
  }
  return FinishGroups(r, b1, d, pre.Shift, pre.Inverse);
}

void LimbsMod1Fold4Init(TLimbsMod1Pre4& pre, uint64_t d) {
  uint64_t b[5];
  FoldPowers(d, b, 5, pre.Inverse, pre.Shift);
  pre.B1ModD = b[0];
  pre.B2ModD = b[1];
  pre.B3ModD = b[2];
  pre.B4ModD = b[3];
  pre.B5ModD = b[4];
}

uint64_t LimbsMod1Fold4(const uint64_t* p, int32_t n, uint64_t d, const TLimbsMod1Pre4& pre) {
  const uint64_t b1 = pre.B1ModD, b2 = pre.B2ModD, b3 = pre.B3ModD, b4 = pre.B4ModD,
                 b5 = pre.B5ModD;
  u128 r;
  int32_t i;
  switch (n & 3) {
    case 0:
      r = (u128)p[n - 3] * b1 + (u128)p[n - 2] * b2 + (u128)p[n - 1] * b3 + p[n - 4];
      i = n - 8;
      break;
    case 1:
      r = p[n - 1];
      i = n - 5;
      break;
    case 2:
      r = ((u128)p[n - 1] << 64) | p[n - 2];
      i = n - 6;
      break;
    default:
      r = (u128)p[n - 2] * b1 + (u128)p[n - 1] * b2 + p[n - 3];
      i = n - 7;
      break;
  }
  for (; i >= 0; i -= 4) {
    uint64_t rh = (uint64_t)(r >> 64), rl = (uint64_t)r;
    r = (u128)p[i + 1] * b1 + p[i];
    r += (u128)p[i + 2] * b2;
    r += (u128)p[i + 3] * b3;
    r += (u128)rl * b4;
    r += (u128)rh * b5;
  }
  return FinishGroups(r, b1, d, pre.Shift, pre.Inverse);
}

uint64_t LimbsMod1(const uint64_t* p, int32_t n, uint64_t d) {
  if (n <= Mod1DivMaxLimbs) return LimbsMod1Div(p, n, d);
  if (n >= Mod1Fold2MinLimbs && d < (uint64_t(1) << 63)) {
    if (n >= Mod1Fold4MinLimbs && d < (uint64_t(1) << 62)) {
      TLimbsMod1Pre4 pre;
      LimbsMod1Fold4Init(pre, d);
      return LimbsMod1Fold4(p, n, d, pre);
    }
    TLimbsMod1Pre2 pre;
    LimbsMod1Fold2Init(pre, d);
    return LimbsMod1Fold2(p, n, d, pre);
  }
  TLimbsMod1Pre pre;
  LimbsMod1Fold1Init(pre, d);
  return LimbsMod1Fold1(p, n, d, pre);
}

}  // namespace kz
