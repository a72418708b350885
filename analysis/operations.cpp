/*
 * Builds the table of operations shared by the parser and both evaluators. Each row pairs a double
 * computation with an interval computation, and the reference's exact::Function supplies the arity
 * and the rounded form. An interval function returns false wherever an interval cannot certify the
 * result; Evaluator::Intervals then marks the node unknown, and higher precision or the reference
 * decides. AllOperations builds the table on first use. FindOperation matches entries by Function
 * pointer, so it finds only the entries that the reference's own lookups return. The operators
 * have fixed Operations outside the table, and the SmallPower functions give the squaring chain in
 * doubles and in MPFR.
 */
#include "analysis/operations.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "exact/mpfr_support.h"
#include "exact/reference.h"

namespace analysis {

namespace {

// --- in doubles, as a C program writes each operation ---

double Sign(double a) { return a > 0 ? 1.0 : a < 0 ? -1.0 : a; }  // a zero or a NaN itself
// Keeps the sign of a: Frac(-2.5) is -0.5.
double Frac(double a) { return a - std::trunc(a); }
// The second operand where it is less (greater), else the first, as the
// routine's min and max choose.
double Min(double a, double b) { return b < a ? b : a; }
// With a NaN, the comparison fails and the first operand is returned: Min(NaN, 1) is NaN, while
// Min(1, NaN) is 1.
double Max(double a, double b) { return b > a ? b : a; }
// Each step is rounded to a double, as the double row computes it.
double Lorz(double a) { return 1.0 / (a * a + 1.0); }

// --- as intervals ---

int Compare(mpfr_srcptr a, long b) { return mpfr_cmp_si(a, b); }

// A function that rises (or falls) with its operand takes the bounds' images.
template <int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>
bool Rising(mpfi_ptr out, mpfi_srcptr a) {
  // Rounding the lower bound down and the upper bound up keeps the image enclosed.
  f(&out->left, &a->left, MPFR_RNDD);
  f(&out->right, &a->right, MPFR_RNDU);
  return true;
}

// The integer functions rise in steps: exact where both bounds take the same
// step, and the interval they span otherwise, which never narrows, so that
// the reference decides next to a jump.
template <int (*f)(mpfr_ptr, mpfr_srcptr)>
bool Step(mpfi_ptr out, mpfi_srcptr a) {
  // The step functions are exact, so they take no rounding mode. The result is sure only when both
  // bounds land on one value: floor of [1.2, 1.8] is 1, while [1.9, 2.1] is not sure.
  f(&out->left, &a->left);
  f(&out->right, &a->right);
  return mpfr_equal_p(&out->left, &out->right);
}
// Adapts mpfr_rint to Step's form. Ties go to even, so 2.5 rounds to 2.
int RoundEven(mpfr_ptr r, mpfr_srcptr a) { return mpfr_rint(r, a, MPFR_RNDN); }

bool Domain(mpfi_srcptr a, long low, bool lowIncluded, long high, bool highIncluded) {
  // The sign of each comparison against the endpoint decides membership. An open end rejects an
  // interval that touches it, such as atanh over an interval that reaches 1.
  const int l = Compare(&a->left, low), h = Compare(&a->right, high);
  return (lowIncluded ? l >= 0 : l > 0) && (highIncluded ? h <= 0 : h < 0);
}
bool AtLeast(mpfi_srcptr a, long low, bool included) {
  const int l = Compare(&a->left, low);
  return included ? l >= 0 : l > 0;
}

// An argument of a trigonometric function that no x87 value reaches is out
// of range for the reference.
bool TrigonometricArgument(mpfi_srcptr a) {
  // Both bounds' exponents must be at most kMachineEmax.
  return mpfr_get_exp(&a->left) <= exact::kMachineEmax && mpfr_get_exp(&a->right) <= exact::kMachineEmax;
}

// The mpfi call runs only after the range check passes; the comma then yields true.
bool ISin(mpfi_ptr r, mpfi_srcptr const* a) { return TrigonometricArgument(a[0]) && (mpfi_sin(r, a[0]), true); }
bool ICos(mpfi_ptr r, mpfi_srcptr const* a) { return TrigonometricArgument(a[0]) && (mpfi_cos(r, a[0]), true); }
bool ITan(mpfi_ptr r, mpfi_srcptr const* a) { return TrigonometricArgument(a[0]) && (mpfi_tan(r, a[0]), true); }
bool ICot(mpfi_ptr r, mpfi_srcptr const* a) {
  // An interval holding zero is also rejected, because cot has a pole there.
  return TrigonometricArgument(a[0]) && !mpfi_has_zero(a[0]) && (mpfi_cot(r, a[0]), true);
}
bool IAsin(mpfi_ptr r, mpfi_srcptr const* a) { return Domain(a[0], -1, true, 1, true) && (mpfi_asin(r, a[0]), true); }
bool IAcos(mpfi_ptr r, mpfi_srcptr const* a) { return Domain(a[0], -1, true, 1, true) && (mpfi_acos(r, a[0]), true); }
bool IAtan(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_atan(r, a[0]), true; }
bool ISinh(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_sinh(r, a[0]), true; }
bool ICosh(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_cosh(r, a[0]), true; }
bool ITanh(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_tanh(r, a[0]), true; }
bool IExp(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_exp(r, a[0]), true; }
// The logarithms need a strictly positive interval, while sqrt below accepts a left bound of zero.
bool ILn(mpfi_ptr r, mpfi_srcptr const* a) { return AtLeast(a[0], 0, false) && (mpfi_log(r, a[0]), true); }
bool ILog10(mpfi_ptr r, mpfi_srcptr const* a) { return AtLeast(a[0], 0, false) && (mpfi_log10(r, a[0]), true); }
bool ILog2(mpfi_ptr r, mpfi_srcptr const* a) { return AtLeast(a[0], 0, false) && (mpfi_log2(r, a[0]), true); }
bool ISqrt(mpfi_ptr r, mpfi_srcptr const* a) { return AtLeast(a[0], 0, true) && (mpfi_sqrt(r, a[0]), true); }
bool ISqr(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_sqr(r, a[0]), true; }
bool IAbs(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_abs(r, a[0]), true; }
// The sign of a zero decides sign's result.
bool ISign(mpfi_ptr r, mpfi_srcptr const* a) {
  if (mpfi_is_strictly_pos(a[0])) return mpfi_set_si(r, 1), true;
  if (mpfi_is_strictly_neg(a[0])) return mpfi_set_si(r, -1), true;
  // Every interval that holds zero is rejected, [0, 0] included, because the sign of that zero
  // decides the result.
  return false;
}
bool IRound(mpfi_ptr r, mpfi_srcptr const* a) { return Step<RoundEven>(r, a[0]); }
bool ITrunc(mpfi_ptr r, mpfi_srcptr const* a) { return Step<mpfr_trunc>(r, a[0]); }
bool IFloor(mpfi_ptr r, mpfi_srcptr const* a) { return Step<mpfr_floor>(r, a[0]); }
bool ICeil(mpfi_ptr r, mpfi_srcptr const* a) { return Step<mpfr_ceil>(r, a[0]); }
// x - trunc(x) where both bounds have the same integer part.
bool IFrac(mpfi_ptr r, mpfi_srcptr const* a) {
  // Both integer parts take the operand's precision, so the truncations are exact.
  exact::Number whole{int(mpfi_get_prec(a[0]))}, other{int(mpfi_get_prec(a[0]))};
  mpfr_trunc(whole.value, &a[0]->left);
  mpfr_trunc(other.value, &a[0]->right);
  if (!mpfr_equal_p(whole.value, other.value)) return false;
  // [2.3, 2.7] gives whole 2 and r = [0.3, 0.7]; [1.9, 2.1] spans two integer parts and was
  // rejected above.
  mpfi_sub_fr(r, a[0], whole.value);
  return true;
}
bool IAsinh(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_asinh(r, a[0]), true; }
bool IAcosh(mpfi_ptr r, mpfi_srcptr const* a) { return AtLeast(a[0], 1, true) && (mpfi_acosh(r, a[0]), true); }
bool IAtanh(mpfi_ptr r, mpfi_srcptr const* a) { return Domain(a[0], -1, false, 1, false) && (mpfi_atanh(r, a[0]), true); }
bool IExp2(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_exp2(r, a[0]), true; }
// exp10 rises everywhere, so the images of the bounds enclose it.
bool IExp10(mpfi_ptr r, mpfi_srcptr const* a) { return Rising<mpfr_exp10>(r, a[0]); }
bool ICbrt(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_cbrt(r, a[0]), true; }
// The reciprocal has a pole at zero.
bool IRecip(mpfi_ptr r, mpfi_srcptr const* a) { return !mpfi_has_zero(a[0]) && (mpfi_inv(r, a[0]), true); }
bool INegate(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_neg(r, a[0]), true; }
bool IDegrees(mpfi_ptr r, mpfi_srcptr const* a) {
  mpfi_t pi;
  // pi takes r's precision, and interval rounding keeps the result enclosing a·180/π.
  mpfi_init2(pi, mpfi_get_prec(r));
  mpfi_const_pi(pi);
  mpfi_mul_ui(r, a[0], 180);
  mpfi_div(r, r, pi);
  mpfi_clear(pi);
  return true;
}
bool IRadians(mpfi_ptr r, mpfi_srcptr const* a) {
  mpfi_t pi;
  mpfi_init2(pi, mpfi_get_prec(r));
  mpfi_const_pi(pi);
  mpfi_mul(r, a[0], pi);
  mpfi_div_ui(r, r, 180);
  mpfi_clear(pi);
  return true;
}

// a ^ b on a box where x^y rises or falls with each operand alone: a
// positive base; a negative one with a fixed integer exponent; or a base
// that holds zero with a fixed exponent above 0 (an integer, or any where
// the base is not negative), where 0 is one more corner. The bounds then lie
// at the corners.
bool IPower(mpfi_ptr r, mpfi_srcptr const* a) {
  const bool fixedExponent = mpfr_equal_p(&a[1]->left, &a[1]->right);
  const bool integerExponent = fixedExponent && mpfr_integer_p(&a[1]->left);
  const bool positiveExponent = mpfr_sgn(&a[1]->left) > 0;
  const bool holdsZero = mpfi_has_zero(a[0]);
  const bool negativeBase = mpfr_sgn(&a[0]->left) < 0;
  // A strictly positive base is monotone in both operands. A strictly negative base is monotone in
  // the base only for a fixed integer exponent.
  bool monotone = mpfi_is_strictly_pos(a[0]) || (mpfi_is_strictly_neg(a[0]) && integerExponent);
  // A base that spans zero needs a fixed positive exponent; a non-integer exponent also needs the
  // base's left bound to be non-negative.
  if (holdsZero && fixedExponent && positiveExponent && (integerExponent || !negativeBase)) monotone = true;
  // Any other box, such as a negative base under a varying exponent, is left to the reference.
  if (!monotone) return false;
  const mpfr_prec_t bits = mpfi_get_prec(r);
  exact::Number low{int(bits)}, high{int(bits)}, corner{int(bits)};
  if (holdsZero) {
    // Zero seeds both bounds because the base's zero is an extra corner. Example: [-2, 3]^2 gives
    // corners 4 and 9, and the seed gives [0, 9].
    mpfr_set_zero(low.value, 1);
    mpfr_set_zero(high.value, 1);
  } else {
    // Without zero, low starts at +inf and high at -inf, so the first corner replaces both.
    mpfr_set_inf(low.value, 1);
    mpfr_set_inf(high.value, -1);
  }
  for (mpfr_srcptr base : {&a[0]->left, &a[0]->right}) {
    for (mpfr_srcptr exponent : {&a[1]->left, &a[1]->right}) {
      // Each corner is computed twice: rounded down for low, then rounded up for high.
      mpfr_pow(corner.value, base, exponent, MPFR_RNDD);
      mpfr_min(low.value, low.value, corner.value, MPFR_RNDD);
      mpfr_pow(corner.value, base, exponent, MPFR_RNDU);
      mpfr_max(high.value, high.value, corner.value, MPFR_RNDU);
    }
  }
  mpfi_interv_fr(r, low.value, high.value);
  return true;
}

// atan2 jumps across the negative x axis, and a zero y's sign decides it.
bool IAtan2(mpfi_ptr r, mpfi_srcptr const* a) {
  // y is a[0] and x is a[1]. An interval is rejected when y may be zero while x may be zero or
  // negative: the cut and the origin.
  if (mpfi_has_zero(a[0]) && !mpfi_is_strictly_pos(a[1])) return false;
  mpfi_atan2(r, a[0], a[1]);
  return true;
}

template <int (*pick)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)>
bool IPick(mpfi_ptr r, mpfi_srcptr const* a) {
  // min and max rise in both operands, so the left bounds give the lower bound and the right
  // bounds give the upper.
  pick(&r->left, &a[0]->left, &a[1]->left, MPFR_RNDD);
  pick(&r->right, &a[0]->right, &a[1]->right, MPFR_RNDU);
  return true;
}

bool IAdd(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_add(r, a[0], a[1]), true; }
bool ISubtract(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_sub(r, a[0], a[1]), true; }
bool IMultiply(mpfi_ptr r, mpfi_srcptr const* a) { return mpfi_mul(r, a[0], a[1]), true; }
// Division is not sure when the divisor's interval holds zero.
bool IDivide(mpfi_ptr r, mpfi_srcptr const* a) { return !mpfi_has_zero(a[1]) && (mpfi_div(r, a[0], a[1]), true); }

// The user functions take their arguments as doubles (the reference rounds
// them to nearest): each interval must round to one double.
bool AsDouble(mpfi_srcptr a, double& d) {
  // Both bounds must round to one finite double. An interval that straddles the midpoint between
  // two doubles fails.
  d = mpfr_get_d(&a->left, MPFR_RNDN);
  return std::isfinite(d) && d == mpfr_get_d(&a->right, MPFR_RNDN);
}
bool ILorz(mpfi_ptr r, mpfi_srcptr const* a) {
  double x;
  if (!AsDouble(a[0], x)) return false;
  // The rounded argument is exact, so from here the interval encloses 1/(x²+1) of that double.
  mpfi_set_d(r, x);
  mpfi_sqr(r, r);
  mpfi_add_ui(r, r, 1);
  mpfi_inv(r, r);
  return true;
}
bool ISum(mpfi_ptr r, mpfi_srcptr const* a) {
  double terms[3];
  for (int i = 0; i < 3; ++i)
    if (!AsDouble(a[i], terms[i])) return false;
  // The interval holds the exact sum of the three doubles, while the double row rounds (t0+t1)+t2.
  mpfi_set_d(r, terms[0]);
  mpfi_add_d(r, r, terms[1]);
  mpfi_add_d(r, r, terms[2]);
  return true;
}

// A captureless lambda, so it converts to DoubleCompute; double(...) fixes its return type.
#define ONE(expression) [](const double* a) { return double(expression); }

// One table entry: the reference's name, with the double and interval forms.
struct Row {
  const char* name;
  DoubleCompute inDouble;
  IntervalCompute inInterval;
};

// The built-ins and the user functions by the exact reference's names; the
// arity and the rounded form come from its table.
const Row kRows[] = {
    {"sin", ONE(std::sin(a[0])), ISin},
    {"cos", ONE(std::cos(a[0])), ICos},
    {"tan", ONE(std::tan(a[0])), ITan},
    {"asin", ONE(std::asin(a[0])), IAsin},
    {"acos", ONE(std::acos(a[0])), IAcos},
    {"atan", ONE(std::atan(a[0])), IAtan},
    {"sinh", ONE(std::sinh(a[0])), ISinh},
    {"cosh", ONE(std::cosh(a[0])), ICosh},
    {"tanh", ONE(std::tanh(a[0])), ITanh},
    {"exp", ONE(std::exp(a[0])), IExp},
    {"ln", ONE(std::log(a[0])), ILn},
    {"log10", ONE(std::log10(a[0])), ILog10},
    {"log2", ONE(std::log2(a[0])), ILog2},
    {"sqrt", ONE(std::sqrt(a[0])), ISqrt},
    {"sqr", ONE(a[0] * a[0]), ISqr},
    {"abs", ONE(std::fabs(a[0])), IAbs},
    {"sign", ONE(Sign(a[0])), ISign},
    {"round", ONE(std::nearbyint(a[0])), IRound},  // to nearest, ties to even, as frndint
    {"trunc", ONE(std::trunc(a[0])), ITrunc},
    {"floor", ONE(std::floor(a[0])), IFloor},
    {"ceil", ONE(std::ceil(a[0])), ICeil},
    {"frac", ONE(Frac(a[0])), IFrac},
    {"cot", ONE(1.0 / std::tan(a[0])), ICot},
    {"asinh", ONE(std::asinh(a[0])), IAsinh},
    {"acosh", ONE(std::acosh(a[0])), IAcosh},
    {"atanh", ONE(std::atanh(a[0])), IAtanh},
    {"exp2", ONE(std::exp2(a[0])), IExp2},
    {"exp10", ONE(::exp10(a[0])), IExp10},
    {"cbrt", ONE(std::cbrt(a[0])), ICbrt},
    {"recip", ONE(1.0 / a[0]), IRecip},
    {"neg", ONE(-a[0]), INegate},
    {"deg", ONE(a[0] * (180.0 / M_PI)), IDegrees},
    {"rad", ONE(a[0] * (M_PI / 180.0)), IRadians},
    {"pow", ONE(std::pow(a[0], a[1])), IPower},
    {"atan2", ONE(std::atan2(a[0], a[1])), IAtan2},
    {"min", ONE(Min(a[0], a[1])), IPick<mpfr_min>},
    {"max", ONE(Max(a[0], a[1])), IPick<mpfr_max>},
    {"Lorz", ONE(Lorz(a[0])), ILorz},
    {"Sum", ONE((a[0] + a[1]) + a[2]), ISum},
};

enum : int { kRowCount = sizeof kRows / sizeof kRows[0] };

// The operations, made once from kRows and the reference's table.
struct Operations {
  // Indexed like kRows.
  Operation of[kRowCount];
  Operations() {
    for (int i = 0; i < kRowCount; ++i) {
      const Row& row = kRows[i];
      const size_t length = std::strlen(row.name);
      const exact::Function* f = exact::FindBuiltin(row.name, length);
      if (!f) f = exact::FindUserFunction(row.name, length);
      // A name the reference lacks gets arity -1 and a null rounded, so FindOperation, which
      // compares against a real Function's address, never returns it.
      of[i] = {row.name, f ? f->arity : -1, row.inDouble, row.inInterval, f};
    }
  }
};

const Operations& AllOperations() {
  // Built on the first call. C++ makes this initialisation of a local static thread-safe.
  static const Operations operations;
  return operations;
}

// Function records for the operators, each tying a symbol and arity to the reference's rounded
// computation.
const exact::Function kAddFunction = {"+", 2, exact::Add};
const exact::Function kSubtractFunction = {"-", 2, exact::Subtract};
const exact::Function kMultiplyFunction = {"*", 2, exact::Multiply};
const exact::Function kDivideFunction = {"/", 2, exact::Divide};
const exact::Function kPowerFunction = {"^", 2, exact::Power};
const exact::Function kNegateFunction = {"-", 1, exact::Negate};

}  // namespace

// The operators are outside kRows, so FindOperation never returns them; OperationOf gives them by
// node kind.
const Operation kAddOperation = {"+", 2, ONE(a[0] + a[1]), IAdd, &kAddFunction};
const Operation kSubtractOperation = {"-", 2, ONE(a[0] - a[1]), ISubtract, &kSubtractFunction};
const Operation kMultiplyOperation = {"*", 2, ONE(a[0] * a[1]), IMultiply, &kMultiplyFunction};
const Operation kDivideOperation = {"/", 2, ONE(a[0] / a[1]), IDivide, &kDivideFunction};
const Operation kPowerOperation = {"^", 2, ONE(std::pow(a[0], a[1])), IPower, &kPowerFunction};
const Operation kNegateOperation = {"-", 1, ONE(-a[0]), INegate, &kNegateFunction};

const Operation* FindOperation(const exact::Function& function) {
  // A linear search by the address of the Function.
  for (const Operation& operation : AllOperations().of)
    if (operation.rounded == &function) return &operation;
  return nullptr;
}

const Operation& OperationOf(const Node& n) {
  switch (n.kind) {
    case Kind::kNegate: return kNegateOperation;
    case Kind::kAdd: return kAddOperation;
    case Kind::kSubtract: return kSubtractOperation;
    case Kind::kMultiply: return kMultiplyOperation;
    case Kind::kDivide: return kDivideOperation;
    case Kind::kCall: return *n.operation;
    // Covers kPower. A number or variable node would also land here, so callers handle those kinds
    // before asking.
    default: return kPowerOperation;
  }
}

double SmallPowerInDouble(double base, int n) {
  const unsigned m = n < 0 ? unsigned(-n) : unsigned(n);
  if (m == 0) return 1.0;
  double r = n < 0 ? 1.0 / base : base;
  // Starts just below m's top bit, which the starting value already covers. Example: n = 5 (binary
  // 101) gives b², then b⁴·b = b⁵.
  for (int bit = 30 - __builtin_clz(m); bit >= 0; --bit) {
    r = r * r;
    // For a negative n, each extra factor is a division by base, each rounded. Example: n = -3
    // gives (1/b)², divided by b.
    if (m >> bit & 1) r = n < 0 ? r / base : r * base;
  }
  return r;
}

void SmallPowerRounded(mpfr_ptr result, mpfr_srcptr base, int n) {
  const unsigned m = n < 0 ? unsigned(-n) : unsigned(n);
  if (m == 0) {
    mpfr_set_ui(result, 1, MPFR_RNDN);
    return;
  }
  // b is base rounded to result's precision. The chain then rounds at every step, the starting
  // 1/base included.
  exact::Number b{int(mpfr_get_prec(result))};
  mpfr_set(b.value, base, MPFR_RNDN);
  if (n < 0) mpfr_ui_div(result, 1, b.value, MPFR_RNDN);
  else mpfr_set(result, b.value, MPFR_RNDN);
  for (int bit = 30 - __builtin_clz(m); bit >= 0; --bit) {
    mpfr_sqr(result, result, MPFR_RNDN);
    if (!(m >> bit & 1)) continue;
    if (n < 0) mpfr_div(result, result, b.value, MPFR_RNDN);
    else mpfr_mul(result, result, b.value, MPFR_RNDN);
  }
}

}  // namespace analysis
