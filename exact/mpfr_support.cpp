/*
 * Supports the reference: a precision that keeps a sum exact, a per-thread switch to the C locale,
 * and name comparison that ignores case.
 */
#include "exact/mpfr_support.h"

#include <algorithm>

namespace exact {

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

mpfr_prec_t ExactSumPrecision(mpfr_srcptr a, mpfr_srcptr b) {
  // A zero, infinity or NaN adds no significant bits, so the wider of the two precisions holds the
  // sum.
  if (!mpfr_regular_p(a) || !mpfr_regular_p(b))
    return std::max(mpfr_get_prec(a), mpfr_get_prec(b));
  // Bits from the higher leading bit down to the lower last bit, and one for
  // the carry.
  const long high = std::max(mpfr_get_exp(a), mpfr_get_exp(b));
  // Example: 1 at 53 bits (exponent 1) and 2^-100 at 53 bits (exponent -99) give high 1 and low
  // -152, so the sum needs 154 bits.
  const long low = std::min(mpfr_get_exp(a) - long(mpfr_get_prec(a)), mpfr_get_exp(b) - long(mpfr_get_prec(b)));
  return mpfr_prec_t(std::min(high - low + 1, long(kExactPrecisionLimit)));
}

CLocaleScope::CLocaleScope() {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  saved = uselocale(cLocale);
}

CLocaleScope::~CLocaleScope() { uselocale(saved); }

bool NameIs(const char* spelled, size_t length, const char* name) {
  for (size_t i = 0; i < length; ++i)
    if (name[i] == '\0' || FoldCase(spelled[i]) != FoldCase(name[i])) return false;
  // Spelled "pi" of length 2 against "pie" fails here, at the name's third character.
  return name[length] == '\0';
}

}  // namespace exact
