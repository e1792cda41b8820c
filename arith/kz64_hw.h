// kz64_hw: processor detection: CPUFastSSE2 from /proc/cpuinfo, set once
// at start-up, and CPUHasMulxAdx from cpuid, set at load time.
#pragma once
#include <string>
#include <vector>

namespace kz {

enum class TCPUVendor { Intel, AMD, Other };

// Reads /proc/cpuinfo (or Path) and sets CPUFastSSE2; a missing or
// unreadable file leaves the flag false.
void CPUInfoInit();
void CPUInfoInitFrom(const char* Path);
// Value of the first line containing Key: text after its first ':' trimmed;
// empty when no line has the key or the line has no ':'.
std::string CPUInfoValue(const std::vector<std::string>& Lines, const std::string& Key);
bool CPUFastSSE2Check(TCPUVendor Vendor, int Family, int Model);
// True when cpuid reports BMI2 (mulx) and ADX (adcx, adox); sets
// CPUHasMulxAdx (limbs.h) at load time.
bool CPUProbeMulxAdx();

}  // namespace kz
