// The test controller itself: no segment it creates outlives its run, on the
// normal path or any other.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <string>
#include <vector>

#include "tests/e2e/kzctl_runner.h"

namespace kz::e2e {
namespace {

bool SegmentExists(const std::string& Id) {
  shmid_ds Info{};
  return shmctl(std::stoi(Id), IPC_STAT, &Info) == 0;
}

TEST(Kzctl, SegmentsNeverOutliveTheRun) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    int KzctlExit;
  };
  const std::vector<TCase> Cases = {
      {"worker ends normally", {"run", "--primes", "10", "--", "/bin/true", "{shm}"}, 0},
      {"worker cannot be started", {"run", "--primes", "3", "--", "/nonexistent/worker"}, 0},
      {"worker killed at the time limit", {"run", "--primes", "3", "--timeout", "0", "--", "/bin/sleep", "5"}, 0},
      {"bad option after the block exists", {"run", "--primes", "3", "--raw", "8000000=1", "--", "/bin/true"}, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TKzResult R = RunKzctl(C.Args);
    EXPECT_EQ(R.ExitCode, C.KzctlExit);
    ASSERT_TRUE(R.Has("block_id"));
    EXPECT_FALSE(SegmentExists(R["block_id"]));
    if (R.Has("primes_id")) {
      EXPECT_FALSE(SegmentExists(R["primes_id"]));
    }
  }
}

}  // namespace
}  // namespace kz::e2e
