// The check of what the bench did with a text against the exact reference,
// shared by the differential test and the fuzz target.
//
// The reference evaluates the text three times: V at kExactBits in MPFR's own
// exponent range (the value), V53 and V64 at kDoubleBits and kMachineBits in
// the x87's range (recomputations whose spread around V measures how much the
// expression honestly suffers from rounding). The bench's outcome must fit:
// - a refusal for the library's own limits is fine; any other refusal must be
//   a text the reference rejects, and a text the reference rejects must be
//   refused;
// - a double R must lie within max(1e-12 |V|, |V53 - V|, |V64 - V|) of V, the
//   distances of the recomputations counted only where they have a value (the
//   unavoidable rounding of each to a double is allowed too, which matters
//   only for subnormal results). Where V has no value (undefined, out of
//   range) but a recomputation has one, R is held to the recomputations;
// - a division by zero or an invalid operation needs an evaluation that met
//   something undefined, an overflow one that met something out of range; an
//   access violation or another message is always wrong. A user function
//   takes its arguments as doubles on the machine stack (compiler/vorn.h), so
//   an argument beyond the double range, in any of the three evaluations,
//   counts as out of range met: the routine's store of it overflows.
// A case whose exact evaluation touches a known inaccuracy of a built-in
// (tests/support/known_inaccuracies.h) is skipped instead of judged.
//
// MPFR's reduction of a trigonometric argument takes time that grows with
// the argument's exponent (seconds near 10^10^6, minutes beyond). An exact
// evaluation that meets sin, cos, tan or cot of an argument beyond 2^65536,
// far beyond any value the x87 holds, is abandoned and V counts as out of
// range: the routine cannot have held that argument either.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exact/reference.h"

namespace value_check {

enum : size_t {
  kReportSize = 1024,  // a finding's report, terminating zero included
  kTextSize = 4097,    // texts checked: the fuzz target's longest and the zero
};

// What the bench did with the text.
struct BenchOutcome {
  enum class Kind { kRefused, kDouble, kFault };
  Kind kind;
  int32_t compileResult;  // kRefused: the ExprResult
  double value;           // kDouble: the result
  const char* fault;      // kFault: the Exception's message

  static BenchOutcome Refused(int32_t result) { return {Kind::kRefused, result, 0, nullptr}; }
  static BenchOutcome Double(double value) { return {Kind::kDouble, 0, value, nullptr}; }
  static BenchOutcome Fault(const char* message) { return {Kind::kFault, 0, 0, message}; }
};

enum class Judgement {
  kAgreed,            // the bench's outcome fits the reference
  kSkipped,           // the case touches a known inaccuracy of a built-in
  kRefusedForLimits,  // the library refused it for its own limits
  kFinding,           // the report says which rule broke
};

// The part of a line the bench compiles: the text after the first "=" for an
// assignment, the whole line otherwise.
const char* CompiledPart(const char* line);

// The reference's evaluations of one plain expression with the current
// variables: V, V53 and V64, and V53 and V64 rounded up and down. Evaluate it before the bench runs the text: an assignment may
// change a variable that the text reads.
class Expectation {
 public:
  Expectation();
  Expectation(const Expectation&) = delete;
  Expectation& operator=(const Expectation&) = delete;

  // The text is copied (at most kTextSize - 1 characters).
  void Evaluate(const char* text);

  // Judges the bench's outcome. For kFinding, and for kSkipped (naming the
  // inaccuracy), writes a report into report (kReportSize bytes): the rule
  // broken, the text, x and y, the bench's outcome, V to 30 digits, V53, V64.
  Judgement Judge(const BenchOutcome& bench, char* report) const;

 private:
  static void Observe(void* context, const char* name, const mpfr_t* operands, int count);
  bool HasRecomputedValue() const;
  bool WithinTolerance(double shown, const mpfr_t centre) const;
  Judgement JudgeDouble(double shown, char* report) const;
  Judgement JudgeFault(const char* message, char* report) const;
  Judgement Finding(const BenchOutcome& bench, const char* rule, char* report) const;

  char text_[kTextSize];
  double x_ = 0, y_ = 0;
  const char* inaccuracy_ = nullptr;  // the first known inaccuracy touched
  bool observingExact_ = false;       // the evaluation under way is V
  bool observingDirected_ = false;    // the one under way rounds up or down
  bool userArgumentOutOfRange_ = false;
  bool periodUnknown_ = false;        // a periodic function's argument is known to less than a radian
  bool abandoned_ = false;            // V was abandoned (a trigonometric argument too large)
  exact::Outcome exact_, double_, machine_;
  // The recomputations rounded up and down, at 53 and at 64 bits: their
  // distance from V widens the tolerance too. Rounding to nearest alone may
  // let the errors of an ill-conditioned expression cancel by chance.
  // Then, for an expression with round, trunc, floor, ceil, frac or a power,
  // V64 with their arguments nudged down and up (exact::Options::nudge), and
  // V53 likewise: a value a few ulps from an integer may fall on either side,
  // a large exponent magnifies a few ulps of its base.
  enum : int { kDirectedRecomputations = 8 };
  exact::Outcome directed_[kDirectedRecomputations];
  bool sawJump_ = false;  // an evaluation called a function that jumps at integers

  // V, then every recomputation: one list for the loops over them.
  enum : int { kEvaluations = 3 + kDirectedRecomputations };
  const exact::Outcome* const evaluations_[kEvaluations] = {
      &exact_,       &double_,      &machine_,     &directed_[0], &directed_[1], &directed_[2],
      &directed_[3], &directed_[4], &directed_[5], &directed_[6], &directed_[7]};
  static_assert(kDirectedRecomputations == 8, "every recomputation in evaluations_");
};

}  // namespace value_check
