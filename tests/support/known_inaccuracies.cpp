#include "tests/support/known_inaccuracies.h"

#include <strings.h>

#include <cmath>

namespace {

constexpr double kLargeTrigArgument = 1e9;
constexpr double kNearHalfPiMultiple = 1e-6;
constexpr double kLargeNegativeAcosh = -1e9;

// |a| > 1e9, where the x87's reduction by its 66-bit pi has lost the result,
// or a within 1e-6 of a nonzero multiple of pi/2, where the result (or its
// reciprocal) is near a zero and the same reduction error is a large part of
// it. Multiples of 0 are left out: near 0 no reduction takes place.
bool FarOrNearHalfPiMultiple(const mpfr_t a) {
  if (!mpfr_number_p(a)) return false;
  if (std::fabs(mpfr_get_d(a, MPFR_RNDN)) > kLargeTrigArgument) return true;
  // k = round(a / (pi/2)); the distance a - k*pi/2, with bits to spare.
  mpfr_t halfPi, k, distance;
  mpfr_inits2(mpfr_get_prec(a) + 64, halfPi, k, distance, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
  mpfr_div(k, a, halfPi, MPFR_RNDN);
  mpfr_round(k, k);
  mpfr_mul(distance, k, halfPi, MPFR_RNDN);
  mpfr_sub(distance, a, distance, MPFR_RNDN);
  const bool near = !mpfr_zero_p(k) && std::fabs(mpfr_get_d(distance, MPFR_RNDN)) <= kNearHalfPiMultiple;
  mpfr_clears(halfPi, k, distance, static_cast<mpfr_ptr>(nullptr));
  return near;
}

bool IsInteger(const mpfr_t a) { return mpfr_integer_p(a) != 0; }

bool BelowLargeNegative(const mpfr_t a) { return mpfr_cmp_d(a, kLargeNegativeAcosh) < 0; }

struct KnownInaccuracy {
  const char* builtin;
  bool (*touches)(const mpfr_t argument);  // of the first operand
  const char* description;
};

const KnownInaccuracy kKnownInaccuracies[] = {
    {"sin", FarOrNearHalfPiMultiple, "sin beyond 1e9 or within 1e-6 of a nonzero multiple of pi/2"},
    {"cos", FarOrNearHalfPiMultiple, "cos beyond 1e9 or within 1e-6 of a nonzero multiple of pi/2"},
    {"tan", FarOrNearHalfPiMultiple, "tan beyond 1e9 or within 1e-6 of a nonzero multiple of pi/2"},
    {"cot", FarOrNearHalfPiMultiple, "cot beyond 1e9 or within 1e-6 of a nonzero multiple of pi/2"},
    {"exp10", IsInteger, "exp10 of an integer"},
    {"acosh", BelowLargeNegative, "acosh below -1e9"},
};

}  // namespace

const char* KnownInaccuracyOf(const char* name, const mpfr_t* operands, int count) {
  if (count < 1) return nullptr;
  for (const KnownInaccuracy& row : kKnownInaccuracies)
    if (strcasecmp(name, row.builtin) == 0 && row.touches(operands[0])) return row.description;
  return nullptr;
}
