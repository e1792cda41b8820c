// The curve stage of the curve worker: the class-number-one curves of job -3
// (with every twist of -3 and -4) checked with PARI/GP, their failures, and
// the search over a root list of j-invariant candidates.
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "curveworker/curve_job.h"
#include "curveworker/curve_search.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/arith/test_curves_support.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::curvetest;
using kz::test::Mpz;
using kz::test::RunGp;

namespace {

struct TInstance {
  int64_t AbsD;
  std::string N, K, Q, T, V;
};

// CM instances (see cminst): Count of each |D| at the given sizes.
std::vector<TInstance> Instances(const std::vector<int64_t>& Ds, int Count, int Bits, int Seed) {
  std::string script = std::string(GpCurveFunctions) + "setrand(" + std::to_string(Seed) + ");\n";
  for (int64_t d : Ds) {
    script += "for(i=1," + std::to_string(Count) + ",v=cminst(" + std::to_string(-d) + "," +
              std::to_string(Bits) + "+random(40));print(" + std::to_string(d) +
              ",\" \",v[1],\" \",v[2],\" \",v[3],\" \",v[4],\" \",v[5]));\n";
  }
  std::vector<TInstance> out;
  for (const std::string& line : Lines(RunGp(script))) {
    const std::vector<std::string> w = Words(line);
    if (w.size() == 6) out.push_back({std::stoll(w[0]), w[1], w[2], w[3], w[4], w[5]});
  }
  return out;
}

// A job whose records come from the pool (released by the guard).
struct TJob {
  TBigIntTempGuard Guard;
  TCurveJob J{};
  TJob() {
    PBigInt* const vars[] = {&J.N,      &J.K,      &J.Q,      &J.SqrtAux, &J.T,          &J.V,
                             &J.Base,   &J.LucasQ, &J.CurveA, &J.CurveB,  &J.JInvariant, &J.PointX};
    BigIntTempGetVars(vars, 11);
    BigIntTempGetN(J.Roots.Items, RootListSize);
  }
  void Load(const TInstance& in) {
    Set(J.N, in.N);
    Set(J.K, in.K);
    Set(J.Q, in.Q);
    Set(J.T, in.T);
    Set(J.V, in.V);
    J.AbsD = in.AbsD;
    J.NMod8 = (int32_t)(J.N->Limbs[0] & 7);
  }
};

// j-invariant of the curves of |D| as GP text (the root of its Hilbert
// class polynomial).
std::string JOf(int64_t AbsD) { return "-polcoeff(polclass(" + std::to_string(-AbsD) + "),0)"; }

}  // namespace

// Job -3 for every |D| of class number one: the curve (a, b) with the point
// of abscissa x has order K*Q, [K]P != O and the j-invariant of D. For -3
// and -4 the instances cover every unit, so every twist is asked for.
TEST(RunKnownDiscJob, EveryDiscriminantAndTwistGivesACurveOfTheExpectedOrder) {
  std::vector<TInstance> all = Instances({3, 4}, 150, 64, 1);
  const std::vector<TInstance> more = Instances({7, 8, 11, 19, 43, 67, 163}, 6, 64, 2);
  all.insert(all.end(), more.begin(), more.end());
  ASSERT_EQ(all.size(), 2 * 150 + 7 * 6u);

  std::string script = GpCurveFunctions;
  for (const TInstance& in : all) {
    TJob job;
    job.Load(in);
    const std::string triple = TripleOf([&] { RunKnownDiscJob(job.J); });
    ASSERT_EQ(triple, "none") << "|D|=" << in.AbsD << " N=" << in.N << " T=" << in.T << " V=" << in.V;
    script += "chk(" + in.N + "," + BigIntToDec(job.J.CurveA) + "," + BigIntToDec(job.J.CurveB) + "," +
              BigIntToDec(job.J.PointX) + "," + in.K + "," + in.Q + ");print((" + JOf(in.AbsD) + ")%" + in.N +
              ");\n";
  }
  const std::vector<std::string> got = Lines(RunGp(script));
  ASSERT_EQ(got.size(), 2 * all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const std::vector<std::string> w = Words(got[2 * i]);
    ASSERT_EQ(w.size(), 6u) << got[2 * i];
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], "1111") << "|D|=" << all[i].AbsD << " N=" << all[i].N
                                                 << " T=" << all[i].T << " V=" << all[i].V;
    EXPECT_EQ(w[4], got[2 * i + 1]) << "j of |D|=" << all[i].AbsD;
  }
}

// A K*Q that is not the order asked for ends the job with the error of its
// discriminant; a |D| outside the nine before anything else.
TEST(RunKnownDiscJob, WrongOrderAndUnknownDiscriminantRaise) {
  const std::vector<TInstance> ins = Instances({3, 4, 7, 8, 163}, 1, 80, 3);
  ASSERT_EQ(ins.size(), 5u);
  for (const TInstance& in : ins) {
    TJob job;
    job.Load(in);
    Mpz q(in.Q.c_str());
    mpz_nextprime(q, q);
    BigIntFromDec(job.J.Q, q.Dec());
    const char* want = in.AbsD == 3 ? "0,3,2" : in.AbsD == 4 ? "0,4,3" : "0,5,1";
    EXPECT_EQ(TripleOf([&] { RunKnownDiscJob(job.J); }), want) << "|D|=" << in.AbsD;
  }
  for (int64_t d : {5, 1, 0, 12, 164}) {
    TJob job;
    job.Load(ins[0]);
    job.J.AbsD = d;
    EXPECT_EQ(TripleOf([&] { RunKnownDiscJob(job.J); }), "12,10,1") << d;
  }
}

// FindCurve takes the candidates in order, zeroes each one it takes, skips
// candidates whose curve is singular (j = 0 or 1728 modulo N), keeps
// looking after a curve of the wrong order, and stops at the first zero.
TEST(FindCurve, SearchesTheRootListInOrder) {
  const std::vector<TInstance> ins = Instances({7}, 1, 100, 4);
  ASSERT_EQ(ins.size(), 1u);
  const TInstance& in = ins[0];
  Mpz n(in.N.c_str()), j(-3375), jc;
  mpz_mod(jc, j, n);
  const std::string jGood = j.Dec(), jGoodMod = jc.Dec();
  mpz_add_ui(jc, n, 1728);
  const std::string j1728PlusN = jc.Dec();  // 1728 + N, singular after reduction

  struct TCase {
    std::vector<std::string> Roots;
    bool Want;
    int Taken;  // entries zeroed
  };
  const TCase cases[] = {
      {{"0", jGood}, false, 1},
      {{jGood, "12345"}, true, 1},
      {{"12345", in.N, "1728", j1728PlusN, jGood, "99"}, true, 5},
      {{"12345", "54321"}, false, 3},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, false, 10},
  };
  for (const TCase& c : cases) {
    TJob job;
    job.Load(in);
    for (int32_t i = 0; i < RootListSize; ++i) BigIntSetInt(job.J.Roots[i], 0);
    for (size_t i = 0; i < c.Roots.size(); ++i) Set(job.J.Roots[i], c.Roots[i]);
    bool found = false;
    const std::string triple = TripleOf([&] { found = FindCurve(job.J); });
    ASSERT_EQ(triple, "none") << c.Roots[0];
    EXPECT_EQ(found, c.Want) << c.Roots[0];
    for (int32_t i = 0; i < RootListSize; ++i) {
      const std::string want = i < c.Taken || i >= (int32_t)c.Roots.size() ? "0" : c.Roots[i];
      EXPECT_EQ(BigIntToDec(job.J.Roots[i]), want) << "entry " << i;
    }
    if (found) {
      EXPECT_EQ(BigIntToDec(job.J.JInvariant), "-3375");
      const std::vector<std::string> w =
          Words(RunGp(std::string(GpCurveFunctions) + "chk(" + in.N + "," + BigIntToDec(job.J.CurveA) + "," +
                      BigIntToDec(job.J.CurveB) + "," + BigIntToDec(job.J.PointX) + "," + in.K + "," + in.Q +
                      ");"));
      ASSERT_EQ(w.size(), 6u);
      EXPECT_EQ(w[0] + w[1] + w[2] + w[3], "1111");
      EXPECT_EQ(w[4], jGoodMod);
    }
  }
}
