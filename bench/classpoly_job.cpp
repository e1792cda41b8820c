// The general curve job (job -4) side by side with PARI/GP on the same D and
// N: ours split into the class polynomial (invariant choice, form list,
// class polynomial over the integers), the root finding modulo N (reduction,
// the symmetric shortcut where it applies, the root finder) and the curve
// search (from the invariant's root to j, the curves and their point test),
// each stage timed on the library the worker runs; PARI's polclass with the
// same invariant (Weber f for our code -1, gamma2 for code 2, j otherwise)
// followed by polrootsmod. It prints both, stage by stage, and the ratio
// ours/PARI.
//
// The instances come from gp: D = -|D| with |D| a prime near a wanted class
// number (the first row is the fixed |D| = 1,000,003, h = 105), N prime with
// N + 1 - t = K*Q for a trace t of D, Q a large prime and K small (cmgen).
//
// Rows: |D| = 1,000,003 with a 1,004-digit N; the class number near 100,
// 300, 1,000 (and 3,000 with "all") at 300 digits; 300, 1,000 and 2,000
// digits at h near 100. PARI's root finding is given a time limit (default
// 300 s), past which its row shows ">limit".
//
//   build/bench/bench_classpoly_job [all] [pari-limit-seconds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "classpoly/class_invariant.h"
#include "classpoly/class_number.h"
#include "classpoly/class_poly_z.h"
#include "classpoly/class_symmetry.h"
#include "classpoly/kz64_bigfloats.h"
#include "classpoly/kz64_quadforms.h"
#include "classpoly/zpoly.h"
#include "curveworker/curve_job.h"
#include "curveworker/curve_search.h"
#include "curveworker/runtime/kz64_globals.h"
#include "relations/invariant_to_j.h"
#include "bench/bench_timing.h"
#include "tests/support/gmp_support.h"
#include "tests/e2e/classpoly_job_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using bench::Clock;
using bench::SecondsSince;

// nearh(h): a prime |D| = 7 mod 8, not divisible by 3, whose class number
// is near h (pd and cmgen come from tests/e2e/classpoly_job_support.h).
const char* GpFunctions = R"(
\\ A prime |D| = 7 mod 8, not divisible by 3, whose class number is near h.
nearh(h) = {
  my(p = nextprime(floor((h * Pi / 1.4)^2)), best = 0, bh = 0, n = 0);
  while(n < 400, if(p % 8 == 7 && p % 3 != 0, n++; my(c = qfbclassno(-p));
      if(best == 0 || abs(c - h) < abs(bh - h), best = p; bh = c); if(abs(c - h) * 50 < h, break));
    p = nextprime(p + 1));
  best;
}
)";

struct TRow {
  int64_t AbsD;
  int32_t Digits;
  std::string N, K, Q;
};

struct TTimes {
  double ClassPoly = 0, Root = 0, Curve = 0;
  int32_t h = 0, Code = 0, Symmetry = 0;
  bool Ok = false;
};

// The PARI invariant that matches ours.
int32_t PariInvariant(int32_t Code) {
  if (Code == -1) return 1;
  if (Code == 2) return 5;
  return 0;
}

// One job -4 on the library, stage by stage (the odd class numbers over the
// integers that this build proves).
TTimes RunOurs(const TRow& R) {
  TTimes T;
  SetDefaultSettings();
  Settings.UseGaloisFiles = false;
  Settings.MaxJDegree = 1;
  Settings.AllowDoubleEtaInvariants = false;
  TBigIntTempGuard Guard;
  TCurveJob J{};
  PBigInt* recs[] = {&J.N, &J.K, &J.Q, &J.SqrtAux, &J.T, &J.V, &J.CurveA, &J.CurveB, &J.JInvariant, &J.PointX};
  for (PBigInt* r : recs) BigIntTempGet(*r);
  for (PBigInt* r : recs) BigIntSetInt(*r, 0);
  BigIntTempGetN(J.Roots.Items, RootListSize);
  for (PBigInt p : J.Roots.Items) BigIntSetInt(p, 0);
  BigIntFromDec(J.N, R.N);
  BigIntFromDec(J.K, R.K);
  BigIntFromDec(J.Q, R.Q);
  BigIntSetInt(J.SqrtAux, 0);
  J.AbsD = R.AbsD;
  const int64_t d = (R.AbsD & 3) != 0 ? R.AbsD : R.AbsD >> 2;

  auto t0 = Clock::now();
  T.h = ClassNumber(R.AbsD);
  T.Code = ChooseClassInvariant(d, R.AbsD, Settings.MaxJDegree, false, false);
  TFormList List;
  FormListInit(List);
  TFormListGuard KeepList(List);
  FormListBuild(List, R.AbsD, T.Code);
  TZPolyHolder P;
  ClassPolyZ(P, List);
  T.ClassPoly = SecondsSince(t0);

  t0 = Clock::now();
  ZPolyReduceCoefs(P, J.N);
  if (P->Degree > 3 && (P->Degree & 1) == 0) {
    T.Symmetry = ClassPolySymmetry(P, d, J.N, T.Code);
    if (T.Symmetry != 0) ClassPolyRootBySymmetry(P, T.Symmetry, J.N, J.SqrtAux);
  }
  if (P->Degree > 1) ZPolyFindRoot(P, J.N, J.SqrtAux);
  T.Root = SecondsSince(t0);
  if (P->Degree != 1) return T;

  t0 = Clock::now();
  BigIntSwap(J.Roots[0], P->Coefs[0]);
  if (J.Roots[0]->Count != 0) J.Roots[0]->Sign ^= 1;
  ClassInvariantRootToJ(J.Roots, J.N, J.SqrtAux, d, T.Code);
  T.Ok = FindCurve(J);
  T.Curve = SecondsSince(t0);
  return T;
}

}  // namespace

int main(int argc, char** argv) {
  bool All = false;
  int Limit = 300;
  for (int i = 1; i < argc; i++) {
    if (std::string(argv[i]) == "all")
      All = true;
    else
      Limit = std::max(1, std::atoi(argv[i]));
  }
  BigIntUnitInit();
  BigFloatUnitInit();

  struct TWant {
    int64_t AbsD;  // 0: a prime near the class number H
    int32_t H, Digits;
  };
  std::vector<TWant> Wants = {{1000003, 105, 1004}, {0, 100, 300}, {0, 300, 300},
                              {0, 1000, 300},       {0, 100, 1000}, {0, 100, 2000}};
  if (All) Wants.insert(Wants.begin() + 4, {0, 3000, 300});

  std::printf("%9s %5s %5s %4s %4s | %9s %9s %9s %9s %3s | %9s %9s %9s | %7s\n", "|D|", "h",
              "digit", "code", "sym", "ours cls", "root", "curve", "total", "ok", "pari cls",
              "roots", "total", "ratio");
  std::fflush(stdout);
  for (const TWant& W : Wants) {
    std::ostringstream g;
    const int bits = (W.Digits * 3322 + 999) / 1000;
    g << kz::e2e::GpJobFunctions << GpFunctions << "setrand(" << W.H + W.Digits << ");\n";
    g << "D=" << (W.AbsD != 0 ? std::to_string(W.AbsD) : "nearh(" + std::to_string(W.H) + ")")
      << ";v=cmgen(-D," << bits << ");print(D,\" \",v[1],\" \",v[2],\" \",v[3]);\n";
    std::istringstream in(RunGp(g.str()));
    TRow R;
    R.Digits = W.Digits;
    if (!(in >> R.AbsD >> R.N >> R.K >> R.Q)) {
      std::printf("gp gave no instance for h ~ %d\n", W.H);
      continue;
    }
    const TTimes T = RunOurs(R);
    const double Ours = T.ClassPoly + T.Root + T.Curve;

    // PARI on the same D and N: polclass, then polrootsmod under a limit.
    std::ostringstream p;
    p << "default(parisizemax, 4*10^9);\nD=-" << R.AbsD << ";N=" << R.N << ";\n"
      << "t=getabstime();H=polclass(D," << PariInvariant(T.Code) << ");t1=getabstime()-t;\n"
      << "print(t1/1000.);\n"
      << "t=getabstime();r=alarm(" << Limit << ",polrootsmod(H,N));t2=getabstime()-t;\n"
      << "if(type(r)==\"t_ERROR\",print(-1),print(t2/1000.));\n";
    std::istringstream pin(RunGp(p.str()));
    double PCls = -1, PRoots = -1;
    pin >> PCls >> PRoots;
    char roots[32], total[32], ratio[32];
    if (PRoots >= 0) {
      std::snprintf(roots, sizeof roots, "%9.2f", PRoots);
      std::snprintf(total, sizeof total, "%9.2f", PCls + PRoots);
      std::snprintf(ratio, sizeof ratio, "%7.3f", Ours / (PCls + PRoots));
    } else {
      std::snprintf(roots, sizeof roots, "%9s", (">" + std::to_string(Limit)).c_str());
      std::snprintf(total, sizeof total, "%9s", (">" + std::to_string(Limit)).c_str());
      std::snprintf(ratio, sizeof ratio, "%7s", ("<" + std::to_string(Ours / (PCls + Limit)).substr(0, 5)).c_str());
    }
    std::printf("%9lld %5d %5d %4d %4d | %9.2f %9.2f %9.2f %9.2f %3s | %9.2f %s %s | %s\n",
                static_cast<long long>(R.AbsD), T.h, R.Digits, T.Code, T.Symmetry, T.ClassPoly,
                T.Root, T.Curve, Ours, T.Ok ? "yes" : "NO", PCls, roots, total, ratio);
    std::fflush(stdout);
  }
  return 0;
}
