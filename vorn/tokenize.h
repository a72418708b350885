// Tokens of expression text, read one at a time: the parser asks for the next
// token when it has used the current one, so no text length bounds any table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/names.h"

namespace vorn {

enum class TokenKind : uint8_t {
  kEnd,        // the terminating zero
  kNumber,     // value set
  kName,       // [A-Za-z_][A-Za-z0-9_]*
  kPunct,      // one of + - * / ^ ( ) ,  (punct set)
  kBadChar,    // a character that starts no token
  kBadNumber,  // a number that is not a finite double
};

struct Token {
  TokenKind kind;
  char punct;     // the character of a kPunct token, else 0
  size_t start;   // characters of the text before the token
  size_t length;
  union {
    double value;  // of a kNumber token
    uint64_t key;  // NameKey of a kName token
  };
};

// What each byte may start or continue, as one table.
enum : uint8_t { kBlank = 1, kNameStart = 2, kDigit = 4, kPoint = 8, kPunctChar = 16 };

struct CharClasses {
  uint8_t of[256];
  constexpr CharClasses() : of() {
    of[uint8_t(' ')] = of[uint8_t('\t')] = kBlank;
    for (int c = 'a'; c <= 'z'; ++c) of[c] = kNameStart;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = kNameStart;
    of[uint8_t('_')] = kNameStart;
    for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
    of[uint8_t('.')] = kPoint;
    for (const char* p = "+-*/^(),"; *p != 0; ++p) of[uint8_t(*p)] = kPunctChar;
  }
};
inline constexpr CharClasses kCharClasses;

inline uint8_t ClassOf(char c) { return kCharClasses.of[uint8_t(c)]; }

// A number, a bad character or a bad number at text[position].
void ReadOtherToken(const char* text, size_t position, Token& out);

// Reads the token that starts at or after text[position], skipping spaces
// and tabs.
inline void ReadToken(const char* text, size_t position, Token& out) {
  uint8_t c;
  while ((c = ClassOf(text[position])) == kBlank) ++position;
  const char* p = text + position;
  out.start = position;
  if (c == kPunctChar) {  // the most frequent token first
    out.kind = TokenKind::kPunct;
    out.punct = *p;
    out.length = 1;
    return;
  }
  out.punct = 0;
  if (c == kNameStart) {
    size_t n = 1;
    uint64_t key = NameKeyByte(p[0], 0);
    for (; ClassOf(p[n]) & (kNameStart | kDigit); ++n) {
      if (n < kNameKeyChars) key |= NameKeyByte(p[n], int(n));
    }
    out.kind = TokenKind::kName;
    out.length = n;
    out.key = key;
    return;
  }
  if (*p == 0) {
    out.kind = TokenKind::kEnd;
    out.length = 0;
    return;
  }
  ReadOtherToken(text, position, out);
}

}  // namespace vorn
