// Test and benchmark helpers: TBigInt <-> mpz_t, decimal and hexadecimal
// text, invariant checks, an owning TBigInt holder, seeded random numbers of
// chosen shapes, and runners for the PARI/GP and Python oracles.
// Never linked into the programs.
#pragma once
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "arith/kz64_types.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz::test {

// mpz_t with its lifetime.
struct Mpz {
  mpz_t z;
  Mpz() { mpz_init(z); }
  explicit Mpz(const char* Dec) { mpz_init_set_str(z, Dec, 10); }
  explicit Mpz(long v) { mpz_init_set_si(z, v); }
  ~Mpz() { mpz_clear(z); }
  Mpz(const Mpz& o) { mpz_init_set(z, o.z); }
  Mpz& operator=(const Mpz& o) {
    mpz_set(z, o.z);
    return *this;
  }
  operator mpz_ptr() { return z; }
  operator mpz_srcptr() const { return z; }
  std::string Dec() const;
};

// A TBigInt that owns its buffer (freed by BigIntClear on destruction).
struct TestBigInt {
  TBigInt v{nullptr, 0, 0, 0, 0};
  TestBigInt() = default;
  explicit TestBigInt(const char* Dec);
  ~TestBigInt() { BigIntClear(&v); }
  TestBigInt(const TestBigInt&) = delete;
  TestBigInt& operator=(const TestBigInt&) = delete;
  PBigInt get() { return &v; }
  operator PBigInt() { return &v; }
  PBigInt operator->() { return &v; }
};

void BigIntToMpz(mpz_ptr Dst, const TBigInt* A);
void BigIntFromMpz(PBigInt Dst, mpz_srcptr Src);
Mpz ToMpz(const TBigInt* A);
bool BigIntEqualsMpz(const TBigInt* A, mpz_srcptr Z);

// Limb vector <-> mpz_t (unsigned, n limbs, top zeros allowed).
void LimbsToMpz(mpz_ptr Dst, const uint64_t* P, int32_t N);
// Writes the low N limbs of |Src| (zero-padded) to P.
void LimbsFromMpz(uint64_t* P, int32_t N, mpz_srcptr Src);

// Decimal and hexadecimal text ("-" for negatives, hex in upper case
// without prefix; parsing accepts an optional "0x").
std::string BigIntToDec(const TBigInt* A);
std::string BigIntToHex(const TBigInt* A);
void BigIntFromDec(PBigInt Dst, const std::string& Text);
void BigIntFromHex(PBigInt Dst, const std::string& Text);

// Empty string when A keeps every TBigInt invariant, else what is broken.
std::string BigIntInvariantError(const TBigInt* A);

enum class LimbShape { Random, AllOnes, Sparse, Zero };

// Seeded generator for reproducible test inputs.
class TestRandom {
 public:
  explicit TestRandom(uint64_t Seed = 12345) : Gen(Seed) {}
  uint64_t Word() { return Gen(); }
  uint64_t Below(uint64_t Bound) { return std::uniform_int_distribution<uint64_t>(0, Bound - 1)(Gen); }
  // Random, all-ones or sparse (a few set bits, runs of ones and zeros).
  LimbShape AnyShape();
  void Limbs(uint64_t* P, int32_t N, LimbShape Shape);
  std::vector<uint64_t> Limbs(int32_t N, LimbShape Shape);
  // A of exactly N limbs (top limb non-zero; N = 0 gives 0); a random sign
  // when Signed.
  void BigInt(PBigInt A, int32_t N, LimbShape Shape, bool Signed = false);
  // An odd or arbitrary number below 2^Bits, with the top bit set.
  void BigIntBits(PBigInt A, int32_t Bits, bool Odd = false);
  std::mt19937_64 Gen;
};

// Runs a shell command with stdin from /dev/null; returns its standard
// output (trailing newlines removed). Fails the current test on a non-zero
// exit.
std::string RunCommand(const std::string& Cmd);
// Runs a GP script quietly (gp -q) and returns its output.
std::string RunGp(const std::string& Script);
// Runs a Python 3 script and returns its output.
std::string RunPython(const std::string& Script);

// While alive, the After-th allocation through MemRealloc from now on
// (counting from 1) fails, so the call in progress raises std::bad_alloc;
// Failed() tells whether that allocation was reached.
class TFailOneAlloc {
 public:
  explicit TFailOneAlloc(int64_t After) : Saved(MemReallocFunc) {
    Left = After;
    Hit = false;
    MemReallocFunc = &Fail;
  }
  ~TFailOneAlloc() { MemReallocFunc = Saved; }
  TFailOneAlloc(const TFailOneAlloc&) = delete;
  TFailOneAlloc& operator=(const TFailOneAlloc&) = delete;
  bool Failed() const { return Hit; }

 private:
  static void* Fail(void* p, size_t Bytes) {
    if (--Left == 0) {
      Hit = true;
      return nullptr;
    }
    return std::realloc(p, Bytes);
  }
  static inline int64_t Left = 0;
  static inline bool Hit = false;
  void* (*Saved)(void*, size_t);
};

// Runs f, which must raise EKZ leaving the triple (Module, Code, Check) and
// the pool of temporaries at the mark it had before the call.
template <class F>
void ExpectRaises(F&& f, int32_t Module, int32_t Code, int32_t Check) {
  const int32_t Mark = BigIntTempPool.Top;
  ErrModule = ErrCode = ErrCheck = 0;
  bool Raised = false;
  try {
    f();
  } catch (const EKZ&) {
    Raised = true;
  }
  EXPECT_TRUE(Raised) << "expected (" << Module << ", " << Code << ", " << Check << ")";
  EXPECT_EQ(ErrModule, Module);
  EXPECT_EQ(ErrCode, Code);
  EXPECT_EQ(ErrCheck, Check);
  EXPECT_EQ(BigIntTempPool.Top, Mark) << "the pool of temporaries was not released";
}

}  // namespace kz::test
