// Helpers shared by the quadratic-form, form-list and eta-system tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "classpoly/kz64_quadforms.h"
#include "curveworker/runtime/kz64_globals.h"
#include "tests/support/gmp_support.h"

namespace kz::qftest {

using kz::test::ExpectRaises;

// Every whitespace-separated integer of a text.
inline std::vector<int64_t> Ints(const std::string& Text) {
  std::vector<int64_t> v;
  std::istringstream In(Text);
  int64_t x;
  while (In >> x) v.push_back(x);
  return v;
}

struct TForm3 {
  int64_t A, B, C;
  bool operator==(const TForm3&) const = default;
};

inline std::ostream& operator<<(std::ostream& o, const TForm3& f) {
  return o << "(" << f.A << ", " << f.B << ", " << f.C << ")";
}

inline std::vector<TForm3> Forms3(const TDynQuadForm64EArray& F) {
  std::vector<TForm3> v;
  for (const TQuadForm64E& f : F) v.push_back({f.A, f.B, f.C});
  return v;
}

// The expanded order of a list: every non-ambiguous entry followed by its
// inverse.
inline std::vector<TForm3> Expanded(const TFormList& L) {
  std::vector<TForm3> v;
  for (int32_t i = 0; i < L.Count; ++i) {
    const TFormEntry& E = L.Items[i];
    v.push_back({E.A, E.B, E.C});
    if (!E.Ambiguous) v.push_back({E.A, -E.B, E.C});
  }
  return v;
}

inline TForm3 Reduce(TForm3 f) {
  TForm3 r;
  QuadFormReduce(f.A, f.B, f.C, r.A, r.B, r.C);
  return r;
}

inline TForm3 Compose(TForm3 f, TForm3 g, int64_t AbsD) {
  TForm3 r;
  QuadFormCompose(f.A, f.B, g.A, g.B, g.C, AbsD, r.A, r.B, r.C);
  return r;
}

// Fundamental |D| with their class numbers from PARI/GP: Count values,
// log-uniform in [Lo, Hi], seeded.
struct TDisc {
  int64_t AbsD;
  int32_t h;
};

inline std::vector<TDisc> RandomFundamental(int32_t Count, int64_t Lo, int64_t Hi, int Seed,
                                            const std::string& Filter = "1") {
  std::ostringstream S;
  S << "setrand(" << Seed << "); c = 0; while(c < " << Count << ", x = floor(exp(log(" << Lo
    << ") + random(1.) * (log(" << Hi << ") - log(" << Lo << ")))); "
    << "if(isfundamental(-x) && (" << Filter << "), print(x, \" \", qfbclassno(-x)); c++))";
  const std::vector<int64_t> v = Ints(test::RunGp(S.str()));
  std::vector<TDisc> r;
  for (size_t i = 0; i + 1 < v.size(); i += 2) r.push_back({v[i], static_cast<int32_t>(v[i + 1])});
  return r;
}

}  // namespace kz::qftest
