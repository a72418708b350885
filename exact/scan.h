// The tokens of the bench's expression grammar and the names they may spell,
// as the reference reads them (exact/grammar.h gives the grammar). Shared by
// the reference's reader and by any other evaluator of the same grammar, so
// that both read every text alike.
#pragma once

#include <cstddef>

#include "compiler/vorn.h"

namespace exact {

enum class TokenKind { kEnd, kNumber, kName, kSymbol, kInvalid };

struct Token {
  TokenKind kind;
  size_t start;
  size_t length;
};

// The token that starts at or after blanks from at.
Token Scan(const char* text, size_t at);

// The double the characters spell, correctly rounded (strtod), or infinity
// beyond the double range.
double NumberValue(const char* spelled, size_t length);

struct Constant {
  const char* name;
  double value;  // the double nearest it
};

// pi or e spelled by the length characters at name, or nullptr.
const Constant* FindConstant(const char* name, size_t length);

// The library's variable of that name, or nullptr.
const ExprVariable* FindVariable(const char* name, size_t length);

// Whether a user function of that name is registered with the library.
bool IsRegistered(const char* name, size_t length);

}  // namespace exact
