// The order worker's classical task on a 1,000-digit and a 3,000-digit
// probable prime with prime tables of 10^5, 10^6 and 10^7 primes. The real
// program (build/bin/order-worker) runs over System V segments made here;
// beside it, the same task in GMP, run like the worker in a child process
// that attaches the same table segment fresh (so both pay for the first
// touch of its pages): the table loop with mpz_divisible_ui_p /
// mpz_divexact_ui and mpz_probab_prime_p on the cofactors in the worker's
// order. Each size is run twice: with a cofactor bound above N (the sieve
// alone: every cofactor fails the bound before any primality test) and with
// bound 1 (the whole task). A third run is the CM sieve of the candidate
// orders N+1-t and N+1+t for |D| = 7 (a trace of half the size of N, its own
// remainder per group of primes and the symbol filter), beside GMP reducing
// t by each prime.
//
// Then the probable-prime stage alone, in this process: IsProbablePrime
// beside mpz_probab_prime_p(n, 24) (the same strong base-2 and Lucas tests,
// after GMP's trial division) on the cofactors of the task and on a prime of
// each size, time per test.
//
// Usage: bench_order_task [largest table, default 10000000]
#include <gmp.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <spawn.h>
#include <sys/mman.h>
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

#include "arith/bigint_storage.h"
#include "arith/probable_prime.h"
#include "bench/bench_timing.h"
#include "curveworker/shared/shared_block.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using bench::Clock;
using bench::SecondsSince;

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
  const double T = SecondsSince(Start);
  *Status = static_cast<TSharedBlock*>(Block.Addr)->Status;
  return T;
}

// The classical task in GMP over the table entries E (prime, residue of
// N+1), L the last index; returns the side whose cofactor is accepted
// (1 for N-1, 2 for N+1) or 0.
int64_t GmpTask(mpz_srcptr N, const uint32_t* E, int64_t L, mpz_srcptr Bound) {
  Mpz X, Y, F1, F2;
  mpz_sub_ui(X, N, 1);
  mpz_add_ui(Y, N, 1);
  const mp_bitcnt_t zx = mpz_scan1(X, 0), zy = mpz_scan1(Y, 0);
  mpz_tdiv_q_2exp(X, X, zx);
  mpz_tdiv_q_2exp(Y, Y, zy);
  mpz_setbit(F1, zx);
  mpz_setbit(F2, zy);
  for (int64_t k = 2; k <= L; ++k) {
    const uint32_t p = E[2 * k], Res = E[2 * k + 1];
    mpz_ptr Z = Res == 2 ? X.z : (Res == 0 ? Y.z : nullptr);
    mpz_ptr F = Res == 2 ? F1.z : F2.z;
    if (Z == nullptr) continue;
    while (mpz_divisible_ui_p(Z, p)) {
      mpz_divexact_ui(Z, Z, p);
      mpz_mul_ui(F, F, p);
    }
  }
  const size_t NBits = mpz_sizeinbase(N, 2);
  const auto Accept = [&](mpz_srcptr c) {
    return mpz_sizeinbase(c, 2) < NBits && mpz_cmp(c, Bound) > 0 && mpz_odd_p(c) && mpz_probab_prime_p(c, 24) != 0;
  };
  int Side = 0;
  if (mpz_cmp(F1, F2) >= 0) Side = Accept(X) ? 1 : (Accept(Y) ? 2 : 0);
  else Side = Accept(Y) ? 2 : (Accept(X) ? 1 : 0);
  return Side;
}

// The CM sieve in GMP over the table entries E: r = t mod p per prime, the
// divisions it calls for; returns the bit length of the two factored parts
// together.
int64_t GmpCMSieve(mpz_srcptr N, mpz_srcptr t, const uint32_t* E, int64_t L) {
  Mpz X, Y, F1, F2;
  mpz_add_ui(X, N, 1);
  mpz_sub(X, X, t);
  mpz_add_ui(Y, N, 1);
  mpz_add(Y, Y, t);
  mpz_set_ui(F1, 1);
  mpz_set_ui(F2, 1);
  for (int64_t k = 2; k <= L; ++k) {
    const uint32_t p = E[2 * k], Res = E[2 * k + 1];
    const uint64_t r = mpz_fdiv_ui(t, p);
    const auto Out = [&](mpz_ptr Z, mpz_ptr F) {
      while (mpz_divisible_ui_p(Z, p)) {
        mpz_divexact_ui(Z, Z, p);
        mpz_mul_ui(F, F, p);
      }
    };
    if (r == Res) {
      Out(X, F1);
      if (Res == 0) Out(Y, F2);
    } else if (r + Res == p) {
      Out(Y, F2);
    }
  }
  return static_cast<int64_t>(mpz_sizeinbase(F1, 2) + mpz_sizeinbase(F2, 2));
}

// Runs Work(table) in a child process that attaches the table segment
// fresh, read-only and prefaulted as the worker does. The child's seconds
// from the attach to the end of Work (the attach included) and Work's
// integer result come back through a pipe. The result is printed, so the
// compiler cannot drop the calls that make it (mpz_probab_prime_p is
// declared pure).
struct TChildResult {
  double Seconds;
  int64_t Value;
};
template <class F>
TChildResult InFreshChild(const TSegment& Table, F Work) {
  int Fd[2];
  if (pipe(Fd) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const pid_t Pid = fork();
  if (Pid == 0) {
    close(Fd[0]);
    const auto Start = Clock::now();
    void* Addr = shmat(Table.Id, nullptr, SHM_RDONLY);
    if (Addr == reinterpret_cast<void*>(-1)) _exit(1);
    shmid_ds Info{};
    shmctl(Table.Id, IPC_STAT, &Info);
#ifdef MADV_POPULATE_READ
    madvise(Addr, Info.shm_segsz, MADV_POPULATE_READ);
#endif
    TChildResult R{0, Work(static_cast<const uint32_t*>(Addr))};
    R.Seconds = SecondsSince(Start);
    shmdt(Addr);
    if (write(Fd[1], &R, sizeof R) != sizeof R) _exit(1);
    _exit(0);
  }
  close(Fd[1]);
  TChildResult R{};
  if (read(Fd[0], &R, sizeof R) != sizeof R) {
    std::fprintf(stderr, "the GMP child failed\n");
    std::exit(1);
  }
  close(Fd[0]);
  int St = 0;
  waitpid(Pid, &St, 0);
  return R;
}

// Milliseconds per call of f, the best of a few calls.
template <class F>
double BestMs(F f) {
  double Best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto Start = Clock::now();
    f();
    Best = std::min(Best, SecondsSince(Start) * 1e3);
  }
  return Best;
}

// The probable-prime stage on one number c in both systems.
void PrpRow(const char* What, size_t Digits, mpz_srcptr c) {
  PBigInt C;
  const int32_t Mark = BigIntTempGet(C);
  BigIntFromMpz(C, c);
  int64_t Ours = 0;
  int Gmp = 0;
  const double OursMs = BestMs([&] { Ours = IsProbablePrime(C); });
  const double GmpMs = BestMs([&] { Gmp = mpz_probab_prime_p(c, 24); });
  BigIntTempRelease(Mark);
  std::printf("%-7zu %-14s %6zu %10.3f %10.3f %7.2f %9s %7s\n", Digits, What, mpz_sizeinbase(c, 10), OursMs, GmpMs,
              OursMs / GmpMs, Ours == PrpProbablePrime ? "prime" : "composite", Gmp != 0 ? "prime" : "composite");
  std::fflush(stdout);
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
  std::printf("%-7s %9s %-6s %10s %10s %7s %12s %12s %6s %6s\n", "digits", "primes", "run", "ours s", "gmp s", "ratio",
              "ns/prime ours", "ns/prime gmp", "status", "gmp");
  for (mpz_srcptr N : {static_cast<mpz_srcptr>(N1000.z), static_cast<mpz_srcptr>(N3000.z)}) {
    const size_t Digits = mpz_sizeinbase(N, 10);
    Mpz NPlus1;
    mpz_add_ui(NPlus1, N, 1);
    for (int64_t L : Sizes) {
      TSegment Table(static_cast<size_t>(L + 1) * 8);
      auto* E = static_cast<uint32_t*>(Table.Addr);
      E[0] = 0;
      E[1] = static_cast<uint32_t>(L);
      for (int64_t k = 1; k <= L; ++k) {
        E[2 * k] = P[k - 1];
        E[2 * k + 1] = static_cast<uint32_t>(mpz_fdiv_ui(NPlus1, P[k - 1]));
      }
      for (int Run = 0; Run < 3; ++Run) {
        const bool Whole = Run == 1;
        TSegment Block(sizeof(TSharedBlock));
        auto* B = static_cast<TSharedBlock*>(Block.Addr);
        std::memset(B, 0, sizeof(TSharedBlock));
        Mpz Bound;
        if (Whole) mpz_set_ui(Bound, 1);
        else mpz_set(Bound, N);
        Mpz t, One;
        mpz_sqrt(t, N);
        mpz_sub_ui(t, t, 12345);
        mpz_set_ui(One, 1);
        PutSlot(B->Numbers[0], N);
        if (Run < 2) {
          PutSlot(B->Numbers[1], Bound);
          B->Mode = 0;
        } else {
          // |D| = 7 with T and V^2 = 1 given; the bound above N.
          B->Mode = 7;
          PutSlot(B->Numbers[1], t);
          PutSlot(B->Numbers[2], One);
          PutSlot(B->Numbers[3], Bound);
          B->ResultA = 1000000;
          B->ResultB = 1;
          B->PrimeDiscCount = 1;
          B->PrimeDiscs[0] = -7;
        }
        int64_t Status = 0;
        const double Ours = std::max(RunWorker(Block, Table, &Status) - Baseline, 1e-6);
        const TChildResult G = InFreshChild(Table, [&](const uint32_t* Entries) -> int64_t {
          return Run < 2 ? GmpTask(N, Entries, L, Bound) : GmpCMSieve(N, t, Entries, L);
        });
        const double Gmp = G.Seconds;
        std::printf("%-7zu %9lld %-6s %10.3f %10.3f %7.2f %12.2f %12.2f %6lld %6lld\n", Digits,
                    static_cast<long long>(L), Run == 0 ? "sieve" : (Run == 1 ? "task" : "cm"), Ours, Gmp, Ours / Gmp,
                    Ours * 1e9 / static_cast<double>(L), Gmp * 1e9 / static_cast<double>(L),
                    static_cast<long long>(Status), static_cast<long long>(G.Value));
        std::fflush(stdout);
      }
    }
  }

  // The probable-prime stage: N itself and the cofactors of N-1 and N+1
  // that the smallest table leaves.
  std::printf("\nprobable-prime test, ms per test\n%-7s %-14s %6s %10s %10s %7s %9s %7s\n", "digits", "number",
              "digits", "ours ms", "gmp ms", "ratio", "ours", "gmp");
  for (mpz_srcptr N : {static_cast<mpz_srcptr>(N1000.z), static_cast<mpz_srcptr>(N3000.z)}) {
    const size_t Digits = mpz_sizeinbase(N, 10);
    Mpz X, Y;
    mpz_sub_ui(X, N, 1);
    mpz_add_ui(Y, N, 1);
    for (int64_t k = 0; k < Sizes.front(); ++k) {
      for (mpz_ptr Z : {X.z, Y.z}) {
        while (mpz_divisible_ui_p(Z, P[k])) mpz_divexact_ui(Z, Z, P[k]);
      }
    }
    PrpRow("N (prime)", Digits, N);
    PrpRow("N-1 cofactor", Digits, X);
    PrpRow("N+1 cofactor", Digits, Y);
  }
  gmp_randclear(rs);
  return 0;
}
