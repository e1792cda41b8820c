// Step verification of whole certificates, as the controller does it: one
// verify-worker process per curve step of a PARI/GP primecert certificate
// (300, 500 and 1,000 digits, the fixtures of the verify tests), each step
// written into a fresh System V block, the worker started, waited for and
// its Status read; beside it PARI/GP's primecertisvalid on the same
// certificate in one gp process (the time of the check alone, without gp's
// start). Prints the time per step of both and the ratio, best of a few
// rounds. Needs gp on the PATH.
//
// Usage: bench_verify_steps [rounds, default 3]
#include <gmp.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "curveworker/shared/shared_block.h"
#include "tests/support/gmp_support.h"

using namespace kz;
using namespace kz::test;

namespace {

using bench::Clock;
using bench::SecondsSince;

const std::string FixtureDir = std::string(KZ_SOURCE_DIR) + "/tests/fixtures/verify/";

// One curve step: N, K, Q, A, B, X as the worker's command 3 takes them.
struct TStep {
  Mpz Slot[6];
};

// The steps of a certificate file (N t s a4 x y per line): q = (N+1-t)/s,
// b = y^2 - x^3 - a4 x mod N.
std::vector<TStep> ReadCertificate(const std::string& Path) {
  std::ifstream F(Path);
  std::vector<TStep> Steps;
  for (std::string Line; std::getline(F, Line);) {
    std::istringstream S(Line);
    std::string W[6];
    if (!(S >> W[0] >> W[1] >> W[2] >> W[3] >> W[4] >> W[5])) continue;
    TStep St;
    Mpz t(W[1].c_str()), y(W[5].c_str()), m, x3;
    mpz_set_str(St.Slot[0], W[0].c_str(), 10);
    mpz_set_str(St.Slot[1], W[2].c_str(), 10);
    mpz_set_str(St.Slot[3], W[3].c_str(), 10);
    mpz_set_str(St.Slot[5], W[4].c_str(), 10);
    mpz_add_ui(m, St.Slot[0], 1);
    mpz_sub(m, m, t);
    mpz_divexact(St.Slot[2], m, St.Slot[1]);
    mpz_mul(St.Slot[4], y, y);
    mpz_pow_ui(x3, St.Slot[5], 3);
    mpz_sub(St.Slot[4], St.Slot[4], x3);
    mpz_submul(St.Slot[4], St.Slot[3], St.Slot[5]);
    mpz_mod(St.Slot[4], St.Slot[4], St.Slot[0]);
    Steps.push_back(St);
  }
  return Steps;
}

void PutSlot(TNumberSlot& S, mpz_srcptr z) {
  size_t Count = 0;
  mpz_export(S.Limbs, &Count, -1, 8, 0, 0, z);
  S.Count = static_cast<int64_t>(Count);
  S.Sign = 0;
}

// Verifies one step in a fresh block with a fresh worker process; returns
// the worker's Status.
int64_t VerifyStep(const TStep& St) {
  const int Id = shmget(IPC_PRIVATE, sizeof(TSharedBlock), IPC_CREAT | IPC_EXCL | 0600);
  if (Id < 0) {
    std::perror("shmget");
    std::exit(1);
  }
  auto* B = static_cast<TSharedBlock*>(shmat(Id, nullptr, 0));
  shmctl(Id, IPC_RMID, nullptr);  // freed once the last process detaches
  if (B == reinterpret_cast<TSharedBlock*>(-1)) {
    std::perror("shmat");
    std::exit(1);
  }
  B->Status = -12345;
  B->Command = 3;
  for (int i = 0; i < 6; ++i) PutSlot(B->ExtraNumbers[i], St.Slot[i]);
  const std::string Prog = std::string(KZ_BIN_DIR) + "/verify-worker", Arg = std::to_string(Id);
  char* Argv[] = {const_cast<char*>(Prog.c_str()), const_cast<char*>(Arg.c_str()), nullptr};
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Prog.c_str(), nullptr, nullptr, Argv, environ) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  int WaitStatus = 0;
  waitpid(Pid, &WaitStatus, 0);
  const int64_t Status = B->Status;
  shmdt(B);
  return Status;
}

// Seconds of primecertisvalid on the certificate in gp, best of Rounds; the
// certificate is read and built before the clock starts. Negative when gp
// fails or rejects the certificate.
double PariSeconds(const std::string& Path, int Rounds) {
  char Script[] = "/tmp/kz-bench-verify-XXXXXX";
  const int Fd = mkstemp(Script);
  if (Fd < 0) return -1;
  // The fixture has six numbers a line: read the lines as strings and split.
  const std::string S =
      "default(parisizemax, 2000000000);\n"
      "L = externstr(\"cat " + Path + "\");\n"
      "c = vector(#L, i, my(v = eval(strsplit(L[i], \" \"))); [v[1], v[2], v[3], v[4], [v[5], v[6]]]);\n"
      "best = 10^9;\n"
      "for (r = 1, " + std::to_string(Rounds) +
      ", my(t = getabstime()); if (!primecertisvalid(c), print(-1); quit); best = min(best, getabstime() - t));\n"
      "print(best);\nquit;\n";
  if (write(Fd, S.data(), S.size()) != static_cast<ssize_t>(S.size())) {
    close(Fd);
    unlink(Script);
    return -1;
  }
  close(Fd);
  const std::string Cmd = std::string("gp -q -f ") + Script + " 2>/dev/null";
  FILE* P = popen(Cmd.c_str(), "r");
  double Ms = -1;
  if (P != nullptr) {
    if (std::fscanf(P, "%lf", &Ms) != 1) Ms = -1;
    pclose(P);
  }
  unlink(Script);
  return Ms < 0 ? -1 : Ms / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("%-7s %6s %14s %14s %7s\n", "digits", "steps", "ours ms/step", "pari ms/step", "ratio");
  for (int Digits : {300, 500, 1000}) {
    const std::string Path = FixtureDir + "cert-" + std::to_string(Digits) + ".txt";
    const std::vector<TStep> Steps = ReadCertificate(Path);
    if (Steps.empty()) {
      std::fprintf(stderr, "no steps in %s\n", Path.c_str());
      return 1;
    }
    double Best = 1e300;
    for (int r = 0; r < Rounds; ++r) {
      const auto Start = Clock::now();
      for (const TStep& St : Steps) {
        if (VerifyStep(St) != 0) {
          std::fprintf(stderr, "a step of %s failed\n", Path.c_str());
          return 1;
        }
      }
      Best = std::min(Best, SecondsSince(Start));
    }
    const double Ours = Best * 1e3 / static_cast<double>(Steps.size());
    const double Pari = PariSeconds(Path, Rounds) * 1e3 / static_cast<double>(Steps.size());
    if (Pari < 0) {
      std::printf("%-7d %6zu %14.3f %14s %7s\n", Digits, Steps.size(), Ours, "gp failed", "-");
    } else {
      std::printf("%-7d %6zu %14.3f %14.3f %7.2f\n", Digits, Steps.size(), Ours, Pari, Ours / Pari);
    }
    std::fflush(stdout);
  }
  return 0;
}
