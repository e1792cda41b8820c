// The order worker's classical task on a 1,000-digit and a 3,000-digit
// probable prime with prime tables of 10^5, 10^6 and 10^7 primes. The real
// program (build/bin/order-worker) runs over System V segments made here;
// beside it, the same task in GMP in the same process: the table loop with
// mpz_divisible_ui_p / mpz_divexact_ui and mpz_probab_prime_p on the
// cofactors in the worker's order. Each size is run twice: with a cofactor
// bound above N (the sieve alone: every cofactor fails the bound before any
// primality test) and with bound 1 (the whole task).
//
// Usage: bench_order_task [largest table, default 10000000]
#include <gmp.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "curveworker/shared/shared_block.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::vector<uint32_t> PrimesUpTo(int64_t Count) {
  std::vector<uint32_t> P;
  uint64_t Limit = 1 << 16;
  while (static_cast<int64_t>(P.size()) < Count) {
    Limit *= 4;
    std::vector<bool> Composite(Limit + 1);
    P.clear();
    for (uint64_t i = 2; i <= Limit && static_cast<int64_t>(P.size()) < Count; ++i) {
      if (Composite[i]) continue;
      P.push_back(static_cast<uint32_t>(i));
      for (uint64_t j = i * i; j <= Limit; j += i) Composite[j] = true;
    }
  }
  return P;
}

struct TSegment {
  int Id = -1;
  void* Addr = nullptr;
  explicit TSegment(size_t Size) {
    Id = shmget(IPC_PRIVATE, Size, IPC_CREAT | IPC_EXCL | 0600);
    if (Id < 0) {
      std::perror("shmget");
      std::exit(1);
    }
    Addr = shmat(Id, nullptr, 0);
    shmctl(Id, IPC_RMID, nullptr);  // freed once the last process detaches
    if (Addr == reinterpret_cast<void*>(-1)) {
      std::perror("shmat");
      std::exit(1);
    }
  }
  ~TSegment() { shmdt(Addr); }
};

void PutSlot(TNumberSlot& S, mpz_srcptr z) {
  size_t Count = 0;
  mpz_export(S.Limbs, &Count, -1, 8, 0, 0, z);
  S.Count = static_cast<int64_t>(Count);
  S.Sign = 0;
}

// Runs the worker; returns the wall time in seconds, Status in *Status.
double RunWorker(const TSegment& Block, const TSegment& Table, int64_t* Status) {
  const std::string Prog = std::string(KZ_BIN_DIR) + "/order-worker";
  const std::string A1 = std::to_string(Block.Id), A2 = std::to_string(Table.Id);
  char* Argv[] = {const_cast<char*>(Prog.c_str()), const_cast<char*>(A1.c_str()), const_cast<char*>(A2.c_str()),
                  nullptr};
  const auto Start = Clock::now();
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Prog.c_str(), nullptr, nullptr, Argv, environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int St = 0;
  waitpid(Pid, &St, 0);
  const double T = Seconds(Start, Clock::now());
  *Status = static_cast<TSharedBlock*>(Block.Addr)->Status;
  return T;
}

// The classical task in GMP; returns {sieve seconds, total seconds, side}.
struct TGmpResult {
  double Sieve, Total;
  int Side;
};
TGmpResult GmpTask(mpz_srcptr N, const std::vector<uint32_t>& P, const std::vector<uint32_t>& Res, int64_t L,
                   mpz_srcptr Bound) {
  const auto Start = Clock::now();
  Mpz X, Y, F1, F2;
  mpz_sub_ui(X, N, 1);
  mpz_add_ui(Y, N, 1);
  const mp_bitcnt_t zx = mpz_scan1(X, 0), zy = mpz_scan1(Y, 0);
  mpz_tdiv_q_2exp(X, X, zx);
  mpz_tdiv_q_2exp(Y, Y, zy);
  mpz_setbit(F1, zx);
  mpz_setbit(F2, zy);
  for (int64_t k = 2; k <= L; ++k) {
    const uint32_t p = P[k - 1];
    mpz_ptr Z = Res[k] == 2 ? X.z : (Res[k] == 0 ? Y.z : nullptr);
    mpz_ptr F = Res[k] == 2 ? F1.z : F2.z;
    if (Z == nullptr) continue;
    while (mpz_divisible_ui_p(Z, p)) {
      mpz_divexact_ui(Z, Z, p);
      mpz_mul_ui(F, F, p);
    }
  }
  const double Sieve = Seconds(Start, Clock::now());
  const size_t NBits = mpz_sizeinbase(N, 2);
  const auto Accept = [&](mpz_srcptr c) {
    return mpz_sizeinbase(c, 2) < NBits && mpz_cmp(c, Bound) > 0 && mpz_odd_p(c) && mpz_probab_prime_p(c, 1) != 0;
  };
  int Side = 0;
  if (mpz_cmp(F1, F2) >= 0) Side = Accept(X) ? 1 : (Accept(Y) ? 2 : 0);
  else Side = Accept(Y) ? 2 : (Accept(X) ? 1 : 0);
  return {Sieve, Seconds(Start, Clock::now()), Side};
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t MaxL = argc > 1 ? std::atoll(argv[1]) : 10000000;
  std::vector<int64_t> Sizes;
  for (int64_t L = 100000; L <= MaxL; L *= 10) Sizes.push_back(L);
  const std::vector<uint32_t> P = PrimesUpTo(Sizes.back());

  // Random probable primes of 1,000 and 3,000 digits.
  Mpz N1000, N3000;
  gmp_randstate_t rs;
  gmp_randinit_mt(rs);
  gmp_randseed_ui(rs, 20261216);
  mpz_ui_pow_ui(N1000, 10, 999);
  Mpz r;
  mpz_urandomb(r, rs, 3300);
  mpz_add(N1000, N1000, r);
  mpz_nextprime(N1000, N1000);
  mpz_ui_pow_ui(N3000, 10, 2999);
  mpz_urandomb(r, rs, 9960);
  mpz_add(N3000, N3000, r);
  mpz_nextprime(N3000, N3000);

  // The program's start and end without work: a table of one entry and a
  // bound above N.
  double Baseline = 1e9;
  {
    TSegment Table(16), Block(sizeof(TSharedBlock));
    static_cast<uint32_t*>(Table.Addr)[1] = 1;
    static_cast<uint32_t*>(Table.Addr)[2] = 2;
    auto* B = static_cast<TSharedBlock*>(Block.Addr);
    std::memset(B, 0, sizeof(TSharedBlock));
    PutSlot(B->Numbers[0], N1000);
    PutSlot(B->Numbers[1], N1000);
    int64_t Status = 0;
    for (int i = 0; i < 5; ++i) Baseline = std::min(Baseline, RunWorker(Block, Table, &Status));
  }
  std::printf("start and end of the program: %.4f s (taken off the times below)\n", Baseline);
  std::printf("%-7s %9s %-6s %10s %10s %7s %14s %6s\n", "digits", "primes", "run", "ours s", "gmp s", "ratio",
              "primes/s ours", "status");
  for (mpz_srcptr N : {static_cast<mpz_srcptr>(N1000.z), static_cast<mpz_srcptr>(N3000.z)}) {
    const size_t Digits = mpz_sizeinbase(N, 10);
    Mpz NPlus1;
    mpz_add_ui(NPlus1, N, 1);
    for (int64_t L : Sizes) {
      TSegment Table(static_cast<size_t>(L + 1) * 8);
      auto* E = static_cast<uint32_t*>(Table.Addr);
      std::vector<uint32_t> Res(static_cast<size_t>(L) + 1);
      E[0] = 0;
      E[1] = static_cast<uint32_t>(L);
      for (int64_t k = 1; k <= L; ++k) {
        Res[k] = static_cast<uint32_t>(mpz_fdiv_ui(NPlus1, P[k - 1]));
        E[2 * k] = P[k - 1];
        E[2 * k + 1] = Res[k];
      }
      for (int Whole = 0; Whole < 2; ++Whole) {
        TSegment Block(sizeof(TSharedBlock));
        auto* B = static_cast<TSharedBlock*>(Block.Addr);
        std::memset(B, 0, sizeof(TSharedBlock));
        Mpz Bound;
        if (Whole) mpz_set_ui(Bound, 1);
        else mpz_set(Bound, N);
        PutSlot(B->Numbers[0], N);
        PutSlot(B->Numbers[1], Bound);
        B->Mode = 0;
        int64_t Status = 0;
        const double Ours = std::max(RunWorker(Block, Table, &Status) - Baseline, 1e-6);
        const TGmpResult G = GmpTask(N, P, Res, L, Bound);
        const double Gmp = Whole ? G.Total : G.Sieve;
        std::printf("%-7zu %9lld %-6s %10.3f %10.3f %7.2f %14.3g %6lld\n", Digits, static_cast<long long>(L),
                    Whole ? "task" : "sieve", Ours, Gmp, Ours / Gmp, static_cast<double>(L) / Ours,
                    static_cast<long long>(Status));
        std::fflush(stdout);
      }
    }
  }
  gmp_randclear(rs);
  return 0;
}
