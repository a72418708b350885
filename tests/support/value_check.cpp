/*
 * Checks what the bench did with one text against a reference read from the same text. Evaluate
 * must run first. It copies the text, records x and y, and runs the exact evaluation with Observe
 * watching each built-in call. It then builds the interval enclosure. Judge and NearExact only
 * read that state. Judge tests its rules in a fixed order: grammar agreement, refusals, known
 * inaccuracies, faults, then the double. Finding turns any broken rule into the report.
 */
#include "tests/support/value_check.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler/vorn.h"
#include "tests/support/known_inaccuracies.h"

namespace value_check {
namespace {

// JudgeFault compares these messages whole with strcmp, except kAccessViolation, which only has to
// begin the message.
const char kDivisionByZero[] = "Floating point division by zero";
const char kOverflow[] = "Floating point overflow";
const char kInvalid[] = "Invalid floating point operation";
const char kAccessViolation[] = "Access violation";

// The refusals for the library's own limits: the reference knows none of them.
constexpr int32_t kLimitRefusals[] = {
    kExprRoutineTooLong,
    kExprTooDeep,
    kExprTooManyConstants,
    kExprTooComplex,
};

bool IsLimitRefusal(int32_t result) {
  for (int32_t limit : kLimitRefusals)
    if (result == limit) return true;
  return false;
}

bool HasValue(const exact::Outcome& outcome) { return outcome.verdict == exact::Verdict::kValue; }

// Walks ExprVariables up to the entry whose name is empty, matching names in any case. A missing
// variable gives NAN, so the report shows nan for it.
double VariableValue(const char* name) {
  for (const ExprVariable* v = ExprVariables; v->name[0] != '\0'; ++v)
    if (strcasecmp(v->name, name) == 0) return v->value;
  return NAN;
}

const char* VerdictName(exact::Verdict verdict) {
  switch (verdict) {
    case exact::Verdict::kValue: return "value";
    case exact::Verdict::kUndefined: return "undefined";
    case exact::Verdict::kOutOfRange: return "out of range";
    case exact::Verdict::kRejected: return "rejected";
  }
  return "?";
}

// "1.23...e+04" to digits significant digits, or the verdict, and the faults
// the evaluation met.
void Describe(const exact::Outcome& outcome, int digits, char* line, size_t size) {
  // %.*Re with digits - 1 places after the point gives digits significant digits. For example, 30
  // becomes %.29Re.
  int n = HasValue(outcome)
              ? mpfr_snprintf(line, size, "%.*Re", digits - 1, outcome.value.value)
              : std::snprintf(line, size, "%s", VerdictName(outcome.verdict));
  // snprintf returns the length it wanted to write. Once that reaches size, line + n would point
  // past the buffer, so appending stops.
  if (n < 0 || size_t(n) >= size) return;
  if (outcome.faults & exact::kSawUndefined) n += std::snprintf(line + n, size - n, " (saw undefined)");
  if (n < 0 || size_t(n) >= size) return;
  if (outcome.faults & exact::kSawOutOfRange) std::snprintf(line + n, size - n, " (saw out of range)");
}

void DescribeBench(const BenchOutcome& bench, char* line, size_t size) {
  switch (bench.kind) {
    case BenchOutcome::Kind::kRefused:
      // Only results from 1 up to kExprResultCount - 1 index ExprErrorTexts; any other result
      // prints "unknown result".
      std::snprintf(line, size, "refused: %s (%d)",
                    bench.compileResult > 0 && bench.compileResult < kExprResultCount
                        ? ExprErrorTexts[bench.compileResult]
                        : "unknown result",
                    static_cast<int>(bench.compileResult));
      return;
    case BenchOutcome::Kind::kDouble:
      std::snprintf(line, size, "%.17g", bench.value);
      return;
    case BenchOutcome::Kind::kFault:
      std::snprintf(line, size, "fault \"%s\"", bench.fault ? bench.fault : "(null)");
      return;
  }
}

// The exact evaluation gives up on a trigonometric argument beyond
// 2^kAffordableExponent; thrown from the observer out of exact::EvaluateReference,
// whose objects free themselves.
constexpr mpfr_exp_t kAffordableExponent = mpfr_exp_t(1) << 16;
// Thrown by Observe and caught in Evaluate, which then sets abandoned_.
struct Unaffordable {};

const char* const kTrigonometric[] = {"sin", "cos", "tan", "cot"};

// An MPFR exponent e means 2^(e-1) <= |x| < 2^e. So an argument with exponent 65537 (at least
// 2^65536) abandons the evaluation. Zero, infinities and NaN never do, since they are not regular.
bool IsUnaffordable(const char* name, const mpfr_t* operands, int count) {
  if (count < 1 || !mpfr_regular_p(operands[0]) || mpfr_get_exp(operands[0]) <= kAffordableExponent)
    return false;
  for (const char* trigonometric : kTrigonometric)
    if (strcasecmp(name, trigonometric) == 0) return true;
  return false;
}

// The faults by their messages, and the enclosure's bit that allows each.
struct FaultKind {
  const char* message;
  unsigned allowedBy;
  const char* rule;  // where the enclosure does not allow it
};
const FaultKind kFaultKinds[] = {
    {kDivisionByZero, enclosure::kMayDivideByZero, "a division by zero the enclosure does not allow"},
    {kInvalid, enclosure::kMayBeInvalid, "an invalid operation the enclosure does not allow"},
    {kOverflow, enclosure::kMayOverflow, "an overflow the enclosure does not allow"},
};

}  // namespace

Expectation::Expectation() { text_[0] = '\0'; }

// Runs for each built-in call of the exact evaluation. The affordability test comes first, because
// throwing skips the inaccuracy lookup. Only the first inaccuracy found is kept.
void Expectation::Observe(void* context, const char* name, const mpfr_t* operands, int count) {
  Expectation& self = *static_cast<Expectation*>(context);
  if (IsUnaffordable(name, operands, count)) throw Unaffordable{};
  if (self.inaccuracy_ == nullptr) self.inaccuracy_ = KnownInaccuracyOf(name, operands, count);
}

void Expectation::Evaluate(const char* text) {
  // Text longer than kTextSize - 1 characters is cut. Both the reference and the enclosure read
  // the cut copy.
  std::snprintf(text_, sizeof text_, "%s", text);
  x_ = VariableValue("x");
  y_ = VariableValue("y");
  inaccuracy_ = nullptr;
  abandoned_ = false;
  exact::Options options;
  options.observer = Observe;
  options.context = this;
  try {
    exact::EvaluateReference(text_, options, exact_);
  } catch (const Unaffordable&) {
    abandoned_ = true;
  }
  // Resetting keeps pieces and faults of the previous text out of the new enclosure.
  stored_ = enclosure::Stored();
  enclosed_ = enclosure::Enclose(text_, stored_);
}

Judgement Expectation::JudgeFault(const char* message, char* report) const {
  const BenchOutcome bench = BenchOutcome::Fault(message);
  if (message == nullptr) return Finding(bench, "a fault without a message", report);
  if (std::strncmp(message, kAccessViolation, sizeof kAccessViolation - 1) == 0)
    return Finding(bench, "an access violation", report);
  for (const FaultKind& kind : kFaultKinds) {
    if (std::strcmp(message, kind.message) != 0) continue;
    if (stored_.faults & kind.allowedBy) return Judgement::kAgreed;
    return Finding(bench, kind.rule, report);
  }
  return Finding(bench, "a fault with an unknown message", report);
}

Judgement Expectation::Judge(const BenchOutcome& bench, char* report) const {
  report[0] = '\0';
  const bool rejected = !enclosed_;
  // An abandoned evaluation leaves exact_ unfinished, so its verdict cannot be compared.
  if (!abandoned_ && rejected != (exact_.verdict == exact::Verdict::kRejected))
    return Finding(bench, "the reference and the enclosure read the text differently", report);
  if (bench.kind == BenchOutcome::Kind::kRefused) {
    if (IsLimitRefusal(bench.compileResult)) return Judgement::kRefusedForLimits;
    if (rejected) return Judgement::kAgreed;
    return Finding(bench, "the bench refused a text the reference accepts", report);
  }
  if (rejected) return Finding(bench, "the bench compiled a text the reference rejects", report);
  if (inaccuracy_ != nullptr) {
    // The report names the inaccuracy, but Finding's kFinding is replaced by kSkipped.
    Finding(bench, inaccuracy_, report);
    return Judgement::kSkipped;
  }
  // Faults are judged before the value, because a fault carries no double.
  if (bench.kind == BenchOutcome::Kind::kFault) return JudgeFault(bench.fault, report);
  if (stored_.Holds(bench.value)) return Judgement::kAgreed;
  // With no pieces, the enclosure holds only faults, so any double is wrong.
  if (stored_.count == 0) return Finding(bench, "a double where the enclosure allows only a fault", report);
  return Finding(bench, "the double lies outside the enclosure of what the routine may store", report);
}

bool Expectation::NearExact(double shown) const {
  // False when V is missing: abandoned, or a verdict other than a value.
  return !abandoned_ && HasValue(exact_) && exact::ErrorInShownUlps(shown, exact_.value.value) <= 1;
}

Judgement Expectation::Finding(const BenchOutcome& bench, const char* rule, char* report) const {
  enum : size_t { kLineSize = 160, kEnclosureSize = 600 };
  char shown[kLineSize], v[kLineSize], enclosed[kEnclosureSize];
  DescribeBench(bench, shown, sizeof shown);
  if (abandoned_)
    std::snprintf(v, sizeof v, "abandoned: a trigonometric argument beyond 2^65536");
  else
    Describe(exact_, 30, v, sizeof v);
  if (enclosed_) stored_.Describe(enclosed, sizeof enclosed);
  else std::snprintf(enclosed, sizeof enclosed, "outside the grammar");
  // The text is cut to 300 characters so that the rest of the report fits. snprintf cuts the whole
  // report at kReportSize.
  std::snprintf(report, kReportSize,
                "%s\n  text: \"%.300s\"\n  x = %.17g, y = %.17g\n  bench: %s\n  V = %s\n"
                "  enclosure: %s",
                rule, text_, x_, y_, shown, v, enclosed);
  return Judgement::kFinding;
}

}  // namespace value_check
