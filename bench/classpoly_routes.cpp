// The class-polynomial routes of the general curve job beside PARI/GP: for
// each D and the same N, the time to one root modulo N of the class
// polynomial of the invariant the default settings choose, split into the
// polynomial (form list, genus data, systems, the route's polynomial or
// genus factor modulo N) and the root finder on it, against PARI's polclass
// with the best invariant it accepts for D followed by polrootsmod. The
// genus routes hand the root finder a factor of degree h/f where PARI's
// polynomial has degree h; both degrees are printed.
//
// N is a prime with 4N = t^2 + |D| v^2 (every class polynomial of D splits
// modulo N). PARI's root finding runs under a time limit (default 300 s),
// past which its row shows ">limit".
//
//   build/bench/bench_classpoly_routes [digits] [pari-limit-seconds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "classpoly/class_number.h"
#include "classpoly/zpoly.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/classpoly/route_support.h"
#include "bench/bench_timing.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using bench::Clock;
using bench::SecondsSince;

// PARI's invariants, best height reduction first: Weber f, the double eta
// quotients w(3,13), w(5,7), w(3,7), w(3,5), w(2,13), w(2,7), w(2,5), w(3,3),
// w(2,3), f^2, gamma2 and j.
const char* GpBest = R"(
best(D) = {
  foreach([1, 39, 35, 21, 15, 26, 14, 10, 9, 3, 6, 2, 0], inv,
    if(!iferr(polclass(D, inv); 1, E, 0), next); return(inv));
}
)";

struct TRow {
  int64_t AbsD;
  const char* Route;
};

const char* RouteName(const TFormList& L) {
  const bool Double = IsTwoPrimeInvariant(L.Code);
  const bool Omega = InvariantPrimeCoprime(L.Code, L.D0);
  const bool Even = L.ClassCount % 2 == 0;
  if (Double) return Even ? "double eta, genera" : "double eta over Z";
  if (Omega) return Even ? "Z[omega], genera" : "Z[omega]";
  return Even ? "genera" : "over Z";
}

}  // namespace

int main(int argc, char** argv) {
  const int Digits = argc > 1 ? std::atoi(argv[1]) : 300;
  const int Limit = argc > 2 ? std::atoi(argv[2]) : 300;
  BigIntUnitInit();
  BigFloatUnitInit();
  SetDefaultSettings();

  const int64_t Ds[] = {430963, 1000007, 120120, 80819, 83819, 2000003, 20011, 110055};
  std::printf("class-polynomial routes, N of %d digits; times in seconds, ratio ours/PARI\n",
              Digits);
  std::printf("%9s %5s %4s %5s %-19s %7s %7s %7s | %4s %7s %8s %8s | %6s\n", "|D|", "h", "deg",
              "code", "route", "poly", "root", "total", "inv", "polcls", "rootsmod", "total",
              "ratio");
  for (const int64_t AbsD : Ds) {
    const int32_t h = ClassNumber(AbsD);
    const Mpz Nz = CmPrime(AbsD, (Digits * 3322 + 999) / 1000, static_cast<uint64_t>(AbsD));
    TestBigInt N, aux;
    BigIntFromMpz(N, Nz.z);

    // Ours.
    const auto t0 = Clock::now();
    GenusList G(AbsD, DefaultCode(AbsD, h), h % 2 == 0);
    JobRoots None;
    ZPolyOwned P;
    RoutePoly(P, G.L, N, aux, None.Rec);
    const double TPoly = SecondsSince(t0);
    const int32_t Degree = P->Degree;
    const auto t1 = Clock::now();
    if (P->Degree > 1) ZPolyFindRoot(P, N, aux);
    const double TRoot = SecondsSince(t1);
    const double Ours = TPoly + TRoot;

    // PARI.
    std::ostringstream s;
    s << GpBest << "default(parisizemax, 4000000000);\nD=" << -AbsD << ";N=" << Nz.Dec()
      << ";inv=best(D);t=getabstime();H=polclass(D,inv);t1=getabstime()-t;t=getabstime();"
      << "ok=iferr(alarm(" << Limit << ",polrootsmod(H,N));1,E,0);t2=getabstime()-t;"
      << "print(inv,\" \",t1,\" \",if(ok,t2,-1))";
    std::istringstream w(RunGp(s.str()));
    int inv = -1;
    double m1 = 0, m2 = 0;
    w >> inv >> m1 >> m2;
    const double Pari1 = m1 / 1000.0;
    char RootText[32], TotalText[32], Ratio[32];
    if (m2 < 0) {
      std::snprintf(RootText, sizeof RootText, ">%d", Limit);
      std::snprintf(TotalText, sizeof TotalText, ">%.2f", Pari1 + Limit);
      std::snprintf(Ratio, sizeof Ratio, "<%.3f", Ours / (Pari1 + Limit));
    } else {
      std::snprintf(RootText, sizeof RootText, "%.2f", m2 / 1000.0);
      std::snprintf(TotalText, sizeof TotalText, "%.2f", Pari1 + m2 / 1000.0);
      std::snprintf(Ratio, sizeof Ratio, "%.3f", Ours / (Pari1 + m2 / 1000.0));
    }
    std::printf("%9lld %5d %4d %5d %-19s %7.2f %7.2f %7.2f | %4d %7.2f %8s %8s | %6s\n",
                static_cast<long long>(AbsD), h, Degree, G.L.Code, RouteName(G.L), TPoly, TRoot,
                Ours, inv, Pari1, RootText, TotalText, Ratio);
    std::fflush(stdout);
  }
  return 0;
}
