// Making and verifying Galois data-file entries.
#include "tools/galois/galois_generate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <utility>

#include "arith/bigint_addsub.h"
#include "arith/bigint_div.h"
#include "arith/bigint_powmod.h"
#include "arith/bigint_storage.h"
#include "arith/curves.h"
#include "arith/point_test.h"
#include "classpoly/class_invariant.h"
#include "classpoly/bigcomplex.h"
#include "classpoly/class_number.h"
#include "classpoly/galois_band.h"
#include "classpoly/galois_tower.h"
#include "classpoly/galois_values.h"
#include "classpoly/kz64_quadforms.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/root_list.h"
#include "relations/invariant_to_j.h"

namespace kz {

namespace {

// Largest precision the search for w tries, in words.
constexpr int32_t MaxSearchWords = 4000;

// The steps of the search for a working precision: Words, then
// Words * 3 / 2 + 1 while the towers at Words and SearchNext(Words) differ.
constexpr int32_t FirstSearchWords = 4;
int32_t SearchNext(int32_t Words) { return Words + Words / 4 + 2; }
int32_t SearchStep(int32_t Words) { return Words * 3 / 2 + 1; }
// The working precision shipped for the smallest precision W whose tower
// equals the reference: a quarter and three words more.
int32_t WithMargin(int32_t W) { return W + W / 4 + 3; }

std::string TripleText() {
  return "(" + std::to_string(ErrModule) + ", " + std::to_string(ErrCode) + ", " +
         std::to_string(ErrCheck) + ")";
}

// The forms QuadFormsGroupOrder walks, with their composition by index.
struct TGroup {
  TDynQuadForm64EArray Forms;
  int64_t AbsD = 0;
  std::map<std::pair<int64_t, int64_t>, int32_t> Index;

  TGroup(int64_t d, int32_t h, ClassInvariantCode Code) {
    AbsD = QuadFormsGroupForms(Forms, d, h, Code);
    for (size_t i = 0; i < Forms.size(); ++i)
      Index[{Forms[i].A, Forms[i].B}] = static_cast<int32_t>(i);
  }
  int32_t Compose(int32_t i, int32_t j) const {
    const TQuadForm64E &F = Forms[static_cast<size_t>(i)], &G = Forms[static_cast<size_t>(j)];
    int64_t A, B, C;
    QuadFormCompose(F.A, F.B, G.A, G.B, G.C, AbsD, A, B, C);
    const auto It = Index.find({A, B});
    if (It == Index.end()) RaiseError(ModQuadForms, 4, 1);
    return It->second;
  }
  int32_t Power(int32_t i, int64_t n) const {
    int32_t r = 0;
    for (int64_t k = 0; k < n; ++k) r = Compose(r, i);
    return r;
  }
};

// Miller-Rabin with the first twelve prime bases.
bool IsPrimeBig(PBigInt N) {
  TBigIntTempGuard Guard;
  PBigInt q, b, m1;
  BigIntTempGet3(q, b, m1);
  BigIntAssign(m1, N);
  BigIntDec(m1);
  BigIntAssign(q, m1);
  const int32_t s = BigIntRemoveTwos(q);
  for (const uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    BigIntSetWord(b, a);
    BigIntPowMod(b, q, N, PowModChoose);
    if (BigIntCompareWord(b, 1) == 0 || BigIntEqual(b, m1)) continue;
    bool Witness = true;
    for (int32_t i = 1; i < s && Witness; ++i) {
      BigIntSqrMod(b, b, N);
      if (BigIntEqual(b, m1)) Witness = false;
    }
    if (Witness) return false;
  }
  return true;
}

TGaloisValueSource ValuesOf(int64_t d, const TGaloisEntry& E) {
  return [d, &E](PBigComplex* V, int32_t h) { GaloisValues(V, d, h, E.InvariantCode, E.Basis); };
}

}  // namespace

// The invariant's values of one key, code and basis order at the highest
// precision computed so far. A tower at that precision or below takes them
// rounded to its own: their computation is most of a build (5.8 of 6.9 s for
// h = 168 at 184 words), and the precision search builds up to twenty towers
// of a key. Rounded values are at least as accurate as values computed at
// the lower precision, so the smallest agreeing precision can come out a
// word lower than with fresh values; the margin covers that, and the tower
// at the shipped precision, from fresh values, must equal the reference
// (VerifyGaloisEntry).
class TGaloisValueCache {
 public:
  explicit TGaloisValueCache(int64_t Key) : d(Key) {}
  ~TGaloisValueCache() { BigComplexFreeArray(Values.data(), static_cast<int32_t>(Values.size())); }
  TGaloisValueCache(const TGaloisValueCache&) = delete;
  TGaloisValueCache& operator=(const TGaloisValueCache&) = delete;

  // V[0..h-1] at the working precision: rounded from the kept values when
  // they are as precise and of E's code and basis, else computed and kept.
  void Fill(PBigComplex* V, int32_t h, const TGaloisEntry& E) {
    const bool Same = Bits > 0 && Code == E.InvariantCode &&
                      std::memcmp(&Basis, &E.Basis, sizeof Basis) == 0 &&
                      static_cast<int32_t>(Values.size()) == h;
    if (Same && Bits >= BigFloatPrecision) {
      for (int32_t i = 0; i < h; ++i) BigComplexAssign(V[i], Values[static_cast<size_t>(i)]);
      return;
    }
    GaloisValues(V, d, h, E.InvariantCode, E.Basis);
    while (static_cast<int32_t>(Values.size()) < h) {
      PBigComplex z = nullptr;
      BigComplexNew(z);
      Values.push_back(z);
    }
    for (int32_t i = 0; i < h; ++i) BigComplexAssign(Values[static_cast<size_t>(i)], V[i]);
    Bits = BigFloatPrecision;
    Code = E.InvariantCode;
    Basis = E.Basis;
  }

 private:
  int64_t d;
  int32_t Bits = 0;
  int32_t Code = 0;
  TClassGroupBasis Basis{};
  std::vector<PBigComplex> Values;
};

namespace {

// "0x" (or "-0x") and the hexadecimal digits of a number.
std::string HexText(const TBigInt* a) {
  std::string S;
  static const char Digits[] = "0123456789abcdef";
  for (int32_t i = a->Count - 1; i >= 0; --i)
    for (int32_t k = 60; k >= 0; k -= 4) {
      const char c = Digits[(a->Limbs[i] >> k) & 15];
      if (!S.empty() || c != '0') S += c;
    }
  return (a->Sign ? "-0x" : "0x") + (S.empty() ? std::string("0") : S);
}

void AppendPoly(std::string& S, PZPoly P) {
  S += '[';
  for (int32_t k = 0; k <= P->Degree; ++k) {
    const TBigInt* c = P->Coefs[k];
    S += c->Sign ? "-" : "+";
    for (int32_t i = c->Count - 1; i >= 0; --i) S += std::to_string(c->Limbs[i]) + ':';
    S += ',';
  }
  S += ']';
}

}  // namespace

bool GaloisGroupBasis(int64_t d, int32_t h, ClassInvariantCode Code, TClassGroupBasis& Basis) {
  const TGroup G(d, h, Code);
  std::memset(&Basis, 0, sizeof Basis);
  // Members of the subgroup found so far, each with its exponents.
  std::vector<int32_t> Members{0};
  std::vector<std::vector<int32_t>> Exps(static_cast<size_t>(h));
  std::vector<uint8_t> In(static_cast<size_t>(h), 0);
  In[0] = 1;
  Exps[0] = {};
  while (static_cast<int32_t>(Members.size()) < h) {
    if (Basis.Count == GaloisMaxGenerators) return false;
    // The element of largest order modulo the subgroup.
    int32_t Best = -1, BestOrder = 0;
    for (int32_t x = 0; x < h; ++x) {
      if (In[static_cast<size_t>(x)]) continue;
      int32_t m = 1, Cur = x;
      while (!In[static_cast<size_t>(Cur)]) {
        Cur = G.Compose(Cur, x);
        ++m;
      }
      if (m > BestOrder) {
        BestOrder = m;
        Best = x;
      }
    }
    // Move it by a subgroup element so that its power at that order is 1.
    const int32_t m = BestOrder;
    const std::vector<int32_t>& s = Exps[static_cast<size_t>(G.Power(Best, m))];
    int32_t g = Best;
    for (int32_t j = 0; j < Basis.Count; ++j) {
      if (s[static_cast<size_t>(j)] % m != 0) return false;
      const int32_t n = Basis.Orders[j];
      const int32_t e = ((n - s[static_cast<size_t>(j)] / m) % n + n) % n;
      g = G.Compose(g, G.Power(Basis.Generators[j], e));
    }
    if (G.Power(g, m) != 0) return false;
    std::vector<int32_t> Grown;
    for (const int32_t y : Members) {
      int32_t Cur = y;
      for (int32_t e = 0; e < m; ++e) {
        if (e > 0) {
          if (In[static_cast<size_t>(Cur)]) return false;
          In[static_cast<size_t>(Cur)] = 1;
          Exps[static_cast<size_t>(Cur)] = Exps[static_cast<size_t>(y)];
        }
        Exps[static_cast<size_t>(Cur)].resize(static_cast<size_t>(Basis.Count + 1), 0);
        Exps[static_cast<size_t>(Cur)][static_cast<size_t>(Basis.Count)] = e;
        Grown.push_back(Cur);
        Cur = G.Compose(Cur, g);
      }
    }
    Members = std::move(Grown);
    Basis.Orders[Basis.Count] = m;
    Basis.Generators[Basis.Count] = g;
    ++Basis.Count;
  }
  return Basis.Count >= 1;
}

std::vector<std::vector<int32_t>> GaloisShapes(const TClassGroupBasis& Basis, int32_t h,
                                               int32_t MaxLower) {
  std::vector<std::vector<int32_t>> Shapes;
  // Every sequence of lower degrees with a product up to MaxLower (and at
  // least the smallest prime factor of h), the top level taking the rest.
  int32_t Smallest = 2;
  while (h % Smallest != 0) ++Smallest;
  const int32_t Bound = std::max(MaxLower, Smallest);
  std::function<void(std::vector<int32_t>&, int32_t)> Lower = [&](std::vector<int32_t>& Deg,
                                                                 int32_t Product) {
    if (!Deg.empty() && h % Product == 0 && h / Product >= 2) {
      std::vector<int32_t> S = Deg;
      S.push_back(h / Product);
      TGaloisEntry E{};
      E.Basis = Basis;
      E.LevelCount = static_cast<int32_t>(S.size());
      for (size_t i = 0; i < S.size(); ++i) E.LevelDegrees[i] = S[i];
      if (E.LevelCount <= GaloisMaxLevels && GaloisShapeOk(E, h)) Shapes.push_back(S);
    }
    if (static_cast<int32_t>(Deg.size()) + 2 > GaloisMaxLevels) return;
    for (int32_t p = 2; p * Product <= Bound; ++p) {
      if (h % (p * Product) != 0) continue;
      Deg.push_back(p);
      Lower(Deg, p * Product);
      Deg.pop_back();
    }
  };
  std::vector<int32_t> Deg;
  Lower(Deg, 1);
  return Shapes;
}

std::vector<TGaloisCandidate> GaloisCandidates(const TClassGroupBasis& Basis, int32_t h, int32_t f) {
  std::vector<TGaloisCandidate> All;
  for (const int32_t MaxLower : {GaloisMaxLowerProduct, GaloisWideLowerProduct(f)}) {
    // Every order of the generators: the refinement from the top level down
    // depends on it (orders 70, 2 take no lower level of degree 7 under a
    // top of 20; orders 2, 70 do).
    int32_t Perm[GaloisMaxGenerators] = {0, 1, 2, 3};
    do {
      TGaloisCandidate C;
      C.Basis = Basis;
      for (int32_t i = 0; i < Basis.Count; ++i) {
        C.Basis.Orders[i] = Basis.Orders[Perm[i]];
        C.Basis.Generators[i] = Basis.Generators[Perm[i]];
      }
      for (std::vector<int32_t>& S : GaloisShapes(C.Basis, h, MaxLower)) {
        C.Shape = std::move(S);
        All.push_back(C);
      }
    } while (std::next_permutation(Perm, Perm + Basis.Count));
    // The wide lower levels only where no narrow shape has its top level
    // below h/f (h = 242 = 2 * 11^2 with f = 2: 2,11,11 ran 2.8, 10.5 and 14
    // times faster than the general route at 100, 300 and 1,000 digits; with
    // f = 8 no narrow shape has). The cost rule does not weigh the precision
    // that a wide lower product brings, so it does not open them elsewhere.
    if (std::any_of(All.begin(), All.end(), [&](const TGaloisCandidate& C) { return C.Shape.back() < h / f; }))
      break;
    All.clear();
  }
  // A smaller top level first; then fewer levels while the lower product is
  // small, more levels (smaller root findings below the top) when it is wide;
  // the first order of the generators on ties.
  std::stable_sort(All.begin(), All.end(), [h](const TGaloisCandidate& a, const TGaloisCandidate& b) {
    if (a.Shape.back() != b.Shape.back()) return a.Shape.back() < b.Shape.back();
    if (a.Shape.size() == b.Shape.size()) return false;
    const bool Wide = h / a.Shape.back() > GaloisMaxLowerProduct;
    return Wide ? a.Shape.size() > b.Shape.size() : a.Shape.size() < b.Shape.size();
  });
  return All;
}

namespace {

// The integers of a built tower as text.
std::string TowerText(const TGaloisRec& Rec) {
  std::string S;
  AppendPoly(S, Rec.BasePoly);
  for (int32_t k = 0; k + 1 < Rec.LevelCount; ++k)
    for (size_t l = 0; l < Rec.LevelPolys[k].size(); ++l) {
      AppendPoly(S, Rec.LevelPolys[k][l]);
      const TBigInt* c = Rec.LevelDenoms[k][l];
      for (int32_t i = c->Count - 1; i >= 0; --i) S += std::to_string(c->Limbs[i]) + ':';
      S += ';';
    }
  return S;
}

std::string BuildTowerText(int64_t d, const TGaloisEntry& E, int32_t Words,
                           const TGaloisValueSource& Values) {
  TGaloisRec Rec{};
  TGaloisRecGuard Guard(Rec);
  Rec.InvariantCode = E.InvariantCode;
  Rec.Basis = E.Basis;
  GaloisTowerBuild(Rec, d, E, Words, Values);
  return TowerText(Rec);
}

}  // namespace

std::string GaloisTowerText(int64_t d, const TGaloisEntry& E, int32_t Words) {
  return BuildTowerText(d, E, Words, ValuesOf(d, E));
}

namespace {

const char* const NoShapePays =
    "no shape pays: a top level no smaller than the genus route's degree h/f, or root findings "
    "dearer than its";

// The tower text at Words from the values Cache gives, or empty when the
// build raises.
std::string TowerTextOrEmpty(int64_t d, const TGaloisEntry& E, int32_t Words, std::string& Why,
                             TGaloisValueCache& Cache) {
  try {
    return BuildTowerText(d, E, Words,
                          [&Cache, &E](PBigComplex* V, int32_t h) { Cache.Fill(V, h, E); });
  } catch (const EKZ&) {
    Why = "tower raised " + TripleText();
    return std::string();
  }
}

// Narrows (Lo, Hi], whose Hi gives Reference, by bisection to the smallest W
// whose tower equals Reference (Hi = Lo + 1 on return), or stops once every
// W left needs more than MaxWords with its margin: the key then gets no
// entry, whichever W it is.
void NarrowAgreeing(int64_t d, const TGaloisEntry& E, int32_t& Lo, int32_t& Hi, int32_t MaxWords,
                    const std::string& Reference, TGaloisValueCache& Cache) {
  std::string Ignored;
  while (Hi - Lo > 1 && WithMargin(Lo + 1) <= MaxWords) {
    const int32_t Mid = Lo + (Hi - Lo) / 2;
    if (TowerTextOrEmpty(d, E, Mid, Ignored, Cache) == Reference)
      Hi = Mid;
    else
      Lo = Mid;
  }
}

// The reason a key gets no entry when its precision, Words words, is above Max.
std::string PrecisionAbove(const std::string& Words, int32_t Max) {
  return "a working precision of " + Words + " words, above " + std::to_string(Max) + ", does not pay";
}

// Whether the precision found is one that pays; the key gets no entry
// otherwise (no other shape is tried).
bool PrecisionPays(const TGaloisEntry& E, std::string& Why) {
  const int32_t Max = GaloisMaxPrecisionWords(GenusCount(DiscFromSquarefree(static_cast<uint64_t>(E.Key))));
  if (E.PrecisionWords <= Max) return true;
  Why = PrecisionAbove(std::to_string(E.PrecisionWords), Max);
  return false;
}

// PrecisionPays and the band the reader checks every entry against.
bool PrecisionShips(const TGaloisEntry& E, int32_t h, std::string& Why) {
  if (!PrecisionPays(E, Why)) return false;
  if (GaloisPrecisionInBand(E.Key, h, E)) return true;
  Why = "a working precision of " + std::to_string(E.PrecisionWords) +
        " words outside the band of the general route's estimate";
  return false;
}

// The coarse search step whose margin gives PrecisionWords, or 0.
int32_t CoarseStepOf(int32_t PrecisionWords, int32_t& Below) {
  Below = 0;
  for (int32_t W = FirstSearchWords; W <= MaxSearchWords; Below = W, W = SearchStep(W))
    if (WithMargin(W) == PrecisionWords) return W;
  return 0;
}

}  // namespace

bool GenerateGaloisEntry(int64_t d, TGaloisTableLine& Line, std::string& Why,
                         const TGaloisTableLine* Hint, std::string* Tower) {
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  const int32_t f = GenusCount(static_cast<uint64_t>(AbsD));
  if (f == 0) {
    Why = "not a kernel of a fundamental discriminant";
    return false;
  }
  const int32_t h = ClassNumber(AbsD);
  if (!GaloisApplies(h, f)) {
    Why = "outside the ranges";
    return false;
  }
  const ClassInvariantCode Code = GaloisTableCode(d);
  if (!GaloisCodeSuits(Code, d)) {
    Why = "code " + std::to_string(Code) + " refused";
    return false;
  }
  std::memset(&Line, 0, sizeof Line);
  Line.d = d;
  Line.h = h;
  TGaloisEntry& E = Line.Entry;
  E.Key = d;
  E.InvariantCode = Code;
  TClassGroupBasis Basis;
  if (!GaloisGroupBasis(d, h, Code, Basis)) {
    Why = "no basis of at most four generators";
    return false;
  }
  const std::vector<TGaloisCandidate> Candidates = GaloisCandidates(Basis, h, f);
  if (Candidates.empty()) {
    Why = "no level shape";
    return false;
  }
  const bool Verbose = std::getenv("KZ_GALOIS_VERBOSE") != nullptr;
  TGaloisValueCache Cache(d);
  // The search's end: the smallest agreeing precision with its margin, and
  // the reference tower.
  const int32_t MaxWords = GaloisMaxPrecisionWords(f);
  const auto Found = [&](int32_t Below, int32_t Words, const std::string& Reference) {
    int32_t Lo = std::max(Below, 1), Hi = Words;
    NarrowAgreeing(d, E, Lo, Hi, MaxWords, Reference, Cache);
    E.PrecisionWords = WithMargin(Hi);
    if (Hi - Lo > 1) {
      Why = PrecisionAbove("at least " + std::to_string(WithMargin(Lo + 1)), MaxWords);
      return false;
    }
    if (Tower != nullptr) *Tower = Reference;
    return PrecisionShips(E, h, Why);
  };
  Why = "no tower";
  for (const TGaloisCandidate& C : Candidates) {
    const std::vector<int32_t>& S = C.Shape;
    // The shapes come by increasing top degree: from here on none pays.
    if (!GaloisShapePays(S.data(), static_cast<int32_t>(S.size()), h, f)) {
      if (&C == &Candidates.front()) Why = NoShapePays;
      break;
    }
    E.Basis = C.Basis;
    E.LevelCount = static_cast<int32_t>(S.size());
    std::copy(S.begin(), S.end(), E.LevelDegrees);
    // An older line of the same key with this basis and shape gives the
    // coefficient indexes and the step where the search ended: only the
    // smallest agreeing precision is searched again.
    if (Hint != nullptr && &C == &Candidates.front() && Hint->d == d && Hint->h == h &&
        Hint->Entry.InvariantCode == Code && Hint->Entry.LevelCount == E.LevelCount &&
        std::equal(S.begin(), S.end(), Hint->Entry.LevelDegrees) &&
        std::memcmp(&Hint->Entry.Basis, &E.Basis, sizeof E.Basis) == 0) {
      int32_t Below = 0;
      const int32_t Words = CoarseStepOf(Hint->Entry.PrecisionWords, Below);
      if (Words != 0) {
        std::copy(Hint->Entry.CoefIndexes, Hint->Entry.CoefIndexes + E.LevelCount - 1, E.CoefIndexes);
        std::string Ignored;
        const std::string Reference = TowerTextOrEmpty(d, E, SearchNext(Words), Ignored, Cache);
        if (!Reference.empty() && TowerTextOrEmpty(d, E, Words, Ignored, Cache) == Reference)
          return Found(Below, Words, Reference);
      }
    }
    // The traces first, then the other coefficients, all levels in step.
    const int32_t MaxDeg = *std::max_element(S.begin() + 1, S.end());
    for (int32_t r = 0; r < MaxDeg; ++r) {
      for (int32_t k = 1; k < E.LevelCount; ++k)
        E.CoefIndexes[k - 1] = ((S[static_cast<size_t>(k)] - 1 - r) % S[static_cast<size_t>(k)] +
                                S[static_cast<size_t>(k)]) % S[static_cast<size_t>(k)];
      int32_t Words = FirstSearchWords, Below = 0, Failures = 0;
      while (Words <= MaxSearchWords) {
        // The higher precision first: the lower one takes its values.
        const std::string Next = TowerTextOrEmpty(d, E, SearchNext(Words), Why, Cache);
        const std::string Here = TowerTextOrEmpty(d, E, Words, Why, Cache);
        const bool Raised = Here.empty();
        const bool Agree = !Raised && Here == Next;
        if (Raised || Next.empty()) {
          // A level whose generators coincide raises at every precision.
          if (ErrModule == ModClassPoly && ErrCode == 112 && ErrCheck == 1 && ++Failures >= 3) break;
        } else {
          Failures = 0;
        }
        if (Verbose)
          std::fprintf(stderr, "d %lld shape %s e %d words %d: %s\n", static_cast<long long>(d),
                       FormatGaloisLine(Line).c_str(), r, Words, Agree ? "agree" : Why.c_str());
        if (Agree) return Found(Below, Words, Next);
        Below = Words;
        Words = SearchStep(Words);
      }
    }
  }
  return false;
}

bool GaloisLineFollowsRule(const TGaloisTableLine& Line, std::string& Why) {
  const int64_t d = Line.d;
  const int32_t h = Line.h;
  const int32_t f = GenusCount(DiscFromSquarefree(static_cast<uint64_t>(d)));
  const TGaloisEntry& E = Line.Entry;
  TClassGroupBasis Basis;
  if (f == 0 || !GaloisGroupBasis(d, h, E.InvariantCode, Basis)) {
    Why = "no basis";
    return false;
  }
  if (!PrecisionPays(E, Why)) return false;
  for (const TGaloisCandidate& C : GaloisCandidates(Basis, h, f)) {
    if (!GaloisShapePays(C.Shape.data(), static_cast<int32_t>(C.Shape.size()), h, f)) break;
    if (static_cast<int32_t>(C.Shape.size()) == E.LevelCount &&
        std::equal(C.Shape.begin(), C.Shape.end(), E.LevelDegrees) &&
        std::memcmp(&C.Basis, &E.Basis, sizeof C.Basis) == 0)
      return true;
  }
  Why = NoShapePays;
  return false;
}

bool VerifyGaloisEntry(const TGaloisTableLine& Line, uint64_t Seed, std::string& Why,
                       std::string* NText, std::string* JText, const std::string* Tower) {
  const int64_t d = Line.d;
  const TGaloisEntry& E = Line.Entry;
  const int64_t AbsD = static_cast<int64_t>(DiscFromSquarefree(static_cast<uint64_t>(d)));
  TBigIntTempGuard Guard;
  PBigInt N, t, Order, SqrtAux, a, b, x, j, One;
  PBigInt* Vars[] = {&N, &t, &Order, &SqrtAux, &a, &b, &x, &j, &One};
  BigIntTempGetVars(Vars, 8);
  TRootList Roots;
  BigIntTempGetN(Roots.Items, RootListSize);
  std::mt19937_64 Rng(Seed);
  try {
    // N = (t^2 + |D| v^2)/4 prime, t of about 62 bits. For |D| = 7 (mod 8)
    // every such N with odd v is even: v = 2 there.
    const int64_t v = AbsD % 8 == 7 ? 2 : 1;
    for (;;) {
      uint64_t tw = (Rng() >> 2) | (uint64_t(1) << 61);
      if ((tw & 1) != static_cast<uint64_t>((AbsD * v) & 1)) ++tw;
      const unsigned __int128 Sum = static_cast<unsigned __int128>(tw) * tw +
                                    static_cast<unsigned __int128>(AbsD * v * v);
      const unsigned __int128 Q = Sum >> 2;
      BigIntSetWord2(N, static_cast<uint64_t>(Q), static_cast<uint64_t>(Q >> 64), 0);
      if (IsPrimeBig(N)) {
        BigIntSetWord(t, tw);
        break;
      }
    }
    TGaloisRec Rec{};
    TGaloisRecGuard RecGuard(Rec);
    Rec.InvariantCode = E.InvariantCode;
    Rec.Basis = E.Basis;
    GaloisTowerBuild(Rec, d, E, E.PrecisionWords, ValuesOf(d, E));
    if (Tower != nullptr && TowerText(Rec) != *Tower) {
      Why = "the tower at the shipped precision differs from the search's reference";
      return false;
    }
    TZPolyHolder P;
    if (!GaloisTowerDescend(Rec, P, d, N, SqrtAux)) {
      Why = "a denominator without inverse";
      return false;
    }
    BigIntAssign(Roots[0], N);
    BigIntSub(Roots[0], P->Coefs[0]);
    BigIntMod(Roots[0], N);
    for (int32_t i = 1; i < RootListSize; ++i) BigIntSetInt(Roots[i], 0);
    ClassInvariantRootToJ(Roots, N, SqrtAux, d, E.InvariantCode);
    // Order N + 1 - t.
    BigIntAssign(Order, N);
    BigIntInc(Order);
    BigIntSub(Order, t);
    for (int32_t i = 0; i < RootListSize && Roots[i]->Count != 0; ++i) {
      BigIntAssign(j, Roots[i]);
      BigIntMod(j, N);
      if (j->Count == 0 || BigIntCompareWord(j, 1728) == 0) continue;
      CurveFromJ(a, b, j, N);
      if (!CurveIsNonSingular(a, b, N)) continue;
      BigIntSetWord(x, 2);
      BigIntSetOne(One);
      if (CurvePointTest(x, One, Order, a, b, N, 0)) {
        if (NText != nullptr) *NText = HexText(N);
        if (JText != nullptr) *JText = HexText(j);
        return true;
      }
    }
    Why = "no j candidate has a curve of order N + 1 - t";
  } catch (const EKZ&) {
    Why = "raised " + TripleText();
  }
  return false;
}

}  // namespace kz
