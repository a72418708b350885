#include "tests/support/known_inaccuracies.h"

#include <strings.h>

#include <cmath>

namespace {

constexpr double kLargeTrigArgument = 1e9;

// |a| > 1e9: from 2^30 (about 1.07e9) on, sin, cos, tan and cot still use
// the x87's reduction by its 66-bit pi, which loses the result there.
bool Far(const mpfr_t a) {
  return mpfr_number_p(a) && std::fabs(mpfr_get_d(a, MPFR_RNDN)) > kLargeTrigArgument;
}

struct KnownInaccuracy {
  const char* builtin;
  bool (*touches)(const mpfr_t argument);  // of the first operand
  const char* description;
};

const KnownInaccuracy kKnownInaccuracies[] = {
    {"sin", Far, "sin beyond 1e9"},
    {"cos", Far, "cos beyond 1e9"},
    {"tan", Far, "tan beyond 1e9"},
    {"cot", Far, "cot beyond 1e9"},
};

}  // namespace

const char* KnownInaccuracyOf(const char* name, const mpfr_t* operands, int count) {
  if (count < 1) return nullptr;
  for (const KnownInaccuracy& row : kKnownInaccuracies)
    if (strcasecmp(name, row.builtin) == 0 && row.touches(operands[0])) return row.description;
  return nullptr;
}
