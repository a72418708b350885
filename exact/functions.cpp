#include "exact/functions.h"

#include "exact/mpfr_support.h"
#include "exact/reference.h"

namespace exact {

namespace {

mpfr_rnd_t gRounding = MPFR_RNDN;  // see RoundingScope
int gNudge = 0;                     // see RoundingScope

// mpfr_rint, mpfr_trunc, mpfr_floor and mpfr_ceil return +-2 for an operand
// that is no integer even when the integer result is exact; the ternary value
// compares with the exact result, which is that integer.
int IntegerTernary(int returned) { return returned == 2 || returned == -2 ? 0 : returned; }

// The argument of a function that jumps at integers, moved by the nudge in
// force: by |a| 2^(kNudgeUlpBits - p) at a's precision p.
class Nudged {
 public:
  explicit Nudged(mpfr_srcptr a) : moved_{int(mpfr_get_prec(a))} {
    mpfr_set(moved_.value, a, MPFR_RNDN);
    if (gNudge == 0 || !mpfr_regular_p(a)) return;
    Number step{int(mpfr_get_prec(a))};
    mpfr_abs(step.value, a, MPFR_RNDN);
    mpfr_mul_2si(step.value, step.value, kNudgeUlpBits - mpfr_get_prec(a), MPFR_RNDN);
    if (gNudge > 0) mpfr_add(moved_.value, moved_.value, step.value, MPFR_RNDN);
    else mpfr_sub(moved_.value, moved_.value, step.value, MPFR_RNDN);
  }
  mpfr_srcptr get() const { return moved_.value; }

 private:
  Number moved_;
};

// Whether a lies within widening nudges of an integer n (n written to
// integer): the span a - step .. a + step, step = |a| 2^(kNudgeUlpBits +
// widening - p), holds n.
bool NearInteger(mpfr_srcptr a, mpfr_ptr n, int widening = 0) {
  if (!mpfr_number_p(a)) return false;
  mpfr_rint(n, a, MPFR_RNDN);
  if (mpfr_zero_p(a)) return true;
  Number distance{int(mpfr_get_prec(a)) + 2}, step{int(mpfr_get_prec(a))};
  mpfr_sub(distance.value, a, n, MPFR_RNDN);
  mpfr_abs(step.value, a, MPFR_RNDN);
  mpfr_mul_2si(step.value, step.value, kNudgeUlpBits + widening - mpfr_get_prec(a), MPFR_RNDN);
  return mpfr_cmpabs(distance.value, step.value) <= 0;
}

int Round(mpfr_ptr r, const mpfr_t* a) { return IntegerTernary(mpfr_rint(r, Nudged(a[0]).get(), MPFR_RNDN)); }
int Trunc(mpfr_ptr r, const mpfr_t* a) { return IntegerTernary(mpfr_trunc(r, Nudged(a[0]).get())); }
int Floor(mpfr_ptr r, const mpfr_t* a) { return IntegerTernary(mpfr_floor(r, Nudged(a[0]).get())); }
int Ceil(mpfr_ptr r, const mpfr_t* a) { return IntegerTernary(mpfr_ceil(r, Nudged(a[0]).get())); }

// The second operand where it is less (greater), else the first: of two
// equal zeros the first, whatever their signs, as the routine's min and max
// give it. A NaN makes the result NaN.
template <int (*secondWins)(mpfr_srcptr, mpfr_srcptr)>
int FirstUnlessSecondWins(mpfr_ptr result, const mpfr_t* a) {
  if (mpfr_nan_p(a[0]) || mpfr_nan_p(a[1])) {
    mpfr_set_nan(result);
    return 0;
  }
  return mpfr_set(result, secondWins(a[1], a[0]) ? a[1] : a[0], gRounding);
}
constexpr Compute Min = FirstUnlessSecondWins<mpfr_less_p>;
constexpr Compute Max = FirstUnlessSecondWins<mpfr_greater_p>;

// -1 or 1, and a zero itself, its sign kept (as the x87's sign built-in
// keeps it: atan2 tells the two zeros apart).
int Sign(mpfr_ptr result, const mpfr_t* a) {
  if (mpfr_nan_p(a[0])) {
    mpfr_set_nan(result);
    return 0;
  }
  if (mpfr_zero_p(a[0])) return mpfr_set(result, a[0], gRounding);
  return mpfr_set_si(result, mpfr_sgn(a[0]), gRounding);
}

// x - trunc(x), with IEEE's signs of zero: a negative integer gives +0. The
// difference has no more bits than x, so it is exact at x's precision.
// Nudged, a value within the nudge of an integer may be just past it or just
// short of it, and its fraction anything from 0 to almost 1: the nudge down
// gives the one end, the nudge up the other.
int Frac(mpfr_ptr result, const mpfr_t* a) {
  enum : int { kArgumentWidening = 8 };  // the nudges of powers inside it moved it further
  Number integer{int(mpfr_get_prec(a[0]))};
  if (gNudge != 0 && NearInteger(a[0], integer.value, kArgumentWidening)) {
    if (gNudge < 0) return mpfr_set_zero(result, mpfr_signbit(a[0]) ? -1 : 1), 0;
    mpfr_set_si_2exp(result, 1, 0, MPFR_RNDN);
    mpfr_nextbelow(result);  // 1 less one ulp of the result
    if (mpfr_signbit(a[0])) mpfr_neg(result, result, MPFR_RNDN);
    return 0;
  }
  const Nudged x(a[0]);
  mpfr_trunc(integer.value, x.get());
  return mpfr_sub(result, x.get(), integer.value, gRounding);
}

// x * 180 / pi (toDegrees) or x * pi / 180 with the true pi, rounded once:
// computed with more bits until the approximation decides the rounding.
int ScaleByPi(mpfr_ptr result, mpfr_srcptr x, bool toDegrees) {
  if (!mpfr_regular_p(x)) return mpfr_set(result, x, gRounding);  // +-0 stays, inf and NaN pass on
  WideRange range;
  const mpfr_prec_t target = mpfr_get_prec(result);
  for (mpfr_prec_t bits = target + 32;; bits *= 2) {
    Number pi{int(bits)}, scaled{int(bits)};
    mpfr_const_pi(pi.value, gRounding);
    if (toDegrees) {
      mpfr_mul_ui(scaled.value, x, 180, gRounding);
      mpfr_div(scaled.value, scaled.value, pi.value, gRounding);
    } else {
      mpfr_mul(scaled.value, x, pi.value, gRounding);
      mpfr_div_ui(scaled.value, scaled.value, 180, gRounding);
    }
    // Three roundings of half an ulp each: at most 4 ulps off, bits - 2
    // correct bits; 4 are claimed.
    if (mpfr_can_round(scaled.value, bits - 4, MPFR_RNDN, MPFR_RNDZ, target + 1) || bits > kExactPrecisionLimit)
      return mpfr_set(result, scaled.value, gRounding);
  }
}

int Degrees(mpfr_ptr result, const mpfr_t* a) { return ScaleByPi(result, a[0], true); }
int Radians(mpfr_ptr result, const mpfr_t* a) { return ScaleByPi(result, a[0], false); }

// The bench's user functions as its routines compute them: every operation
// rounded to the result's precision (the x87 rounds each one to its 64 bits),
// with the operands as the routine receives them, doubles. Only the last
// rounding's ternary value is returned: it is the one the result carries into
// the exponent range's checks.

// 1 / ((x*x) + 1).
int Lorz(mpfr_ptr result, const mpfr_t* a) {
  Number denominator{int(mpfr_get_prec(result))};
  mpfr_sqr(denominator.value, a[0], gRounding);
  mpfr_add_ui(denominator.value, denominator.value, 1, gRounding);
  return mpfr_ui_div(result, 1, denominator.value, gRounding);
}

// a + b + c, rounded once, for the exact value (the bench's rounding of
// a + b is what the exact value measures); (a + b) + c at the precisions
// that model the routine.
int Sum(mpfr_ptr result, const mpfr_t* a) {
  if (mpfr_get_prec(result) >= kExactBits) {
    mpfr_ptr const terms[] = {const_cast<mpfr_ptr>(a[0]), const_cast<mpfr_ptr>(a[1]),
                              const_cast<mpfr_ptr>(a[2])};
    return mpfr_sum(result, terms, 3, gRounding);
  }
  Number partial{int(mpfr_get_prec(result))};
  mpfr_add(partial.value, a[0], a[1], gRounding);
  return mpfr_add(result, partial.value, a[2], gRounding);
}

// No x87 value reaches 2^16384 (|x| = m * 2^e with 1/2 <= m < 1, so
// e > kMachineEmax): so large an argument arises only in the exact range, and
// MPFR's reduction of it by pi takes time in proportion to its exponent
// (seconds for 10^10000000). It is out of range: the function gives NaN and
// raises the overflow flag without calling MPFR's function.
template <int (*trigonometric)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>
int Trigonometric(mpfr_ptr result, const mpfr_t* a) {
  if (mpfr_regular_p(a[0]) && mpfr_get_exp(a[0]) > kMachineEmax) {
    mpfr_set_nan(result);
    mpfr_set_overflow();
    return 0;
  }
  return trigonometric(result, a[0], gRounding);
}

// The built-ins in the order of the bench's function list; the two-operand
// ones last.
constexpr Function kBuiltins[] = {
    {"sin", 1, Trigonometric<mpfr_sin>},
    {"cos", 1, Trigonometric<mpfr_cos>},
    {"tan", 1, Trigonometric<mpfr_tan>},
    {"asin", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_asin(r, a[0], gRounding); }},
    {"acos", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_acos(r, a[0], gRounding); }},
    {"atan", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_atan(r, a[0], gRounding); }},
    {"sinh", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_sinh(r, a[0], gRounding); }},
    {"cosh", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_cosh(r, a[0], gRounding); }},
    {"tanh", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_tanh(r, a[0], gRounding); }},
    {"exp", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_exp(r, a[0], gRounding); }},
    {"ln", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_log(r, a[0], gRounding); }},
    {"log10", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_log10(r, a[0], gRounding); }},
    {"log2", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_log2(r, a[0], gRounding); }},
    {"sqrt", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_sqrt(r, a[0], gRounding); }},
    {"sqr", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_sqr(r, a[0], gRounding); }},
    {"abs", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_abs(r, a[0], gRounding); }},
    {"sign", 1, Sign},
    {"round", 1, Round},
    {"trunc", 1, Trunc},
    {"floor", 1, Floor},
    {"ceil", 1, Ceil},
    {"frac", 1, Frac},
    {"cot", 1, Trigonometric<mpfr_cot>},
    {"asinh", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_asinh(r, a[0], gRounding); }},
    {"acosh", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_acosh(r, a[0], gRounding); }},
    {"atanh", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_atanh(r, a[0], gRounding); }},
    {"exp2", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_exp2(r, a[0], gRounding); }},
    {"exp10", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_exp10(r, a[0], gRounding); }},
    {"cbrt", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_cbrt(r, a[0], gRounding); }},
    {"recip", 1, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_ui_div(r, 1, a[0], gRounding); }},
    {"neg", 1, Negate},
    {"deg", 1, Degrees},
    {"rad", 1, Radians},
    {"pow", 2, Power},
    {"atan2", 2, [](mpfr_ptr r, const mpfr_t* a) { return mpfr_atan2(r, a[0], a[1], gRounding); }},
    {"min", 2, Min},
    {"max", 2, Max},
};

// The bench's user functions (app/user_functions.h), which the reference
// knows by their definitions.
constexpr Function kUserFunctions[] = {
    {"Lorz", 1, Lorz},
    {"Sum", 3, Sum},
};

template <size_t n>
constexpr bool AritiesFit(const Function (&table)[n]) {
  for (const Function& f : table)
    if (f.arity < 1 || f.arity > kMaxArity) return false;
  return true;
}
static_assert(AritiesFit(kBuiltins) && AritiesFit(kUserFunctions), "every function takes 1 to kMaxArity operands");

template <size_t n>
const Function* Find(const Function (&table)[n], const char* name, size_t length) {
  for (const Function& f : table)
    if (NameIs(name, length, f.name)) return &f;
  return nullptr;
}

}  // namespace

RoundingScope::RoundingScope(mpfr_rnd_t rounding, int nudge) : outer_(gRounding), outerNudge_(gNudge) {
  gRounding = rounding;
  gNudge = nudge;
}
RoundingScope::~RoundingScope() {
  gRounding = outer_;
  gNudge = outerNudge_;
}
mpfr_rnd_t Rounding() { return gRounding; }

const Function* FindBuiltin(const char* name, size_t length) { return Find(kBuiltins, name, length); }
const Function* FindUserFunction(const char* name, size_t length) { return Find(kUserFunctions, name, length); }

int Add(mpfr_ptr result, const mpfr_t* a) { return mpfr_add(result, a[0], a[1], gRounding); }
int Subtract(mpfr_ptr result, const mpfr_t* a) { return mpfr_sub(result, a[0], a[1], gRounding); }
int Multiply(mpfr_ptr result, const mpfr_t* a) { return mpfr_mul(result, a[0], a[1], gRounding); }
int Divide(mpfr_ptr result, const mpfr_t* a) { return mpfr_div(result, a[0], a[1], gRounding); }
// a^b; nudged, a moves as the arguments of the functions that jump do: a
// large b magnifies a few ulps of a into any value from 0 to beyond range.
// Nudged, also an exponent near an integer goes to one side or the other
// for a negative base: the routine may land on the integer, where the power
// is defined (nudged up: the integer itself), or beside it, where it is not
// (nudged down: just past it). Near means within 2^8 nudges, since the
// nudges of the powers inside it have moved it further.
int Power(mpfr_ptr result, const mpfr_t* a) {
  enum : int { kExponentWidening = 8 };
  Number exponent{int(mpfr_get_prec(a[1]))};
  if (gNudge == 0 || !(mpfr_cmp_ui(a[0], 0) < 0) || !NearInteger(a[1], exponent.value, kExponentWidening)) {
    mpfr_set(exponent.value, a[1], MPFR_RNDN);
  } else if (gNudge < 0) {
    mpfr_nextabove(exponent.value);  // no integer: the power of a negative base is undefined
  }
  return mpfr_pow(result, Nudged(a[0]).get(), exponent.value, gRounding);
}
int Negate(mpfr_ptr result, const mpfr_t* a) { return mpfr_neg(result, a[0], gRounding); }

}  // namespace exact
