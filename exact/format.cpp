// The distance of a shown double from the exact value in ulps, and the line
// that reports both.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

namespace {

// |shown - exact| / ulp(shown), exactly, into error (whose precision it sets).
void ScaledError(double shown, const mpfr_t exact, Number& error) {
  WideRange range;
  Number shownValue(kDoubleBits);
  mpfr_set_d(shownValue.value, shown, MPFR_RNDN);
  mpfr_set_prec(error.value, ExactSumPrecision(shownValue.value, exact));
  mpfr_sub(error.value, shownValue.value, exact, MPFR_RNDN);
  mpfr_abs(error.value, error.value, MPFR_RNDN);
  mpfr_mul_2si(error.value, error.value, -UlpExponent(shown), MPFR_RNDN);
}

// E near 0.5 with as many decimals as it takes (up to kMostDecimals) to show
// on which side of 0.5 it lies: rounded to nearest while that does not give
// 0.5, else at kMostDecimals away from 0.5. Only a true tie reads 0.5.
constexpr double kNearHalfFrom = 0.45, kNearHalfTo = 0.55;
constexpr int kMostDecimals = 6;

void FormatNearHalf(const Number& error, char* text, size_t size) {
  const int side = mpfr_cmp_d(error.value, 0.5);
  if (side == 0) {
    std::snprintf(text, size, "0.5");
    return;
  }
  const double e = mpfr_get_d(error.value, MPFR_RNDN);
  for (int decimals = 1; decimals <= kMostDecimals; ++decimals) {
    std::snprintf(text, size, "%.*f", decimals, e);
    if (std::strtod(text, nullptr) != 0.5) return;
  }
  const double scale = std::pow(10.0, kMostDecimals);
  const double away = side > 0 ? std::ceil(e * scale) : std::floor(e * scale);
  std::snprintf(text, size, "%.*f", kMostDecimals, (side > 0 ? std::fmax(away, 0.5 * scale + 1)
                                                             : std::fmin(away, 0.5 * scale - 1)) / scale);
}

}  // namespace

double ErrorInShownUlps(double shown, const mpfr_t exact) {
  if (!std::isfinite(shown) || mpfr_nan_p(exact)) return NAN;
  if (mpfr_inf_p(exact)) return INFINITY;
  Number error;
  ScaledError(shown, exact, error);
  return mpfr_get_d(error.value, MPFR_RNDN);
}

void FormatExactLine(double shown, const Outcome& exact, char* line) {
  if (exact.verdict != Verdict::kValue) {
    std::snprintf(line, kExactLineSize, "%s", VerdictText(exact.verdict));
    return;
  }
  const double error = ErrorInShownUlps(shown, exact.value.value);
  CLocaleScope cLocale;
  if (error >= kNearHalfFrom && error <= kNearHalfTo) {
    enum : size_t { kErrorTextSize = 16 };
    char text[kErrorTextSize];
    Number scaled;
    ScaledError(shown, exact.value.value, scaled);
    FormatNearHalf(scaled, text, sizeof text);
    mpfr_snprintf(line, kExactLineSize, "exact: %.32Rg  error: %s ulp", exact.value.value, text);
    return;
  }
  const char* format = error >= kScientificError ? "exact: %.32Rg  error: %.1e ulp" : "exact: %.32Rg  error: %.1f ulp";
  mpfr_snprintf(line, kExactLineSize, format, exact.value.value, error);
}

}  // namespace exact
