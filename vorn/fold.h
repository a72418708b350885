// Constant folding: the arithmetic the parser does at compile time, with the
// x87 as the routine will do it, so that a folded constant is bit for bit
// the value the routine would compute; and the chain of squarings and
// multiplications for base ^ n, which the fold and the code generator both
// walk so that they follow one order.
#pragma once

#include "vorn/parse.h"

namespace vorn {

// a op b (kAdd, kSub, kMul or kDiv) as an exact double into *out, or false:
// a division by zero, or a result that is no double, is left to the routine.
// The caller's x87 state, flags included, is as it was.
bool FoldArithmetic(NodeKind kind, double a, double b, double* out);

// a ^ n by the chain below, as an exact double into *out, or false.
bool FoldIntegerPower(double a, int n, double* out);

// Whether value is a power of two whose reciprocal is a normal double (then
// x / value and x * reciprocal are the same to the last bit); if so, the
// reciprocal into *reciprocal.
bool ExactReciprocal(double value, double* reciprocal);

// base ^ n for n not 0: start from the base (1 / base for a negative n),
// then for each bit of |n| below the highest, from the top down, square
// and, where the bit is set, multiply by the base (divide, for a negative
// n). square() and apply() are called in that order.
template <typename Square, typename Apply>
inline void WalkPowerChain(int n, Square square, Apply apply) {
  const unsigned m = n < 0 ? unsigned(-n) : unsigned(n);
  const int top = 31 - __builtin_clz(m);  // the highest set bit; m is not 0
  for (int bit = top - 1; bit >= 0; --bit) {
    square();
    if (m >> bit & 1) apply();
  }
}

// How often the chain for base ^ n uses the base after the start: the calls
// of apply() above.
inline int RecomputedBases(int n) {
  if (n == 0) return 0;
  int uses = 0;
  WalkPowerChain(n, [] {}, [&uses] { ++uses; });
  return uses;
}

}  // namespace vorn
