#include "vorn/tokenize.h"

#include <charconv>

#include "vorn/names.h"

namespace vorn {

namespace {

// Length of the number at p: digits [ "." digits ] | "." digits, then an
// exponent [eE][+-]digits when digits follow. 0 when none starts here.
size_t NumberLength(const char* p) {
  size_t n = 0;
  while (IsDigit(p[n])) ++n;
  size_t integerDigits = n;
  if (p[n] == '.') {
    ++n;
    while (IsDigit(p[n])) ++n;
  }
  if (n == integerDigits + (p[integerDigits] == '.') && integerDigits == 0) return 0;  // "." alone
  if (p[n] == 'e' || p[n] == 'E') {
    size_t e = n + 1;
    if (p[e] == '+' || p[e] == '-') ++e;
    if (IsDigit(p[e])) {
      while (IsDigit(p[e])) ++e;
      n = e;
    }
  }
  return n;
}

// Whether the number spelled at p (a valid number of that length) is below 1
// in magnitude: the decimal place of its first non-zero digit plus its
// exponent is negative.
bool BelowOne(const char* p, size_t length) {
  long place = 0;  // decimal place of the first non-zero digit, 0 for the units
  bool seen = false, fraction = false;
  size_t i = 0;
  for (; i < length && p[i] != 'e' && p[i] != 'E'; ++i) {
    if (p[i] == '.') {
      fraction = true;
    } else if (!seen && p[i] != '0') {
      seen = true;
      if (fraction) place = -1 - place;
    } else if (seen && !fraction) {
      ++place;
    } else if (!seen && fraction) {
      ++place;  // counts the leading zeros after the point
    }
  }
  long exponent = 0;
  bool negative = false;
  if (i < length) {
    ++i;
    if (p[i] == '+' || p[i] == '-') negative = p[i++] == '-';
    for (; i < length && exponent < 100000; ++i) exponent = exponent * 10 + (p[i] - '0');
  }
  return place + (negative ? -exponent : exponent) < 0;
}

void ReadNumber(const char* p, size_t length, Token& t) {
  t.kind = TokenKind::kNumber;
  t.length = length;
  t.value = 0.0;
  // from_chars reads the decimal point "." whatever the locale and rounds
  // correctly; it reports values beyond the double range as out of range.
  std::from_chars_result r = std::from_chars(p, p + length, t.value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small rounds to 0, as storing such a result would; too large is
    // no double at all.
    if (!BelowOne(p, length)) t.kind = TokenKind::kBadNumber;
    t.value = 0.0;
  } else if (r.ec != std::errc() || r.ptr != p + length) {
    t.kind = TokenKind::kBadNumber;
  }
}

// Any number the one-pass reader below does not take; out of line, so that
// the usual number is read without saving registers.
[[gnu::noinline]] void ReadGeneralNumber(const char* p, Token& out) {
  ReadNumber(p, NumberLength(p), out);
}

}  // namespace

// A number of at most 15 digits and no exponent, such as "2", "1.23" or
// ".5", is read in one pass: its digits form an integer m below 2^53 and its
// value is m / 10^k, one correctly rounded division of two exact doubles.
// Anything else takes the general reader.
void ReadOtherToken(const char* text, size_t position, Token& out) {
  static const double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = text + position;
  uint64_t m = 0;  // the digits as an integer; exact while there are at most 15
  size_t n = 0, fraction = 0;
  while (IsDigit(p[n])) m = m * 10 + uint64_t(p[n++] - '0');
  size_t digits = n;
  if (p[n] == '.') {
    ++n;
    while (IsDigit(p[n])) m = m * 10 + uint64_t(p[n++] - '0'), ++fraction;
    digits += fraction;
  }
  if (digits == 0) {  // no number starts here ("." alone included)
    out.kind = TokenKind::kBadChar;
    out.length = 1;
    return;
  }
  bool exponent = (p[n] == 'e' || p[n] == 'E') &&
                  (IsDigit(p[n + 1]) || ((p[n + 1] == '+' || p[n + 1] == '-') && IsDigit(p[n + 2])));
  if (exponent || digits > 15) return ReadGeneralNumber(p, out);
  out.kind = TokenKind::kNumber;
  out.length = n;
  out.value = double(m) / kPowersOfTen[fraction];
}

}  // namespace vorn
