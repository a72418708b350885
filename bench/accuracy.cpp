// How far the results of the transcendental built-ins lie from the exact
// values, measured against MPFR beside the C library's functions on the same
// arguments.
//
//   accuracy_bench [--count N] [--function NAME] [--seed S] [--fail-above ULP]
//
// With --fail-above the exit code is 1 when a built-in's largest error in
// some range exceeds ULP or a built-in faults where the exact value is
// finite; the ctest "builtin_accuracy" runs a small sample so.
//
// For each function and range of arguments one line: how many arguments were
// measured and how many skipped (the exact value beyond the double range, or
// undefined), then for the built-in and for the C library the largest error
// in ulps with the argument where it occurs, the mean error, the share of
// results that are the correctly rounded double, and the faults (a NaN or an
// infinity where the exact value is a finite double).
//
// The exact value is MPFR's at 256 bits, the correctly rounded double MPFR's
// at 53 bits in the double's exponent range; the argument, a double, is exact
// in both. The error is |result - exact| over the spacing of the doubles at
// the exact value's magnitude (the subnormal spacing below 2^-1022).
#include <gnu/libc-version.h>
#include <mpfr.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/reduction_cases.h"
#include "compiler/vorn.h"
#include "exact/builtin_bounds.h"
#include "vorn/builtins.h"

extern "C" double CallBuiltin(uint32_t entry, double a, double b, int operands, int occupied,
                              uint16_t* status);
extern "C" void CallBuiltinExtended(uint32_t entry, const long double* a, const long double* b,
                                    int operands, long double* result);

namespace {

using Rng = std::mt19937_64;

// ---------------------------------------------------------------- arguments

struct Args {
  double a, b;  // b only for the two-operand functions
};

struct Range;
using Draw = Args (*)(Rng&, const Range&, size_t index);

// A named set of arguments, drawn at random from its bounds; or, where size
// is set, a fixed list measured whole, whatever the count.
struct Range {
  const char* name;
  Draw draw;
  double lo, hi;            // the (first) operand's bounds, as draw reads them
  double lo2 = 0, hi2 = 0;  // the second operand's
  size_t (*size)() = nullptr;
};

// Log-uniform by binades: one between those of lo and hi drawn uniformly, 52
// random bits below the leading one, drawn again outside [lo, hi]. Not
// exp(uniform(log lo, log hi)): the logarithm of such an argument is all but
// the double drawn, and a logarithm would round correctly by itself.
double LogUniform(Rng& rng, double lo, double hi) {
  std::uniform_int_distribution<int> binade(std::ilogb(lo), std::ilogb(hi));
  for (;;) {
    const double x = std::ldexp(1 + double(rng() >> 12) * 0x1p-52, binade(rng));
    if (x >= lo && x <= hi) return x;
  }
}

double Uniform(Rng& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

double EitherSign(Rng& rng, double v) { return rng() & 1 ? -v : v; }

// Log-uniform magnitude in [lo, hi], positive.
Args Positive(Rng& rng, const Range& r, size_t) { return {LogUniform(rng, r.lo, r.hi), 0}; }

// Log-uniform magnitude in [lo, hi], either sign.
Args Symmetric(Rng& rng, const Range& r, size_t) {
  return {EitherSign(rng, LogUniform(rng, r.lo, r.hi)), 0};
}

// Uniform in [lo, hi].
Args Linear(Rng& rng, const Range& r, size_t) { return {Uniform(rng, r.lo, r.hi), 0}; }

// Uniform magnitude in [lo, hi], either sign.
Args LinearSymmetric(Rng& rng, const Range& r, size_t) {
  return {EitherSign(rng, Uniform(rng, r.lo, r.hi)), 0};
}

// An integer uniform in [lo, hi].
Args Integer(Rng& rng, const Range& r, size_t) {
  return {std::nearbyint(Uniform(rng, r.lo, r.hi)), 0};
}

// 1 - d or -(1 - d), d log-uniform in [lo, hi]: inside the ends of [-1, 1].
Args InsideOne(Rng& rng, const Range& r, size_t) {
  return {EitherSign(rng, 1 - LogUniform(rng, r.lo, r.hi)), 0};
}

// 1 + d, d log-uniform in [lo, hi].
Args AboveOne(Rng& rng, const Range& r, size_t) { return {1 + LogUniform(rng, r.lo, r.hi), 0}; }

// 1 + d or 1 - d, d log-uniform in [lo, hi].
Args AroundOne(Rng& rng, const Range& r, size_t) {
  const double d = LogUniform(rng, r.lo, r.hi);
  return {rng() & 1 ? 1 - d : 1 + d, 0};
}

// The double nearest k*pi/2 (pi to 320 bits), k < 2^64.
double HalfPiMultiple(uint64_t k) {
  static struct HalfPi {
    mpfr_t value, product;
    HalfPi() {
      mpfr_inits2(320, value, product, static_cast<mpfr_ptr>(nullptr));
      mpfr_const_pi(value, MPFR_RNDN);
      mpfr_div_2ui(value, value, 1, MPFR_RNDN);
    }
  } halfPi;
  mpfr_mul_ui(halfPi.product, halfPi.value, k, MPFR_RNDN);
  return mpfr_get_d(halfPi.product, MPFR_RNDN);
}

// The double nearest k*pi/2 moved by -3 to 3 ulps, k log-uniform in
// [lo, hi], either sign.
Args NearHalfPiMultiple(Rng& rng, const Range& r, size_t) {
  double x = HalfPiMultiple(uint64_t(LogUniform(rng, r.lo, r.hi)));
  for (int steps = int(rng() % 7) - 3; steps != 0; steps += steps > 0 ? -1 : 1)
    x = std::nextafter(x, steps > 0 ? INFINITY : 0.0);
  return {EitherSign(rng, x), 0};
}

// The double nearest a multiple of pi/2 in each binade from [1, 2) to
// [2^1023, 2^1024), by the search of reduction_cases.cpp, which covers every
// double of a binade. The nearest of all, 4.69e-19 from a multiple, is
// 6381956970095103 * 2^797 = 5.3193726483265414e+255, the known worst case
// of reduction for doubles; then come
//   45.553093477052002        = 6411027962775774 * 2^-47   6.19e-19
//   1.0638745296653083e+256   = 6381956970095103 * 2^798   9.37e-19
//   91.106186954104004        = 6411027962775774 * 2^-46   1.24e-18
//   14461176.67027838         = 7763785107565477 * 2^-29   1.70e-18
//   3.5761497296942663e+39    = 5916243447979695 * 2^79    1.82e-18
// and 1018 more, one for each other binade.
const std::vector<ReductionCase>& HardestToReduce() {
  static const std::vector<ReductionCase> cases = NearestToHalfPiMultiples();
  return cases;
}

size_t HardestToReduceCount() { return HardestToReduce().size(); }

Args HardestToReduceCase(Rng&, const Range&, size_t index) {
  return {HardestToReduce()[index].x, 0};
}

// Both operands log-uniform in their bounds, either sign.
Args SymmetricPair(Rng& rng, const Range& r, size_t) {
  return {EitherSign(rng, LogUniform(rng, r.lo, r.hi)),
          EitherSign(rng, LogUniform(rng, r.lo2, r.hi2))};
}

// A base log-uniform in [lo, hi], an exponent uniform in [lo2, hi2].
Args PowerPair(Rng& rng, const Range& r, size_t) {
  return {LogUniform(rng, r.lo, r.hi), Uniform(rng, r.lo2, r.hi2)};
}

// A base log-uniform in [lo, hi], either sign; an integral exponent uniform
// in [lo2, hi2].
Args IntegerPower(Rng& rng, const Range& r, size_t) {
  return {EitherSign(rng, LogUniform(rng, r.lo, r.hi)), std::nearbyint(Uniform(rng, r.lo2, r.hi2))};
}

// The exponent that takes the base to about 2^t, t uniform in [lo2, hi2].
Args ToPowerOfTwo(Rng& rng, const Range& r, double base) {
  return {base, Uniform(rng, r.lo2, r.hi2) / std::log2(base)};
}

// A base log-uniform in [lo, hi] or its reciprocal, the result near 2^t.
Args PowerBySize(Rng& rng, const Range& r, size_t) {
  const double base = LogUniform(rng, r.lo, r.hi);
  return ToPowerOfTwo(rng, r, rng() & 1 ? 1 / base : base);
}

// A base 1 + d or 1 - d, d log-uniform in [lo, hi], the result near 2^t:
// large exponents, which magnify the base's last bits.
Args PowerNearOne(Rng& rng, const Range& r, size_t) {
  const double d = LogUniform(rng, r.lo, r.hi);
  return ToPowerOfTwo(rng, r, rng() & 1 ? 1 - d : 1 + d);
}

// ---------------------------------------------------------------- ranges

constexpr double kSubnormalLow = 0x1p-1074;   // the smallest subnormal
constexpr double kSubnormalHigh = 0x1p-1022;  // the smallest normal
constexpr double kLargest = 1.7e308;

// clang-format off

// sin, cos, tan, cot.
const std::vector<Range> kTrigonometric = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, 1e5},
    {"huge", Symmetric, 1e5, 1e300},
    {"near k*pi/2, k<1e6", NearHalfPiMultiple, 1, 1e6},
    {"near k*pi/2, k<2^62", NearHalfPiMultiple, 1e6, 0x1p62},
    {"hardest to reduce", HardestToReduceCase, 0, 0, 0, 0, HardestToReduceCount},
};

// asin, acos.
const std::vector<Range> kArcSine = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"inside (-1, 1)", Linear, -1, 1},
    {"near -1 and 1", InsideOne, 0x1p-53, 0.01},
};

const std::vector<Range> kArcTangent = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, 1e5},
    {"huge", Symmetric, 1e5, 1e300},
};

// atan2(a, b), the angle of the point (b, a).
const std::vector<Range> kArcTangent2 = {
    {"around 1", SymmetricPair, 0.1, 10, 0.1, 10},
    {"tiny a/b", SymmetricPair, 1e-300, 1e-10, 0.1, 10},
    {"huge a/b", SymmetricPair, 0.1, 10, 1e-300, 1e-10},
    {"wide", SymmetricPair, 1e-300, 1e300, 1e-300, 1e300},
};

// sinh, cosh: the overflow from 710.48 on.
const std::vector<Range> kHyperbolic = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"small", Symmetric, 1e-10, 0.1},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, 700},
    {"near overflow", LinearSymmetric, 700, 711},
};

const std::vector<Range> kHyperbolicTangent = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"small", Symmetric, 1e-10, 0.1},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, 40},
};

const std::vector<Range> kAreaSine = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"small", Symmetric, 1e-10, 0.1},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, 1e5},
    {"huge", Symmetric, 1e5, 1e300},
};

const std::vector<Range> kAreaCosine = {
    {"near 1", AboveOne, 0x1p-52, 0.01},
    {"1 to 10", Positive, 1, 10},
    {"large", Positive, 10, 1e5},
    {"huge", Positive, 1e5, 1e300},
};

const std::vector<Range> kAreaTangent = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"small", Symmetric, 1e-10, 0.1},
    {"inside (-1, 1)", Linear, -1, 1},
    {"near -1 and 1", InsideOne, 0x1p-53, 0.01},
};

// e^x: the overflow from 709.78 on, subnormal results below -708.4, zero
// below -745.1.
const std::vector<Range> kExponential = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"small", Symmetric, 1e-10, 0.1},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, 700},
    {"near overflow", Linear, 700, 710},
    {"near underflow", Linear, -746, -700},
};

const std::vector<Range> kExponential2 = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"small", Symmetric, 1e-10, 0.1},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, 1000},
    {"near overflow", Linear, 1000, 1025},
    {"near underflow", Linear, -1076, -1000},
};

// 10^x; integral x goes through the built-in's table of 10^n.
const std::vector<Range> kExponential10 = {
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"small", Symmetric, 1e-10, 0.1},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, 300},
    {"near overflow", Linear, 300, 309},
    {"near underflow", Linear, -324.5, -300},
    {"integers", Integer, -324, 309},
};

// ln, log2, log10.
const std::vector<Range> kLogarithm = {
    {"subnormal", Positive, kSubnormalLow, kSubnormalHigh},
    {"tiny", Positive, 1e-300, 1e-10},
    {"near 1", AroundOne, 0x1p-53, 0.01},
    {"around 1", Positive, 0.1, 10},
    {"large", Positive, 10, kLargest},
};

// pow(a, b) = a^b.
const std::vector<Range> kPower = {
    {"around 1", PowerPair, 0.1, 10, -10, 10},
    {"integer exponents", IntegerPower, 0.5, 2, -1000, 1000},
    {"tiny bases", PowerPair, 1e-300, 1e-10, -1, 1},
    {"huge bases", PowerPair, 1e10, 1e300, -1, 1},
    {"large results", PowerBySize, 1.5, 1e300, 900, 1030},
    {"tiny results", PowerBySize, 1.5, 1e300, -1080, -900},
    {"bases near 1", PowerNearOne, 0x1p-53, 0.01, -1000, 1000},
};

const std::vector<Range> kCubeRoot = {
    {"subnormal", Symmetric, kSubnormalLow, kSubnormalHigh},
    {"tiny", Symmetric, 1e-300, 1e-10},
    {"around 1", Symmetric, 0.1, 10},
    {"large", Symmetric, 10, kLargest},
};

// clang-format on

// ---------------------------------------------------------------- functions

using Exact1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using Exact2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
using Libc1 = double (*)(double);
using Libc2 = double (*)(double, double);

// The C library has no cot; this is what a program without one computes.
double CotFromTan(double x) { return 1.0 / std::tan(x); }

struct Function {
  const char* name;  // the built-in's
  const std::vector<Range>* ranges;
  Exact1 exact1;  // MPFR's function, by the built-in's arity
  Exact2 exact2;
  Libc1 libc1;  // the C library's
  Libc2 libc2;
};

// clang-format off
const Function kFunctions[] = {
    {"sin",   &kTrigonometric,     mpfr_sin,   nullptr,    sin,        nullptr},
    {"cos",   &kTrigonometric,     mpfr_cos,   nullptr,    cos,        nullptr},
    {"tan",   &kTrigonometric,     mpfr_tan,   nullptr,    tan,        nullptr},
    {"cot",   &kTrigonometric,     mpfr_cot,   nullptr,    CotFromTan, nullptr},
    {"asin",  &kArcSine,           mpfr_asin,  nullptr,    asin,       nullptr},
    {"acos",  &kArcSine,           mpfr_acos,  nullptr,    acos,       nullptr},
    {"atan",  &kArcTangent,        mpfr_atan,  nullptr,    atan,       nullptr},
    {"atan2", &kArcTangent2,       nullptr,    mpfr_atan2, nullptr,    atan2},
    {"sinh",  &kHyperbolic,        mpfr_sinh,  nullptr,    sinh,       nullptr},
    {"cosh",  &kHyperbolic,        mpfr_cosh,  nullptr,    cosh,       nullptr},
    {"tanh",  &kHyperbolicTangent, mpfr_tanh,  nullptr,    tanh,       nullptr},
    {"asinh", &kAreaSine,          mpfr_asinh, nullptr,    asinh,      nullptr},
    {"acosh", &kAreaCosine,        mpfr_acosh, nullptr,    acosh,      nullptr},
    {"atanh", &kAreaTangent,       mpfr_atanh, nullptr,    atanh,      nullptr},
    {"exp",   &kExponential,       mpfr_exp,   nullptr,    exp,        nullptr},
    {"exp2",  &kExponential2,      mpfr_exp2,  nullptr,    exp2,       nullptr},
    {"exp10", &kExponential10,     mpfr_exp10, nullptr,    exp10,      nullptr},
    {"ln",    &kLogarithm,         mpfr_log,   nullptr,    log,        nullptr},
    {"log2",  &kLogarithm,         mpfr_log2,  nullptr,    log2,       nullptr},
    {"log10", &kLogarithm,         mpfr_log10, nullptr,    log10,      nullptr},
    {"pow",   &kPower,             nullptr,    mpfr_pow,   nullptr,    pow},
    {"cbrt",  &kCubeRoot,          mpfr_cbrt,  nullptr,    cbrt,       nullptr},
};
// clang-format on

// The built-in's position in ExprFunctionNames and ExprFunctionTable, or -1.
int BuiltinIndex(const char* name) {
  for (int n = 0; n < vorn::kBuiltinCount; ++n)
    if (std::strcmp(ExprFunctionNames[n], name) == 0) return n;
  return -1;
}

double CallOurs(int index, Args args) {
  uint16_t status = 0;
  return CallBuiltin(ExprFunctionTable[index], args.a, args.b, vorn::kBuiltins[index].arity, 0,
                     &status);
}

double CallLibc(const Function& f, Args args) {
  return f.libc1 != nullptr ? f.libc1(args.a) : f.libc2(args.a, args.b);
}

// ---------------------------------------------------------------- reference

enum class Exact { kFinite, kOutOfRange, kUndefined };

// MPFR's values for one argument at a time; the variables are kept from one
// argument to the next.
class Reference {
 public:
  Reference() {
    mpfr_inits2(53, a_, b_, rounded_, static_cast<mpfr_ptr>(nullptr));
    mpfr_inits2(256, exact_, difference_, static_cast<mpfr_ptr>(nullptr));
  }
  ~Reference() {
    mpfr_clears(a_, b_, rounded_, exact_, difference_, static_cast<mpfr_ptr>(nullptr));
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // The exact value of f at args, and when it is finite and within the
  // double range, its correctly rounded double.
  Exact Compute(const Function& f, Args args) {
    mpfr_set_d(a_, args.a, MPFR_RNDN);
    mpfr_set_d(b_, args.b, MPFR_RNDN);
    EvaluateInMpfr(f, exact_);
    if (mpfr_nan_p(exact_)) return Exact::kUndefined;
    if (mpfr_inf_p(exact_)) return Exact::kOutOfRange;  // a pole
    rounded = RoundedToDouble(f);
    if (std::isinf(rounded)) return Exact::kOutOfRange;
    const long spacing = mpfr_zero_p(exact_) ? kSubnormalExponent : mpfr_get_exp(exact_) - 53;
    ulpExponent_ = spacing < kSubnormalExponent ? kSubnormalExponent : spacing;
    return Exact::kFinite;
  }

  // |result - exact| in ulps of the exact value; infinite for a result that
  // is not a finite number.
  double ErrorInExactUlps(double result) {
    if (!std::isfinite(result)) return INFINITY;
    mpfr_sub_d(difference_, exact_, result, MPFR_RNDN);
    mpfr_abs(difference_, difference_, MPFR_RNDN);
    mpfr_mul_2si(difference_, difference_, -ulpExponent_, MPFR_RNDN);
    return mpfr_get_d(difference_, MPFR_RNDN);
  }

  double rounded = 0;  // after a finite Compute: the correctly rounded double

 private:
  static constexpr long kSubnormalExponent = -1074;  // the spacing of the subnormals

  int EvaluateInMpfr(const Function& f, mpfr_ptr to) {
    return f.exact1 != nullptr ? f.exact1(to, a_, MPFR_RNDN) : f.exact2(to, a_, b_, MPFR_RNDN);
  }

  // MPFR at 53 bits in the double's exponent range (a value is m * 2^e with
  // 1/2 <= m < 1), subnormals rounded at their own spacing.
  double RoundedToDouble(const Function& f) {
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    const int ternary = EvaluateInMpfr(f, rounded_);
    mpfr_subnormalize(rounded_, ternary, MPFR_RNDN);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return mpfr_get_d(rounded_, MPFR_RNDN);
  }

  mpfr_t a_, b_, rounded_, exact_, difference_;
  long ulpExponent_ = 0;
};

// ---------------------------------------------------------------- measuring

// The errors of one implementation over one range.
// ---------------------------------------------------------------- 64 bits

// The built-in's own 64-bit result against the exact value, in ulps at 64
// bits (2^(e-63) for 2^e <= |exact| < 2^(e+1), 2^-16445 at the least): the
// measure of exact/builtin_bounds.h. Half the arguments keep the double
// drawn, half have 11 random bits more below it, as a routine's computed
// argument has; an exact value beyond the x87's range, or undefined, is not
// measured.
class MachineReference {
 public:
  MachineReference() { mpfr_inits2(256, a_, b_, exact_, difference_, static_cast<mpfr_ptr>(nullptr)); }
  ~MachineReference() { mpfr_clears(a_, b_, exact_, difference_, static_cast<mpfr_ptr>(nullptr)); }
  MachineReference(const MachineReference&) = delete;
  MachineReference& operator=(const MachineReference&) = delete;

  // The error of the built-in at args widened as above; NAN where not
  // measured, INFINITY for a fault.
  double Error(const Function& f, int index, Args args, Rng& rng, long double& a, long double& b) {
    a = Widened(args.a, rng);
    b = f.exact2 != nullptr ? Widened(args.b, rng) : 0.0L;
    // pow squares an integral exponent up to 64; that the check follows
    // operation by operation, not by pow's bound.
    if (f.exact2 == mpfr_pow && std::nearbyint(b) == b && std::fabs(b) <= kMostSquaredExponent) return NAN;
    mpfr_set_ld(a_, a, MPFR_RNDN);
    mpfr_set_ld(b_, b, MPFR_RNDN);
    if (f.exact1 != nullptr) f.exact1(exact_, a_, MPFR_RNDN);
    else f.exact2(exact_, a_, b_, MPFR_RNDN);
    if (!mpfr_number_p(exact_) || (mpfr_regular_p(exact_) && mpfr_get_exp(exact_) > kMachineEmax))
      return NAN;
    long double result = 0;
    CallBuiltinExtended(ExprFunctionTable[index], &a, &b, vorn::kBuiltins[index].arity, &result);
    if (!std::isfinite(result)) return INFINITY;
    const long ulp = mpfr_zero_p(exact_) ? kLeast : std::max(long(mpfr_get_exp(exact_)) - 64, kLeast);
    mpfr_set_ld(difference_, result, MPFR_RNDN);
    mpfr_sub(difference_, difference_, exact_, MPFR_RNDN);
    mpfr_abs(difference_, difference_, MPFR_RNDN);
    mpfr_mul_2si(difference_, difference_, -ulp, MPFR_RNDN);
    return mpfr_get_d(difference_, MPFR_RNDN);
  }

 private:
  static constexpr long kMachineEmax = 16384;  // beyond 2^16384: no x87 value
  static constexpr long kLeast = -16445;       // the x87's least denormal
  static constexpr int kMostSquaredExponent = 64;

  static long double Widened(double v, Rng& rng) {
    const long double x = v;
    if (!std::isfinite(v) || v == 0 || (rng() & 1) == 0) return x;
    const int k = int(rng() % 2047) - 1023;  // in units of 2^-63 of x: the 11 bits below a double
    return x + std::ldexp(x, -63) * k;
  }

  mpfr_t a_, b_, exact_, difference_;
};

struct MachineTally {
  double maxError = 0;
  long double worstA = NAN, worstB = NAN;
  long measured = 0;

  void Add(double error, long double a, long double b) {
    if (std::isnan(error)) return;
    ++measured;
    if (error > maxError || measured == 1) maxError = error, worstA = a, worstB = b;
  }
};

struct Tally {
  long results = 0, correct = 0, faults = 0;
  double maxError = 0, errorSum = 0;  // the sum over the finite results
  Args worst{NAN, NAN};

  void Add(double result, double error, double rounded, Args args) {
    if (results == 0 || error > maxError) maxError = error, worst = args;
    ++results;
    if (result == rounded) ++correct;
    if (std::isfinite(result)) {
      errorSum += error;
    } else {
      ++faults;
    }
  }
};

struct RangeResult {
  long measured = 0, outOfRange = 0, undefined = 0;
  Tally ours, libc;
  MachineTally machine;
};

RangeResult MeasureRange(const Function& f, int index, const Range& range, size_t count, Rng& rng,
                         Reference& reference, MachineReference& machine) {
  RangeResult result;
  const size_t n = range.size != nullptr ? range.size() : count;
  for (size_t i = 0; i < n; ++i) {
    const Args args = range.draw(rng, range, i);
    long double a = 0, b = 0;
    const double machineError = machine.Error(f, index, args, rng, a, b);
    result.machine.Add(machineError, a, b);
    const Exact exact = reference.Compute(f, args);
    if (exact == Exact::kUndefined) ++result.undefined;
    if (exact == Exact::kOutOfRange) ++result.outOfRange;
    if (exact != Exact::kFinite) continue;
    ++result.measured;
    const double ours = CallOurs(index, args), libc = CallLibc(f, args);
    result.ours.Add(ours, reference.ErrorInExactUlps(ours), reference.rounded, args);
    result.libc.Add(libc, reference.ErrorInExactUlps(libc), reference.rounded, args);
  }
  return result;
}

// ---------------------------------------------------------------- output

std::string ProcessorModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
  }
  return "unknown";
}

std::string Argument(const Function& f, Args args) {
  char text[64];
  if (f.exact1 != nullptr) {
    std::snprintf(text, sizeof text, "%.17g", args.a);
  } else {
    std::snprintf(text, sizeof text, "%.17g, %.17g", args.a, args.b);
  }
  return text;
}

// The argument column is wide enough for one operand; the pairs of atan2
// and pow stretch their lines.
constexpr int kArgumentWidth = 24;

void PrintHardestToReduce() {
  const ReductionCase* nearest = &HardestToReduce().front();
  for (const ReductionCase& c : HardestToReduce())
    if (c.distance < nearest->distance) nearest = &c;
  std::printf("hardest to reduce: %.17g, %.3g from a multiple of pi/2\n", nearest->x,
              nearest->distance);
}

void PrintHeader(uint64_t seed, size_t count) {
  std::printf("processor: %s\n", ProcessorModel().c_str());
  std::printf(
      "reference: MPFR %s at 256 bits, the correctly rounded double at 53 bits; "
      "beside the C library of glibc %s\n",
      mpfr_get_version(), gnu_get_libc_version());
  std::printf(
      "arguments: %zu per range (hardest to reduce: one per binade), mt19937_64 "
      "seeded with {seed, built-in, range}, seed %" PRIu64 "\n",
      count, seed);
  PrintHardestToReduce();
  std::printf(
      "errors in ulps of the exact value; max at the argument shown (a, b for "
      "atan2(a, b) and pow(a, b)); mean over the finite results;\n"
      "CR: the share of results that are the correctly rounded double; faults: NaN "
      "or infinity where the exact value is finite (an infinite error);\n"
      "skipped: the exact value beyond the double range (over) or undefined (nan); "
      "the C library has no cot: its column is 1.0/tan(x) in double.\n\n");
  const int group = 9 + 1 + kArgumentWidth + 1 + 9 + 1 + 8 + 1 + 6;
  std::printf("%-6s %-20s %9s %15s | %-*s | %s\n", "", "", "", "skipped", group, "vorn",
              "C library");
  std::printf("%-6s %-20s %9s %8s %6s", "func", "range", "measured", "over", "nan");
  for (int column = 0; column < 2; ++column)
    std::printf(" | %9s %-*s %9s %8s %6s", "max ulp", kArgumentWidth, "at", "mean", "CR %",
                "faults");
  std::printf(" | %9s %6s %s\n", "64 bits", "bound", "at");
}

void PrintTally(const Function& f, const Tally& t) {
  const long finite = t.results - t.faults;
  const double mean = finite > 0 ? t.errorSum / double(finite) : 0;
  const double share = t.results > 0 ? 100.0 * double(t.correct) / double(t.results) : 0;
  std::printf(" | %9.4g %-*s %9.4g %8.4f %6ld", t.maxError, kArgumentWidth,
              Argument(f, t.worst).c_str(), mean, share, t.faults);
}

void PrintLine(const Function& f, const Range& range, const RangeResult& r) {
  std::printf("%-6s %-20s %9ld %8ld %6ld", f.name, range.name, r.measured, r.outOfRange,
              r.undefined);
  PrintTally(f, r.ours);
  PrintTally(f, r.libc);
  const exact::BuiltinBound* bound = exact::FindBuiltinBound(f.name);
  std::printf(" | %9.4g %6.3g ", r.machine.maxError, bound ? bound->ulps : NAN);
  if (f.exact1 != nullptr) std::printf("%.21Lg\n", r.machine.worstA);
  else std::printf("%.21Lg, %.21Lg\n", r.machine.worstA, r.machine.worstB);
  std::fflush(stdout);
}

// ---------------------------------------------------------------- main

struct Options {
  size_t count = 1000000;
  const char* function = nullptr;  // all when null
  uint64_t seed = 20240917;
  double failAbove = -1;  // with --fail-above: the largest error the built-ins may have
  bool checkBounds = false;  // with --check-bounds: fail where the 64-bit error exceeds its bound
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--count") == 0 && hasValue) {
      options.count = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--function") == 0 && hasValue) {
      options.function = argv[++i];
    } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--fail-above") == 0 && hasValue) {
      options.failAbove = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--check-bounds") == 0) {
      options.checkBounds = true;
    } else {
      return false;
    }
  }
  if (options.function == nullptr) return true;
  for (const Function& f : kFunctions)
    if (std::strcmp(f.name, options.function) == 0) return true;
  std::fprintf(stderr, "accuracy_bench: no function %s\n", options.function);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: accuracy_bench [--count N] [--function NAME] [--seed S] [--fail-above ULP] [--check-bounds]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  PrintHeader(options.seed, options.count);
  Reference reference;
  MachineReference machine;
  int failures = 0;
  for (const Function& f : kFunctions) {
    if (options.function != nullptr && std::strcmp(f.name, options.function) != 0) continue;
    const int index = BuiltinIndex(f.name);
    if (index < 0 || (vorn::kBuiltins[index].arity == 2) != (f.exact2 != nullptr)) {
      std::fprintf(stderr, "accuracy_bench: the library has no built-in %s of this arity\n",
                   f.name);
      return 1;
    }
    for (size_t r = 0; r < f.ranges->size(); ++r) {
      std::seed_seq seeds{uint32_t(options.seed), uint32_t(options.seed >> 32), uint32_t(index),
                          uint32_t(r)};
      Rng rng(seeds);
      const Range& range = (*f.ranges)[r];
      const RangeResult result = MeasureRange(f, index, range, options.count, rng, reference, machine);
      PrintLine(f, range, result);
      const exact::BuiltinBound* bound = exact::FindBuiltinBound(f.name);
      if (options.checkBounds && (bound == nullptr || !(result.machine.maxError <= bound->ulps))) {
        std::printf("  ^ beyond the bound at 64 bits in exact/builtin_bounds.h\n");
        ++failures;
      }
      if (options.failAbove >= 0 &&
          (result.ours.maxError > options.failAbove || result.ours.faults > 0)) {
        std::printf("  ^ beyond %g ulp, or faults\n", options.failAbove);
        ++failures;
      }
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%.0f s\n", elapsed.count());
  return failures > 0 ? 1 : 0;
}
