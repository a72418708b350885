/*
 * Swaps each decimal point that follows a digit for the separator, in place.
 */
#include "app/decimal_separator.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void UseDecimalSeparator(char* text, char separator) {
  if (separator == '.' || text[0] == '\0') return;
  // Starts at index 1, so c[-1] always exists.
  for (char* c = text + 1; *c; ++c)
    if (*c == '.' && IsDigit(c[-1])) *c = separator;
}
