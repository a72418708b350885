// The distance of a shown double from the exact value in ulps, and the line
// that reports both.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "exact/mpfr_support.h"
#include "exact/reference.h"

namespace exact {

namespace {

// From here on the error is written with an exponent.
constexpr double kScientificError = 1e9;

// ulp(d) = 2^UlpExponent(d): 2^(e-52) for a normal d with 2^e <= |d| <
// 2^(e+1), 2^-1074 for 0 and the subnormals.
long UlpExponent(double d) {
  if (std::fabs(d) < DBL_MIN) return -1074;
  return long(std::ilogb(d)) - 52;
}

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kUndefined:
      return "exact: undefined";
    case Verdict::kOutOfRange:
      return "exact: out of range";
    case Verdict::kValue:
    case Verdict::kRejected:
      break;
  }
  return "exact: unknown";
}

}  // namespace

double UlpError(double shown, const mpfr_t exact) {
  if (!std::isfinite(shown) || mpfr_nan_p(exact)) return NAN;
  if (mpfr_inf_p(exact)) return INFINITY;
  WideRange range;
  Number shownValue(kDoubleBits);
  mpfr_set_d(shownValue.value, shown, MPFR_RNDN);
  Number difference{int(ExactSumPrecision(shownValue.value, exact))};
  mpfr_sub(difference.value, shownValue.value, exact, MPFR_RNDN);
  mpfr_abs(difference.value, difference.value, MPFR_RNDN);
  mpfr_mul_2si(difference.value, difference.value, -UlpExponent(shown), MPFR_RNDN);
  return mpfr_get_d(difference.value, MPFR_RNDN);
}

void FormatExactLine(double shown, const Outcome& exact, char* line) {
  if (exact.verdict != Verdict::kValue) {
    std::snprintf(line, kExactLineSize, "%s", VerdictText(exact.verdict));
    return;
  }
  const double error = UlpError(shown, exact.value.value);
  const char* format = error >= kScientificError ? "exact: %.32Rg  error: %.1e ulp" : "exact: %.32Rg  error: %.1f ulp";
  CLocaleScope cLocale;
  mpfr_snprintf(line, kExactLineSize, format, exact.value.value, error);
}

}  // namespace exact
