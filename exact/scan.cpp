/*
 * Splits expression text into tokens and resolves names. Scan skips blanks and classifies a token
 * by its first character; a number takes the longest form the grammar allows. NumberValue converts
 * that spelling under the C locale. The lookups compare names without regard to case, and the
 * library's tables end at the first entry with an empty name.
 */
#include "exact/scan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exact/mpfr_support.h"

namespace exact {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameCharacter(char c) { return IsNameStart(c) || IsDigit(c); }
bool IsSymbol(char c) { return c != '\0' && std::strchr("+-*/^(),", c) != nullptr; }

const Constant kConstants[] = {{"pi", M_PI}, {"e", M_E}};

// digits ["." digits*] | "." digits, then [eE][+-]?digits when a digit
// follows the sign. text starts with a digit, or a point and a digit.
size_t NumberLength(const char* text) {
  size_t n = 0;
  while (IsDigit(text[n])) ++n;
  if (text[n] == '.')
    for (++n; IsDigit(text[n]);) ++n;
  // The exponent is taken only when a digit follows. In "2e+x" the number is "2", and the e is
  // scanned next as a name.
  if (text[n] == 'e' || text[n] == 'E') {
    size_t digits = n + 1;
    if (text[digits] == '+' || text[digits] == '-') ++digits;
    if (IsDigit(text[digits]))
      for (n = digits; IsDigit(text[n]);) ++n;
  }
  return n;
}

}  // namespace

Token Scan(const char* text, size_t at) {
  while (IsBlank(text[at])) ++at;
  const char c = text[at];
  if (c == '\0') return {TokenKind::kEnd, at, 0};
  if (IsDigit(c) || (c == '.' && IsDigit(text[at + 1]))) return {TokenKind::kNumber, at, NumberLength(text + at)};
  if (IsNameStart(c)) {
    size_t n = 1;
    while (IsNameCharacter(text[at + n])) ++n;
    return {TokenKind::kName, at, n};
  }
  // A point with no digit after it lands here as kInvalid.
  return {IsSymbol(c) ? TokenKind::kSymbol : TokenKind::kInvalid, at, 1};
}

double NumberValue(const char* spelled, size_t length) {
  // The copy limits strtod to the token: "0x10" scans as the number "0", which strtod would
  // otherwise read on as hex 16.
  const std::string copy(spelled, length);
  CLocaleScope cLocale;
  return std::strtod(copy.c_str(), nullptr);
}

const ExprVariable* FindVariable(const char* name, size_t length) {
  for (const ExprVariable& v : ExprVariables) {
    if (v.name[0] == '\0') break;
    if (NameIs(name, length, v.name)) return &v;
  }
  return nullptr;
}

bool IsRegistered(const char* name, size_t length) {
  for (const ExprUserFunction& f : ExprUserFunctions) {
    if (f.name[0] == '\0') break;
    if (NameIs(name, length, f.name)) return true;
  }
  return false;
}

const Constant* FindConstant(const char* name, size_t length) {
  for (const Constant& c : kConstants)
    if (NameIs(name, length, c.name)) return &c;
  return nullptr;
}

}  // namespace exact
