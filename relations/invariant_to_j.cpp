// From a class-invariant root to the j-invariant candidates: the dispatch
// on the invariant's code and the closed formulas.
#include "relations/invariant_to_j.h"

#include <array>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_gcd.h"
#include "arith/bigint_mul.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"
#include "relations/eta_relations.h"

namespace kz {

namespace {

// r := P(x) mod N by Horner's rule, P monic with the non-negative
// coefficients Coefs[0..Count-1] below its leading one, from the top down;
// x in [0, N), r distinct from x.
void HornerMod(PBigInt r, PBigInt x, PBigInt N, const uint64_t* Coefs, int32_t Count) {
  BigIntAssign(r, x);
  BigIntAddWord(r, Coefs[0]);
  BigIntMod(r, N);
  for (int32_t i = 1; i < Count; ++i) {
    BigIntMulInPlace(r, x);
    BigIntAddWord(r, Coefs[i]);
    BigIntMod(r, N);
  }
}

// A closed formula j = A(x) B(x)^3 / x with monic A (absent when
// ACount is 0) and monic B.
struct TClosedFormula {
  std::array<uint64_t, 4> A;
  int32_t ACount;
  std::array<uint64_t, 4> B;
  int32_t BCount;
};

constexpr TClosedFormula Level3{{27}, 1, {3}, 1};
constexpr TClosedFormula Level5{{}, 0, {10, 5}, 2};
constexpr TClosedFormula Level7{{13, 49}, 2, {5, 1}, 2};
constexpr TClosedFormula Level13{{5, 13}, 2, {7, 20, 19, 1}, 4};

void JFromClosed(PBigInt x, PBigInt N, const TClosedFormula& F) {
  ProgressStageInfo(1);
  ProgressChanged();
  TBigIntTempGuard guard;
  PBigInt u, v, w;
  BigIntTempGet3(u, v, w);
  BigIntAssign(u, x);
  BigIntMod(u, N);
  HornerMod(v, u, N, F.B.data(), F.BCount);
  BigIntPowModWord(v, 3, N, PowModChoose);
  if (F.ACount > 0) {
    HornerMod(w, u, N, F.A.data(), F.ACount);
    BigIntMulInPlace(v, w);
  }
  BigIntModInverse(u, N);  // no inverse: u = 0, so the candidate is 0
  BigIntMul(x, v, u);
  BigIntMod(x, N);
}

// e and k of the Weber codes: y = x^e 2^k is the 24th power of the Weber
// function (negated for odd d).
struct TWeberEntry {
  int32_t Code;
  uint32_t E;
  uint32_t K;
};
constexpr std::array<TWeberEntry, 6> WeberTable{{
    {-1, 24, 12}, {-2, 12, 6}, {-3, 8, 12}, {-4, 6, 6}, {-6, 4, 6}, {-12, 2, 6}}};

// What the codes 2 to 123 stand for: the power m that the root is raised
// to and the routine that turns it into j-invariant candidates.
enum class TJRoute : uint8_t {
  None,       // not a class invariant: (20, 4, 2)
  Gamma2,     // j = (32 x)^3
  Closed,     // j a rational function of x^m (levels 3, 5, 7, 13)
  Relation,   // j a root of a modular relation with x^m
};
struct TCodeEntry {
  TJRoute Route;
  uint8_t Power;  // m
  uint8_t Level;  // p, or p1 * p2 for a double eta quotient
};

constexpr int32_t FirstTableCode = 2;
constexpr int32_t LastTableCode = 123;

constexpr std::array<TCodeEntry, LastTableCode - FirstTableCode + 1> MakeCodeTable() {
  std::array<TCodeEntry, LastTableCode - FirstTableCode + 1> t{};
  auto set = [&t](int32_t code, TJRoute route, int32_t m, int32_t level) {
    t[code - FirstTableCode] = {route, static_cast<uint8_t>(m), static_cast<uint8_t>(level)};
  };
  set(2, TJRoute::Gamma2, 1, 1);
  // Eta quotients of level p with a closed formula, as codes p*m.
  for (int32_t m : {1, 2, 3, 6}) set(3 * m, TJRoute::Closed, m, 3);
  for (int32_t m : {1, 3}) set(5 * m, TJRoute::Closed, m, 5);
  for (int32_t m : {1, 2}) set(7 * m, TJRoute::Closed, m, 7);
  set(13, TJRoute::Closed, 1, 13);
  // Eta quotients of higher level: code p*m for the powers listed.
  struct TLevelPowers {
    int32_t P;
    std::array<int32_t, 3> M;
  };
  constexpr TLevelPowers Relations[] = {
      {11, {2, 3, 6}}, {17, {1, 3, 0}}, {19, {1, 2, 0}}, {29, {1, 3, 0}}, {31, {1, 2, 0}},
      {37, {1, 0, 0}}, {41, {1, 3, 0}}, {43, {1, 2, 0}}, {61, {1, 0, 0}}, {73, {1, 0, 0}},
      {97, {1, 0, 0}}, {109, {1, 0, 0}}};
  for (const auto& r : Relations)
    for (int32_t m : r.M)
      if (m) set(r.P * m, TJRoute::Relation, m, r.P);
  // Double eta quotients (code p1 p2 s), of degree 2 in j.
  for (int32_t code : {54, 45, 42, 52, 35, 39}) set(code, TJRoute::Relation, 1, 0);
  return t;
}
constexpr auto CodeTable = MakeCodeTable();

// x := x^m mod N for the code's power m (x unchanged for m = 1).
void RaiseToCodePower(PBigInt x, PBigInt N, const TCodeEntry& Entry) {
  if (Entry.Power > 1) {
    BigIntMod(x, N);
    BigIntPowModWord(x, Entry.Power, N, PowModChoose);
  }
}

// The modular relations of degree 2 to 10 in j: the eta quotients of the
// levels 11 to 109 on x^m, and the double eta quotients on x.
void JRootsByRelation(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int32_t Code,
                      const TCodeEntry& Entry) {
  if (Entry.Level == 0) {
    JRootsDoubleEtaCode(Roots, N, SqrtAux, Code);
    return;
  }
  RaiseToCodePower(Roots[0], N, Entry);
  JRootsEtaLevel(Roots, N, SqrtAux, Entry.Level);
}

}  // namespace

void JFromWeber(PBigInt y, PBigInt N) {
  TBigIntTempGuard guard;
  PBigInt u, v;
  BigIntTempGet2(u, v);
  BigIntAssign(u, y);
  BigIntMod(u, N);
  BigIntAssign(v, u);
  BigIntAddWord(v, 16);
  BigIntPowModWord(v, 3, N, PowModChoose);
  BigIntModInverse(u, N);  // no inverse: u = 0, so the candidate is 0
  BigIntMul(y, v, u);
  BigIntMod(y, N);
}

void JRootsEtaLevel(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int32_t Level) {
  switch (Level) {
    case 3: JFromSimpleEta3(Roots[0], N); return;
    case 5: JFromSimpleEta5(Roots[0], N); return;
    case 7: JFromSimpleEta7(Roots[0], N); return;
    case 13: JFromSimpleEta13(Roots[0], N); return;
    case 11: JRootsSimpleEta11(Roots, N, SqrtAux); return;
    case 17: JRootsSimpleEta17(Roots, N, SqrtAux); return;
    case 19: JRootsSimpleEta19(Roots, N, SqrtAux); return;
    case 29: JRootsSimpleEta29(Roots, N, SqrtAux); return;
    case 31: JRootsSimpleEta31(Roots, N, SqrtAux); return;
    case 37: JRootsSimpleEta37(Roots, N, SqrtAux); return;
    case 41: JRootsSimpleEta41(Roots, N, SqrtAux); return;
    case 43: JRootsSimpleEta43(Roots, N, SqrtAux); return;
    case 61: JRootsSimpleEta61(Roots, N, SqrtAux); return;
    case 73: JRootsSimpleEta73(Roots, N, SqrtAux); return;
    case 97: JRootsSimpleEta97(Roots, N, SqrtAux); return;
    case 109: JRootsSimpleEta109(Roots, N, SqrtAux); return;
    default: RaiseError(ModRelations, ErrUnknownInvariant, CheckUnknownLevel);
  }
}

void JRootsDoubleEtaCode(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int32_t Code) {
  switch (Code) {
    case 54: JRootsDoubleEta3_3(Roots[0], Roots[1], N, SqrtAux); return;
    case 45: JRootsDoubleEta3_5(Roots[0], Roots[1], N, SqrtAux); return;
    case 42: JRootsDoubleEta3_7(Roots[0], Roots[1], N, SqrtAux); return;
    case 52: JRootsDoubleEta2_13(Roots[0], Roots[1], N, SqrtAux); return;
    case 35: JRootsDoubleEta5_7(Roots[0], Roots[1], N, SqrtAux); return;
    case 39: JRootsDoubleEta3_13(Roots[0], Roots[1], N, SqrtAux); return;
    default: RaiseError(ModRelations, ErrUnknownInvariant, CheckUnknownLevel);
  }
}

void JFromSimpleEta3(PBigInt x, PBigInt N) { JFromClosed(x, N, Level3); }
void JFromSimpleEta5(PBigInt x, PBigInt N) { JFromClosed(x, N, Level5); }
void JFromSimpleEta7(PBigInt x, PBigInt N) { JFromClosed(x, N, Level7); }
void JFromSimpleEta13(PBigInt x, PBigInt N) { JFromClosed(x, N, Level13); }

void ClassInvariantRootToJ(TRootList& Roots, PBigInt N, PBigInt SqrtAux, int64_t d, int32_t Code) {
  PBigInt x = Roots[0];
  if (Code < 0) {
    ProgressStageInfo(1);
    ProgressChanged();
    const TWeberEntry* w = nullptr;
    for (const auto& entry : WeberTable)
      if (entry.Code == Code) w = &entry;
    if (!w) RaiseError(ModRelations, ErrUnknownInvariant, CheckUnknownWeberCode);
    TBigIntTempGuard guard;
    PBigInt y;
    BigIntTempGet(y);
    BigIntAssign(y, x);
    BigIntMod(y, N);
    BigIntPowModWord(y, w->E, N, PowModChoose);
    BigIntShl(y, w->K);
    if (d & 1) y->Sign = y->Count ? 1 : 0;
    BigIntMod(y, N);
    JFromWeber(y, N);
    BigIntAssign(x, y);
    return;
  }
  if (Code < FirstTableCode || Code > LastTableCode)
    RaiseError(ModRelations, ErrUnknownInvariant, CheckUnknownCode);
  const TCodeEntry& entry = CodeTable[Code - FirstTableCode];
  switch (entry.Route) {
    case TJRoute::None:
      RaiseError(ModRelations, ErrUnknownInvariant, CheckUnknownCode);
    case TJRoute::Gamma2:
      ProgressStageInfo(1);
      ProgressChanged();
      BigIntMulWord(x, 32);
      BigIntMod(x, N);
      BigIntPowModWord(x, 3, N, PowModChoose);
      return;
    case TJRoute::Relation:
      JRootsByRelation(Roots, N, SqrtAux, Code, entry);
      return;
    case TJRoute::Closed:
      break;
  }
  RaiseToCodePower(x, N, entry);
  JRootsEtaLevel(Roots, N, SqrtAux, entry.Level);
}

}  // namespace kz
