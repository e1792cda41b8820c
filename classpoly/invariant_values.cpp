// Values of the Weber functions and of the single eta quotients at a form,
// the eta product under them, and the starting precision from the class
// number.
#include "classpoly/invariant_values.h"

#include "classpoly/bigcomplex.h"
#include "classpoly/bigfloat_elementary.h"
#include "classpoly/class_invariant.h"
#include "classpoly/class_poly_errors.h"
#include "curveworker/runtime/kz64_globals.h"

namespace kz {

namespace {

// The series of P(u) with terms T = +-u^k over the pentagonal k; when V is
// given, the squares of the terms (sign (-1)^n) go into a second sum while it
// still changes, giving P(u^2). S holds the scratch records: sum, term,
// the two factors, u^2 and (for V) the square of the term.
void EtaRun(PBigComplex u, PBigComplex V, PBigComplex Sum, PBigComplex T, PBigComplex t1,
            PBigComplex t2, PBigComplex u2, PBigComplex TT) {
  BigComplexSetZero(Sum);
  BigComplexSetOne(T);
  BigComplexAssign(t1, u);
  BigComplexNegate(t1);
  BigComplexAssign(t2, u);
  BigComplexSqr(u2, u);
  bool Second = V != nullptr;
  if (V != nullptr) BigComplexSetZero(V);
  // One term: into the first sum, its square into the second (negated for
  // odd n); true while the first sum still changes.
  const auto AddTerm = [&](bool OddN) {
    const bool Changed = BigComplexAdd(Sum, T);
    if (Second) {
      BigComplexSqr(TT, T);
      Second = OddN ? BigComplexSub(V, TT) : BigComplexAdd(V, TT);
    }
    return Changed;
  };
  for (bool OddN = true;; OddN = !OddN) {
    BigComplexMulInPlace(T, t1);
    if (!AddTerm(OddN)) break;
    BigComplexMulInPlace(T, t2);
    if (!AddTerm(OddN)) break;
    BigComplexMulInPlace(t1, u2);
    BigComplexMulInPlace(t2, u);
  }
  BigFloatInc(Sum->Re);
  BigComplexAssign(u, Sum);
  if (V != nullptr) BigFloatInc(V->Re);
}

// z := P(z) with pooled scratch.
void EtaOf(PBigComplex z) {
  TBigComplexTempGuard Keep;
  PBigComplex s[5];
  BigComplexTempGetN(s, 5);
  EtaSeries(z, s[0], s[1], s[2], s[3], s[4]);
}
// u := P(u), v := P(u^2) with pooled scratch.
void Eta2Of(PBigComplex u, PBigComplex v) {
  TBigComplexTempGuard Keep;
  PBigComplex s[6];
  BigComplexTempGetN(s, 6);
  EtaSeries2(u, v, s[0], s[1], s[2], s[3], s[4], s[5]);
}

// z := exp((-x + i B) * w): the q-parameter e^(2 pi i tau / k) for the
// w = 2 pi / (k * denominator of tau) of the caller.
void ExpAtForm(PBigComplex z, PBigFloat x, int64_t B, PBigFloat w) {
  BigFloatMul(z->Re, x, w);
  BigFloatNegate(z->Re);
  BigFloatSetInt(z->Im, B);
  BigFloatMulInPlace(z->Im, w);
  BigComplexExp(z);
}

inline bool Divides(int64_t p, int64_t x) { return x % p == 0; }

// Counts the steps of a form move and raises once a full period of its
// periodic condition has passed without the move ending.
struct TMoveBound {
  int64_t Period;
  int64_t Steps = 0;
  void Step() {
    if (++Steps > Period) RaiseError(ModClassPoly, ErrEtaQuotientCode, 2);
  }
};

// B := B + 2A until m divides B (the form moved by x -> x + y), within m
// steps.
void StepMiddleUntilDivisible(int64_t A, int64_t& B, int64_t m) {
  TMoveBound Bound{m};
  while (!Divides(m, B)) {
    Bound.Step();
    B += 2 * A;
  }
}

enum class TEtaGroup { None, Gamma, SmallPrime, LargePrime, Level9, Level3p };

TEtaGroup EtaGroupOf(int32_t Code) {
  switch (Code) {
    case 2: return TEtaGroup::Gamma;
    case 3: case 5: case 7: case 13: return TEtaGroup::SmallPrime;
    case 17: case 19: case 29: case 31: case 37: case 41: case 43: case 61: case 73: case 97:
    case 109:
      return TEtaGroup::LargePrime;
    case 9: return TEtaGroup::Level9;
    case 15: case 33: case 51: case 87: case 123: return TEtaGroup::Level3p;
    default: return TEtaGroup::None;
  }
}

}  // namespace

void EtaSeries(PBigComplex u, PBigComplex s1, PBigComplex s2, PBigComplex s3, PBigComplex s4,
               PBigComplex s5) {
  EtaRun(u, nullptr, s1, s2, s3, s4, s5, nullptr);
}

void EtaSeries2(PBigComplex u, PBigComplex v, PBigComplex s1, PBigComplex s2, PBigComplex s3,
                PBigComplex s4, PBigComplex s5, PBigComplex s6) {
  EtaRun(u, v, s1, s2, s3, s4, s5, s6);
}

void WeberParams(int32_t Code, int32_t& Variant, int32_t& Power) {
  switch (Code) {
    case -1: case -3: Variant = 3; Power = 1; return;
    case -2: case -6: Variant = 3; Power = 2; return;
    case -4: case -12: Variant = 6; Power = 4; return;
    default: RaiseError(ModClassPoly, ErrNotWeberCode, 1);
  }
}

void WeberValue(PBigComplex z, PBigFloat x, const TQuadForm64E& Form, int32_t Variant,
                int32_t Power) {
  if (Variant != 3 && Variant != 6) RaiseError(ModClassPoly, ErrWeberVariant, 1);
  const int64_t A = Form.A, B = Form.B, C = Form.C, d = Form.Reserved;
  const bool BothOdd = (A & 1) != 0 && (C & 1) != 0;
  const int64_t m = d & 7;
  const int64_t Tested = (A & 1) != 0 ? A & 7 : C & 7;
  const int32_t s = Tested == 1 || Tested == 7 ? 1 : -1;
  const int32_t Sign = m == 5 ? 1 : m == 7 ? (BothOdd ? s : 1) : s;
  const int64_t a = A % 48, c = C % 48;
  enum { F, F1, F2 } Fn;
  int64_t e;
  if (BothOdd) {
    Fn = F;
    e = (a * a * c + a - c) % 48;
  } else if ((A & 1) == 0) {
    Fn = F2;
    e = (a - a * c * c - c) % 48;
  } else {
    Fn = F1;
    e = m == 5 ? (a * a * c + a - c) % 48 : (a - a * c * c + 2 * c) % 48;
  }

  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  PBigFloat w;
  BigFloatTempGet(w);
  PBigComplex q, u, v, t;
  BigComplexTempGet3(q, u, v);
  BigComplexTempGet(t);

  // q = e^(2 pi i tau / 48), tau = (B + i x)/A.
  BigFloatPi(w, -3);
  BigFloatDivInt(w, 3 * A);
  ExpAtForm(q, x, B, w);

  if (Fn == F2) {
    BigComplexSqr(t, q);  // r = q^2
    BigComplexAssign(u, t);
    BigComplexPowInt(u, 24);
    Eta2Of(u, v);         // P(r^24), P(r^48)
    BigComplexMulInPlace(v, t);
    BigFloatSqrt2(w, 0);
    BigFloatMulInPlace(v->Re, w);
    BigFloatMulInPlace(v->Im, w);
    BigComplexDiv(v, u);
    BigComplexAssign(z, v);
  } else {
    BigComplexAssign(u, q);
    BigComplexPowInt(u, 24);
    if (Fn == F) BigComplexNegate(u);
    Eta2Of(u, v);
    BigComplexMulInPlace(v, q);
    BigComplexDiv(u, v);
    BigComplexAssign(z, u);
  }
  for (int32_t p = Power; p > 1; p /= 2) BigComplexSqrInPlace(z);

  // The root of unity of the form, with the sign and the variant's scale.
  const int64_t e1 = ((B % 48) * e * Power) % 48;
  BigFloatPi(w, 0);
  BigFloatSetInt(t->Re, e1);
  BigFloatMulInPlace(w, t->Re);
  BigFloatDivInt(w, 24);
  BigFloatSinCos(t->Im, t->Re, w);
  if (Sign < 0) BigComplexNegate(t);
  if (Variant == 3) {
    BigFloatSqrt2(w, 0);
    BigFloatDiv(t->Re, w);
    BigFloatDiv(t->Im, w);
  } else {
    BigFloatScale2(t->Re, -1);
    BigFloatScale2(t->Im, -1);
  }
  BigComplexMulInPlace(z, t);
  if (d % 3 == 0) BigComplexPowInt(z, 3);
}

void EtaQuotientValue(PBigComplex z, PBigFloat x, const TQuadForm64E& Form) {
  const int32_t Code = static_cast<int32_t>(Form.Reserved);
  const TEtaGroup Group = EtaGroupOf(Code);
  if (Group == TEtaGroup::None) RaiseError(ModClassPoly, ErrEtaQuotientCode, 1);
  const TClassInvariantParams Params = ClassInvariantParams(Code);
  int64_t A = Form.A, B = Form.B, C = Form.C;
  int64_t p = 3, Multiplier = 3;

  switch (Group) {
    case TEtaGroup::Gamma:
      if (!Divides(3, A)) {
        if (!Divides(3, B)) B += Divides(3, B + 2 * A) ? 2 * A : 4 * A;
      } else if (!Divides(3, B) && !Divides(3, C)) {
        B += Divides(3, C + B) ? 2 * A : 4 * A;
      }
      break;
    case TEtaGroup::SmallPrime:
    case TEtaGroup::LargePrime: {
      p = Params.Level;
      Multiplier = Group == TEtaGroup::SmallPrime ? p : 24 * p;
      if (Divides(p, A)) {
        A = C;
        B = -B;
      }
      StepMiddleUntilDivisible(A, B, p);
      break;
    }
    case TEtaGroup::Level9:
    case TEtaGroup::Level3p: {
      p = Params.Prime1;
      Multiplier = 24 * p;
      const int64_t m = Group == TEtaGroup::Level9 ? 9 : 3 * p;
      const auto OnPrimes = [&](int64_t v) { return Divides(3, v) || Divides(p, v); };
      if (OnPrimes(A)) {
        TMoveBound Bound{m};
        while (OnPrimes(C)) {
          Bound.Step();
          const int64_t C1 = A + B + C;
          B += 2 * A;
          C = C1;
        }
        A = C;
        B = -B;
      }
      StepMiddleUntilDivisible(A, B, m);
      break;
    }
    case TEtaGroup::None:
      break;
  }

  TBigFloatTempGuard KeepFloats;
  TBigComplexTempGuard KeepComplex;
  PBigFloat w;
  BigFloatTempGet(w);
  PBigComplex t, u, v;
  BigComplexTempGet3(t, u, v);
  BigFloatPi(w, 0);
  BigFloatDivInt(w, A * Multiplier);
  ExpAtForm(t, x, B, w);

  switch (Group) {
    case TEtaGroup::Gamma: {
      // y = t (P(u^2)/P(u))^8 with u = t^3; z = (256 y^3 + 1)/(32 y).
      BigComplexAssign(u, t);
      BigComplexPowInt(u, 3);
      Eta2Of(u, v);
      BigComplexDiv(v, u);
      BigComplexPowInt(v, 8);
      BigComplexMulInPlace(v, t);
      BigComplexSqr(u, v);
      BigComplexMulInPlace(u, v);
      BigComplexMulPow2(u, 8);
      BigFloatInc(u->Re);
      BigComplexMulPow2(v, 5);
      BigComplexDiv(u, v);
      BigComplexAssign(z, u);
      return;
    }
    case TEtaGroup::SmallPrime: {
      // (P(t)/P(t^p))^(24/(p-1)) / t.
      BigComplexAssign(u, t);
      BigComplexPowInt(u, p);
      BigComplexAssign(v, t);
      EtaOf(v);
      EtaOf(u);
      BigComplexDiv(v, u);
      BigComplexPowInt(v, 24 / (p - 1));
      BigComplexDiv(v, t);
      BigComplexAssign(z, v);
      return;
    }
    default: {
      // (P(u)/(P(u^p) t^(p-1)))^s with u = t^24.
      BigComplexAssign(u, t);
      BigComplexPowInt(u, 24);
      BigComplexAssign(v, u);
      BigComplexPowInt(v, p);
      EtaOf(u);
      EtaOf(v);
      BigComplexPowInt(t, p - 1);
      BigComplexMulInPlace(v, t);
      BigComplexDiv(u, v);
      BigComplexPowInt(u, Params.Power);
      BigComplexAssign(z, u);
      return;
    }
  }
}

void SetPrecisionForSize(int32_t h) {
  int32_t Bits = 896;
  if (h >= 0) {
    if (h <= 511) Bits = 256;
    else if (h <= 1023) Bits = 384;
    else if (h <= 2047) Bits = 512;
    else if (h <= 4095) Bits = 640;
    else if (h <= 8192) Bits = 768;
  }
  BigFloatSetPrecision(Bits);
}

}  // namespace kz
