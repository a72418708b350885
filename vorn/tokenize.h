// Tokens of expression text, read one at a time: the parser asks for the next
// token when it has used the current one, so no text length bounds any table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

enum class TokenKind : uint8_t {
  kEnd,     // the terminating zero
  kNumber,  // value set
  kName,    // [A-Za-z_][A-Za-z0-9_]*
  kPunct,   // one of + - * / ^ ( ) ,  (punct set)
  kBadChar, // a character that starts no token
  kBadNumber, // a number that is not a finite double
};

struct Token {
  TokenKind kind;
  char punct;
  size_t start;   // characters of the text before the token
  size_t length;
  double value;
};

// Reads the token that starts at or after text[position], skipping spaces
// and tabs.
Token ReadToken(const char* text, size_t position);

}  // namespace vorn
