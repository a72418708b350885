// The exact reference: an evaluator of the bench's expression grammar of its
// own, computing with MPFR, against which every result the bench shows can
// be checked. It shares nothing with the compiler library but the library's
// public variable table, whose current values it reads.
//
// Numbers mean the doubles they spell (correctly rounded), pi and e the
// doubles nearest them, variables their current double values. The arguments
// of a user function are doubles too, as the calling convention stores each
// one in 8 bytes: rounded to the nearest double (subnormals as doubles have
// them, signed zeros kept), and one beyond the double range is out of range,
// the store overflowing. Everything else is taken by its mathematical
// definition, computed with every operation correctly rounded at the
// precision asked for: round is to nearest, ties to even; frac(x) =
// x - trunc(x); cot = 1/tan; deg and rad use the true pi. The bench's user
// functions are computed as its routines compute them, each operation rounded
// at the precision asked for: Lorz(x) = 1/((x*x)+1) and Sum(a,b,c) = (a+b)+c.
// A sin, cos, tan or cot argument of magnitude 2^16384 or more (no x87 value,
// so reachable only in MPFR's own range) is out of range, not computed.
#pragma once

#include <mpfr.h>

#include <cstddef>
#include <cstdint>

namespace exact {

enum : int {
  kExactBits = 256,   // precision of the reference value
  kDoubleBits = 53,   // a double's significand
  kMachineBits = 64,  // an x87 register's significand
  kNudgeUlpBits = 8,  // Options::nudge moves by 2^8 ulps
};

// What an expression's value is.
enum class Verdict : uint8_t {
  kValue,       // a real number whose nearest double is finite (0 included)
  kUndefined,   // a domain error or a pole somewhere in the expression
  kOutOfRange,  // finite but beyond the double range, or, with machineRange,
                // an intermediate value beyond the x87 registers' range
  kRejected,    // text outside the grammar, or a name the reference does not know
};

// Faults met anywhere in the expression, whatever the order of evaluation: a
// routine may meet any of them first.
enum : unsigned { kSawUndefined = 1, kSawOutOfRange = 2 };

// Told of every built-in or user function the evaluation calls, with its
// operands as evaluated (a user function's as the doubles it receives), so
// that a check can recognise arguments it knows a routine to get wrong.
using CallObserver = void (*)(void* context, const char* name, const mpfr_t* operands, int count);

struct Options {
  int bits = kExactBits;
  // false: MPFR's own (practically unbounded) exponent range, for the exact
  // value. true: intermediate values are held in the x87's exponent range
  // (subnormals of the 80-bit format included), as a routine holds them; for
  // the recomputations at kDoubleBits and kMachineBits that measure how
  // sensitive an expression is to rounding.
  bool machineRange = false;
  // The rounding of every operation: to nearest for the exact value; the
  // recomputations may round up or down as well, since rounding errors that
  // happen to cancel when rounded to nearest hide how sensitive an
  // expression is.
  mpfr_rnd_t rounding = MPFR_RNDN;
  // -1 or +1: round, trunc, floor, ceil and frac take their argument, and
  // a power its base, moved down or up by 2^kNudgeUlpBits units of its last
  // place first. Where a few ulps decide which side of an integer a value
  // falls, the result may jump by a whole unit, and a large exponent
  // magnifies them without bound; a recomputation so nudged shows how far.
  int nudge = 0;
  CallObserver observer = nullptr;
  void* context = nullptr;
};

// An MPFR number that frees itself.
class Number {
 public:
  explicit Number(int bits = kExactBits) { mpfr_init2(value, bits); }
  ~Number() { mpfr_clear(value); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;
  mpfr_t value;
};

struct Outcome {
  Verdict verdict = Verdict::kRejected;
  unsigned faults = 0;       // kSaw* bits; with kUndefined or kOutOfRange at least one
  size_t errorPosition = 0;  // kRejected: characters before the offending place
  Number value;              // kValue: the value, rounded to options.bits only
};

// Evaluates a plain expression (no "=") with the library's current
// variables. Returns false for kRejected.
bool EvaluateReference(const char* text, const Options& options, Outcome& out);

// The distance of shown from exact in units of the last place of shown
// (2^-1074 for 0 and the subnormals).
double ErrorInShownUlps(double shown, const mpfr_t exact);

enum : size_t { kExactLineSize = 96 };

// For a result the bench showed: "exact: V  error: E ulp" with V to 32
// significant digits and E to one decimal, or "exact: undefined",
// "exact: out of range", "exact: unknown" (kRejected). line holds
// kExactLineSize bytes. For an assignment, evaluate its right side before the
// assignment stores its value: the text may read the variable assigned.
void FormatExactLine(double shown, const Outcome& exact, char* line);

}  // namespace exact
