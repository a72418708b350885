// The bench's expression grammar, read by recursive descent and computed as
// it is read:
//
//   expr     = mul (("+" | "-") mul)*
//   mul      = unary (("*" | "/") unary)*
//   unary    = ("+" | "-") unary | power
//   power    = primary ("^" exponent)?
//   exponent = ("+" | "-") exponent | power      (the same form as unary)
//   primary  = number | "(" expr ")" | name | name "(" (expr ("," expr)*)? ")"
//
// Blanks (space, tab) separate tokens. Numbers are
// digits ["." digits*] | "." digits, with an exponent [eE][+-]?digits taken
// only when a digit follows. Names are [A-Za-z_][A-Za-z0-9_]*, looked up
// without regard to case: the constants pi and e, the built-ins, the
// library's variables, then the user functions both registered with the
// library and known to the reference.
#pragma once

#include <mpfr.h>

#include <cstddef>

#include "exact/reference.h"

namespace exact {

// Deeper than this (signs, parentheses, powers and calls counted alike) a
// text is refused, so that no input exhausts the stack.
enum : int { kMaxNesting = 1000 };

// Reads text as one expression and computes it into value at value's
// precision in the current exponent range (options.machineRange: the x87's
// range with its subnormals, set by the caller). ORs the kSaw* bits of every
// operation into faults. Returns false, with errorPosition set to the number
// of characters before the offending place, for a text outside the grammar.
bool ReadExpression(const char* text, const Options& options, mpfr_ptr value, unsigned& faults,
                    size_t& errorPosition);

}  // namespace exact
