// Processor detection: decides from the text of /proc/cpuinfo whether the
// 16-byte limb loops are worth taking, and asks the processor (cpuid)
// whether it has mulx and adcx/adox. Both flags live here.
#include "arith/kz64_hw.h"

#include <cpuid.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>

#include "arith/limbs.h"

namespace kz {

bool CPUFastSSE2 = false;
// Read at load time; before that (static initialisers of other units) the
// plain loops run, with the same results.
bool CPUHasMulxAdx = CPUProbeMulxAdx();

namespace {

int DecimalOrZero(const std::string& Text) {
  int v = 0;
  const char* first = Text.data();
  const char* last = first + Text.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || ptr != last || first == last) return 0;
  return v;
}

TCPUVendor VendorOf(const std::string& Text) {
  if (Text == "GenuineIntel") return TCPUVendor::Intel;
  if (Text == "AuthenticAMD") return TCPUVendor::AMD;
  return TCPUVendor::Other;
}

}  // namespace

std::string CPUInfoValue(const std::vector<std::string>& Lines, const std::string& Key) {
  for (const std::string& line : Lines) {
    if (line.find(Key) == std::string::npos) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) return std::string();
    static const char* const blanks = " \t\r\n\v\f";
    size_t b = line.find_first_not_of(blanks, colon + 1);
    if (b == std::string::npos) return std::string();
    size_t e = line.find_last_not_of(blanks);
    return line.substr(b, e - b + 1);
  }
  return std::string();
}

bool CPUFastSSE2Check(TCPUVendor Vendor, int Family, int Model) {
  switch (Vendor) {
    case TCPUVendor::Intel:
      return Family >= 6 && Family != 15 && Model >= 16 && Model != 28;
    case TCPUVendor::AMD:
      return Family >= 16 && Family != 22;
    default:
      return false;
  }
}

void CPUInfoInitFrom(const char* Path) {
  CPUFastSSE2 = false;
  struct stat st;
  if (::stat(Path, &st) != 0) return;
  // A file that exists but cannot be read leaves the flag false: the
  // decision only affects speed, so start-up goes on.
  std::vector<std::string> lines;
  try {
    std::ifstream in(Path);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    if (in.bad()) return;
  } catch (...) {
    return;
  }
  TCPUVendor vendor = VendorOf(CPUInfoValue(lines, "vendor_id"));
  int family = DecimalOrZero(CPUInfoValue(lines, "cpu family"));
  int model = vendor == TCPUVendor::Intel ? DecimalOrZero(CPUInfoValue(lines, "model")) : 0;
  CPUFastSSE2 = CPUFastSSE2Check(vendor, family, model);
}

void CPUInfoInit() { CPUInfoInitFrom("/proc/cpuinfo"); }

bool CPUProbeMulxAdx() {
  // Leaf 7, sub-leaf 0: EBX bit 8 is BMI2 (mulx), bit 19 is ADX.
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_BMI2) != 0 && (b & bit_ADX) != 0;
}

}  // namespace kz
