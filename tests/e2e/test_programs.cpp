// The worker programs as built: statically linked unless the build turned
// that off (a static program has no program interpreter, the dynamic
// loader, in its ELF program headers).
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// True when the ELF file names a program interpreter (PT_INTERP).
bool HasInterpreter(const std::string& Path) {
  std::ifstream F(Path, std::ios::binary);
  Elf64_Ehdr H{};
  F.read(reinterpret_cast<char*>(&H), sizeof H);
  EXPECT_TRUE(F.good()) << Path;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(H.e_ident), 4), std::string(ELFMAG)) << Path;
  for (int i = 0; i < H.e_phnum; ++i) {
    Elf64_Phdr P{};
    F.seekg(static_cast<std::streamoff>(H.e_phoff + static_cast<uint64_t>(i) * H.e_phentsize));
    F.read(reinterpret_cast<char*>(&P), sizeof P);
    if (P.p_type == PT_INTERP) return true;
  }
  return false;
}

TEST(WorkerPrograms, AreLinkedAsTheBuildSays) {
  for (const char* Name : {"curve-worker", "order-worker", "verify-worker"}) {
    const std::string Path = std::string(KZ_BIN_DIR) + "/" + Name;
    EXPECT_EQ(HasInterpreter(Path), !KZ_STATIC_PROGRAMS) << Path;
  }
}

}  // namespace
