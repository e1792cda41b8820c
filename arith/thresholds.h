// Every size threshold that picks an algorithm in the arithmetic, in one
// place. Each is the first size (in limbs) at which the next method takes
// over, and each names the benchmark that shows the crossover side by side
// with GMP (build/bench/bench_<name>): rerun it after changing a value.
#pragma once
#include <cstdint>

namespace kz {

// Limb products and squares (limbs_mul.cpp, limbs_toom*.cpp): the first n
// of each Toom variant. bench_mul (every method from 8 to 4,000 limbs;
// the method column shows the switch points), bench_toom68 for the six-
// and eight-way splits.
constexpr int32_t MulToom22Threshold = 28;
constexpr int32_t MulToom33Threshold = 82;
constexpr int32_t MulToom44Threshold = 234;
constexpr int32_t MulToom6hThreshold = 418;
constexpr int32_t MulToom8hThreshold = 466;
constexpr int32_t SqrToom2Threshold = 36;
constexpr int32_t SqrToom3Threshold = 116;
constexpr int32_t SqrToom4Threshold = 326;
constexpr int32_t SqrToom6Threshold = 446;
constexpr int32_t SqrToom8Threshold = 546;

// TBigInt products (bigint_mul.cpp): both operands of this many limbs or
// more go through the balanced limb product in equal pieces. bench_mul
// (the unbalanced shapes).
constexpr int32_t MulLargeThreshold = 28;

// Division (bigint_div.cpp): the recursive block division from this many
// divisor limbs, with a dividend that many limbs longer. bench_div.
constexpr int32_t DivBZThreshold = 98;

// Powering engines (bigint_powmod.cpp, BigIntPowModMethod): Montgomery for
// odd moduli from PowModMontgomeryMinLimbs, Barrett for every modulus from
// PowModBarrettMinLimbs and for even ones from PowModBarrettEvenMinLimbs,
// plain division below. bench_powmod (odd and even moduli, 256 to 16,384
// bits).
constexpr int32_t PowModMontgomeryMinLimbs = 6;
constexpr int32_t PowModBarrettEvenMinLimbs = 99;
constexpr int32_t PowModBarrettMinLimbs = 113;

// Numbers of this many limbs or more are reduced through the Barrett cache
// while a worker's job runs (bigint_powmod.h, TBarrettHold). bench_powmod
// (Barrett against division above 98 limbs).
constexpr int32_t BarrettMinLimbs = 98;

// Remainder by a word (limbs_mod1.cpp, LimbsMod1): hardware division up to
// Mod1DivMaxLimbs, folding two limbs per step from Mod1Fold2MinLimbs
// (d < 2^63) and four from Mod1Fold4MinLimbs (d < 2^62), one limb per step
// between. bench_limbs.
constexpr int32_t Mod1DivMaxLimbs = 2;
constexpr int32_t Mod1Fold2MinLimbs = 10;
constexpr int32_t Mod1Fold4MinLimbs = 24;

// Curve products (curves.cpp, CurveMul): Montgomery form for odd N from
// this many limbs. bench_order_task and bench_verify_steps (the point tests
// of their steps).
constexpr int32_t CurveMontgomeryMinLimbs = 4;

}  // namespace kz
