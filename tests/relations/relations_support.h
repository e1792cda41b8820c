// Test helpers for the relations: a root list of pool records, its values
// up to the first zero entry, an error-triple check and a block to watch
// the progress words.
#pragma once
#include <gmp.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arith/bigint_storage.h"
#include "curveworker/runtime/kz64_globals.h"
#include "curveworker/shared/root_list.h"
#include "curveworker/shared/shared_block.h"
#include "relations/invariant_to_j.h"
#include "tests/support/gmp_support.h"

namespace kz::test {

// Ten pool records, zero, released on destruction.
struct TestRootList {
  TBigIntTempGuard Guard;
  TRootList List;
  TestRootList() {
    BigIntTempGetN(List.Items, RootListSize);
    for (PBigInt p : List.Items) BigIntSetInt(p, 0);
  }
};

// The entries before the first zero one.
inline std::vector<Mpz> ListValues(const TRootList& L) {
  std::vector<Mpz> v;
  for (int32_t i = 0; i < RootListSize && L[i]->Count != 0; ++i) v.push_back(ToMpz(L[i]));
  return v;
}

// The numbers in GP output such as "[1, 2, 3]~".
inline std::vector<Mpz> ParseNumbers(std::string s) {
  for (char& ch : s)
    if (ch == '[' || ch == ']' || ch == ',' || ch == '~') ch = ' ';
  std::istringstream w(s);
  std::vector<Mpz> v;
  std::string tok;
  while (w >> tok) v.emplace_back(tok.c_str());
  return v;
}

// f raises EKZ with the triple (20, code, check).
inline void ExpectRelError(int32_t code, int32_t check, const std::function<void()>& f) {
  ErrModule = ErrCode = ErrCheck = 0;
  EXPECT_THROW(f(), EKZ);
  EXPECT_EQ(ErrModule, ModRelations);
  EXPECT_EQ(ErrCode, code);
  EXPECT_EQ(ErrCheck, check);
}

// Attaches a zeroed block for the life of the object.
struct TestBlock {
  std::unique_ptr<TSharedBlock> Block = std::make_unique<TSharedBlock>();
  TestBlock() { SharedBlock = Block.get(); }
  ~TestBlock() { SharedBlock = nullptr; }
  TSharedBlock* operator->() { return Block.get(); }
};

// The candidates for x under Code as the list holds them; the pool comes
// back to its mark.
inline std::vector<Mpz> RawCandidates(const Mpz& x, const char* Nd, int32_t Code, int64_t d = 1) {
  TestBigInt N, aux;
  BigIntFromDec(N, Nd);
  TestRootList L;
  BigIntFromMpz(L.List[0], x.z);
  int32_t mark = BigIntTempMark();
  ClassInvariantRootToJ(L.List, N, aux, d, Code);
  EXPECT_EQ(BigIntTempMark(), mark);
  return ListValues(L.List);
}

// The candidates of a closed formula, each checked to lie in [0, N).
inline std::vector<Mpz> Candidates(const Mpz& x, const char* Nd, int32_t Code, int64_t d = 1) {
  std::vector<Mpz> v = RawCandidates(x, Nd, Code, d);
  Mpz n(Nd);
  for (Mpz& c : v) {
    EXPECT_GE(mpz_sgn(c.z), 0);
    EXPECT_LT(mpz_cmp(c.z, n.z), 0);
  }
  return v;
}

}  // namespace kz::test
