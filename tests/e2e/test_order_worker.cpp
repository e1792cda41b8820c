// The order worker run through the test controller: start-up codes and the
// checks of the prime table, the classical task, the CM task with given and
// with pending roots, its candidates for |D| = 3 and 4, the statuses 1 and 2
// and a root that does not square to its discriminant. Expected results come
// from a PARI/GP model of the sieve and the acceptance rules.
#include <gmp.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/kzctl_runner.h"
#include "tests/support/gmp_support.h"

namespace kz::e2e {
namespace {

using test::Mpz;

const std::string UntouchedReport = "-1515870811,-1515870811,-1515870811,-1515870811";
const std::string UntouchedWord = "-6510615555426900571";

// The table length of every task, and the model of what the worker does
// with it: twos and table primes (and, for N of 16 limbs and more, the
// primes shared by t^2 - 4 and the odd part of v) go into F; a cofactor is
// accepted inside the gain window (gain > 0 classically), above the bound,
// odd and a probable prime; the side with the larger F is tried first.
constexpr int TableLength = 300;
const char* const GpModel = R"(
L = 300; P = primes(L);
split(x, G) = {
  my(F = 1, H);
  for(i = 1, #P, while(x % P[i] == 0, x /= P[i]; F *= P[i]));
  if(G != 1, H = gcd(G, x); while(H > 1, x /= H; F *= H; H = gcd(H, x)));
  [F, x];
}
nb(x) = #binary(x);
ok(c, n, B, lo, hi) = my(g = nb(n) - nb(c)); if(hi, g >= lo && g < hi, g > 0) && c > B && c % 2 == 1 && ispseudoprime(c);
choose(X, Y, n, B, lo, hi, G) = {
  my(a = split(X, G), b = split(Y, G));
  if(a[1] >= b[1],
    if(ok(a[2], n, B, lo, hi), return([1, a[2], a[1]])); if(ok(b[2], n, B, lo, hi), return([2, b[2], b[1]])),
    if(ok(b[2], n, B, lo, hi), return([2, b[2], b[1]])); if(ok(a[2], n, B, lo, hi), return([1, a[2], a[1]])));
  [0, 0, 0];
}
cmcand(n, t, v, B, lo, hi) = {
  my(G = 1, w = abs(v));
  if(nb(n) > 960 && w != 0, w >>= valuation(w, 2); G = gcd(t^2 - 4, w));
  choose(n + 1 - abs(t), n + 1 + abs(t), n, B, lo, hi, G);
}
\\ The candidate traces and companions in the order the worker tries them.
cands(D, T, V) = {
  my(c = [[T, V]], a, b);
  if(D == 4, c = concat(c, [[2*V, T/2]]));
  if(D == 3, a = (T + V)/2; b = (T - V)/2; c = concat(c, [[a + V, b], [b - V, a]]));
  c;
}
\\ [index of the accepted candidate or 0, its t, v and choose() result]
cmexpect(D, n, T, V, B, lo, hi) = {
  my(c = cands(D, T, V), e);
  for(i = 1, #c, e = cmcand(n, c[i][1], c[i][2], B, lo, hi); if(e[1], return([i, c[i][1], c[i][2], e])));
  [0, 0, 0, [0, 0, 0]];
}
)";

using TCase = std::map<std::string, std::string>;

// Lines of "key=value" tokens, one case per line.
std::vector<TCase> Cases(const std::string& Out) {
  std::vector<TCase> R;
  std::istringstream Lines(Out);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::istringstream Tokens(Line);
    TCase C;
    std::string T;
    while (Tokens >> T) {
      const size_t Eq = T.find('=');
      if (Eq != std::string::npos) C[T.substr(0, Eq)] = T.substr(Eq + 1);
    }
    if (!C.empty()) R.push_back(C);
  }
  return R;
}

std::vector<TCase> GpCases(const std::string& Script) { return Cases(test::RunGp(std::string(GpModel) + Script)); }

class OrderWorkerTest : public ::testing::Test {
 protected:
  TWorkDir Dir;
  std::string Worker = Dir.Worker("order-worker");

  TKzResult Run(std::vector<std::string> Options) {
    Options.push_back("--primes");
    Options.push_back(std::to_string(TableLength));
    return RunWorker(Options, Worker, {"{shm}", "{primes}"});
  }
};

// Start-up failures before the block is attached leave it untouched; a
// prime table that cannot be attached or used gives -65539 with the report
// (3, 0, 0, 0) before anything of the task is written.
TEST_F(OrderWorkerTest, StartupCodesAndUnusableTables) {
  const struct {
    const char* Name;
    std::vector<std::string> Options;
    std::vector<std::string> Args;
    const char* Status;  // nullptr: the block stays untouched
  } Cases[] = {
      {"no arguments", {}, {}, nullptr},
      {"one argument", {}, {"{shm}"}, nullptr},
      {"three arguments", {"--primes", "10"}, {"{shm}", "{primes}", "x"}, nullptr},
      {"block of no segment", {"--primes", "10"}, {"{badshm}", "{primes}"}, nullptr},
      {"block too small", {"--primes", "10", "--block-size", "4096"}, {"{shm}", "{primes}"}, nullptr},
      {"table of no segment", {}, {"{shm}", "{badshm}"}, "-65539"},
      {"last index beyond the segment", {"--primes", "10", "--primes-last-index", "20"}, {"{shm}", "{primes}"}, "-65539"},
      {"zero primes", {"--primes", "10", "--primes-last-index", "20", "--primes-size", "168"}, {"{shm}", "{primes}"}, "-65539"},
      {"negative last index", {"--primes", "10", "--primes-last-index", "2147483648"}, {"{shm}", "{primes}"}, "-65539"},
      {"non-numeric table id", {}, {"{shm}", "12x"}, "-1"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Options = C.Options;
    if (C.Status != nullptr) Options.insert(Options.end(), {"--number", "0=1000003", "--number", "1=5", "--word", "Mode=0"});
    const TKzResult R = RunWorker(Options, Worker, C.Args);
    EXPECT_EQ(R["exit"], "255");
    if (C.Status == nullptr) {
      EXPECT_EQ(R["block_untouched"], "1");
      continue;
    }
    EXPECT_EQ(R["status"], C.Status);
    EXPECT_EQ(R["report"], "3,0,0,0");
    EXPECT_EQ(R["stage_info"], UntouchedWord);
    EXPECT_EQ(R["number0"], "1000003");
    EXPECT_EQ(R["result_a"], UntouchedWord);
  }
}

// The classical task: N-1 and N+1 split by the table, the side choice, the
// Mode word and the results, for N of 1 to 22 limbs.
TEST_F(OrderWorkerTest, ClassicalTaskAgainstTheModel) {
  const std::vector<TCase> All = GpCases(R"(
setrand(4242); B = 10^12;
out(n, m) = {
  my(a = split(n - 1, 1), b = split(n + 1, 1), e = choose(n - 1, n + 1, n, B, 0, 0, 1));
  print("n=", n, " bound=", B, " mode=", m, " side=", e[1], " q=", e[2], " f=", e[3],
        " okx=", ok(a[2], n, B, 0, 0), " oky=", ok(b[2], n, B, 0, 0));
}
\\ Every combination of acceptable sides at 30 and 60 digits, one side at
\\ 150 and 400 digits, and nothing at 150.
{
foreach([30, 60], d, for(want = 0, 3, until(k == want, n = random(10^d) + 10^d;
  k = ok(split(n - 1, 1)[2], n, B, 0, 0) + 2 * ok(split(n + 1, 1)[2], n, B, 0, 0)); out(n, want % 2)));
foreach([150, 400], d, for(want = 1, 2, until(k == want, n = random(10^d) + 10^d;
  k = ok(split(n - 1, 1)[2], n, B, 0, 0) + 2 * ok(split(n + 1, 1)[2], n, B, 0, 0)); out(n, 1)));
until(k == 0, n = random(10^150) + 10^150; k = ok(split(n - 1, 1)[2], n, B, 0, 0) + 2 * ok(split(n + 1, 1)[2], n, B, 0, 0));
out(n, 0);
\\ N - 1 = 2^64 q: every two goes into F before the table primes.
out(2^64 * nextprime(10^30) + 1, 0);
out(2^130 + 1, 0);
}
)");
  ASSERT_EQ(All.size(), 15u);
  int Sides[3] = {0, 0, 0};
  for (const TCase& C : All) {
    SCOPED_TRACE("N = " + C.at("n"));
    const TKzResult R = Run({"--number", "0=" + C.at("n"), "--number", "1=" + C.at("bound"), "--word",
                             "Mode=" + C.at("mode"), "--word", "StageInfo=77"});
    EXPECT_EQ(R["exit"], "0");
    EXPECT_EQ(R["stage_info"], "0");
    EXPECT_EQ(R["report"], UntouchedReport);
    const int Side = std::stoi(C.at("side"));
    ++Sides[Side];
    if (Side == 0) {
      EXPECT_EQ(R["status"], "2");
      EXPECT_EQ(R["number0"], C.at("n"));
      EXPECT_EQ(R["result_a"], UntouchedWord);
      EXPECT_EQ(R["mode"], C.at("mode"));
      continue;
    }
    EXPECT_EQ(R["status"], "0");
    EXPECT_EQ(R["number0"], C.at("q"));
    EXPECT_EQ(R["number1"], C.at("f"));
    EXPECT_EQ(R["mode"], Side == 2 ? "2" : C.at("mode"));
    EXPECT_EQ(R["result_a"], "0");
    EXPECT_EQ(R["result_b"], "0");
    EXPECT_EQ(R["number2"], "invalid(count=" + UntouchedWord + ",sign=" + UntouchedWord + ")");
  }
  EXPECT_GE(Sides[1], 3);
  EXPECT_GE(Sides[2], 3);
}

// Options of a CM task with T and V^2 given (no roots pending).
std::vector<std::string> GivenTraceOptions(const TCase& C, const std::string& V) {
  std::vector<std::string> O = {"--word", "Mode=" + C.at("d"), "--number", "0=" + C.at("n"), "--number",
                                "1=" + C.at("t"), "--number", "2=" + V, "--number", "3=" + C.at("bound"),
                                "--number", "4=0", "--number", "5=0", "--word", "ResultA=" + C.at("hi"),
                                "--word", "ResultB=" + C.at("lo"), "--pdr-pending", "0", "--pdr-count",
                                C.at("count")};
  for (int i = 0; i < std::stoi(C.at("count")); ++i) {
    O.push_back("--pdr-disc");
    O.push_back(std::to_string(i) + "=" + C.at("pd" + std::to_string(i)));
    O.push_back("--extra");
    O.push_back(std::to_string(i) + "=0");
  }
  return O;
}

void ExpectCMResult(const TKzResult& R, const TCase& C) {
  const int Index = std::stoi(C.at("index"));
  if (Index == 0) {
    EXPECT_EQ(R["status"], "2");
    EXPECT_EQ(R["result_a"], C.at("hi"));
    return;
  }
  EXPECT_EQ(R["status"], "0");
  EXPECT_EQ(R["number0"], C.at("q"));
  EXPECT_EQ(R["number1"], C.at("f"));
  const std::string d = C.at("d");
  if (d == "3" || d == "4") {
    EXPECT_EQ(R["number2"], C.at("tout"));
    EXPECT_EQ(R["number3"], C.at("vout"));
  }
  EXPECT_EQ(R["result_a"], C.at("ra"));
  EXPECT_EQ(R["result_b"], C.at("rb"));
  EXPECT_EQ(R["mode"], d);
}

// The CM task with T and V^2 given: every candidate of |D| = 3 and 4 in its
// turn, other |D| with their class number and genus count, N below and
// above 16 limbs (the common-factor step), windows that reject.
TEST_F(OrderWorkerTest, CMTaskWithGivenTraceAgainstTheModel) {
  const std::vector<TCase> All = GpCases(R"(
setrand(777);
\\ A prime (or, above 960 bits, any) N = (T^2 + D V^2)/4 whose first
\\ accepted candidate is the want-th.
gen(D, pds, bits, want, lo, hi) = {
  my(T, V, n, e, B = 2^40, h, m);
  until(e[1] == want,
    T = random(2^(bits\2)); V = random(2^(bits\2 - 2)) + 1;
    if(D % 4 == 0, T -= T % 2, if((T - V) % 2, T++));
    n = (T^2 + D * V^2) / 4;
    if(bits > 960 || ispseudoprime(n), e = cmexpect(D, n, T, V, B, lo, hi), e = [-1]));
  h = if(e[1] == 1, qfbclassno(-D), 1); m = if(e[1] == 1, 2^(#pds - 1), 1);
  print1("d=", D, " n=", n, " t=", T, " v2=", V^2, " bound=", B, " lo=", lo, " hi=", hi, " count=", #pds);
  for(i = 1, #pds, print1(" pd", i - 1, "=", pds[i]));
  print(" index=", e[1], " q=", e[4][2], " f=", e[4][3], " tout=", if(e[4][1] == 2 && e[2] != 0, -abs(e[2]), abs(e[2])),
        " vout=", abs(e[3]), " ra=", h, " rb=", m);
}
{
gen(3, [-3], 160, 1, 4, 90); gen(3, [-3], 160, 2, 4, 90); gen(3, [-3], 160, 3, 4, 90); gen(3, [-3], 160, 0, 4, 90);
gen(4, [-4], 160, 1, 4, 90); gen(4, [-4], 160, 2, 4, 90); gen(4, [-4], 160, 0, 4, 90);
gen(23, [-23], 200, 1, 4, 90); gen(84, [-4, -3, -7], 200, 1, 4, 90); gen(1155, [-3, 5, -7, -11], 300, 1, 10, 90);
gen(7, [-7], 1010, 1, 4, 200); gen(3, [-3], 1010, 2, 4, 200); gen(4, [-4], 1010, 2, 4, 200);
}
)");
  ASSERT_EQ(All.size(), 13u);
  for (const TCase& C : All) {
    SCOPED_TRACE("|D| = " + C.at("d") + " N = " + C.at("n") + " candidate " + C.at("index"));
    const TKzResult R = Run(GivenTraceOptions(C, C.at("v2")));
    EXPECT_EQ(R["exit"], "0");
    EXPECT_EQ(R["stage_info"], "0");
    ExpectCMResult(R, C);
  }
}

// 4N = t^2 + |D| v^2, the order N+1-t or N+1+t (by the sign) equals F q, q
// is a probable prime above the bound, the gain lies in the window, and F
// has no prime beyond the table.
void ExpectValidCMOutput(const TKzResult& R, const std::string& N, int64_t AbsD, const std::string& Bound, int Lo,
                         int Hi, const std::string& T, const std::string& V) {
  const Mpz n(N.c_str()), q(R["number0"].c_str()), f(R["number1"].c_str()), t(T.c_str()), v(V.c_str());
  Mpz Check, Order;
  mpz_mul(Check, t, t);
  Mpz vv;
  mpz_mul(vv, v, v);
  mpz_addmul_ui(Check, vv, static_cast<unsigned long>(AbsD));
  Mpz FourN;
  mpz_mul_ui(FourN, n, 4);
  EXPECT_EQ(mpz_cmp(Check, FourN), 0) << "4N = t^2 + |D| v^2";
  mpz_add_ui(Order, n, 1);
  mpz_sub(Order, Order, t);  // a negative t stands for N+1+|t|
  mpz_mul(Check, f, q);
  EXPECT_EQ(mpz_cmp(Check, Order), 0) << "order = F q";
  EXPECT_NE(mpz_probab_prime_p(q, 30), 0);
  EXPECT_GT(mpz_cmp(q, Mpz(Bound.c_str())), 0);
  const long Gain = static_cast<long>(mpz_sizeinbase(n, 2)) - static_cast<long>(mpz_sizeinbase(q, 2));
  EXPECT_GE(Gain, Lo);
  EXPECT_LT(Gain, Hi);
  Mpz Rest = f;
  for (unsigned long p = 2; p <= 1987; ++p)
    while (mpz_divisible_ui_p(Rest, p)) mpz_divexact_ui(Rest, Rest, p);
  EXPECT_EQ(mpz_cmp_ui(Rest.z, 1), 0) << "F = " << f.Dec();
}

// Pending roots: the worker computes them, stores them (they square to the
// discriminants), shows StageInfo 1 and finds T and V by Cornacchia's step.
TEST_F(OrderWorkerTest, CMTaskWithPendingRoots) {
  const std::vector<TCase> All = GpCases(R"(
setrand(31337);
gen(D, pds, bits, pending) = {
  my(T, V, n, e, B = 2^40, lo = 4, hi = 90, s);
  until(e[1] >= 1,
    T = random(2^(bits\2)); V = random(2^(bits\2 - 2)) + 1;
    if(D % 4 == 0, T -= T % 2, if((T - V) % 2, T++));
    n = (T^2 + D * V^2) / 4;
    if(ispseudoprime(n), e = cmexpect(D, n, T, V, B, lo, hi), e = [-1]));
  s = qfbcornacchia(D, 4 * n);
  print1("d=", D, " n=", n, " bound=", B, " lo=", lo, " hi=", hi, " count=", #pds, " pending=", pending,
         " cb=", sqrtint(4 * n), " t=", abs(s[1]), " v=", abs(s[2]), " h=", qfbclassno(-D), " genera=", 2^(#pds - 1));
  for(i = 1, #pds, print1(" pd", i - 1, "=", pds[i], " root", i - 1, "=", lift(sqrt(Mod(pds[i], n)))));
  print();
}
{
gen(7, [-7], 200, 1); gen(20, [-4, 5], 200, 3); gen(84, [-4, -3, -7], 300, 5); gen(1155, [-3, 5, -7, -11], 640, 15);
gen(3, [-3], 200, 1); gen(4, [-4], 200, 1); gen(120, [8, -3, 5], 200, 5);
}
)");
  ASSERT_EQ(All.size(), 7u);
  for (const TCase& C : All) {
    const int64_t AbsD = std::stoll(C.at("d"));
    SCOPED_TRACE("|D| = " + C.at("d") + " N = " + C.at("n"));
    const int Count = std::stoi(C.at("count"));
    const int Pending = std::stoi(C.at("pending"));
    std::vector<std::string> O = {"--word", "Mode=" + C.at("d"), "--number", "0=" + C.at("n"), "--number", "1=0",
                                  "--number", "2=0", "--number", "3=" + C.at("bound"), "--number", "4=" + C.at("cb"),
                                  "--number", "5=0", "--word", "ResultA=" + C.at("hi"), "--word", "ResultB=" + C.at("lo"),
                                  "--pdr-pending", C.at("pending"), "--pdr-count", C.at("count")};
    for (int i = 0; i < Count; ++i) {
      O.insert(O.end(), {"--pdr-disc", std::to_string(i) + "=" + C.at("pd" + std::to_string(i)), "--extra",
                         std::to_string(i) + "=" + ((Pending >> i & 1) ? std::string("0") : C.at("root" + std::to_string(i)))});
    }
    const TKzResult R = Run(O);
    EXPECT_EQ(R["exit"], "0");
    EXPECT_EQ(R["status"], "0");
    EXPECT_EQ(R["stage_info"], "1");
    EXPECT_EQ(R["pdr_pending"], C.at("pending"));
    EXPECT_EQ(R["pdr_count"], C.at("count"));
    const Mpz n(C.at("n").c_str());
    for (int i = 0; i < Count; ++i) {
      Mpz r(R["extra" + std::to_string(i)].c_str()), Check;
      mpz_mul(Check, r, r);
      mpz_sub(Check, Check, Mpz(static_cast<long>(std::stoll(C.at("pd" + std::to_string(i))))));
      EXPECT_TRUE(mpz_divisible_p(Check, n)) << "root " << i;
      EXPECT_EQ(R["pdr_disc" + std::to_string(i)], C.at("pd" + std::to_string(i)));
    }
    if (AbsD > 4) {
      // The representation is unique: the first candidate is Cornacchia's.
      EXPECT_EQ(R["number2"], "0");
      EXPECT_EQ(R["result_a"], C.at("h"));
      EXPECT_EQ(R["result_b"], C.at("genera"));
      Mpz Order(C.at("n").c_str());
      mpz_add_ui(Order, Order, 1);
      const Mpz q(R["number0"].c_str()), f(R["number1"].c_str());
      Mpz Product;
      mpz_mul(Product, q, f);
      Mpz t(C.at("t").c_str()), Minus, Plus;
      mpz_sub(Minus, Order, t);
      mpz_add(Plus, Order, t);
      EXPECT_TRUE(mpz_cmp(Product, Minus) == 0 || mpz_cmp(Product, Plus) == 0);
      ExpectValidCMOutput(R, C.at("n"), AbsD, C.at("bound"), 4, 90,
                          mpz_cmp(Product, Minus) == 0 ? C.at("t") : "-" + C.at("t"), C.at("v"));
    } else {
      ExpectValidCMOutput(R, C.at("n"), AbsD, C.at("bound"), 4, 90, R["number2"], R["number3"]);
      EXPECT_EQ(R["result_a"], "1");
      EXPECT_EQ(R["result_b"], "1");
    }
  }
}

// Status 1: a given V^2 that is no square, or pending roots without a
// representation (the roots are stored all the same); status 2: nothing
// passes the bound.
TEST_F(OrderWorkerTest, RejectedInputAndNothingFound) {
  const std::vector<TCase> All = GpCases(R"(
setrand(5);
until(kronecker(-23, n) == 1 && #qfbcornacchia(23, 4 * n) == 0, n = nextprime(random(2^100) + 2^100));
print("n=", n, " root=", lift(sqrt(Mod(-23, n))));
until(ispseudoprime(m), T = 2 * random(2^50); V = 2 * random(2^48) + 2; m = (T^2 + 7 * V^2) / 4);
print("m=", m, " t=", T, " v2=", V^2);
)");
  ASSERT_EQ(All.size(), 2u);
  TCase Given = {{"d", "7"}, {"n", All[1].at("m")}, {"t", All[1].at("t")}, {"bound", "5"}, {"hi", "100"},
                 {"lo", "1"}, {"count", "1"}, {"pd0", "-7"}};
  TKzResult R = Run(GivenTraceOptions(Given, "8"));
  EXPECT_EQ(R["status"], "1");
  EXPECT_EQ(R["exit"], "0");
  EXPECT_EQ(R["number0"], All[1].at("m"));

  Given["bound"] = All[1].at("m");  // no cofactor lies above N
  R = Run(GivenTraceOptions(Given, All[1].at("v2")));
  EXPECT_EQ(R["status"], "2");
  EXPECT_EQ(R["exit"], "0");
  EXPECT_EQ(R["result_a"], "100");

  const std::string N = All[0].at("n");
  R = Run({"--word", "Mode=23", "--number", "0=" + N, "--number", "1=0", "--number", "2=0", "--number", "3=5",
           "--number", "4=" + N, "--number", "5=0", "--pdr-pending", "1", "--pdr-count", "1", "--pdr-disc", "0=-23",
           "--extra", "0=0"});
  EXPECT_EQ(R["status"], "1");
  EXPECT_EQ(R["exit"], "0");
  EXPECT_EQ(R["stage_info"], "1");
  const Mpz n(N.c_str()), r(R["extra0"].c_str());
  Mpz Check;
  mpz_mul(Check, r, r);
  mpz_add_ui(Check, Check, 23);
  EXPECT_TRUE(mpz_divisible_p(Check, n));
}

// A composite N for which the square root of a prime discriminant comes out
// wrong: (0, 4, 3), with nothing stored in the block.
TEST_F(OrderWorkerTest, RootThatDoesNotSquareToItsDiscriminant) {
  const std::vector<TCase> All = GpCases(R"(
setrand(8);
until(kronecker(-7, p) == -1, p = nextprime(random(2^60)) ; while(p % 4 != 3, p = nextprime(p + 1)));
until(kronecker(-7, q) == -1, q = nextprime(random(2^60)); while(q % 4 != 1, q = nextprime(q + 1)));
print("n=", p * q);
)");
  ASSERT_EQ(All.size(), 1u);
  const TKzResult R = Run({"--word", "Mode=7", "--number", "0=" + All[0].at("n"), "--number", "1=0", "--number", "2=0",
                           "--number", "3=5", "--number", "4=0", "--number", "5=0", "--pdr-pending", "1",
                           "--pdr-count", "1", "--pdr-disc", "0=-7", "--extra", "0=12345"});
  EXPECT_EQ(R["exit"], "255");
  EXPECT_EQ(R["status"], "-1");
  EXPECT_EQ(R["report"], "3,0,4,3");
  EXPECT_EQ(R["extra0"], "12345");
  EXPECT_EQ(R["stage_info"], "0");
  EXPECT_FALSE(Dir.HasLog());
}

}  // namespace
}  // namespace kz::e2e
