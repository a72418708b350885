// The reference's operations: the operators and the built-ins, each computed
// by its mathematical definition and rounded once (to nearest, unless a
// recomputation asks for another direction) to the precision of its result;
// and the two user functions it knows: Sum exact at the reference's own
// precision, and otherwise both as the bench's routines compute them, every
// operation rounded to that precision. A function that declines an argument (a trigonometric one of
// 2^16384 or more) gives NaN with MPFR's overflow flag raised: out of range.
#pragma once

#include <mpfr.h>

#include <cstddef>

namespace exact {

// Computes result from its operands; returns the ternary value (the sign of
// result minus the exact value), as MPFR's functions do.
using Compute = int (*)(mpfr_ptr result, const mpfr_t* operands);

struct Function {
  const char* name;  // as the table spells it; looked up without regard to case
  int arity;
  Compute compute;
};

enum : int { kMaxArity = 3 };  // Sum's three operands; no function takes more

// The rounding direction of every operation, and the nudge of the arguments
// of the functions that jump at integers, while it is in force (to nearest
// and none otherwise); EvaluateReference sets them from its options.
class RoundingScope {
 public:
  explicit RoundingScope(mpfr_rnd_t rounding, int nudge = 0);
  ~RoundingScope();
  RoundingScope(const RoundingScope&) = delete;
  RoundingScope& operator=(const RoundingScope&) = delete;

 private:
  mpfr_rnd_t outer_;
  int outerNudge_;
};
mpfr_rnd_t Rounding();

// The built-in or the user function spelled by the length characters at
// name, or nullptr.
const Function* FindBuiltin(const char* name, size_t length);
const Function* FindUserFunction(const char* name, size_t length);

// The operators: a + b, a - b, a * b, a / b, a ^ b, -a.
int Add(mpfr_ptr result, const mpfr_t* operands);
int Subtract(mpfr_ptr result, const mpfr_t* operands);
int Multiply(mpfr_ptr result, const mpfr_t* operands);
int Divide(mpfr_ptr result, const mpfr_t* operands);
int Power(mpfr_ptr result, const mpfr_t* operands);
int Negate(mpfr_ptr result, const mpfr_t* operands);

}  // namespace exact
