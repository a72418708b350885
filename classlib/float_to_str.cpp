#include "classlib/float_to_str.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : int {
  kShownDigits = 15,    // significant digits of the result text
  kPrintedDigits = 41,  // digits read from the exact expansion (beyond the 16th only to
                        // keep printf's own rounding far from the 16th digit)
  kFixedLowest = -3,    // fixed notation for the exponent E in [kFixedLowest, kFixedHighest]
  kFixedHighest = 15,
};
enum : size_t { kExpansionSize = 64 };  // "d.<40 digits>e-324" and its zero

// value = 0.d1...dn x 10^exponent, with n <= 15 and no trailing zeros.
struct Decimal {
  char digits[kShownDigits + 1];
  int count;
  int exponent;
};

// The 15 significant digits of a finite positive value, the 15th raised when
// the 16th is 5 or more.
Decimal ToDecimal(double value) {
  char expansion[kExpansionSize];
  std::snprintf(expansion, sizeof expansion, "%.*e", kPrintedDigits - 1, value);
  Decimal d;
  d.digits[0] = expansion[0];
  std::memcpy(d.digits + 1, expansion + 2, kShownDigits - 1);
  d.digits[kShownDigits] = '\0';
  const char sixteenth = expansion[2 + kShownDigits - 1];
  d.exponent = std::atoi(std::strchr(expansion, 'e') + 1) + 1;
  if (sixteenth >= '5') {
    int i = kShownDigits - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {  // 999...9 became 1000...0
      d.digits[0] = '1';
      ++d.exponent;
    }
  }
  d.count = kShownDigits;
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  return d;
}

// Appends to out at *at; the caller's buffer holds the longest text.
void Put(char* out, size_t& at, char c) { out[at++] = c; }
void PutDigits(char* out, size_t& at, const char* digits, int count) {
  for (int i = 0; i < count; ++i) Put(out, at, digits[i]);
}

void WriteFixed(const Decimal& d, char separator, char* out, size_t& at) {
  if (d.exponent <= 0) {
    Put(out, at, '0');
    if (d.count == 0) return;
    Put(out, at, separator);
    for (int i = 0; i < -d.exponent; ++i) Put(out, at, '0');
    PutDigits(out, at, d.digits, d.count);
    return;
  }
  for (int i = 0; i < d.exponent; ++i) Put(out, at, i < d.count ? d.digits[i] : '0');
  if (d.count > d.exponent) {
    Put(out, at, separator);
    PutDigits(out, at, d.digits + d.exponent, d.count - d.exponent);
  }
}

void WriteScientific(const Decimal& d, char separator, char* out, size_t& at) {
  Put(out, at, d.digits[0]);
  if (d.count > 1) {
    Put(out, at, separator);
    PutDigits(out, at, d.digits + 1, d.count - 1);
  }
  at += static_cast<size_t>(std::snprintf(out + at, kFloatTextSize - at, "E%d", d.exponent - 1));
}

}  // namespace

void FloatToStr(double value, char separator, char* out) {
  if (std::isnan(value)) {
    std::snprintf(out, kFloatTextSize, "NAN");
    return;
  }
  if (std::isinf(value)) {
    std::snprintf(out, kFloatTextSize, value < 0 ? "-INF" : "INF");
    return;
  }
  if (value == 0) {
    std::snprintf(out, kFloatTextSize, "0");
    return;
  }
  size_t at = 0;
  if (value < 0) Put(out, at, '-');
  const Decimal d = ToDecimal(std::fabs(value));
  if (d.exponent >= kFixedLowest && d.exponent <= kFixedHighest)
    WriteFixed(d, separator, out, at);
  else
    WriteScientific(d, separator, out, at);
  out[at] = '\0';
}

char UserDecimalSeparator() {
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  // A separator of more than one byte (a multibyte character) has no place in
  // single-byte text.
  const char separator = radix && radix[0] && !radix[1] ? radix[0] : '.';
  freelocale(user);
  return separator;
}
