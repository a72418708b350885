// The check of what the bench did with a text, shared by the differential
// test and the fuzz target.
//
// A rigorous enclosure of what the routine may store (tests/support/
// enclosure.h: interval arithmetic that follows the routine, each built-in
// widened by its bound at 64 bits) decides; the exact value V (exact/, MPFR
// at 256 bits) is shown beside it in a report. The bench's outcome must fit:
// - a refusal for the library's own limits is fine; any other refusal must be
//   a text outside the grammar, and a text outside the grammar must be
//   refused;
// - a double must lie in the enclosure (an integer of it where the values
//   are integers, as after floor or sign);
// - a division by zero, an invalid operation or an overflow must be one the
//   enclosure allows somewhere; an access violation or another message is
//   always wrong.
// A case whose exact evaluation touches a known inaccuracy of a built-in
// (tests/support/known_inaccuracies.h) is skipped instead of judged.
//
// MPFR's reduction of a trigonometric argument takes time that grows with
// the argument's exponent (seconds near 10^10^6, minutes beyond). An exact
// evaluation that meets sin, cos, tan or cot of an argument beyond 2^65536,
// far beyond any value the x87 holds, is abandoned: V is then not shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exact/reference.h"
#include "tests/support/enclosure.h"

namespace value_check {

enum : size_t {
  kReportSize = 2048,  // a finding's report, terminating zero included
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

// The reference's evaluation and the enclosure of one plain expression with
// the current variables. Evaluate it before the bench runs the text: an
// assignment may change a variable that the text reads.
class Expectation {
 public:
  Expectation();
  Expectation(const Expectation&) = delete;
  Expectation& operator=(const Expectation&) = delete;

  // The text is copied (at most kTextSize - 1 characters).
  void Evaluate(const char* text);

  // Judges the bench's outcome. For kFinding, and for kSkipped (naming the
  // inaccuracy), writes a report into report (kReportSize bytes): the rule
  // broken, the text, x and y, the bench's outcome, V to 30 digits and the
  // enclosure.
  Judgement Judge(const BenchOutcome& bench, char* report) const;

  // Whether shown is within an ulp of V: the expression is not so
  // ill-conditioned that the routine's rounding moved it further.
  bool NearExact(double shown) const;

  // The enclosure of the last text evaluated; false where it is outside the
  // grammar.
  bool Enclosed(enclosure::Stored& out) const {
    out = stored_;
    return enclosed_;
  }

 private:
  static void Observe(void* context, const char* name, const mpfr_t* operands, int count);
  Judgement JudgeFault(const char* message, char* report) const;
  Judgement Finding(const BenchOutcome& bench, const char* rule, char* report) const;

  char text_[kTextSize];
  double x_ = 0, y_ = 0;
  const char* inaccuracy_ = nullptr;  // the first known inaccuracy touched
  bool abandoned_ = false;            // V was abandoned (a trigonometric argument too large)
  exact::Outcome exact_;
  bool enclosed_ = false;             // the text is inside the grammar
  enclosure::Stored stored_;
};

}  // namespace value_check
