// A rigorous enclosure of what a routine may store for a text: the text read
// with the bench's grammar (exact/scan.h) and computed in interval
// arithmetic that follows the routine operation by operation.
//
// - Numbers are the doubles they spell, pi and e the doubles nearest them,
//   the variables their double values: points.
// - + - * / sqrt sqr recip, the integer powers' squarings, deg and rad, and
//   the user functions Lorz and Sum are what the x87 computes: each
//   operation rounded to nearest at 64 bits in the x87's exponent range, so
//   the image of an interval is the rounding of the exact image's ends.
//   deg and rad multiply by 180/pi and pi/180 made from the unit's own pi,
//   a user function receives its arguments stored as doubles.
// - x^n for a literal integer n up to 64 (after the parser's folding, as the
//   compiler decides it) is the chain of squarings and multiplications the
//   code generator emits, or pow's, whichever it picks; pow of an integral
//   exponent up to 64 squares where the squarings are exact and otherwise
//   takes 2^(n log2|a|) within its bound, and a piece allows both.
// - Every other transcendental built-in is widened by its bound in ulps at
//   64 bits (exact/builtin_bounds.h), then its ends are taken to the 64-bit
//   values inside.
// - floor, ceil, round, trunc and sign give integers of the image, frac the
//   values of its image on each side of an integer, a divisor or a
//   logarithm's argument across 0 the images of each side with the fault at
//   0 itself, tan and cot across a pole the two unbounded halves; an
//   interval that may exceed the x87's range (or, at the store, the
//   double's) allows the overflow.
//
// The values are kept as up to kPieces disjoint intervals, so that the two
// sides of a jump or a pole stay apart; where more arise the closest are
// joined.
#pragma once

#include <cstddef>

namespace enclosure {

enum : unsigned { kMayDivideByZero = 1, kMayBeInvalid = 2, kMayOverflow = 4 };
enum : int { kPieces = 8 };

// The doubles a routine may store, and the faults it may raise instead.
struct Stored {
  int count = 0;  // pieces: lo[i] <= hi[i] < lo[i+1]
  double lo[kPieces], hi[kPieces];
  bool integral = false;  // every value an integer
  unsigned faults = 0;    // kMay* bits

  bool Holds(double value) const;
  // The widest piece in units in the last place of a double at its ends:
  // the doubles it holds, less one.
  double WidthInUlps() const;
  // "[lo, hi] u [lo, hi]; integers; may divide by zero, ..." into line.
  void Describe(char* line, size_t size) const;
};

// Reads text with the library's current variables and user functions.
// Returns false for a text outside the grammar.
bool Enclose(const char* text, Stored& out);

}  // namespace enclosure
