#include "analysis/double_line.h"

#include <cmath>
#include <cstdio>

#include "analysis/evaluator.h"
#include "analysis/tree.h"
#include "exact/mpfr_support.h"

namespace analysis {

namespace {

// From here on the error is written with an exponent, as in the exact line.
constexpr long kScientificError = 1000000000;

// ulp(d) = 2^UlpExponent(d), as the exact line takes it.
long UlpExponent(double d) {
  if (std::fabs(d) < 0x1p-1022) return -1074;
  return long(std::ilogb(d)) - 52;
}

}  // namespace

void EvaluateTextInDouble(const char* text, DoubleOutcome& out) {
  Tree tree;
  out.accepted = Parse(text, tree);
  out.value = out.accepted ? EvaluateInDouble(tree) : NAN;
}

void FormatDoubleLine(const DoubleOutcome& computed, const exact::Outcome& exact, char* line) {
  const double v = computed.value;
  if (!computed.accepted) {
    std::snprintf(line, kDoubleLineSize, "double: unknown");
    return;
  }
  if (std::isnan(v)) {
    std::snprintf(line, kDoubleLineSize, "double: nan");
    return;
  }
  if (std::isinf(v)) {
    std::snprintf(line, kDoubleLineSize, "double: %s", v > 0 ? "inf" : "-inf");
    return;
  }
  exact::CLocaleScope cLocale;
  if (exact.verdict != exact::Verdict::kValue) {
    std::snprintf(line, kDoubleLineSize, "double: %.17g", v);
    return;
  }
  // The distance in ulps of v, as exact::ErrorInShownUlps measures it, but
  // kept in MPFR: 0 against an exact 1 is 2^1074 ulps, beyond the double range.
  exact::WideRange range;
  exact::Number shown(exact::kDoubleBits);
  mpfr_set_d(shown.value, v, MPFR_RNDN);
  exact::Number error{int(exact::ExactSumPrecision(shown.value, exact.value.value))};
  mpfr_sub(error.value, shown.value, exact.value.value, MPFR_RNDN);
  mpfr_abs(error.value, error.value, MPFR_RNDN);
  mpfr_mul_2si(error.value, error.value, -UlpExponent(v), MPFR_RNDN);
  char figure[40];
  mpfr_snprintf(figure, sizeof figure, mpfr_cmp_si(error.value, kScientificError) >= 0 ? "%.1Re" : "%.1Rf", error.value);
  std::snprintf(line, kDoubleLineSize, "double: %.17g  error: %s ulp", v, figure);
}

}  // namespace analysis
