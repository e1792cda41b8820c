// Processor detection on text fixtures (never on the machine's own file).
#include <gtest/gtest.h>

#include <string>

#include "arith/kz64_hw.h"
#include "arith/limbs.h"
#include "tests/support/gmp_support.h"

using namespace kz;

namespace {
// Builds a path under the cpuinfo fixture directory of the source tree; an empty name gives the
// directory itself, which the unreadable-file test below depends on.
std::string Fixture(const char* name) { return std::string(KZ_SOURCE_DIR) + "/tests/fixtures/cpuinfo/" + name; }
}  // namespace

TEST(ProcessorDetection, DecidesFromVendorFamilyAndModel) {
  struct {
    const char* file;
    bool fast;
  } cases[] = {
      {"intel-6-15", false},    {"intel-6-16", true},      {"intel-6-28", false},
      {"intel-6-158", true},    {"intel-15-16", false},    {"intel-15-28", false},
      {"intel-5-16", false},    {"amd-15-1", false},       {"amd-16-2", true},
      {"amd-22-0", false},      {"amd-23-113", true},      {"amd-23-0", true},
      {"intel-wrong-case", false}, {"amd-wrong-case", false}, {"other-vendor", false},
      {"intel-bad-numbers", false}, {"no-keys", false},
  };
  for (auto& c : cases) {
    // The flag is preset to the opposite of the expected answer, so a detection call that leaves
    // the flag untouched fails the check instead of passing by accident.
    CPUFastSSE2 = !c.fast;
    CPUInfoInitFrom(Fixture(c.file).c_str());
    EXPECT_EQ(CPUFastSSE2, c.fast) << c.file;
  }
  // Resets the shared global so that later tests reading it start from false.
  CPUFastSSE2 = false;
}

TEST(ProcessorDetection, MissingOrUnreadableFileLeavesFlagFalse) {
  CPUInfoInitFrom(Fixture("no-such-file").c_str());
  EXPECT_FALSE(CPUFastSSE2);
  // A path that exists but cannot be read as a file: start-up goes on.
  CPUFastSSE2 = true;
  CPUInfoInitFrom(Fixture("").c_str());
  EXPECT_FALSE(CPUFastSSE2);
}

TEST(ProcessorDetection, ValueOfFirstMatchingLine) {
  // Lines follow the key, tab, colon, value layout; the expectations show that the value is
  // trimmed of spaces, only the first ':' splits the line (so "X: Y" stays whole), and a missing
  // ':', a blank value or an unknown key all give an empty string.
  std::vector<std::string> lines = {"vendor_id\t: GenuineIntel  ", "model\t\t: 158", "model name\t: X: Y",
                                    "flags", "empty\t:   "};
  EXPECT_EQ(CPUInfoValue(lines, "vendor_id"), "GenuineIntel");
  EXPECT_EQ(CPUInfoValue(lines, "model"), "158");
  EXPECT_EQ(CPUInfoValue(lines, "model name"), "X: Y");
  EXPECT_EQ(CPUInfoValue(lines, "flags"), "") << "no ':'";
  EXPECT_EQ(CPUInfoValue(lines, "empty"), "");
  EXPECT_EQ(CPUInfoValue(lines, "Vendor"), "") << "case-sensitive";
  EXPECT_EQ(CPUInfoValue(lines, "cpu family"), "");
}

TEST(ProcessorDetection, Rule) {
  // The cases show that Intel family 6 needs model 16 or higher, family 15 fails for any model, a
  // family above 15 passes, AMD family 25 passes at model 0, and any other vendor fails.
  EXPECT_TRUE(CPUFastSSE2Check(TCPUVendor::Intel, 6, 16));
  EXPECT_FALSE(CPUFastSSE2Check(TCPUVendor::Intel, 6, 15));
  EXPECT_FALSE(CPUFastSSE2Check(TCPUVendor::Intel, 15, 100));
  EXPECT_TRUE(CPUFastSSE2Check(TCPUVendor::Intel, 16, 16));
  EXPECT_TRUE(CPUFastSSE2Check(TCPUVendor::AMD, 25, 0));
  EXPECT_FALSE(CPUFastSSE2Check(TCPUVendor::Other, 25, 99));
}
