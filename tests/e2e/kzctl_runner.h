// Drives the worker programs through the test controller build/bin/kzctl and
// parses its key=value output. Each TWorkDir is a fresh directory holding the
// job files and a link to the worker, so that the worker's error log (kept
// beside the executable) belongs to one test alone.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace kz::e2e {

namespace fs = std::filesystem;

inline std::string Quote(const std::string& S) {
  std::string R = "'";
  for (char c : S) R += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return R + "'";
}

struct TKzResult {
  std::map<std::string, std::string> Values;
  int ExitCode = -1;  // kzctl's own exit code
  bool Has(const std::string& Key) const { return Values.count(Key) != 0; }
  std::string operator[](const std::string& Key) const {
    const auto It = Values.find(Key);
    return It == Values.end() ? std::string("<missing " + Key + ">") : It->second;
  }
  long long Int(const std::string& Key) const { return std::stoll((*this)[Key]); }
};

// Runs kzctl with the given arguments (each quoted for the shell). With
// WallSeconds above 0 kzctl itself is killed after that long (timeout(1)),
// its exit code then 124 or more: the bound of a test on what kzctl does
// outside the worker's run, which --timeout does not cover.
inline TKzResult RunKzctl(const std::vector<std::string>& Args, int WallSeconds = 0) {
  std::string Cmd = Quote(std::string(KZ_BIN_DIR) + "/kzctl");
  if (WallSeconds > 0) Cmd = "timeout -k 5 " + std::to_string(WallSeconds) + " " + Cmd;
  for (const std::string& A : Args) Cmd += " " + Quote(A);
  Cmd += " </dev/null";
  TKzResult R;
  FILE* P = popen(Cmd.c_str(), "r");
  if (P == nullptr) {
    ADD_FAILURE() << "cannot run " << Cmd;
    return R;
  }
  char Line[1 << 16];
  while (std::fgets(Line, sizeof Line, P) != nullptr) {
    std::string L(Line);
    while (!L.empty() && (L.back() == '\n' || L.back() == '\r')) L.pop_back();
    const size_t Eq = L.find('=');
    if (Eq != std::string::npos) R.Values[L.substr(0, Eq)] = L.substr(Eq + 1);
  }
  const int St = pclose(P);
  R.ExitCode = WIFEXITED(St) ? WEXITSTATUS(St) : -1;
  return R;
}

class TWorkDir {
 public:
  TWorkDir() {
    const fs::path Base = fs::path(KZ_BIN_DIR).parent_path() / "e2e-work";
    fs::create_directories(Base);
    std::string Templ = (Base / "run-XXXXXX").string();
    if (mkdtemp(Templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    Dir = Templ;
  }
  ~TWorkDir() {
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  TWorkDir(const TWorkDir&) = delete;
  TWorkDir& operator=(const TWorkDir&) = delete;

  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }

  // The worker Name of build/bin, linked (or copied) into this directory.
  std::string Worker(const std::string& Name) {
    const fs::path Src = fs::path(KZ_BIN_DIR) / Name;
    const fs::path Dst = Dir / Name;
    if (!fs::exists(Dst)) {
      std::error_code Ec;
      fs::create_hard_link(Src, Dst, Ec);
      if (Ec) fs::copy_file(Src, Dst);
    }
    return Dst.string();
  }

  std::string Log() const { return ReadText(Path("kezlo-error.log")); }
  // A log that is no regular file (a FIFO the test put there) holds nothing.
  bool HasLog() const { return fs::is_regular_file(Dir / "kezlo-error.log"); }

  static std::string ReadText(const std::string& P) {
    std::ifstream F(P, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
  }

  fs::path Dir;
};

// kzctl mkjob FILE ARGS...
inline TKzResult MakeJob(const std::string& File, std::vector<std::string> Args) {
  Args.insert(Args.begin(), {"mkjob", File});
  TKzResult R = RunKzctl(Args);
  EXPECT_EQ(R.ExitCode, 0) << "kzctl mkjob failed";
  return R;
}

// kzctl run OPTIONS -- PROGRAM ARGS...
inline TKzResult RunWorker(std::vector<std::string> Options, const std::string& Program,
                           const std::vector<std::string>& Args) {
  Options.insert(Options.begin(), "run");
  Options.push_back("--");
  Options.push_back(Program);
  Options.insert(Options.end(), Args.begin(), Args.end());
  TKzResult R = RunKzctl(Options);
  EXPECT_EQ(R.ExitCode, 0) << "kzctl run failed";
  return R;
}

}  // namespace kz::e2e
