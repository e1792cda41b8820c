// kzctl: a test controller for the worker programs. It plays the part of
// the outside controller: creates the System V block (filled with a sentinel
// pattern, Status preset to a sentinel), writes input words and numbers,
// writes and decodes job files, creates read-only prime-table segments,
// starts one worker, waits for it and prints what the worker left behind.
//
//   kzctl run [options] -- PROGRAM [ARGS...]   (--watch: sample the progress
//                                               groups while the worker runs)
//   kzctl mkjob FILE [fields]
//   kzctl show FILE
//   kzctl primes --count L [--n DEC]           (a prime table held for many
//                                               runs: run --primes-id ID)
//   kzctl classes MAXABSD                      (class numbers and genera of
//                                               discriminants)
//   kzctl serve                                (the commands above, one per
//                                               line of stdin, tab-separated)
//
// Output is one key=value per line (stable, for tests), or a readable form
// with --human. Every segment is marked for removal right after kzctl has
// attached it, so none outlives the run whatever happens to kzctl.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "arith/limbs_mod1.h"
#include "classpoly/class_number.h"
#include "curveworker/job_file.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/shared_block.h"

namespace {

using kz::TJobFileHeader;
using kz::TNumberSlot;
using kz::TSharedBlock;

constexpr uint8_t SentinelByte = 0xA5;
constexpr int64_t StatusSentinel = 0x5354415455533F3FLL;  // "??SUTATS"

struct TUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct TSystemError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Magnitudes as little-endian 64-bit limbs, with decimal conversion.

struct TNumber {
  bool Negative = false;
  std::vector<uint64_t> Limbs;  // normalised: no zero top limb
};

constexpr uint64_t Pow10_19 = 10000000000000000000ull;

void Normalise(std::vector<uint64_t>& L) {
  while (!L.empty() && L.back() == 0) L.pop_back();
}

TNumber ParseDecimal(const std::string& Text) {
  TNumber R;
  size_t i = 0;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) R.Negative = Text[i++] == '-';
  if (i == Text.size()) throw TUsageError("not a decimal number: '" + Text + "'");
  for (; i < Text.size(); ++i) {
    if (Text[i] < '0' || Text[i] > '9') throw TUsageError("not a decimal number: '" + Text + "'");
    // R := R*10 + digit
    unsigned __int128 Carry = static_cast<uint64_t>(Text[i] - '0');
    for (uint64_t& l : R.Limbs) {
      const unsigned __int128 t = static_cast<unsigned __int128>(l) * 10 + Carry;
      l = static_cast<uint64_t>(t);
      Carry = t >> 64;
    }
    if (Carry != 0) R.Limbs.push_back(static_cast<uint64_t>(Carry));
  }
  Normalise(R.Limbs);
  if (R.Limbs.empty()) R.Negative = false;
  return R;
}

// Divides L by d in place and returns the remainder.
uint64_t DivRemWord(std::vector<uint64_t>& L, uint64_t d) {
  unsigned __int128 Rem = 0;
  for (size_t i = L.size(); i-- > 0;) {
    const unsigned __int128 Cur = (Rem << 64) | L[i];
    L[i] = static_cast<uint64_t>(Cur / d);
    Rem = Cur % d;
  }
  Normalise(L);
  return static_cast<uint64_t>(Rem);
}

std::string ToDecimal(std::vector<uint64_t> L, bool Negative) {
  Normalise(L);
  if (L.empty()) return "0";
  std::vector<uint64_t> Chunks;
  while (!L.empty()) Chunks.push_back(DivRemWord(L, Pow10_19));
  std::string S = Negative ? "-" : "";
  S += std::to_string(Chunks.back());
  for (size_t i = Chunks.size() - 1; i-- > 0;) {
    char Buf[24];
    std::snprintf(Buf, sizeof Buf, "%019llu", static_cast<unsigned long long>(Chunks[i]));
    S += Buf;
  }
  return S;
}

int64_t ParseInt64(const std::string& Text) {
  errno = 0;
  char* End = nullptr;
  const bool Hex = Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  long long V = 0;
  if (Hex) {
    const unsigned long long U = std::strtoull(Text.c_str() + 2, &End, 16);
    V = static_cast<long long>(U);
  } else {
    V = std::strtoll(Text.c_str(), &End, 10);
  }
  if (Text.empty() || errno != 0 || End == nullptr || *End != '\0')
    throw TUsageError("not a 64-bit integer: '" + Text + "'");
  return V;
}

// "I=VALUE" with I in 0..Max.
std::pair<int, std::string> ParseIndexed(const std::string& Arg, int Max) {
  const size_t Eq = Arg.find('=');
  if (Eq == std::string::npos) throw TUsageError("expected I=VALUE: '" + Arg + "'");
  const int64_t I = ParseInt64(Arg.substr(0, Eq));
  if (I < 0 || I > Max) throw TUsageError("index out of range: '" + Arg + "'");
  return {static_cast<int>(I), Arg.substr(Eq + 1)};
}

// ---------------------------------------------------------------------------
// Output: key=value, or aligned "key : value" for people.

struct TOutput {
  bool Human = false;
  void Put(const std::string& Key, const std::string& Value) const {
    if (Human)
      std::printf("%-24s : %s\n", Key.c_str(), Value.c_str());
    else
      std::printf("%s=%s\n", Key.c_str(), Value.c_str());
  }
  void Put(const std::string& Key, int64_t Value) const { Put(Key, std::to_string(Value)); }
};

// A slot's value in decimal when it holds a normalised number, otherwise a
// description of what is wrong with it.
std::string SlotText(const TNumberSlot& S) {
  if (S.Count < 0 || S.Count > kz::SlotLimbs || (S.Sign != 0 && S.Sign != 1) ||
      (S.Count > 0 && S.Limbs[S.Count - 1] == 0) || (S.Count == 0 && S.Sign != 0))
    return "invalid(count=" + std::to_string(S.Count) + ",sign=" + std::to_string(S.Sign) + ")";
  return ToDecimal(std::vector<uint64_t>(S.Limbs, S.Limbs + S.Count), S.Sign == 1);
}

void FillSlot(TNumberSlot& S, const TNumber& V) {
  if (V.Limbs.size() > static_cast<size_t>(kz::SlotLimbs)) throw TUsageError("number too large for a slot");
  S.Count = static_cast<int64_t>(V.Limbs.size());
  S.Sign = V.Negative ? 1 : 0;
  if (!V.Limbs.empty()) std::memcpy(S.Limbs, V.Limbs.data(), V.Limbs.size() * sizeof(uint64_t));
}

// ---------------------------------------------------------------------------
// Job and result files.

// A job or result file as kzctl finds it at a path.
struct TFileImage {
  enum class TState { Missing, NotRegular, TooLarge, Read };
  TState State = TState::Missing;
  const char* Kind = nullptr;  // NotRegular: what the path names
  uint64_t Size = 0;           // TooLarge and Read
  std::vector<uint8_t> Bytes;  // Read
};

// The name of a file type (S_IFMT bits) that is no regular file.
const char* FileKindName(unsigned Type) {
  switch (Type) {
    case S_IFIFO: return "fifo";
    case S_IFCHR: return "chardev";
    case S_IFBLK: return "blockdev";
    case S_IFSOCK: return "socket";
    case S_IFDIR: return "folder";
    default: return "other";
  }
}

// Reads the file at Path without ever waiting: the open does not block, a
// FIFO, a device, a folder or anything else but a regular file is named and
// not read, and a regular file above MaxJobFileBytes is measured and not
// read. The type and the size come from the descriptor that is read, so a
// path replaced between the checks and the read cannot slip through; at most
// MaxJobFileBytes + 1 bytes are read, so a file that grows while it is read
// is caught as too large as well. A path that cannot be opened (missing, not
// readable) or read is Missing.
TFileImage ReadFileImage(const std::string& Path) {
  TFileImage Image;
  struct stat St;
  const int Fd = kz::OpenRegularFile(Path, O_RDONLY | O_NOCTTY | O_CLOEXEC, 0, &St);
  if (Fd < 0) {
    // A socket is never opened (ENXIO): its type comes from the path, and
    // nothing is read from it whatever the path names by then.
    struct stat ByPath;
    if (St.st_mode == 0 && errno == ENXIO && stat(Path.c_str(), &ByPath) == 0) St = ByPath;
    const unsigned Type = St.st_mode & S_IFMT;
    if (Type != 0 && Type != S_IFREG) {
      Image.State = TFileImage::TState::NotRegular;
      Image.Kind = FileKindName(Type);
    }
    return Image;
  }
  Image.Size = static_cast<uint64_t>(St.st_size);
  if (Image.Size > kz::MaxJobFileBytes) {
    close(Fd);
    Image.State = TFileImage::TState::TooLarge;
    return Image;
  }
  Image.Bytes.resize(kz::MaxJobFileBytes + 1);
  size_t Done = 0;
  while (Done < Image.Bytes.size()) {
    const ssize_t r = read(Fd, Image.Bytes.data() + Done, Image.Bytes.size() - Done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      close(Fd);
      return TFileImage{};
    }
    if (r == 0) break;
    Done += static_cast<size_t>(r);
  }
  Image.Size = Done;
  if (Done > kz::MaxJobFileBytes) {
    // Grown while it was read: its size now, at least what was read.
    if (fstat(Fd, &St) == 0) Image.Size = std::max<uint64_t>(static_cast<uint64_t>(St.st_size), Done);
    Image.State = TFileImage::TState::TooLarge;
    Image.Bytes.clear();
  } else {
    Image.State = TFileImage::TState::Read;
    Image.Bytes.resize(Done);
  }
  close(Fd);
  return Image;
}

void AppendRecord(std::vector<uint8_t>& Out, const TNumber& V) {
  const int32_t Count = static_cast<int32_t>(V.Limbs.size());
  const int32_t Sign = V.Negative ? 1 : 0;
  const auto Put = [&](const void* p, size_t n) {
    Out.insert(Out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  Put(&Count, 4);
  Put(&Sign, 4);
  Put(V.Limbs.data(), V.Limbs.size() * 8);
}

// Decodes a job or result file: the header fields, then every whole number
// record after it; a cut record and trailing bytes are reported as such. A
// path that cannot be read (missing, not readable) is exists=0 alone; one
// that names no regular file is exists=0 and its kind (fifo, chardev,
// blockdev, socket, folder, other); a file larger than any job or result
// file is exists=1, its size and too_large=1. Nothing more is printed for
// them.
void ShowFile(const std::string& Path, const std::string& Prefix, const TOutput& Out) {
  const TFileImage Image = ReadFileImage(Path);
  if (Image.State == TFileImage::TState::Missing || Image.State == TFileImage::TState::NotRegular) {
    Out.Put(Prefix + "exists", 0);
    if (Image.Kind != nullptr) Out.Put(Prefix + "kind", Image.Kind);
    return;
  }
  Out.Put(Prefix + "exists", 1);
  Out.Put(Prefix + "size", static_cast<int64_t>(Image.Size));
  if (Image.State == TFileImage::TState::TooLarge) {
    Out.Put(Prefix + "too_large", 1);
    return;
  }
  const std::vector<uint8_t>& B = Image.Bytes;
  if (B.size() < sizeof(TJobFileHeader)) {
    Out.Put(Prefix + "header", "short");
    return;
  }
  TJobFileHeader H;
  std::memcpy(&H, B.data(), sizeof H);
  char MagicText[24];
  std::snprintf(MagicText, sizeof MagicText, "0x%016llx", static_cast<unsigned long long>(H.Magic));
  Out.Put(Prefix + "magic", MagicText);
  Out.Put(Prefix + "magic_ok", H.Magic == kz::JobFileMagic ? 1 : 0);
  Out.Put(Prefix + "absd", H.AbsD);
  Out.Put(Prefix + "h", H.ClassNumber);
  Out.Put(Prefix + "genus", H.GenusCount);
  Out.Put(Prefix + "code", H.JobCode);
  Out.Put(Prefix + "root_count", H.RootCount);
  for (int i = 0; i < 6; ++i) Out.Put(Prefix + "pdisc" + std::to_string(i), H.PrimeDiscs[i]);
  bool ReservedZero = H.Reserved0 == 0;
  for (int64_t r : H.Reserved1) ReservedZero = ReservedZero && r == 0;
  Out.Put(Prefix + "reserved_zero", ReservedZero ? 1 : 0);

  size_t Pos = sizeof H;
  int Index = 0;
  while (Pos < B.size()) {
    int32_t Count = 0, Sign = 0;
    if (B.size() - Pos < 8) break;
    std::memcpy(&Count, &B[Pos], 4);
    std::memcpy(&Sign, &B[Pos + 4], 4);
    if (Count < 0 || static_cast<size_t>(Count) * 8 > B.size() - Pos - 8) break;
    std::vector<uint64_t> L(static_cast<size_t>(Count));
    if (Count > 0) std::memcpy(L.data(), B.data() + Pos + 8, static_cast<size_t>(Count) * 8);
    Out.Put(Prefix + "num" + std::to_string(Index++), ToDecimal(L, Sign == 1));
    Pos += 8 + static_cast<size_t>(Count) * 8;
  }
  Out.Put(Prefix + "numbers", Index);
  Out.Put(Prefix + "trailing_bytes", static_cast<int64_t>(B.size() - Pos));
}

int MakeJob(const std::vector<std::string>& Args, const TOutput& Out) {
  if (Args.empty()) throw TUsageError("mkjob needs a file name");
  const std::string Path = Args[0];
  TJobFileHeader H;
  std::memset(&H, 0, sizeof H);
  H.Magic = kz::JobFileMagic;
  std::optional<TNumber> N, Q, K, SqrtAux, T, V;
  std::map<int, TNumber> Roots;
  int64_t Truncate = -1, Trailing = 0;
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    const auto Next = [&]() -> std::string {
      if (i + 1 >= Args.size()) throw TUsageError(A + " needs a value");
      return Args[++i];
    };
    if (A == "--code") H.JobCode = static_cast<int32_t>(ParseInt64(Next()));
    else if (A == "--absd") H.AbsD = ParseInt64(Next());
    else if (A == "--h") H.ClassNumber = static_cast<int32_t>(ParseInt64(Next()));
    else if (A == "--genus") H.GenusCount = static_cast<int32_t>(ParseInt64(Next()));
    else if (A == "--root-count") H.RootCount = static_cast<int32_t>(ParseInt64(Next()));
    else if (A == "--magic") H.Magic = static_cast<uint64_t>(ParseInt64(Next()));
    else if (A == "--pdisc") {
      const auto [I, Val] = ParseIndexed(Next(), 5);
      H.PrimeDiscs[I] = ParseInt64(Val);
    } else if (A == "--n") N = ParseDecimal(Next());
    else if (A == "--q") Q = ParseDecimal(Next());
    else if (A == "--k") K = ParseDecimal(Next());
    else if (A == "--sqrtaux") SqrtAux = ParseDecimal(Next());
    else if (A == "--root") {
      const auto [I, Val] = ParseIndexed(Next(), 63);
      Roots[I] = ParseDecimal(Val);
    } else if (A == "--t") T = ParseDecimal(Next());
    else if (A == "--v") V = ParseDecimal(Next());
    else if (A == "--truncate") Truncate = ParseInt64(Next());
    else if (A == "--trailing") Trailing = ParseInt64(Next());
    else throw TUsageError("unknown mkjob option " + A);
  }

  // Records in file order: N, Q, K, SqrtAux, the roots, T, V; each record's
  // byte range is printed so that tests can cut the file anywhere.
  std::vector<uint8_t> B(sizeof H);
  std::memcpy(B.data(), &H, sizeof H);
  const auto Add = [&](const std::string& Name, const std::optional<TNumber>& Num) {
    if (!Num) return;
    const size_t Start = B.size();
    AppendRecord(B, *Num);
    Out.Put("rec_" + Name, std::to_string(Start) + ":" + std::to_string(B.size()));
  };
  Add("n", N);
  Add("q", Q);
  Add("k", K);
  Add("sqrtaux", SqrtAux);
  for (const auto& [I, R] : Roots) Add("root" + std::to_string(I), R);
  Add("t", T);
  Add("v", V);
  B.insert(B.end(), static_cast<size_t>(Trailing), 0x5A);
  if (Truncate >= 0 && static_cast<size_t>(Truncate) < B.size()) B.resize(static_cast<size_t>(Truncate));

  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  F.write(reinterpret_cast<const char*>(B.data()), static_cast<std::streamsize>(B.size()));
  F.close();
  if (!F) throw TSystemError("cannot write " + Path);
  Out.Put("size", static_cast<int64_t>(B.size()));
  return 0;
}

// ---------------------------------------------------------------------------
// Segments. Each is marked for removal as soon as kzctl has attached it: the
// kernel frees it when the last process detaches, so nothing can be left
// behind, and the worker can still attach it by its identifier meanwhile.

struct TSegment {
  int Id = -1;
  void* Addr = nullptr;
  size_t Size = 0;
};

TSegment CreateSegment(size_t Size, int Mode) {
  TSegment S;
  S.Size = Size;
  S.Id = shmget(IPC_PRIVATE, Size, IPC_CREAT | IPC_EXCL | 0600);
  if (S.Id < 0) throw TSystemError(std::string("shmget: ") + std::strerror(errno));
  S.Addr = shmat(S.Id, nullptr, 0);
  const int AttachErr = errno;
  shmctl(S.Id, IPC_RMID, nullptr);
  if (S.Addr == reinterpret_cast<void*>(-1)) {
    S.Addr = nullptr;
    throw TSystemError(std::string("shmat: ") + std::strerror(AttachErr));
  }
  if (Mode != 0600) {
    shmid_ds Info{};
    if (shmctl(S.Id, IPC_STAT, &Info) == 0) {
      Info.shm_perm.mode = static_cast<unsigned short>(Mode);
      shmctl(S.Id, IPC_SET, &Info);
    }
  }
  return S;
}

// An identifier that names no segment: a segment created and removed at once.
int DeadSegmentId() {
  const int Id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | IPC_EXCL | 0600);
  if (Id < 0) throw TSystemError(std::string("shmget: ") + std::strerror(errno));
  shmctl(Id, IPC_RMID, nullptr);
  return Id;
}

struct TSegmentSet {
  std::list<TSegment> Items;  // stable addresses
  ~TSegmentSet() {
    for (TSegment& S : Items)
      if (S.Addr != nullptr) shmdt(S.Addr);
  }
  TSegment& Add(size_t Size, int Mode) {
    Items.push_back(TSegment{});
    Items.back() = CreateSegment(Size, Mode);
    return Items.back();
  }
};

// The words a test may set by name, with their byte offsets.
const std::map<std::string, size_t>& WordOffsets() {
  static const std::map<std::string, size_t> M = {
      {"Status", offsetof(TSharedBlock, Status)},
      {"Changed", offsetof(TSharedBlock, Changed)},
      {"Command", offsetof(TSharedBlock, Command)},
      {"StageInfo", offsetof(TSharedBlock, StageInfo)},
      {"MaxJDegree", offsetof(TSharedBlock, MaxJDegree)},
      {"AllowOmegaInvariants", offsetof(TSharedBlock, AllowOmegaInvariants)},
      {"PrecisionPercent", offsetof(TSharedBlock, PrecisionPercent)},
      {"UseGaloisFiles", offsetof(TSharedBlock, UseGaloisFiles)},
      {"AuxValue", offsetof(TSharedBlock, AuxValue)},
      {"AllowDoubleEtaInvariants", offsetof(TSharedBlock, AllowDoubleEtaInvariants)},
      {"Mode", offsetof(TSharedBlock, Mode)},
      {"ResultA", offsetof(TSharedBlock, ResultA)},
      {"ResultB", offsetof(TSharedBlock, ResultB)},
      {"PrimeDiscCount", offsetof(TSharedBlock, PrimeDiscCount)},
      {"PrimeDiscPending", offsetof(TSharedBlock, PrimeDiscPending)},
  };
  return M;
}

void PutWord(void* Base, size_t Size, size_t Offset, int64_t V) {
  if (Offset % 8 != 0 || Offset + 8 > Size) throw TUsageError("word offset outside the block");
  std::memcpy(static_cast<uint8_t*>(Base) + Offset, &V, 8);
}

// The first Count primes, by a sieve of Eratosthenes.
std::vector<uint32_t> FirstPrimes(int64_t Count) {
  std::vector<uint32_t> P;
  if (Count <= 0) return P;
  // p_k < k (ln k + ln ln k) for k >= 6: one sieve is enough.
  const double k = static_cast<double>(std::max<int64_t>(Count, 6));
  for (uint64_t Limit = static_cast<uint64_t>(k * (std::log(k) + std::log(std::log(k)))) + 16;; Limit *= 2) {
    std::vector<bool> Composite(Limit + 1, false);
    P.clear();
    for (uint64_t i = 2; i <= Limit && static_cast<int64_t>(P.size()) < Count; ++i) {
      if (Composite[i]) continue;
      P.push_back(static_cast<uint32_t>(i));
      for (uint64_t j = i * i; j <= Limit; j += i) Composite[j] = true;
    }
    if (static_cast<int64_t>(P.size()) == Count || Limit >= (uint64_t(1) << 32)) return P;
  }
}

// The prime table: entry 0 holds LastIndex in its high half; entry k holds
// the k-th prime and (N+1) mod that prime. The residues are taken from the
// remainder of N+1 by products of up to three primes that fit in a word, so
// that each pass over the limbs of N+1 serves several primes.
void FillPrimeTable(void* Base, size_t Size, int64_t LastIndex, int64_t Primes, const TNumber& N) {
  auto* E = static_cast<uint32_t*>(Base);
  const size_t Entries = Size / 8;
  std::memset(Base, 0, Size);
  if (Entries > 0) E[1] = static_cast<uint32_t>(LastIndex);
  std::vector<uint64_t> NPlus1 = N.Limbs;
  for (size_t i = 0;; ++i) {
    if (i == NPlus1.size()) {
      NPlus1.push_back(1);
      break;
    }
    if (++NPlus1[i] != 0) break;
  }
  const int64_t Fit = std::min<int64_t>(Primes, static_cast<int64_t>(Entries) - 1);
  const std::vector<uint32_t> P = FirstPrimes(Fit);
  const int32_t Limbs = static_cast<int32_t>(NPlus1.size());
  for (size_t k = 0; k < P.size();) {
    uint64_t M = P[k];
    size_t Group = 1;
    while (Group < 3 && k + Group < P.size() && M <= UINT64_MAX / P[k + Group]) M *= P[k + Group++];
    const uint64_t R = kz::LimbsMod1(NPlus1.data(), Limbs, M);
    for (size_t g = 0; g < Group; ++g, ++k) {
      E[2 * (k + 1)] = P[k];
      E[2 * (k + 1) + 1] = static_cast<uint32_t>(R % P[k]);
    }
  }
}

// Status with its meaning, for the readable form.
std::string StatusText(int64_t S) {
  const char* Name = nullptr;
  switch (S) {
    case 0: Name = "OK"; break;
    case 1: Name = "input rejected"; break;
    case 2: Name = "not found / phase N-1 search"; break;
    case 3: Name = "phase N+1 search"; break;
    case 4: Name = "phase curve stage"; break;
    case 5: Name = "phase class polynomial"; break;
    case -1: Name = "error"; break;
    case -65537: Name = "wrong argument count"; break;
    case -65538: Name = "first argument failed"; break;
    case -65539: Name = "second argument failed"; break;
    case StatusSentinel: Name = "never written"; break;
    default: break;
  }
  return std::to_string(S) + (Name ? std::string(" (") + Name + ")" : std::string());
}

double Seconds(const timeval& T) { return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) * 1e-6; }

// The progress words of the curve worker as one group:
// "Status,StageInfo,Progress,SubStage".
std::string ProgressGroup(TSharedBlock* B) {
  return std::to_string(kz::BlockLoad(B->Status)) + "," + std::to_string(kz::BlockLoad(B->StageInfo)) + "," +
         std::to_string(kz::BlockLoad(B->Progress)) + "," + std::to_string(kz::BlockLoad(B->SubStage));
}

double SecondsSince(const timespec& Start) {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return static_cast<double>(Now.tv_sec - Start.tv_sec) + static_cast<double>(Now.tv_nsec - Start.tv_nsec) * 1e-9;
}

// What "kzctl run" was asked to set up and start.
struct TRunOptions {
  size_t BlockSize = kz::SharedBlockSize;
  bool WantBlock = true;
  std::vector<std::pair<size_t, int64_t>> Words;
  std::map<int, TNumber> Numbers, Extras;
  std::map<int, int64_t> PrimeDiscs;
  int64_t PrimesCount = -1, PrimesLastIndex = -1, PrimesSize = -1, PrimesId = -1;
  std::optional<TNumber> PrimesN;
  std::string JobFile;
  double Timeout = 600;
  bool Watch = false;
  std::vector<std::string> Command;
};

TRunOptions ParseRunOptions(const std::vector<std::string>& Args, TOutput& Out) {
  TRunOptions O;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    const auto Next = [&]() -> std::string {
      if (i + 1 >= Args.size()) throw TUsageError(A + " needs a value");
      return Args[++i];
    };
    if (A == "--") {
      O.Command.assign(Args.begin() + static_cast<long>(i) + 1, Args.end());
      break;
    } else if (A == "--human") Out.Human = true;
    else if (A == "--no-block") O.WantBlock = false;
    else if (A == "--block-size") O.BlockSize = static_cast<size_t>(ParseInt64(Next()));
    else if (A == "--word") {
      const std::string W = Next();
      const size_t Eq = W.find('=');
      const auto It = WordOffsets().find(W.substr(0, Eq));
      if (Eq == std::string::npos || It == WordOffsets().end()) throw TUsageError("unknown word: " + W);
      O.Words.emplace_back(It->second, ParseInt64(W.substr(Eq + 1)));
    } else if (A == "--raw") {
      const std::string W = Next();
      const size_t Eq = W.find('=');
      if (Eq == std::string::npos) throw TUsageError("expected OFFSET=VALUE: " + W);
      O.Words.emplace_back(static_cast<size_t>(ParseInt64(W.substr(0, Eq))), ParseInt64(W.substr(Eq + 1)));
    } else if (A == "--number") {
      const auto [I, V] = ParseIndexed(Next(), 5);
      O.Numbers[I] = ParseDecimal(V);
    } else if (A == "--extra") {
      const auto [I, V] = ParseIndexed(Next(), 5);
      O.Extras[I] = ParseDecimal(V);
    } else if (A == "--pdr-count") O.Words.emplace_back(offsetof(TSharedBlock, PrimeDiscCount), ParseInt64(Next()));
    else if (A == "--pdr-pending") O.Words.emplace_back(offsetof(TSharedBlock, PrimeDiscPending), ParseInt64(Next()));
    else if (A == "--pdr-disc") {
      const auto [I, V] = ParseIndexed(Next(), 5);
      O.PrimeDiscs[I] = ParseInt64(V);
    } else if (A == "--primes") O.PrimesCount = ParseInt64(Next());
    else if (A == "--primes-n") O.PrimesN = ParseDecimal(Next());
    else if (A == "--primes-id") O.PrimesId = ParseInt64(Next());
    else if (A == "--primes-last-index") O.PrimesLastIndex = ParseInt64(Next());
    else if (A == "--primes-size") O.PrimesSize = ParseInt64(Next());
    else if (A == "--job") O.JobFile = Next();
    else if (A == "--watch") O.Watch = true;
    else if (A == "--timeout") O.Timeout = static_cast<double>(ParseInt64(Next()));
    else throw TUsageError("unknown run option " + A);
  }
  if (O.Command.empty()) throw TUsageError("run needs -- PROGRAM [ARGS...]");
  return O;
}

// The block filled with the sentinel pattern, Status preset to its
// sentinel, the input words at the settings' defaults, then what the
// options ask for. Initial := the block as the worker will find it.
TSegment* MakeBlock(const TRunOptions& O, TSegmentSet& Segments, const TOutput& Out,
                    std::vector<uint8_t>& Initial) {
  if (!O.WantBlock) return nullptr;
  TSegment* Block = &Segments.Add(O.BlockSize, 0600);
  Out.Put("block_id", Block->Id);
  std::memset(Block->Addr, SentinelByte, O.BlockSize);
  if (O.BlockSize >= sizeof(TSharedBlock)) {
    auto* B = static_cast<TSharedBlock*>(Block->Addr);
    B->Status = StatusSentinel;
    // The curve worker's input words start at the settings' defaults.
    kz::SetDefaultSettings();
    const kz::TSettings& D = kz::Settings;
    B->MaxJDegree = D.MaxJDegree;
    B->AllowOmegaInvariants = D.AllowOmegaInvariants;
    B->PrecisionPercent = D.PrecisionPercent;
    B->UseGaloisFiles = D.UseGaloisFiles;
    B->AuxValue = 0;
    B->AllowDoubleEtaInvariants = D.AllowDoubleEtaInvariants;
    for (const auto& [I, V] : O.Numbers) FillSlot(B->Numbers[I], V);
    for (const auto& [I, V] : O.Extras) FillSlot(B->ExtraNumbers[I], V);
    for (const auto& [I, V] : O.PrimeDiscs) B->PrimeDiscs[I] = V;
  } else if (!O.Numbers.empty() || !O.Extras.empty() || !O.PrimeDiscs.empty()) {
    throw TUsageError("numbers need a block of full size");
  } else if (O.BlockSize >= 16) {
    PutWord(Block->Addr, O.BlockSize, offsetof(TSharedBlock, Status), StatusSentinel);
  }
  for (const auto& [Off, V] : O.Words) PutWord(Block->Addr, O.BlockSize, Off, V);
  const auto* P = static_cast<const uint8_t*>(Block->Addr);
  Initial.assign(P, P + O.BlockSize);
  return Block;
}

// The prime-table segment, read-only once filled; nil when not asked for
// (or when --primes-id names a table held elsewhere).
TSegment* MakePrimeTable(const TRunOptions& O, TSegmentSet& Segments, const TOutput& Out) {
  if (O.PrimesCount >= 0 && O.PrimesId >= 0) throw TUsageError("--primes and --primes-id exclude each other");
  if (O.PrimesCount < 0) return nullptr;
  const size_t Size =
      O.PrimesSize >= 0 ? static_cast<size_t>(O.PrimesSize) : static_cast<size_t>(O.PrimesCount + 1) * 8;
  TSegment* Primes = &Segments.Add(Size == 0 ? 8 : Size, 0600);
  Out.Put("primes_id", Primes->Id);
  TNumber N = O.PrimesN ? *O.PrimesN : TNumber{};
  if (!O.PrimesN && O.Numbers.count(0)) N = O.Numbers.at(0);
  FillPrimeTable(Primes->Addr, Size, O.PrimesLastIndex >= 0 ? O.PrimesLastIndex : O.PrimesCount, O.PrimesCount, N);
  // Read-only from here on: the worker may only attach it for reading.
  shmid_ds Info{};
  if (shmctl(Primes->Id, IPC_STAT, &Info) == 0) {
    Info.shm_perm.mode = 0400;
    shmctl(Primes->Id, IPC_SET, &Info);
  }
  return Primes;
}

// The command line with {shm}, {shm64}, {primes}, {badshm} and {job}
// replaced.
std::vector<std::string> WorkerArguments(const TRunOptions& O, const TSegment* Block, const TSegment* Primes) {
  const int DeadId = DeadSegmentId();
  std::vector<std::string> Argv;
  for (std::string A : O.Command) {
    const auto Subst = [&](const std::string& Key, const std::string& Val) {
      for (size_t p; (p = A.find(Key)) != std::string::npos;) A.replace(p, Key.size(), Val);
    };
    if (Block) {
      // {shm64}: the same segment named with bits above the low 32 set.
      Subst("{shm64}", std::to_string((int64_t(1) << 32) + Block->Id));
      Subst("{shm}", std::to_string(Block->Id));
    }
    if (Primes) Subst("{primes}", std::to_string(Primes->Id));
    else if (O.PrimesId >= 0) Subst("{primes}", std::to_string(O.PrimesId));
    Subst("{badshm}", std::to_string(DeadId));
    if (!O.JobFile.empty()) Subst("{job}", O.JobFile);
    Argv.push_back(A);
  }
  return Argv;
}

// How the worker ended and the progress groups seen while it ran.
struct TWorkerEnd {
  int WaitStatus = 0;
  bool TimedOut = false;
  double Elapsed = 0;                 // seconds from the start to the end
  double Cpu = 0;                     // the worker's CPU seconds (user and system), from wait4
  std::vector<std::string> Watched;
  std::vector<double> WatchedAt;      // seconds after the start of each group
};

// Starts the worker and waits for it, killing it after the timeout; with
// --watch samples each group of progress words that Changed signals.
TWorkerEnd RunAndWait(std::vector<std::string> Argv, const TRunOptions& O, TSegment* Block, const TOutput& Out) {
  std::vector<char*> CArgv;
  for (std::string& A : Argv) CArgv.push_back(A.data());
  CArgv.push_back(nullptr);

  std::fflush(stdout);
  // posix_spawn starts the worker without copying kzctl's page tables (the
  // child shares kzctl's memory until it execs), which keeps short runs short.
  pid_t Pid = -1;
  const int SpawnErr = posix_spawn(&Pid, CArgv[0], nullptr, nullptr, CArgv.data(), environ);
  if (SpawnErr != 0) {
    // As a child that could not exec: exit status 127.
    std::fprintf(stderr, "kzctl: cannot start %s: %s\n", CArgv[0], std::strerror(SpawnErr));
    Pid = -1;
  }

  TWorkerEnd End;
  auto* B = Block != nullptr ? static_cast<TSharedBlock*>(Block->Addr) : nullptr;
  const bool Watching = O.Watch && B != nullptr && O.BlockSize >= sizeof(TSharedBlock);
  long PauseNs = 25000;
  timespec Start{};
  clock_gettime(CLOCK_MONOTONIC, &Start);
  // Without watching, wait on a descriptor of the child that becomes
  // readable when it ends, so that short runs are seen at once.
  const int PidFd = O.Watch || Pid < 0 ? -1 : static_cast<int>(syscall(SYS_pidfd_open, Pid, 0));
  if (Pid < 0) End.WaitStatus = W_EXITCODE(127, 0);
  while (Pid > 0) {
    if (PidFd >= 0) {
      pollfd P{PidFd, POLLIN, 0};
      const double Left = O.Timeout - SecondsSince(Start);
      poll(&P, 1, End.TimedOut ? -1 : static_cast<int>(std::max(0.0, Left) * 1000) + 1);
    }
    rusage Usage{};
    const pid_t r = wait4(Pid, &End.WaitStatus, WNOHANG, &Usage);
    if (r == Pid) {
      End.Cpu = Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
      break;
    }
    if (r < 0 && errno != EINTR) throw TSystemError(std::string("wait4: ") + std::strerror(errno));
    const double Elapsed = SecondsSince(Start);
    if (Elapsed > O.Timeout && !End.TimedOut) {
      kill(Pid, SIGKILL);
      End.TimedOut = true;
    }
    if (Watching) {
      // Like a controller: take the signal of a group (Changed 1 -> 0 in
      // one atomic step), then read its words. A group the worker finishes
      // during the reads sets Changed again and is read at the next look;
      // clearing Changed after the reads would lose its signal.
      int64_t Signal = 1;
      if (std::atomic_ref<int64_t>(B->Changed)
              .compare_exchange_strong(Signal, 0, std::memory_order_acquire, std::memory_order_relaxed)) {
        const std::string Snap = ProgressGroup(B);
        if (End.Watched.empty() || End.Watched.back() != Snap) {
          End.Watched.push_back(Snap);
          End.WatchedAt.push_back(Elapsed);
        }
        if (Out.Human) std::printf("progress (status,stage,percent,substage): %s\n", Snap.c_str());
      }
    }
    // Short runs end within the first short pauses; long runs are polled
    // every 2 ms (every 0.2 ms while watching).
    PauseNs = O.Watch ? 200000 : std::min<long>(2000000, PauseNs * 2);
    timespec Pause{0, PauseNs};
    if (PidFd < 0) nanosleep(&Pause, nullptr);
  }
  if (PidFd >= 0) close(PidFd);
  End.Elapsed = SecondsSince(Start);
  // The final Status comes with no Changed after it. A worker that ended by
  // itself stored it last, so a group whose words are those the worker left
  // was read after that store, with Changed still set by the group before:
  // the final Status, not progress. (A worker killed by a signal stored no
  // final Status: its last group stays.)
  if (Watching && WIFEXITED(End.WaitStatus) && !End.Watched.empty() && End.Watched.back() == ProgressGroup(B)) {
    End.Watched.pop_back();
    End.WatchedAt.pop_back();
  }
  return End;
}

void PutWorkerEnd(const TWorkerEnd& End, bool Watch, const TOutput& Out) {
  if (WIFEXITED(End.WaitStatus)) {
    Out.Put("exit", WEXITSTATUS(End.WaitStatus));
  } else {
    Out.Put("exit", -1);
    Out.Put("signal", WIFSIGNALED(End.WaitStatus) ? WTERMSIG(End.WaitStatus) : 0);
  }
  Out.Put("timeout", End.TimedOut ? 1 : 0);
  char ElapsedText[32];
  std::snprintf(ElapsedText, sizeof ElapsedText, "%.6f", End.Elapsed);
  Out.Put("elapsed", ElapsedText);
  std::snprintf(ElapsedText, sizeof ElapsedText, "%.6f", End.Cpu);
  Out.Put("cpu", ElapsedText);
  if (Watch) {
    std::string W;
    for (const std::string& S : End.Watched) W += (W.empty() ? "" : ";") + S;
    Out.Put("watched", W);
    std::string At;
    char Buf[32];
    for (const double T : End.WatchedAt) {
      std::snprintf(Buf, sizeof Buf, "%.6f", T);
      At += (At.empty() ? "" : ";") + std::string(Buf);
    }
    Out.Put("watched_at", At);
  }
}

// What the worker left in the block: the bytes it changed, then every word,
// slot and report of a full-size block.
void PutBlock(const TSegment* Block, size_t BlockSize, const std::vector<uint8_t>& Initial, const TOutput& Out) {
  const auto* P = static_cast<const uint8_t*>(Block->Addr);
  int64_t Changed = 0;
  for (size_t i = 0; i < BlockSize; ++i) Changed += P[i] != Initial[i];
  Out.Put("block_untouched", Changed == 0 ? 1 : 0);
  Out.Put("block_changed_bytes", Changed);
  if (BlockSize < sizeof(TSharedBlock)) return;
  const auto* B = static_cast<const TSharedBlock*>(Block->Addr);
  Out.Put("status", Out.Human ? StatusText(B->Status) : std::to_string(B->Status));
  Out.Put("status_sentinel", B->Status == StatusSentinel ? 1 : 0);
  Out.Put("changed", B->Changed);
  Out.Put("command", B->Command);
  Out.Put("stage_info", B->StageInfo);
  Out.Put("max_j_degree", B->MaxJDegree);
  Out.Put("allow_omega", B->AllowOmegaInvariants);
  Out.Put("progress", B->Progress);
  Out.Put("substage", B->SubStage);
  Out.Put("aux_value", B->AuxValue);
  Out.Put("allow_double_eta", B->AllowDoubleEtaInvariants);
  Out.Put("mode", B->Mode);
  Out.Put("result_a", B->ResultA);
  Out.Put("result_b", B->ResultB);
  const kz::TErrorReport& R = B->ErrorReport;
  Out.Put("report", std::to_string(R.Kind) + "," + std::to_string(R.Module) + "," + std::to_string(R.Code) +
                        "," + std::to_string(R.Check));
  for (int i = 0; i < 6; ++i) Out.Put("number" + std::to_string(i), SlotText(B->Numbers[i]));
  for (int i = 0; i < 6; ++i) Out.Put("extra" + std::to_string(i), SlotText(B->ExtraNumbers[i]));
  Out.Put("pdr_count", B->PrimeDiscCount);
  Out.Put("pdr_pending", B->PrimeDiscPending);
  for (int i = 0; i < 6; ++i) Out.Put("pdr_disc" + std::to_string(i), B->PrimeDiscs[i]);
}

int RunWorkerProgram(const std::vector<std::string>& Args, TOutput& Out) {
  const TRunOptions O = ParseRunOptions(Args, Out);
  TSegmentSet Segments;
  std::vector<uint8_t> Initial;
  TSegment* Block = MakeBlock(O, Segments, Out, Initial);
  TSegment* Primes = MakePrimeTable(O, Segments, Out);
  const TWorkerEnd End = RunAndWait(WorkerArguments(O, Block, Primes), O, Block, Out);
  PutWorkerEnd(End, O.Watch, Out);
  if (Block) PutBlock(Block, O.BlockSize, Initial, Out);
  if (!O.JobFile.empty()) ShowFile(O.JobFile, "file_", Out);
  return 0;
}

// Makes the read-only prime table of N with Count primes, prints its
// identifier and holds it until standard input ends, so that a controller
// can hand one table to many order-worker runs (kzctl run --primes-id). The
// segment is already marked for removal: it goes when kzctl ends.
int HoldPrimeTable(const std::vector<std::string>& Args, const TOutput& Out) {
  int64_t Count = -1;
  TNumber N;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& A = Args[i];
    if (i + 1 >= Args.size()) throw TUsageError(A + " needs a value");
    if (A == "--count") Count = ParseInt64(Args[++i]);
    else if (A == "--n") N = ParseDecimal(Args[++i]);
    else throw TUsageError("unknown primes option " + A);
  }
  if (Count < 1 || Count > 203280221) throw TUsageError("primes needs --count in 1..203280221");
  TSegmentSet Segments;
  const size_t Size = static_cast<size_t>(Count + 1) * 8;
  TSegment& Table = Segments.Add(Size, 0600);
  FillPrimeTable(Table.Addr, Size, Count, Count, N);
  shmid_ds Info{};
  if (shmctl(Table.Id, IPC_STAT, &Info) == 0) {
    Info.shm_perm.mode = 0400;
    shmctl(Table.Id, IPC_SET, &Info);
  }
  Out.Put("primes_id", Table.Id);
  std::fflush(stdout);
  char Buf[256];
  while (std::fread(Buf, 1, sizeof Buf, stdin) > 0) {
  }
  return 0;
}

// The fundamental discriminants -AbsD with 3 <= AbsD <= Max, one per line as
// class_AbsD=h,genera: the class number and the number of genera as the
// workers compute them.
int ListClasses(const std::vector<std::string>& Args, const TOutput& Out) {
  if (Args.size() != 1) throw TUsageError("classes needs MAXABSD");
  const int64_t Max = ParseInt64(Args[0]);
  if (Max < 3 || Max > (int64_t(1) << 31)) throw TUsageError("classes needs MAXABSD in 3..2^31");
  for (int64_t AbsD = 3; AbsD <= Max; ++AbsD) {
    const int32_t Genera = kz::GenusCount(static_cast<uint64_t>(AbsD));
    if (Genera == 0) continue;
    Out.Put("class_" + std::to_string(AbsD), std::to_string(kz::ClassNumber(AbsD)) + "," + std::to_string(Genera));
  }
  return 0;
}

void Usage(FILE* To = stderr) {
  std::fprintf(To,
               "usage: kzctl run [--human] [--no-block] [--block-size B] [--word NAME=V] [--raw OFFSET=V]\n"
               "                 [--number I=DEC] [--extra I=DEC] [--pdr-count V] [--pdr-pending V]\n"
               "                 [--pdr-disc I=V] [--primes L] [--primes-n DEC] [--primes-last-index V]\n"
               "                 [--primes-size B] [--primes-id ID] [--job FILE] [--timeout SEC] [--watch]\n"
               "                 -- PROGRAM [ARGS...]\n"
               "         ARGS may hold {shm}, {shm64}, {primes}, {badshm} and {job}\n"
               "       kzctl mkjob FILE [--code V] [--absd V] [--h V] [--genus V] [--root-count V]\n"
               "                 [--pdisc I=V] [--magic V] [--n DEC] [--q DEC] [--k DEC] [--sqrtaux DEC]\n"
               "                 [--root I=DEC] [--t DEC] [--v DEC] [--truncate B] [--trailing B]\n"
               "       kzctl show [--human] FILE\n"
               "       kzctl primes --count L [--n DEC]   (holds the table until stdin ends)\n"
               "       kzctl classes MAXABSD\n"
               "       kzctl serve   (commands from stdin, one per line, arguments split by tabs)\n"
               "       kzctl --help\n");
}

// One command; its exit code. In serve mode an error is one error=TEXT line
// on standard output, so that the caller sees where each answer ends.
int Dispatch(const std::string& Cmd, std::vector<std::string> Args, bool Serving) {
  TOutput Out;
  try {
    if (Cmd == "run") return RunWorkerProgram(Args, Out);
    if (Cmd == "mkjob") return MakeJob(Args, Out);
    if (Cmd == "primes" && !Serving) return HoldPrimeTable(Args, Out);
    if (Cmd == "classes") return ListClasses(Args, Out);
    if (Cmd == "show") {
      if (!Args.empty() && Args[0] == "--human") {
        Out.Human = true;
        Args.erase(Args.begin());
      }
      if (Args.size() != 1) throw TUsageError("show needs one file");
      ShowFile(Args[0], "", Out);
      return 0;
    }
    throw TUsageError("unknown command " + Cmd);
  } catch (const TUsageError& E) {
    if (Serving) {
      std::printf("error=%s\n", E.what());
    } else {
      std::fprintf(stderr, "kzctl: %s\n", E.what());
      Usage();
    }
    return 2;
  } catch (const std::exception& E) {
    if (Serving)
      std::printf("error=%s\n", E.what());
    else
      std::fprintf(stderr, "kzctl: %s\n", E.what());
    return 3;
  }
}

// Serve mode: one command per line of standard input, its arguments
// separated by tabs; the answer is the command's output followed by the
// line end=EXITCODE. Saves a controller the start of kzctl for each run.
int Serve() {
  for (std::string Line;;) {
    Line.clear();
    int Ch;
    while ((Ch = std::getchar()) != EOF && Ch != '\n') Line += static_cast<char>(Ch);
    if (Ch == EOF && Line.empty()) return 0;
    std::vector<std::string> Fields;
    for (size_t Start = 0;;) {
      const size_t Tab = Line.find('\t', Start);
      Fields.push_back(Line.substr(Start, Tab == std::string::npos ? std::string::npos : Tab - Start));
      if (Tab == std::string::npos) break;
      Start = Tab + 1;
    }
    const std::string Cmd = Fields[0];
    Fields.erase(Fields.begin());
    const int Rc = Dispatch(Cmd, Fields, true);
    std::printf("end=%d\n", Rc);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string Cmd = argv[1];
  if (Cmd == "--help" || Cmd == "-h" || Cmd == "help") {
    Usage(stdout);
    return 0;
  }
  if (Cmd == "serve") return Serve();
  return Dispatch(Cmd, std::vector<std::string>(argv + 2, argv + argc), false);
}
