/*
 * Moves numbers between TBigInt (limb array, Count, Sign flag 0 or 1) and GMP's mpz_t by importing
 * and exporting 64-bit limbs, least significant first. Text in either base is handled through an
 * mpz: parsing builds one and converts it with BigIntFromMpz, and printing converts with ToMpz and
 * lets GMP format it. The same file checks TBigInt invariants, fills limbs with seeded random
 * values of chosen shapes, and runs GP or Python scripts through a temporary file and popen.
 * Problems are reported with ADD_FAILURE rather than thrown, so the caller gets zero or empty text
 * and the test goes on.
 */
#include "tests/support/gmp_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kz::test {

std::string Mpz::Dec() const {
  // With a null buffer GMP allocates the string itself, so it must go back through GMP's own free
  // function, with its length plus the terminator.
  char* s = mpz_get_str(nullptr, 10, z);
  std::string r(s);
  void (*freefunc)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freefunc);
  freefunc(s, r.size() + 1);
  return r;
}

TestBigInt::TestBigInt(const char* Dec) { BigIntFromDec(&v, Dec); }

void LimbsToMpz(mpz_ptr Dst, const uint64_t* P, int32_t N) {
  static_assert(sizeof(mp_limb_t) == 8, "64-bit GMP limbs");
  if (N <= 0) {
    mpz_set_ui(Dst, 0);
    return;
  }
  // Order -1 takes the first word as least significant, and endian 0 means native byte order; high
  // zero words are allowed and GMP drops them.
  mpz_import(Dst, (size_t)N, -1, 8, 0, 0, P);
}

void LimbsFromMpz(uint64_t* P, int32_t N, mpz_srcptr Src) {
  size_t n = mpz_size(Src);
  // The sign of Src is ignored; limbs past its size are written as zero, and limbs above N are cut
  // off.
  for (int32_t i = 0; i < N; ++i) P[i] = (size_t)i < n ? mpz_getlimbn(Src, i) : 0;
}

void BigIntToMpz(mpz_ptr Dst, const TBigInt* A) {
  LimbsToMpz(Dst, A->Limbs, A->Count);
  if (A->Sign) mpz_neg(Dst, Dst);
}

void BigIntFromMpz(PBigInt Dst, mpz_srcptr Src) {
  int32_t n = (int32_t)mpz_size(Src);
  // Zero stores Count 0 and Sign 0 without reserving, so no negative zero can come out.
  if (n == 0) {
    Dst->Count = 0;
    Dst->Sign = 0;
    return;
  }
  BigIntReserve(Dst, n);
  LimbsFromMpz(Dst->Limbs, n, Src);
  Dst->Count = n;
  Dst->Sign = mpz_sgn(Src) < 0 ? 1 : 0;
}

Mpz ToMpz(const TBigInt* A) {
  Mpz r;
  BigIntToMpz(r.z, A);
  return r;
}

bool BigIntEqualsMpz(const TBigInt* A, mpz_srcptr Z) {
  Mpz a = ToMpz(A);
  return mpz_cmp(a.z, Z) == 0;
}

std::string BigIntToDec(const TBigInt* A) { return ToMpz(A).Dec(); }

std::string BigIntToHex(const TBigInt* A) {
  Mpz a = ToMpz(A);
  // Base -16 gives upper-case digits, with a leading "-" for negatives.
  char* s = mpz_get_str(nullptr, -16, a.z);
  std::string r(s);
  void (*freefunc)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freefunc);
  freefunc(s, r.size() + 1);
  return r;
}

namespace {
void FromText(PBigInt Dst, std::string Text, int Base) {
  bool neg = false;
  size_t i = 0;
  while (i < Text.size() && isspace((unsigned char)Text[i])) ++i;
  if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) {
    neg = Text[i] == '-';
    ++i;
  }
  // The "0x" prefix is skipped only after the sign, so "-0x1F" parses as -31.
  if (Base == 16 && i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) i += 2;
  Mpz z;
  // Invalid text fails the test and stores 0.
  if (mpz_set_str(z.z, Text.c_str() + i, Base) != 0) {
    ADD_FAILURE() << "bad number text: " << Text;
    mpz_set_ui(z.z, 0);
  }
  if (neg) mpz_neg(z.z, z.z);
  BigIntFromMpz(Dst, z.z);
}
}  // namespace

void BigIntFromDec(PBigInt Dst, const std::string& Text) { FromText(Dst, Text, 10); }
void BigIntFromHex(PBigInt Dst, const std::string& Text) { FromText(Dst, Text, 16); }

std::string BigIntInvariantError(const TBigInt* A) {
  if (A->Capacity < 0 || A->Capacity % 4 != 0) return "Capacity not a multiple of 4";
  if (A->Capacity == 0 && A->Limbs != nullptr) return "Limbs not nil with Capacity 0";
  if (A->Capacity > 0 && A->Limbs == nullptr) return "Limbs nil with Capacity > 0";
  if (A->Count < 0 || A->Count > A->Capacity) return "Count outside 0..Capacity";
  if (A->Sign != 0 && A->Sign != 1) return "Sign not 0 or 1";
  if (A->Count == 0 && A->Sign != 0) return "negative zero";
  // A number is normalized: its top counted limb is never zero.
  if (A->Count > 0 && A->Limbs[A->Count - 1] == 0) return "top limb zero";
  return std::string();
}

LimbShape TestRandom::AnyShape() {
  // Below(8) picks AllOnes 1 time in 8, Sparse 2 in 8, and Random 5 in 8.
  switch (Below(8)) {
    case 0:
      return LimbShape::AllOnes;
    case 1:
    case 2:
      return LimbShape::Sparse;
    default:
      return LimbShape::Random;
  }
}

void TestRandom::Limbs(uint64_t* P, int32_t N, LimbShape Shape) {
  for (int32_t i = 0; i < N; ++i) {
    switch (Shape) {
      case LimbShape::Random:
        P[i] = Word();
        break;
      case LimbShape::AllOnes:
        P[i] = ~0ULL;
        break;
      case LimbShape::Zero:
        P[i] = 0;
        break;
      case LimbShape::Sparse: {
        uint64_t k = Below(4);
        if (k == 0) {
          P[i] = 0;
        } else if (k == 1) {
          P[i] = ~0ULL;
        } else if (k == 2) {
          P[i] = 1ULL << Below(64);
        } else {
          // a run of ones
          unsigned lo = (unsigned)Below(64);
          // The length stays within 64 - lo, so the run ends inside the limb: lo = 60 gives
          // lengths 1 to 4; a length of 64 arises only at lo = 0 and is written as all ones, since
          // shifting by 64 is undefined.
          unsigned len = 1 + (unsigned)Below(64 - lo);
          P[i] = (len == 64 ? ~0ULL : ((1ULL << len) - 1)) << lo;
        }
        break;
      }
    }
  }
}

std::vector<uint64_t> TestRandom::Limbs(int32_t N, LimbShape Shape) {
  std::vector<uint64_t> v((size_t)(N > 0 ? N : 0));
  Limbs(v.data(), N, Shape);
  return v;
}

void TestRandom::BigInt(PBigInt A, int32_t N, LimbShape Shape, bool Signed) {
  if (N <= 0 || Shape == LimbShape::Zero) {
    A->Count = 0;
    A->Sign = 0;
    return;
  }
  BigIntReserve(A, N);
  Limbs(A->Limbs, N, Shape);
  while (A->Limbs[N - 1] == 0) A->Limbs[N - 1] = Word();
  A->Count = N;
  A->Sign = Signed ? (int32_t)(Word() & 1) : 0;
}

void TestRandom::BigIntBits(PBigInt A, int32_t Bits, bool Odd) {
  if (Bits <= 0) {
    A->Count = 0;
    A->Sign = 0;
    return;
  }
  int32_t n = (Bits + 63) / 64;
  BigIntReserve(A, n);
  Limbs(A->Limbs, n, LimbShape::Random);
  int32_t top = (Bits - 1) % 64;
  uint64_t mask = top == 63 ? ~0ULL : ((1ULL << (top + 1)) - 1);
  // Bits = 65 gives n = 2, top = 0 and mask = 1, so the top limb is exactly 1 and the value lies
  // in [2^64, 2^65).
  A->Limbs[n - 1] = (A->Limbs[n - 1] & mask) | (1ULL << top);
  if (Odd) A->Limbs[0] |= 1;
  A->Count = n;
  A->Sign = 0;
}

std::string RunCommand(const std::string& Cmd) {
  // The parentheses make the redirection cover the whole command, so nothing it runs can wait on
  // input.
  std::string full = "(" + Cmd + ") </dev/null";
  FILE* f = ::popen(full.c_str(), "r");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot run: " << Cmd;
    return std::string();
  }
  std::string out;
  char buf[4096];
  size_t r;
  while ((r = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, r);
  int status = ::pclose(f);
  if (status != 0) ADD_FAILURE() << "command failed (" << status << "): " << Cmd;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

namespace {
std::string RunScript(const std::string& Runner, const std::string& Suffix, const std::string& Script) {
  // mkstemp creates the file under a unique name; it is closed and reopened by the ofstream, whose
  // scope closes and flushes it before the runner starts.
  char path[] = "/tmp/kz_oracle_XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create a script file";
    return std::string();
  }
  ::close(fd);
  {
    std::ofstream out(path);
    out << Script << "\n";
  }
  std::string result = RunCommand(Runner + " " + path + Suffix);
  ::unlink(path);
  return result;
}
}  // namespace

std::string RunGp(const std::string& Script) {
  // The appended quit makes gp exit after the script instead of waiting at its prompt.
  return RunScript("gp -q -f --default parisizemax=1G", "", Script + "\nquit");
}

std::string RunPython(const std::string& Script) { return RunScript("python3", "", Script); }

}  // namespace kz::test
