// Runs a fuzz target over every file of the directories on its command line
// (the seed corpus and the inputs that once failed), in name order. A target
// aborts on a failed check, so a zero exit means every input passed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> Files;
  for (int i = 1; i < argc; ++i) {
    if (!std::filesystem::is_directory(argv[i])) continue;
    for (const auto& e : std::filesystem::directory_iterator(argv[i]))
      if (e.is_regular_file()) Files.push_back(e.path());
  }
  std::sort(Files.begin(), Files.end());
  for (const auto& f : Files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<char> Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  }
  std::printf("%zu inputs passed\n", Files.size());
  return Files.empty() ? 1 : 0;
}
