#include "tests/support/enclosure.h"

#include <mpfi.h>
#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler/vorn.h"
#include "exact/builtin_bounds.h"
#include "exact/mpfr_support.h"
#include "exact/scan.h"

namespace enclosure {

namespace {

using exact::Token;
using exact::TokenKind;

constexpr mpfr_prec_t kBits = 64;    // an x87 register's significand
constexpr mpfr_prec_t kWide = 160;   // exact images' ends, before they are rounded to 64 bits
constexpr int kCapacity = kPieces + 1;
constexpr int kMaxNesting = 1000;    // as the reference's reader
constexpr int kMaxSquaredExponent = 64;  // the chains' and pow's squarings
constexpr int kMaxListedIntegers = 4;    // an image of more integers is kept as their span
constexpr long kSmallestExponent = exact::kMachineEmin - 1;  // 2^-16445, the unit's least denormal

// ---------------------------------------------------------------- numbers

// A number of kWide bits that frees itself.
struct Wide {
  Wide() { mpfr_init2(v, kWide); }
  ~Wide() { mpfr_clear(v); }
  Wide(const Wide&) = delete;
  Wide& operator=(const Wide&) = delete;
  mpfr_t v;
};

// An interval of kWide bits that frees itself.
struct Interval {
  Interval() { mpfi_init2(v, kWide); }
  ~Interval() { mpfi_clear(v); }
  Interval(const Interval&) = delete;
  Interval& operator=(const Interval&) = delete;
  mpfi_t v;
};

// v rounded as rnd to a value of the unit (64 bits, its range, its
// denormals): +-infinity beyond the range. Everything else is computed in
// MPFR's own range, so that an image beyond the unit's is known as such.
void ToMachine(mpfr_ptr out, mpfr_srcptr v, mpfr_rnd_t rnd) {
  const exact::ExponentRange machine(exact::kMachineEmin, exact::kMachineEmax);
  int ternary = mpfr_set(out, v, rnd);
  ternary = mpfr_check_range(out, ternary, rnd);
  mpfr_subnormalize(out, ternary, rnd);
}

// The largest finite value of the unit (at out's 64 bits), with its sign.
void SetLargest(mpfr_ptr out, int sign) {
  const exact::ExponentRange machine(exact::kMachineEmin, exact::kMachineEmax);
  mpfr_set_inf(out, sign);
  if (sign > 0) mpfr_nextbelow(out);
  else mpfr_nextabove(out);
}

// v moved outward by bound ulps at 64 bits: down (direction < 0) or up.
// ulp(v) <= 2^-63 |v| for normal values and 2^-16445 below; the sum of the
// two bounds either.
void Widen(mpfr_ptr v, double bound, int direction) {
  if (bound == 0 || !mpfr_number_p(v)) return;
  const mpfr_rnd_t rnd = direction < 0 ? MPFR_RNDD : MPFR_RNDU;
  Wide step;
  mpfr_abs(step.v, v, MPFR_RNDU);
  mpfr_mul_2si(step.v, step.v, -63, MPFR_RNDU);  // first, so that the largest value stays finite
  mpfr_mul_d(step.v, step.v, bound, MPFR_RNDU);
  Wide least;
  mpfr_set_d(least.v, bound, MPFR_RNDU);
  mpfr_mul_2si(least.v, least.v, kSmallestExponent, MPFR_RNDU);
  mpfr_add(step.v, step.v, least.v, MPFR_RNDU);
  if (direction < 0) mpfr_sub(v, v, step.v, rnd);
  else mpfr_add(v, v, step.v, rnd);
}

// ---------------------------------------------------------------- sets

// How the ends given to Add become values of the unit.
enum class Ends {
  kNearest,  // each end rounded to nearest: the image of an operation the unit rounds so
  kInward,   // the 64-bit values inside: a widened image whose every value the unit holds
};

// What a part of the text may evaluate to: up to kPieces intervals of
// values of the unit, and the faults it may raise. How the parser sees the
// part decides how a power of it is computed: a constant (folded, its
// double value kept) or a leaf (a number, a variable, a folded constant).
class Set {
 public:
  Set() {
    for (int i = 0; i < kCapacity; ++i) mpfr_inits2(kBits, lo[i], hi[i], static_cast<mpfr_ptr>(nullptr));
  }
  ~Set() {
    for (int i = 0; i < kCapacity; ++i) mpfr_clears(lo[i], hi[i], static_cast<mpfr_ptr>(nullptr));
  }
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  // A point, from outside: a number, a constant, a variable.
  void SetPoint(double value) {
    Clear();
    if (std::isnan(value)) {
      faults |= kMayBeInvalid;
      return;
    }
    if (std::isinf(value)) {
      faults |= kMayOverflow;
      return;
    }
    mpfr_set_d(lo[0], value, MPFR_RNDN);
    mpfr_set_d(hi[0], value, MPFR_RNDN);
    count = 1;
  }

  void Clear() {
    count = 0;
    faults = 0;
    integral = constant = leaf = false;
  }

  // Takes the pieces, flags and faults of other; other is left empty.
  void Take(Set& other) {
    for (int i = 0; i < other.count; ++i) {
      mpfr_swap(lo[i], other.lo[i]);
      mpfr_swap(hi[i], other.hi[i]);
    }
    count = other.count;
    faults = other.faults;
    integral = other.integral;
    constant = other.constant;
    leaf = other.leaf;
    constantValue = other.constantValue;
    other.count = 0;
  }

  // Adds [a, b] (a <= b expected, either may be infinite) with its ends made
  // values of the unit; beyond the unit's range the operation overflows.
  void Add(mpfr_srcptr a, mpfr_srcptr b, Ends ends) {
    if (mpfr_nan_p(a) || mpfr_nan_p(b)) {
      faults |= kMayBeInvalid;
      return;
    }
    if (count == kCapacity) Reduce(kPieces);
    mpfr_ptr l = lo[count], h = hi[count];
    if (ends == Ends::kInward) {
      // Rounded inward, an end beyond the range would come back as the
      // largest value: a built-in's value may lie beyond, and overflow.
      SetLargest(l, 1);
      if (mpfr_cmpabs(a, l) > 0 || mpfr_cmpabs(b, l) > 0) faults |= kMayOverflow;
    }
    ToMachine(l, a, ends == Ends::kNearest ? MPFR_RNDN : MPFR_RNDU);
    ToMachine(h, b, ends == Ends::kNearest ? MPFR_RNDN : MPFR_RNDD);
    if (mpfr_inf_p(l) && mpfr_sgn(l) > 0) {
      faults |= kMayOverflow;
      return;
    }
    if (mpfr_inf_p(h) && mpfr_sgn(h) < 0) {
      faults |= kMayOverflow;
      return;
    }
    if (mpfr_inf_p(l)) faults |= kMayOverflow, SetLargest(l, -1);
    if (mpfr_inf_p(h)) faults |= kMayOverflow, SetLargest(h, 1);
    if (mpfr_cmp(l, h) > 0) return;  // no value of the unit inside
    ++count;
  }

  void AddPoint(long value) {
    Wide v;
    mpfr_set_si(v.v, value, MPFR_RNDN);
    Add(v.v, v.v, Ends::kNearest);
  }

  // Sorted, overlapping pieces joined, then the closest joined until at most
  // most remain.
  void Reduce(int most) {
    for (int i = 1; i < count; ++i)
      for (int j = i; j > 0 && mpfr_cmp(lo[j], lo[j - 1]) < 0; --j) {
        mpfr_swap(lo[j], lo[j - 1]);
        mpfr_swap(hi[j], hi[j - 1]);
      }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      if (kept > 0 && mpfr_cmp(lo[i], hi[kept - 1]) <= 0) {
        if (mpfr_cmp(hi[i], hi[kept - 1]) > 0) mpfr_set(hi[kept - 1], hi[i], MPFR_RNDN);
        continue;
      }
      if (kept != i) {
        mpfr_swap(lo[kept], lo[i]);
        mpfr_swap(hi[kept], hi[i]);
      }
      ++kept;
    }
    count = kept;
    while (count > most) {
      int closest = 0;
      Wide gap, least;
      for (int i = 0; i + 1 < count; ++i) {
        mpfr_sub(gap.v, lo[i + 1], hi[i], MPFR_RNDU);
        if (i == 0 || mpfr_cmp(gap.v, least.v) < 0) closest = i, mpfr_set(least.v, gap.v, MPFR_RNDN);
      }
      mpfr_swap(hi[closest], hi[closest + 1]);
      for (int i = closest + 1; i + 1 < count; ++i) {
        mpfr_swap(lo[i], lo[i + 1]);
        mpfr_swap(hi[i], hi[i + 1]);
      }
      --count;
    }
  }

  bool IsPoint() const { return count == 1 && mpfr_equal_p(lo[0], hi[0]); }

  int count = 0;
  mpfr_t lo[kCapacity], hi[kCapacity];
  unsigned faults = 0;
  bool integral = false;
  bool constant = false;  // the parser folded it to constantValue
  bool leaf = false;      // the parser holds it as a number or a variable
  double constantValue = 0;
};

bool IsNegative(mpfr_srcptr v) { return mpfr_sgn(v) < 0; }
bool IsPositive(mpfr_srcptr v) { return mpfr_sgn(v) > 0; }

// The least positive value of the unit, with the sign asked.
void SetLeast(mpfr_ptr out, int sign) {
  mpfr_set_si_2exp(out, sign, kSmallestExponent, MPFR_RNDN);
}

// ---------------------------------------------------------------- arithmetic

enum class Op { kAdd, kSub, kMul, kDiv };

int Compute(Op op, mpfr_ptr r, mpfr_srcptr a, mpfr_srcptr b, mpfr_rnd_t rnd) {
  switch (op) {
    case Op::kAdd: return mpfr_add(r, a, b, rnd);
    case Op::kSub: return mpfr_sub(r, a, b, rnd);
    case Op::kMul: return mpfr_mul(r, a, b, rnd);
    case Op::kDiv: return mpfr_div(r, a, b, rnd);
  }
  return 0;
}

// The image of [al, ah] op [bl, bh] (b without 0 for a division), each
// result rounded to nearest at 64 bits: the rounding of the extreme exact
// results, which lie at corners.
void AddCorners(Op op, mpfr_srcptr al, mpfr_srcptr ah, mpfr_srcptr bl, mpfr_srcptr bh, Set& out) {
  Wide least, most, value;
  mpfr_srcptr as[2] = {al, ah}, bs[2] = {bl, bh};
  bool first = true;
  for (mpfr_srcptr a : as)
    for (mpfr_srcptr b : bs) {
      Compute(op, value.v, a, b, MPFR_RNDD);
      if (first || mpfr_cmp(value.v, least.v) < 0) mpfr_set(least.v, value.v, MPFR_RNDD);
      Compute(op, value.v, a, b, MPFR_RNDU);
      if (first || mpfr_cmp(value.v, most.v) > 0) mpfr_set(most.v, value.v, MPFR_RNDU);
      first = false;
    }
  out.Add(least.v, most.v, Ends::kNearest);
}

// out = a op b, the unit rounding to nearest at 64 bits. A divisor's pieces
// are split at 0: 0 itself divides by zero (0/0 is invalid), each side
// gives its own image.
void Arithmetic(Op op, const Set& a, const Set& b, Set& out) {
  out.Clear();
  out.faults = a.faults | b.faults;
  for (int i = 0; i < a.count; ++i)
    for (int j = 0; j < b.count; ++j) {
      mpfr_srcptr bl = b.lo[j], bh = b.hi[j];
      if (op != Op::kDiv || IsPositive(bl) || IsNegative(bh)) {
        AddCorners(op, a.lo[i], a.hi[i], bl, bh, out);
        continue;
      }
      const bool aHoldsZero = !IsPositive(a.lo[i]) && !IsNegative(a.hi[i]);
      const bool aHoldsOther = !(mpfr_zero_p(a.lo[i]) && mpfr_zero_p(a.hi[i]));
      if (aHoldsZero) out.faults |= kMayBeInvalid;
      if (aHoldsOther) out.faults |= kMayDivideByZero;
      Wide edge;
      if (IsNegative(bl)) {
        SetLeast(edge.v, -1);
        AddCorners(op, a.lo[i], a.hi[i], bl, edge.v, out);
      }
      if (IsPositive(bh)) {
        SetLeast(edge.v, 1);
        AddCorners(op, a.lo[i], a.hi[i], edge.v, bh, out);
      }
    }
  out.integral = op != Op::kDiv && a.integral && b.integral;
  out.Reduce(kPieces);
}

void Negate(Set& a) {
  for (int i = 0; i < a.count; ++i) {
    mpfr_neg(a.lo[i], a.lo[i], MPFR_RNDN);
    mpfr_neg(a.hi[i], a.hi[i], MPFR_RNDN);
    mpfr_swap(a.lo[i], a.hi[i]);
  }
  a.Reduce(kPieces);
  a.constantValue = -a.constantValue;
}

// x*x rounded to nearest, for fmul st, st: the image of a square.
void Square(const Set& a, Set& out) {
  out.Clear();
  out.faults = a.faults;
  Wide low, high;
  for (int i = 0; i < a.count; ++i) {
    mpfr_srcptr l = a.lo[i], h = a.hi[i];
    if (!IsPositive(l) && !IsNegative(h)) {
      mpfr_set_zero(low.v, 1);
      mpfr_srcptr far = mpfr_cmpabs(l, h) > 0 ? l : h;
      mpfr_sqr(high.v, far, MPFR_RNDU);
    } else {
      const bool negative = IsNegative(h);
      mpfr_sqr(low.v, negative ? h : l, MPFR_RNDD);
      mpfr_sqr(high.v, negative ? l : h, MPFR_RNDU);
    }
    out.Add(low.v, high.v, Ends::kNearest);
  }
  out.integral = a.integral;
  out.Reduce(kPieces);
}

// The pieces of a that are negative, zero and positive.
struct Signs {
  explicit Signs(const Set& a) {
    Wide l, h;
    for (int i = 0; i < a.count; ++i) {
      if (IsNegative(a.lo[i])) {
        mpfr_set(l.v, a.lo[i], MPFR_RNDN);
        if (IsNegative(a.hi[i])) mpfr_set(h.v, a.hi[i], MPFR_RNDN);
        else SetLeast(h.v, -1);
        negative.Add(l.v, h.v, Ends::kNearest);
      }
      if (!IsPositive(a.lo[i]) && !IsNegative(a.hi[i])) zero = true;
      if (IsPositive(a.hi[i])) {
        mpfr_set(h.v, a.hi[i], MPFR_RNDN);
        if (IsPositive(a.lo[i])) mpfr_set(l.v, a.lo[i], MPFR_RNDN);
        else SetLeast(l.v, 1);
        positive.Add(l.v, h.v, Ends::kNearest);
      }
    }
  }
  Set negative, positive;
  bool zero = false;
};

// ---------------------------------------------------------------- functions

using Mpfr1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Mpfi1 = int (*)(mpfi_ptr, mpfi_srcptr);

// The image of [l, h] under f, widened by bound ulps, taken inward to the
// unit's values. f increasing or decreasing on [l, h].
void AddMonotone(Mpfr1 f, bool increasing, mpfr_srcptr l, mpfr_srcptr h, double bound, Set& out) {
  Wide low, high;
  f(low.v, increasing ? l : h, MPFR_RNDD);
  f(high.v, increasing ? h : l, MPFR_RNDU);
  Widen(low.v, bound, -1);
  Widen(high.v, bound, 1);
  out.Add(low.v, high.v, Ends::kInward);
}

// The same through MPFI, for a function with extrema inside [l, h].
void AddInterval(Mpfi1 f, mpfr_srcptr l, mpfr_srcptr h, double bound, Set& out) {
  Interval x, y;
  mpfi_interv_fr(x.v, l, h);
  f(y.v, x.v);
  Wide low, high;
  mpfi_get_left(low.v, y.v);
  mpfi_get_right(high.v, y.v);
  Widen(low.v, bound, -1);
  Widen(high.v, bound, 1);
  out.Add(low.v, high.v, Ends::kInward);
}

// The exact value at a point where it is a value of the unit, if the
// built-in gives such values exactly: true when added.
bool AddExactPoint(Mpfr1 f, mpfr_srcptr l, mpfr_srcptr h, const exact::BuiltinBound& row, Set& out) {
  if (!row.exactWhereRepresentable || !mpfr_equal_p(l, h)) return false;
  mpfr_t value;
  mpfr_init2(value, kBits);
  mpfr_clear_flags();
  const int ternary = f(value, l, MPFR_RNDN);
  const bool exact = ternary == 0 && mpfr_number_p(value) && !mpfr_underflow_p() && !mpfr_overflow_p();
  if (exact) out.Add(value, value, Ends::kNearest);
  mpfr_clear(value);
  return exact;
}

// The part of [l, h] inside [from, to] into [pl, ph]; false where none.
bool Clip(mpfr_srcptr l, mpfr_srcptr h, mpfr_srcptr from, mpfr_srcptr to, mpfr_ptr pl, mpfr_ptr ph) {
  mpfr_set(pl, mpfr_cmp(l, from) < 0 ? from : l, MPFR_RNDN);
  mpfr_set(ph, mpfr_cmp(h, to) > 0 ? to : h, MPFR_RNDN);
  return mpfr_cmp(pl, ph) <= 0;
}

// A function's domain: [from, to] (with the unit's values), what lies
// outside it, and what its ends themselves raise, if anything.
struct Domain {
  enum Kind {
    kAll,           // every value
    kPositive,      // ln, log2, log10: 0 divides by zero, below it invalid
    kNotNegative,   // sqrt: below 0 invalid (-0 is fine)
    kUnit,          // asin, acos: beyond [-1, 1] invalid
    kOpenUnit,      // atanh: +-1 divide by zero, beyond invalid
    kFromOne,       // acosh: below 1 invalid
  } kind;
};

// Puts the pieces of a within the domain into the pieces of inside (kept as
// [l, h] pairs in a Set without rounding: they are values of the unit), and
// notes the faults of the rest in out.
void Restrict(const Set& a, Domain::Kind kind, Set& inside, unsigned& faults) {
  inside.Clear();
  Wide from, to, l, h;
  for (int i = 0; i < a.count; ++i) {
    mpfr_srcptr al = a.lo[i], ah = a.hi[i];
    switch (kind) {
      case Domain::kAll:
        mpfr_set(l.v, al, MPFR_RNDN), mpfr_set(h.v, ah, MPFR_RNDN);
        inside.Add(l.v, h.v, Ends::kNearest);
        continue;
      case Domain::kPositive:
        if (!IsPositive(al) && (mpfr_zero_p(al) || !IsNegative(ah))) faults |= kMayDivideByZero;
        if (IsNegative(al)) faults |= kMayBeInvalid;
        SetLeast(from.v, 1), mpfr_set_inf(to.v, 1);
        break;
      case Domain::kNotNegative:
        if (IsNegative(al)) faults |= kMayBeInvalid;
        mpfr_set_zero(from.v, 1), mpfr_set_inf(to.v, 1);
        break;
      case Domain::kUnit:
        if (mpfr_cmp_si(al, -1) < 0 || mpfr_cmp_si(ah, 1) > 0) faults |= kMayBeInvalid;
        mpfr_set_si(from.v, -1, MPFR_RNDN), mpfr_set_si(to.v, 1, MPFR_RNDN);
        break;
      case Domain::kOpenUnit:
        if (mpfr_cmp_si(al, -1) < 0 || mpfr_cmp_si(ah, 1) > 0) faults |= kMayBeInvalid;
        if (mpfr_cmp_si(al, -1) <= 0 && mpfr_cmp_si(ah, -1) >= 0) faults |= kMayDivideByZero;
        if (mpfr_cmp_si(al, 1) <= 0 && mpfr_cmp_si(ah, 1) >= 0) faults |= kMayDivideByZero;
        {
          mpfr_t edge;
          mpfr_init2(edge, kBits);
          mpfr_set_si(edge, -1, MPFR_RNDN), mpfr_nextabove(edge), mpfr_set(from.v, edge, MPFR_RNDN);
          mpfr_set_si(edge, 1, MPFR_RNDN), mpfr_nextbelow(edge), mpfr_set(to.v, edge, MPFR_RNDN);
          mpfr_clear(edge);
        }
        break;
      case Domain::kFromOne:
        if (mpfr_cmp_si(al, 1) < 0) faults |= kMayBeInvalid;
        mpfr_set_si(from.v, 1, MPFR_RNDN), mpfr_set_inf(to.v, 1);
        break;
    }
    if (kind == Domain::kNotNegative && mpfr_zero_p(ah) && !IsPositive(al)) {
      mpfr_set_zero(l.v, 1);
      inside.Add(l.v, l.v, Ends::kNearest);  // sqrt(-0) is -0, as good as 0 here
      continue;
    }
    if (Clip(al, ah, from.v, to.v, l.v, h.v)) inside.Add(l.v, h.v, Ends::kNearest);
  }
}

// A built-in widened by its bound: its name, MPFR's function for an image
// (monotone ones), MPFI's (those with extrema), the domain.
struct Transcendental {
  const char* name;
  Mpfr1 mpfr;
  bool increasing;
  Mpfi1 mpfi;  // instead of mpfr: an image with extrema inside
  Domain::Kind domain;
  bool periodic = false;
};

// Whether [l, h] is wider than 7, more than a period of sin and cos and two
// of tan and cot; a narrower piece lies below 2^66, where the 64-bit values
// are closer than that, so the intervals' reduction stays cheap.
bool SpansPeriod(mpfr_srcptr l, mpfr_srcptr h) {
  Wide width;
  mpfr_sub(width.v, h, l, MPFR_RNDU);
  return mpfr_cmp_ui(width.v, 7) >= 0;
}

// [low, high] widened by bound ulps.
void AddWholeRange(long low, long high, double bound, Set& out) {
  Wide l, h;
  mpfr_set_si(l.v, low, MPFR_RNDN);
  mpfr_set_si(h.v, high, MPFR_RNDN);
  Widen(l.v, bound, -1);
  Widen(h.v, bound, 1);
  out.Add(l.v, h.v, Ends::kInward);
}

int Cosh(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) { return mpfr_cosh(r, a, rnd); }

const Transcendental kTranscendentals[] = {
    {"sin", mpfr_sin, true, mpfi_sin, Domain::kAll, true},
    {"cos", mpfr_cos, true, mpfi_cos, Domain::kAll, true},
    {"asin", mpfr_asin, true, nullptr, Domain::kUnit},
    {"acos", mpfr_acos, false, nullptr, Domain::kUnit},
    {"atan", mpfr_atan, true, nullptr, Domain::kAll},
    {"sinh", mpfr_sinh, true, nullptr, Domain::kAll},
    {"cosh", Cosh, true, mpfi_cosh, Domain::kAll},
    {"tanh", mpfr_tanh, true, nullptr, Domain::kAll},
    {"exp", mpfr_exp, true, nullptr, Domain::kAll},
    {"ln", mpfr_log, true, nullptr, Domain::kPositive},
    {"log10", mpfr_log10, true, nullptr, Domain::kPositive},
    {"log2", mpfr_log2, true, nullptr, Domain::kPositive},
    {"asinh", mpfr_asinh, true, nullptr, Domain::kAll},
    {"acosh", mpfr_acosh, true, nullptr, Domain::kFromOne},
    {"atanh", mpfr_atanh, true, nullptr, Domain::kOpenUnit},
    {"exp2", mpfr_exp2, true, nullptr, Domain::kAll},
    {"exp10", mpfr_exp10, true, nullptr, Domain::kAll},
    {"cbrt", mpfr_cbrt, true, nullptr, Domain::kAll},
};

const Transcendental* FindTranscendental(const char* name) {
  for (const Transcendental& t : kTranscendentals)
    if (strcasecmp(t.name, name) == 0) return &t;
  return nullptr;
}

const exact::BuiltinBound& BoundOf(const char* name) {
  static const exact::BuiltinBound kUnknown = {"", 0, false};
  const exact::BuiltinBound* row = exact::FindBuiltinBound(name);
  return row ? *row : kUnknown;
}

void ApplyTranscendental(const Transcendental& t, const Set& a, Set& out) {
  out.Clear();
  Set inside;
  unsigned faults = a.faults;
  Restrict(a, t.domain, inside, faults);
  const exact::BuiltinBound& row = BoundOf(t.name);
  for (int i = 0; i < inside.count; ++i) {
    mpfr_srcptr l = inside.lo[i], h = inside.hi[i];
    if (AddExactPoint(t.mpfr, l, h, row, out)) continue;
    if (t.periodic && SpansPeriod(l, h)) AddWholeRange(-1, 1, row.ulps, out);
    else if (t.mpfi != nullptr && !mpfr_equal_p(l, h)) AddInterval(t.mpfi, l, h, row.ulps, out);
    else AddMonotone(t.mpfr, t.increasing, l, h, row.ulps, out);
  }
  out.faults |= faults;
  out.Reduce(kPieces);
}

// How many poles of tan ((k + 1/2) pi) or of cot (k pi, 0 aside) lie in
// [l, h], a piece narrower than 7 and so below 2^66: pi to 256 bits decides
// for every value of the unit there.
long Poles(bool cotangent, mpfr_srcptr l, mpfr_srcptr h) {
  mpfr_t pi, ql, qh;
  mpfr_inits2(256, pi, ql, qh, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_div(ql, l, pi, MPFR_RNDN);
  mpfr_div(qh, h, pi, MPFR_RNDN);
  if (!cotangent) {
    mpfr_sub_d(ql, ql, 0.5, MPFR_RNDN);
    mpfr_sub_d(qh, qh, 0.5, MPFR_RNDN);
  }
  mpfr_floor(ql, ql);
  mpfr_floor(qh, qh);
  mpfr_sub(qh, qh, ql, MPFR_RNDN);
  const long poles = mpfr_get_si(qh, MPFR_RNDN);
  mpfr_clears(pi, ql, qh, static_cast<mpfr_ptr>(nullptr));
  return poles;
}

// tan and cot: between poles tan rises and cot falls, so a piece's image
// comes from its ends; across one pole, the two unbounded halves; across
// two, or wider than 7, every value. cot of 0 divides by zero, and each side
// of 0 is taken apart.
void ApplyTangent(bool cotangent, const Set& a, Set& out) {
  out.Clear();
  out.faults = a.faults;
  const exact::BuiltinBound& row = BoundOf(cotangent ? "cot" : "tan");
  const Mpfr1 f = cotangent ? mpfr_cot : mpfr_tan;
  const Signs signs(a);
  // cot takes each side of 0 apart; tan the pieces as they are.
  const Set* const parts[2] = {cotangent ? &signs.negative : &a, cotangent ? &signs.positive : nullptr};
  if (cotangent && signs.zero) out.faults |= kMayDivideByZero;
  Wide low, high;
  mpfr_t largest;
  mpfr_init2(largest, kBits);
  for (const Set* part : parts) {
    for (int i = 0; part != nullptr && i < part->count; ++i) {
      mpfr_srcptr l = part->lo[i], h = part->hi[i];
      if (AddExactPoint(f, l, h, row, out)) continue;
      const long poles = SpansPeriod(l, h) ? 2 : Poles(cotangent, l, h);
      if (poles >= 2) {
        SetLargest(largest, -1);
        mpfr_set(low.v, largest, MPFR_RNDN);
        SetLargest(largest, 1);
        out.Add(low.v, largest, Ends::kInward);
        continue;
      }
      mpfr_srcptr first = cotangent ? h : l, second = cotangent ? l : h;  // f rises from first to second
      f(low.v, first, MPFR_RNDD);
      f(high.v, second, MPFR_RNDU);
      Widen(low.v, row.ulps, -1);
      Widen(high.v, row.ulps, 1);
      if (poles == 0) {
        out.Add(low.v, high.v, Ends::kInward);
        continue;
      }
      SetLargest(largest, 1);
      out.Add(low.v, largest, Ends::kInward);  // from first up to the pole
      SetLargest(largest, -1);
      out.Add(largest, high.v, Ends::kInward);  // from the pole up to second
    }
  }
  mpfr_clear(largest);
  out.Reduce(kPieces);
}

// atan2(y, x): MPFI's image off the negative x axis; where y may be 0 with
// x negative, both pi and -pi (the sign of a zero decides).
void ApplyArctangent2(const Set& y, const Set& x, Set& out) {
  out.Clear();
  out.faults = y.faults | x.faults;
  const exact::BuiltinBound& row = BoundOf("atan2");
  Wide low, high, l, h;
  for (int i = 0; i < y.count; ++i)
    for (int j = 0; j < x.count; ++j) {
      mpfr_srcptr yl = y.lo[i], yh = y.hi[i], xl = x.lo[j], xh = x.hi[j];
      const bool zero = !IsPositive(yl) && !IsNegative(yh);
      // The sides of y apart from 0: without 0, MPFI's image keeps off the cut.
      for (int side = -1; side <= 1; side += 2) {
        if (side < 0 ? !IsNegative(yl) : !IsPositive(yh)) continue;
        if (side < 0) mpfr_set(l.v, yl, MPFR_RNDN), SetLeast(h.v, -1);
        else SetLeast(l.v, 1), mpfr_set(h.v, yh, MPFR_RNDN);
        if (side < 0 && IsNegative(yh)) mpfr_set(h.v, yh, MPFR_RNDN);
        if (side > 0 && IsPositive(yl)) mpfr_set(l.v, yl, MPFR_RNDN);
        Interval iy, ix, r;
        mpfi_interv_fr(iy.v, l.v, h.v);
        mpfi_interv_fr(ix.v, xl, xh);
        mpfi_atan2(r.v, iy.v, ix.v);
        mpfi_get_left(low.v, r.v);
        mpfi_get_right(high.v, r.v);
        Widen(low.v, row.ulps, -1);
        Widen(high.v, row.ulps, 1);
        out.Add(low.v, high.v, Ends::kInward);
      }
      if (!zero) continue;
      if (!IsPositive(xl)) {  // +-pi: x negative, or a zero that may be -0
        for (int sign = -1; sign <= 1; sign += 2) {
          mpfr_const_pi(low.v, MPFR_RNDD);
          mpfr_const_pi(high.v, MPFR_RNDU);
          if (sign < 0) mpfr_neg(low.v, low.v, MPFR_RNDN), mpfr_neg(high.v, high.v, MPFR_RNDN), mpfr_swap(low.v, high.v);
          Widen(low.v, row.ulps, -1);
          Widen(high.v, row.ulps, 1);
          out.Add(low.v, high.v, Ends::kInward);
        }
      }
      if (!IsNegative(xh)) {  // +-0
        mpfr_set_zero(low.v, 1);
        out.Add(low.v, low.v, Ends::kNearest);
      }
    }
  out.Reduce(kPieces);
}

// ---------------------------------------------------------------- powers

// a^n by the chain the code generator emits: from the top bit of |n| down,
// squaring, then multiplying (dividing, for a negative n, which starts from
// 1/a) by a for each set bit.
void ChainPower(const Set& a, int n, Set& out) {
  out.Clear();
  if (n == 0) {
    out.faults = a.faults;
    out.AddPoint(1);
    return;
  }
  Set r, t, one;
  one.SetPoint(1);
  const unsigned m = n < 0 ? unsigned(-n) : unsigned(n);
  Arithmetic(n < 0 ? Op::kDiv : Op::kMul, one, a, r);  // 1/a, or a itself
  for (int bit = 30 - __builtin_clz(m); bit >= 0; --bit) {
    Square(r, t);
    if (m >> bit & 1) Arithmetic(n < 0 ? Op::kDiv : Op::kMul, t, a, r);
    else r.Take(t);
  }
  out.Take(r);
  out.integral = n > 0 && a.integral;
}

// a^n as pow squares an integral exponent up to 64: from the lowest bit of
// |n| up, multiplying the result (from 1) by the base where the bit is set
// and squaring the base (1/a for a negative n) for the next.
void PowSquaring(const Set& a, int n, Set& out) {
  out.Clear();
  Set base, r, t, one;
  one.SetPoint(1);
  if (n == 0) {
    out.faults = a.faults;
    out.AddPoint(1);
    return;
  }
  unsigned m = n < 0 ? unsigned(-n) : unsigned(n);
  if (n < 0) Arithmetic(Op::kDiv, one, a, base);
  else Arithmetic(Op::kMul, a, one, base);
  r.SetPoint(1);
  for (;;) {
    if (m & 1) {
      Arithmetic(Op::kMul, r, base, t);
      r.Take(t);
    }
    m >>= 1;
    if (m == 0) break;
    Square(base, t);
    base.Take(t);
  }
  out.Take(r);
  out.integral = n > 0 && a.integral;
}

// |a|^b for a > 0 on [al, ah] x [bl, bh]: the extremes lie at corners,
// since a^b is monotone in each operand for the other fixed; widened by
// pow's bound.
void AddRealPower(mpfr_srcptr al, mpfr_srcptr ah, mpfr_srcptr bl, mpfr_srcptr bh, int sign, Set& out) {
  const exact::BuiltinBound& row = BoundOf("pow");
  Wide least, most, value;
  mpfr_srcptr as[2] = {al, ah}, bs[2] = {bl, bh};
  bool first = true;
  for (mpfr_srcptr a : as)
    for (mpfr_srcptr b : bs) {
      mpfr_pow(value.v, a, b, MPFR_RNDD);
      if (first || mpfr_cmp(value.v, least.v) < 0) mpfr_set(least.v, value.v, MPFR_RNDD);
      mpfr_pow(value.v, a, b, MPFR_RNDU);
      if (first || mpfr_cmp(value.v, most.v) > 0) mpfr_set(most.v, value.v, MPFR_RNDU);
      first = false;
    }
  Widen(least.v, row.ulps, -1);
  Widen(most.v, row.ulps, 1);
  if (sign < 0) {
    mpfr_neg(least.v, least.v, MPFR_RNDN);
    mpfr_neg(most.v, most.v, MPFR_RNDN);
    out.Add(most.v, least.v, Ends::kInward);
  } else {
    out.Add(least.v, most.v, Ends::kInward);
  }
}

void Join(Set& into, Set& part) {
  into.faults |= part.faults;
  for (int i = 0; i < part.count; ++i) into.Add(part.lo[i], part.hi[i], Ends::kNearest);
  into.Reduce(kPieces);
}

// pow(a, b) for one integral value n of b: |a|^n with the sign of an odd
// power, and for n up to 64 in magnitude the squarings too, which pow takes
// where they are exact (whether they are depends on the base's bits, which a
// piece of many values does not fix).
void IntegralPow(const Set& a, mpfr_srcptr n, Set& out) {
  Set part;
  if (mpfr_cmpabs_ui(n, kMaxSquaredExponent) <= 0) {
    PowSquaring(a, int(mpfr_get_si(n, MPFR_RNDN)), part);
    Join(out, part);
  }
  const Signs signs(a);
  Wide half;
  mpfr_div_2ui(half.v, n, 1, MPFR_RNDN);
  const bool odd = !mpfr_integer_p(half.v);
  for (int i = 0; i < signs.positive.count; ++i)
    AddRealPower(signs.positive.lo[i], signs.positive.hi[i], n, n, 1, out);
  for (int i = 0; i < signs.negative.count; ++i) {
    Wide l, h;
    mpfr_neg(l.v, signs.negative.hi[i], MPFR_RNDN);
    mpfr_neg(h.v, signs.negative.lo[i], MPFR_RNDN);
    AddRealPower(l.v, h.v, n, n, odd ? -1 : 1, out);
  }
  if (signs.zero) {
    if (IsPositive(n)) out.AddPoint(0);
    else out.faults |= kMayDivideByZero;
  }
}

// pow(a, b): an integral b as IntegralPow; any other 2^(b log2 a), invalid
// for a negative base, 0 for a zero base and positive b, a division by zero
// for a negative b. A b that holds more than one value may hold integers:
// each of the first few goes the integral way too.
void Pow(const Set& a, const Set& b, Set& out) {
  out.Clear();
  out.faults = a.faults | b.faults;
  const Signs signs(a);
  Wide n, last;
  for (int j = 0; j < b.count; ++j) {
    mpfr_srcptr bl = b.lo[j], bh = b.hi[j];
    mpfr_ceil(n.v, bl);
    mpfr_floor(last.v, bh);
    int integers = 0;
    for (; mpfr_cmp(n.v, last.v) <= 0 && integers < kMaxListedIntegers; ++integers) {
      IntegralPow(a, n.v, out);
      mpfr_add_ui(n.v, n.v, 1, MPFR_RNDN);
    }
    const bool moreIntegers = mpfr_cmp(n.v, last.v) <= 0;
    if (moreIntegers && !IsPositive(n.v) && !IsNegative(bh)) {
      mpfr_set_zero(n.v, 1);  // 0 lies among the integers not listed: a^0 is 1 for every a
      IntegralPow(a, n.v, out);
    }
    const bool point = mpfr_equal_p(bl, bh);
    if (point && integers == 1) continue;
    // Values of b that are no integer (or integers beyond those listed).
    for (int i = 0; i < signs.positive.count; ++i)
      AddRealPower(signs.positive.lo[i], signs.positive.hi[i], bl, bh, 1, out);
    if (signs.negative.count > 0) {
      out.faults |= kMayBeInvalid;
      if (moreIntegers)
        for (int i = 0; i < signs.negative.count; ++i) {
          Wide l, h;
          mpfr_neg(l.v, signs.negative.hi[i], MPFR_RNDN);
          mpfr_neg(h.v, signs.negative.lo[i], MPFR_RNDN);
          AddRealPower(l.v, h.v, bl, bh, 1, out);
          AddRealPower(l.v, h.v, bl, bh, -1, out);
        }
    }
    if (signs.zero) {
      if (IsPositive(bh)) out.AddPoint(0);
      if (!IsPositive(bl)) out.faults |= kMayDivideByZero;
    }
  }
  out.Reduce(kPieces);
}

// a ^ b written with the operator: a literal integral exponent up to 64 (as
// the parser folds it) is a chain; where the base is computed, the parser
// may send it to pow instead, which squares in its own order or takes
// 2^(n log2 a): all are allowed.
void OperatorPower(const Set& a, const Set& b, Set& out) {
  const double e = b.constantValue;
  if (!b.constant || std::nearbyint(e) != e || std::fabs(e) > kMaxSquaredExponent) {
    Pow(a, b, out);
    return;
  }
  const int n = int(e);
  ChainPower(a, n, out);
  const unsigned m = n < 0 ? unsigned(-n) : unsigned(n);
  if (a.leaf || m == 0 || __builtin_popcount(m) == 1) return;
  Set other;
  Pow(a, b, other);
  const bool integral = out.integral;
  Join(out, other);
  out.integral = integral && other.integral;
}

// ---------------------------------------------------------------- the rest

// round (to nearest even), trunc, floor, ceil: the integers of the image,
// each listed where they are few.
void Integer(int (*f)(mpfr_ptr, mpfr_srcptr), const Set& a, Set& out) {
  out.Clear();
  out.faults = a.faults;
  Wide l, h, k;
  for (int i = 0; i < a.count; ++i) {
    f(l.v, a.lo[i]);
    f(h.v, a.hi[i]);
    mpfr_sub(k.v, h.v, l.v, MPFR_RNDN);
    if (mpfr_cmp_ui(k.v, kMaxListedIntegers) >= 0) {
      out.Add(l.v, h.v, Ends::kNearest);
      continue;
    }
    const long last = mpfr_get_si(k.v, MPFR_RNDN);
    for (long j = 0; j <= last; ++j) {
      mpfr_add_si(k.v, l.v, j, MPFR_RNDN);
      out.Add(k.v, k.v, Ends::kNearest);
    }
  }
  out.integral = true;
  out.Reduce(kPieces);
}

int RoundToEven(mpfr_ptr r, mpfr_srcptr a) { return mpfr_rint(r, a, MPFR_RNDN); }
int Truncate(mpfr_ptr r, mpfr_srcptr a) { return mpfr_trunc(r, a); }
int Floor(mpfr_ptr r, mpfr_srcptr a) { return mpfr_floor(r, a); }
int Ceil(mpfr_ptr r, mpfr_srcptr a) { return mpfr_ceil(r, a); }

// frac(x) = x - trunc(x), exact: on each side of 0, a piece within one
// integer's span gives its own values, one across a single integer the two
// ends of the fraction's range, one across more the whole range (0 up to
// 1 less one ulp at 64 bits, or down to -1 plus one).
void Frac(const Set& a, Set& out) {
  out.Clear();
  out.faults = a.faults;
  const Signs signs(a);
  Wide l, h, tl, th, almostOne, zero;
  mpfr_set_ui(almostOne.v, 1, MPFR_RNDN);
  mpfr_set_zero(zero.v, 1);
  {
    mpfr_t below;
    mpfr_init2(below, kBits);
    mpfr_set_ui(below, 1, MPFR_RNDN);
    mpfr_nextbelow(below);
    mpfr_set(almostOne.v, below, MPFR_RNDN);
    mpfr_clear(below);
  }
  for (int side = -1; side <= 1; side += 2) {
    const Set& part = side < 0 ? signs.negative : signs.positive;
    for (int i = 0; i < part.count; ++i) {
      mpfr_trunc(tl.v, part.lo[i]);
      mpfr_trunc(th.v, part.hi[i]);
      mpfr_sub(l.v, part.lo[i], tl.v, MPFR_RNDN);  // exact
      mpfr_sub(h.v, part.hi[i], th.v, MPFR_RNDN);
      if (mpfr_equal_p(tl.v, th.v)) {
        out.Add(l.v, h.v, Ends::kNearest);
        continue;
      }
      mpfr_sub(th.v, th.v, tl.v, MPFR_RNDN);
      const bool one = mpfr_cmp_ui(th.v, 1) == 0;
      if (side > 0) {
        if (one) out.Add(l.v, almostOne.v, Ends::kNearest), out.Add(zero.v, h.v, Ends::kNearest);
        else out.Add(zero.v, almostOne.v, Ends::kNearest);
      } else {
        mpfr_neg(tl.v, almostOne.v, MPFR_RNDN);
        if (one) out.Add(l.v, zero.v, Ends::kNearest), out.Add(tl.v, h.v, Ends::kNearest);
        else out.Add(tl.v, zero.v, Ends::kNearest);
      }
    }
  }
  if (signs.zero) out.AddPoint(0);
  out.Reduce(kPieces);
}

void Sign(const Set& a, Set& out) {
  out.Clear();
  out.faults = a.faults;
  const Signs signs(a);
  if (signs.negative.count > 0) out.AddPoint(-1);
  if (signs.zero) out.AddPoint(0);
  if (signs.positive.count > 0) out.AddPoint(1);
  out.integral = true;
}

void Absolute(const Set& a, Set& out) {
  out.Clear();
  out.faults = a.faults;
  Wide l, h;
  for (int i = 0; i < a.count; ++i) {
    if (!IsPositive(a.lo[i]) && !IsNegative(a.hi[i])) {
      mpfr_set_zero(l.v, 1);
      mpfr_set(h.v, mpfr_cmpabs(a.lo[i], a.hi[i]) > 0 ? a.lo[i] : a.hi[i], MPFR_RNDN);
      mpfr_abs(h.v, h.v, MPFR_RNDN);
    } else {
      mpfr_abs(l.v, IsNegative(a.hi[i]) ? a.hi[i] : a.lo[i], MPFR_RNDN);
      mpfr_abs(h.v, IsNegative(a.hi[i]) ? a.lo[i] : a.hi[i], MPFR_RNDN);
    }
    out.Add(l.v, h.v, Ends::kNearest);
  }
  out.integral = a.integral;
  out.Reduce(kPieces);
}

// min and max choose one operand: their images' ends are the ends' minima
// (maxima).
void Choose(bool greatest, const Set& a, const Set& b, Set& out) {
  out.Clear();
  out.faults = a.faults | b.faults;
  for (int i = 0; i < a.count; ++i)
    for (int j = 0; j < b.count; ++j) {
      auto pick = [greatest](mpfr_srcptr x, mpfr_srcptr y) {
        return (mpfr_cmp(x, y) < 0) != greatest ? x : y;
      };
      out.Add(pick(a.lo[i], b.lo[j]), pick(a.hi[i], b.hi[j]), Ends::kNearest);
    }
  out.integral = a.integral && b.integral;
  out.Reduce(kPieces);
}

// deg and rad: x times 180/pi or pi/180, made from the unit's pi (fldpi,
// rounded to nearest) by one division rounded to 64 bits, then the product
// rounded to 64 bits.
void Scale(bool toDegrees, const Set& a, Set& out) {
  Set factor;
  mpfr_t pi, c;
  mpfr_inits2(kBits, pi, c, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  if (toDegrees) mpfr_ui_div(c, 180, pi, MPFR_RNDN);
  else mpfr_div_ui(c, pi, 180, MPFR_RNDN);
  factor.Add(c, c, Ends::kNearest);
  mpfr_clears(pi, c, static_cast<mpfr_ptr>(nullptr));
  Arithmetic(Op::kMul, a, factor, out);
}

// Each argument of a user function stored as a double (fstp qword): the
// rounding to nearest of its ends, an overflow beyond the double range.
void StoreAsDouble(const Set& a, Set& out) {
  out.Clear();
  out.faults = a.faults;
  Wide l, h;
  for (int i = 0; i < a.count; ++i) {
    const double dl = mpfr_get_d(a.lo[i], MPFR_RNDN), dh = mpfr_get_d(a.hi[i], MPFR_RNDN);
    if (std::isinf(dl) || std::isinf(dh)) out.faults |= kMayOverflow;
    if (std::isinf(dl) && dl > 0) continue;
    if (std::isinf(dh) && dh < 0) continue;
    mpfr_set_d(l.v, std::isinf(dl) ? -DBL_MAX : dl, MPFR_RNDN);
    mpfr_set_d(h.v, std::isinf(dh) ? DBL_MAX : dh, MPFR_RNDN);
    out.Add(l.v, h.v, Ends::kNearest);
  }
  out.integral = a.integral;
  out.Reduce(kPieces);
}

// ---------------------------------------------------------------- the reader

// The parser folds a constant operation where the unit's result is exactly
// a double; the folded value is what the routine would compute anyway, so
// only the constness matters: it makes a literal exponent.
void FoldConstants(Op op, const Set& a, const Set& b, Set& out) {
  if (!a.constant || !b.constant || !out.IsPoint() || (op == Op::kDiv && b.constantValue == 0)) return;
  const double d = mpfr_get_d(out.lo[0], MPFR_RNDN);
  if (std::isinf(d) || mpfr_cmp_d(out.lo[0], d) != 0) return;
  out.constant = out.leaf = true;
  out.constantValue = d;
}

class Reader {
 public:
  explicit Reader(const char* text) : text_(text), token_(exact::Scan(text, 0)) {}

  bool Whole(Set& out) { return Expr(out) && token_.kind == TokenKind::kEnd; }

 private:
  void Advance() { token_ = exact::Scan(text_, token_.start + token_.length); }
  bool At(char symbol) const { return token_.kind == TokenKind::kSymbol && text_[token_.start] == symbol; }

  struct Nesting {
    explicit Nesting(int& depth) : depth(depth) { ++depth; }
    ~Nesting() { --depth; }
    int& depth;
  };

  void Binary(Op op, Set& left, Set& right) {
    Set result;
    Arithmetic(op, left, right, result);
    FoldConstants(op, left, right, result);
    left.Take(result);
  }

  bool Expr(Set& out) {
    if (!Mul(out)) return false;
    while (At('+') || At('-')) {
      const Op op = At('+') ? Op::kAdd : Op::kSub;
      Advance();
      Set right;
      if (!Mul(right)) return false;
      Binary(op, out, right);
    }
    return true;
  }

  bool Mul(Set& out) {
    if (!Unary(out)) return false;
    while (At('*') || At('/')) {
      const Op op = At('*') ? Op::kMul : Op::kDiv;
      Advance();
      Set right;
      if (!Unary(right)) return false;
      Binary(op, out, right);
    }
    return true;
  }

  bool Unary(Set& out) {
    Nesting level(depth_);
    if (depth_ > kMaxNesting) return false;
    if (!At('+') && !At('-')) return Power(out);
    const bool negated = At('-');
    Advance();
    if (!Unary(out)) return false;
    if (negated) {
      Negate(out);
      if (!out.constant) out.leaf = false;
    }
    return true;
  }

  bool Power(Set& out) {
    if (!Primary(out)) return false;
    if (!At('^')) return true;
    Advance();
    Set exponent;
    if (!Unary(exponent)) return false;
    Set result;
    OperatorPower(out, exponent, result);
    if (out.constant && exponent.constant && result.IsPoint()) FoldPower(out, exponent, result);
    out.Take(result);
    return true;
  }

  // A constant base to a literal integral exponent folds like an operation.
  static void FoldPower(const Set& base, const Set& exponent, Set& result) {
    const double e = exponent.constantValue;
    if (std::nearbyint(e) != e || std::fabs(e) > kMaxSquaredExponent) return;
    if (e < 0 && base.constantValue == 0) return;
    const double d = mpfr_get_d(result.lo[0], MPFR_RNDN);
    if (std::isinf(d) || mpfr_cmp_d(result.lo[0], d) != 0) return;
    result.constant = result.leaf = true;
    result.constantValue = d;
  }

  bool Primary(Set& out) {
    switch (token_.kind) {
      case TokenKind::kNumber: {
        const double value = exact::NumberValue(text_ + token_.start, token_.length);
        if (std::isinf(value)) return false;
        Source(out, value, true);
        Advance();
        return true;
      }
      case TokenKind::kName:
        return Name(out);
      case TokenKind::kSymbol:
        if (!At('(')) return false;
        Advance();
        if (!Expr(out)) return false;
        if (!At(')')) return false;
        Advance();
        return true;
      default:
        return false;
    }
  }

  static void Source(Set& out, double value, bool constant) {
    out.SetPoint(value);
    out.leaf = true;
    out.constant = constant;
    out.constantValue = value;
  }

  bool Name(Set& out) {
    const char* name = text_ + token_.start;
    const size_t length = token_.length;
    if (const exact::Constant* constant = exact::FindConstant(name, length)) {
      Source(out, constant->value, true);
      Advance();
      return true;
    }
    if (const char* builtin = BuiltinName(name, length)) return Call(builtin, out, false);
    if (const ExprVariable* variable = exact::FindVariable(name, length)) {
      Source(out, variable->value, false);
      Advance();
      return true;
    }
    if (const char* user = UserName(name, length)) return Call(user, out, true);
    return false;
  }

  static const char* BuiltinName(const char* name, size_t length) {
    for (int i = 0; ExprFunctionNames[i][0] != '\0'; ++i)
      if (exact::NameIs(name, length, ExprFunctionNames[i])) return ExprFunctionNames[i];
    return nullptr;
  }

  static const char* UserName(const char* name, size_t length) {
    static const char* const kKnown[] = {"Lorz", "Sum"};
    if (!exact::IsRegistered(name, length)) return nullptr;
    for (const char* known : kKnown)
      if (exact::NameIs(name, length, known)) return known;
    return nullptr;
  }

  bool Call(const char* name, Set& out, bool user) {
    Advance();
    if (!At('(')) return false;
    Advance();
    enum : int { kMostArguments = 4 };  // one beyond the most any function takes
    Set arguments[kMostArguments];
    int count = 0;
    if (!At(')')) {
      for (;; Advance()) {
        Set& slot = arguments[count < kMostArguments - 1 ? count : kMostArguments - 1];
        if (!Expr(slot)) return false;
        ++count;
        if (!At(',')) break;
      }
      if (!At(')')) return false;
    }
    Advance();
    if (count != Arity(name)) return false;
    if (user) User(name, arguments, out);
    else Builtin(name, arguments, out);
    return true;
  }

  static int Arity(const char* name) {
    static const char* const kTwo[] = {"pow", "atan2", "min", "max"};
    for (const char* two : kTwo)
      if (strcasecmp(name, two) == 0) return 2;
    if (strcasecmp(name, "Sum") == 0) return 3;
    return 1;
  }

  static void User(const char* name, Set* arguments, Set& out) {
    Set stored[3], t, u;
    const int count = Arity(name);
    for (int i = 0; i < count; ++i) StoreAsDouble(arguments[i], stored[i]);
    if (count == 1) {  // Lorz: 1 / (x*x + 1)
      Set one;
      one.SetPoint(1);
      Square(stored[0], t);
      Arithmetic(Op::kAdd, t, one, u);
      Arithmetic(Op::kDiv, one, u, out);
    } else {  // Sum: (a + b) + c
      Arithmetic(Op::kAdd, stored[0], stored[1], t);
      Arithmetic(Op::kAdd, t, stored[2], out);
    }
    out.leaf = out.constant = false;
  }

  static void Builtin(const char* name, Set* a, Set& out) {
    Set one;
    if (const Transcendental* t = FindTranscendental(name)) ApplyTranscendental(*t, a[0], out);
    else if (strcasecmp(name, "tan") == 0) ApplyTangent(false, a[0], out);
    else if (strcasecmp(name, "cot") == 0) ApplyTangent(true, a[0], out);
    else if (strcasecmp(name, "atan2") == 0) ApplyArctangent2(a[0], a[1], out);
    else if (strcasecmp(name, "pow") == 0) Pow(a[0], a[1], out);
    else if (strcasecmp(name, "min") == 0) Choose(false, a[0], a[1], out);
    else if (strcasecmp(name, "max") == 0) Choose(true, a[0], a[1], out);
    else if (strcasecmp(name, "sqrt") == 0) SquareRoot(a[0], out);
    else if (strcasecmp(name, "sqr") == 0) Square(a[0], out);
    else if (strcasecmp(name, "abs") == 0) Absolute(a[0], out);
    else if (strcasecmp(name, "neg") == 0) Negate(a[0]), out.Take(a[0]);
    else if (strcasecmp(name, "sign") == 0) Sign(a[0], out);
    else if (strcasecmp(name, "round") == 0) Integer(RoundToEven, a[0], out);
    else if (strcasecmp(name, "trunc") == 0) Integer(Truncate, a[0], out);
    else if (strcasecmp(name, "floor") == 0) Integer(Floor, a[0], out);
    else if (strcasecmp(name, "ceil") == 0) Integer(Ceil, a[0], out);
    else if (strcasecmp(name, "frac") == 0) Frac(a[0], out);
    else if (strcasecmp(name, "recip") == 0) one.SetPoint(1), Arithmetic(Op::kDiv, one, a[0], out);
    else if (strcasecmp(name, "deg") == 0) Scale(true, a[0], out);
    else if (strcasecmp(name, "rad") == 0) Scale(false, a[0], out);
    else out.Clear(), out.faults = kMayBeInvalid | kMayDivideByZero | kMayOverflow;  // unknown: no value
    out.leaf = out.constant = false;
  }

  // fsqrt: rounded to nearest; invalid below 0.
  static void SquareRoot(const Set& a, Set& out) {
    Set inside;
    unsigned faults = a.faults;
    Restrict(a, Domain::kNotNegative, inside, faults);
    out.Clear();
    Wide l, h;
    for (int i = 0; i < inside.count; ++i) {
      mpfr_sqrt(l.v, inside.lo[i], MPFR_RNDD);
      mpfr_sqrt(h.v, inside.hi[i], MPFR_RNDU);
      out.Add(l.v, h.v, Ends::kNearest);
    }
    out.faults |= faults;
    out.Reduce(kPieces);
  }

  const char* text_;
  Token token_;
  int depth_ = 0;
};

// The store of the result as a double: each end rounded to nearest, an
// overflow beyond the double range.
void Store(const Set& value, Stored& out) {
  out.count = 0;
  out.faults = value.faults;
  out.integral = value.integral;
  for (int i = 0; i < value.count; ++i) {
    double l = mpfr_get_d(value.lo[i], MPFR_RNDN), h = mpfr_get_d(value.hi[i], MPFR_RNDN);
    if (std::isinf(l) || std::isinf(h)) out.faults |= kMayOverflow;
    if ((std::isinf(l) && l > 0) || (std::isinf(h) && h < 0)) continue;
    if (std::isinf(l)) l = -DBL_MAX;
    if (std::isinf(h)) h = DBL_MAX;
    if (out.count > 0 && l <= out.hi[out.count - 1]) {
      if (h > out.hi[out.count - 1]) out.hi[out.count - 1] = h;
      continue;
    }
    out.lo[out.count] = l;
    out.hi[out.count] = h;
    ++out.count;
  }
}

double UlpOf(double d) {
  const double a = std::fabs(d);
  const double next = std::nextafter(a, INFINITY);
  return std::isinf(next) ? a - std::nextafter(a, 0.0) : next - a;
}

}  // namespace

bool Stored::Holds(double value) const {
  if (std::isnan(value)) return false;
  if (integral && std::nearbyint(value) != value) return false;
  for (int i = 0; i < count; ++i)
    if (value >= lo[i] && value <= hi[i]) return true;
  return false;
}

double Stored::WidthInUlps() const {
  double widest = 0;
  for (int i = 0; i < count; ++i) {
    const double ulp = UlpOf(std::fabs(lo[i]) > std::fabs(hi[i]) ? hi[i] : lo[i]);
    const double width = (hi[i] - lo[i]) / (ulp > 0 ? ulp : 0x1p-1074);
    if (width > widest) widest = width;
  }
  return widest;
}

void Stored::Describe(char* line, size_t size) const {
  size_t n = 0;
  auto append = [&](const char* format, auto... values) {
    if (n >= size) return;
    const int written = std::snprintf(line + n, size - n, format, values...);
    if (written > 0) n += size_t(written);
  };
  line[0] = '\0';
  if (count == 0) append("no value");
  for (int i = 0; i < count; ++i) append("%s[%.17g, %.17g]", i > 0 ? " u " : "", lo[i], hi[i]);
  if (integral) append("; integers");
  if (faults & kMayDivideByZero) append("; may divide by zero");
  if (faults & kMayBeInvalid) append("; may be invalid");
  if (faults & kMayOverflow) append("; may overflow");
}

bool Enclose(const char* text, Stored& out) {
  const exact::WideRange range;
  Set value;
  Reader reader(text);
  if (!reader.Whole(value)) return false;
  Store(value, out);
  return true;
}

}  // namespace enclosure
