#include "tests/support/known_inaccuracies.h"

#include <strings.h>

namespace {

// A built-in whose results the checks do not judge where touches says so.
struct KnownInaccuracy {
  const char* builtin;
  bool (*touches)(const mpfr_t argument);  // of the first operand
  const char* description;
};

// No built-in is known to be inaccurate now: the rows end at the first
// without a name. A row names the built-in, the arguments it cannot handle
// and why, until the built-in is mended.
const KnownInaccuracy kKnownInaccuracies[] = {
    {nullptr, nullptr, nullptr},
};

}  // namespace

const char* KnownInaccuracyOf(const char* name, const mpfr_t* operands, int count) {
  if (count < 1) return nullptr;
  for (const KnownInaccuracy* row = kKnownInaccuracies; row->builtin != nullptr; ++row)
    if (strcasecmp(name, row->builtin) == 0 && row->touches(operands[0])) return row->description;
  return nullptr;
}
