#include "tests/support/value_check.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "compiler/vorn.h"
#include "tests/support/known_inaccuracies.h"

namespace value_check {
namespace {

constexpr double kRelativeTolerance = 1e-12;
constexpr int kWorkBits = exact::kExactBits + 64;  // differences of the evaluations, exactly enough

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

// MPFR's widest exponent range while the check computes, whatever range the
// reference left behind.
class WidestRange {
 public:
  WidestRange() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  ~WidestRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }

 private:
  mpfr_exp_t emin_, emax_;
};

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
  int n = HasValue(outcome)
              ? mpfr_snprintf(line, size, "%.*Re", digits - 1, outcome.value.value)
              : std::snprintf(line, size, "%s", VerdictName(outcome.verdict));
  if (n < 0 || size_t(n) >= size) return;
  if (outcome.faults & exact::kSawUndefined) n += std::snprintf(line + n, size - n, " (saw undefined)");
  if (n < 0 || size_t(n) >= size) return;
  if (outcome.faults & exact::kSawOutOfRange) std::snprintf(line + n, size - n, " (saw out of range)");
}

void DescribeBench(const BenchOutcome& bench, char* line, size_t size) {
  switch (bench.kind) {
    case BenchOutcome::Kind::kRefused:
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

// |a - b| into difference.
void Distance(mpfr_t difference, const mpfr_t a, const mpfr_t b) {
  mpfr_sub(difference, a, b, MPFR_RNDN);
  mpfr_abs(difference, difference, MPFR_RNDN);
}

// The exact evaluation gives up on a trigonometric argument beyond
// 2^kAffordableExponent; thrown from the observer out of exact::Evaluate,
// whose objects free themselves.
constexpr mpfr_exp_t kAffordableExponent = mpfr_exp_t(1) << 16;
struct Unaffordable {};

const char* const kTrigonometric[] = {"sin", "cos", "tan", "cot"};

bool IsUnaffordable(const char* name, const mpfr_t* operands, int count) {
  if (count < 1 || !mpfr_regular_p(operands[0]) || mpfr_get_exp(operands[0]) <= kAffordableExponent)
    return false;
  for (const char* trigonometric : kTrigonometric)
    if (strcasecmp(name, trigonometric) == 0) return true;
  return false;
}

// The bench's user functions, which take their arguments as doubles.
const char* const kUserFunctions[] = {"Lorz", "Sum"};

bool IsUserFunction(const char* name) {
  for (const char* user : kUserFunctions)
    if (strcasecmp(name, user) == 0) return true;
  return false;
}

// The built-ins whose value jumps where the argument crosses an integer.
const char* const kJumpingAtIntegers[] = {"round", "trunc", "floor", "ceil", "frac"};

bool JumpsAtIntegers(const char* name) {
  for (const char* jumping : kJumpingAtIntegers)
    if (strcasecmp(name, jumping) == 0) return true;
  return false;
}

// sin, cos, tan and cot of an argument from 2^56 on that 64 bits do not hold
// exactly: the routine computes such an argument with rounding errors of
// 2^8 ulps or so, a radian or more, so its value may stand anywhere within a
// period, and so may the exact one. Sampling V, V53 and V64 there says
// nothing of how far apart they may lie (1/cos of it is anything at all).
// An argument that is a double itself, such as 1e22, is judged as any.
const char* const kPeriodic[] = {"sin", "cos", "tan", "cot"};
enum : int { kPeriodUnknownFrom = 56, kRoutineBits = 64 };

bool ArgumentKnownToLessThanARadian(const char* name, const mpfr_t* operands, int count) {
  bool periodic = false;
  for (const char* f : kPeriodic) periodic = periodic || strcasecmp(name, f) == 0;
  if (!periodic || count < 1 || !mpfr_regular_p(operands[0])) return false;
  return mpfr_get_exp(operands[0]) - 1 >= kPeriodUnknownFrom &&
         mpfr_min_prec(operands[0]) > kRoutineBits;
}

bool AnyBeyondDoubles(const mpfr_t* operands, int count) {
  for (int i = 0; i < count; ++i)
    if (std::isinf(mpfr_get_d(operands[i], MPFR_RNDN))) return true;
  return false;
}

}  // namespace

const char* CompiledPart(const char* line) {
  const char* equals = std::strchr(line, '=');
  return equals ? equals + 1 : line;
}

Expectation::Expectation() { text_[0] = '\0'; }

void Expectation::Observe(void* context, const char* name, const mpfr_t* operands, int count) {
  Expectation& self = *static_cast<Expectation*>(context);
  if (self.observingExact_ && IsUnaffordable(name, operands, count)) throw Unaffordable{};
  // Every evaluation rounded to nearest counts: where V is undefined, say,
  // the recomputations follow the routine down the path that meets the
  // inaccuracy. Rounded up or down, an overflow gives the largest number
  // instead of an infinity, and any function of it would look inaccurate.
  if (self.inaccuracy_ == nullptr && !self.observingDirected_)
    self.inaccuracy_ = KnownInaccuracyOf(name, operands, count);
  if (IsUserFunction(name) && AnyBeyondDoubles(operands, count)) self.userArgumentOutOfRange_ = true;
  if (self.observingExact_ && ArgumentKnownToLessThanARadian(name, operands, count))
    self.periodUnknown_ = true;
  if (JumpsAtIntegers(name)) self.sawJump_ = true;
}

void Expectation::Evaluate(const char* text) {
  std::snprintf(text_, sizeof text_, "%s", text);
  x_ = VariableValue("x");
  y_ = VariableValue("y");
  inaccuracy_ = nullptr;
  userArgumentOutOfRange_ = false;
  periodUnknown_ = false;
  abandoned_ = false;
  // Powers are not reported to the observer when written with "^".
  sawJump_ = std::strchr(text_, '^') != nullptr || strcasestr(text_, "pow") != nullptr;

  exact::Options options;
  options.observer = Observe;
  options.context = this;
  observingExact_ = true;
  try {
    exact::Evaluate(text_, options, exact_);
  } catch (const Unaffordable&) {
    abandoned_ = true;
    exact_.verdict = exact::Verdict::kOutOfRange;
    exact_.faults = exact::kSawOutOfRange;
  }
  observingExact_ = false;
  if (exact_.verdict == exact::Verdict::kRejected && !abandoned_) {
    double_.verdict = machine_.verdict = exact::Verdict::kRejected;
    double_.faults = machine_.faults = 0;
    for (exact::Outcome& directed : directed_) directed.verdict = exact::Verdict::kRejected;
    return;
  }
  exact::Options recomputation;
  recomputation.observer = Observe;
  recomputation.context = this;
  recomputation.machineRange = true;
  recomputation.bits = exact::kDoubleBits;
  exact::Evaluate(text_, recomputation, double_);
  recomputation.bits = exact::kMachineBits;
  exact::Evaluate(text_, recomputation, machine_);
  struct Directed {
    int bits;
    mpfr_rnd_t rounding;
    int nudge;
  };
  const Directed kDirected[kDirectedRecomputations] = {
      {exact::kDoubleBits, MPFR_RNDU, 0},  {exact::kDoubleBits, MPFR_RNDD, 0},
      {exact::kMachineBits, MPFR_RNDU, 0}, {exact::kMachineBits, MPFR_RNDD, 0},
      {exact::kMachineBits, MPFR_RNDN, -1}, {exact::kMachineBits, MPFR_RNDN, 1},
      {exact::kDoubleBits, MPFR_RNDN, -1},  {exact::kDoubleBits, MPFR_RNDN, 1},
  };
  for (int i = 0; i < kDirectedRecomputations; ++i) {
    if (kDirected[i].nudge != 0 && !sawJump_) {
      directed_[i].verdict = exact::Verdict::kRejected;  // the same as not nudged
      directed_[i].faults = 0;
      continue;
    }
    recomputation.bits = kDirected[i].bits;
    recomputation.rounding = kDirected[i].rounding;
    recomputation.nudge = kDirected[i].nudge;
    observingDirected_ = kDirected[i].rounding != MPFR_RNDN;
    exact::Evaluate(text_, recomputation, directed_[i]);
  }
  observingDirected_ = false;
  // An abandoned V stopped before the end of the text: whether the grammar
  // takes the rest, the recomputation has read.
  if (abandoned_ && machine_.verdict == exact::Verdict::kRejected) {
    exact_.verdict = exact::Verdict::kRejected;
    exact_.faults = 0;
  }
}

bool Expectation::HasRecomputedValue() const {
  for (int i = 1; i < kEvaluations; ++i)
    if (HasValue(*evaluations_[i])) return true;
  return false;
}

// |shown - centre| <= the spread of the evaluations + 1e-12 of their largest
// magnitude. The spread is the distance between the least and the greatest
// value of every evaluation that has one (rounded to nearest, up or down,
// nudged or not, and those values rounded to doubles): where they agree,
// the tolerance is 1e-12 relative; where they scatter, the expression is
// that sensitive to rounding, and the routine, rounding in its own way, may
// scatter as far. centre is the value the evaluations start from.
bool Expectation::WithinTolerance(double shown, const mpfr_t centre) const {
  const WidestRange range;
  mpfr_t margin, rounded, least, greatest;
  mpfr_inits2(kWorkBits, margin, rounded, least, greatest, static_cast<mpfr_ptr>(nullptr));
  mpfr_set(least, centre, MPFR_RNDN);
  mpfr_set(greatest, centre, MPFR_RNDN);
  for (const exact::Outcome* evaluation : evaluations_) {
    if (!HasValue(*evaluation)) continue;
    mpfr_set_d(rounded, mpfr_get_d(evaluation->value.value, MPFR_RNDN), MPFR_RNDN);
    for (mpfr_srcptr value : {static_cast<mpfr_srcptr>(evaluation->value.value), static_cast<mpfr_srcptr>(rounded)}) {
      if (mpfr_cmp(value, least) < 0) mpfr_set(least, value, MPFR_RNDN);
      if (mpfr_cmp(value, greatest) > 0) mpfr_set(greatest, value, MPFR_RNDN);
    }
  }
  if (mpfr_cmpabs(least, greatest) > 0) mpfr_abs(margin, least, MPFR_RNDN);
  else mpfr_abs(margin, greatest, MPFR_RNDN);
  mpfr_mul_d(margin, margin, kRelativeTolerance, MPFR_RNDN);
  Distance(greatest, greatest, least);  // the spread
  mpfr_add(margin, margin, greatest, MPFR_RNDN);
  mpfr_set_d(rounded, shown, MPFR_RNDN);
  Distance(least, rounded, centre);
  const bool within = !std::isnan(shown) && mpfr_cmp(least, margin) <= 0;
  mpfr_clears(margin, rounded, least, greatest, static_cast<mpfr_ptr>(nullptr));
  return within;
}

Judgement Expectation::JudgeDouble(double shown, char* report) const {
  const BenchOutcome bench = BenchOutcome::Double(shown);
  if (periodUnknown_) return Judgement::kAgreed;
  if (HasValue(exact_)) {
    if (WithinTolerance(shown, exact_.value.value)) return Judgement::kAgreed;
    return Finding(bench, "the double is further from the exact value than the tolerance", report);
  }
  // V undefined, a recomputation not: the expression sits on a pole or at
  // the edge of a domain, where only rounding decides whether there is a
  // value and how large it is. Any double is honest there.
  if (exact_.verdict == exact::Verdict::kUndefined && HasRecomputedValue()) return Judgement::kAgreed;
  // V out of range by a hair: a recomputation with a value is what the
  // routine may honestly have computed.
  for (int i = 1; i < kEvaluations; ++i) {
    const exact::Outcome* r = evaluations_[i];
    if (HasValue(*r) && WithinTolerance(shown, r->value.value)) return Judgement::kAgreed;
  }
  if (HasRecomputedValue())
    return Finding(bench, "the double is further from every recomputation than the tolerance", report);
  return Finding(bench,
                 exact_.verdict == exact::Verdict::kUndefined
                     ? "a double where the exact value is undefined"
                     : "a double where the exact value is out of range",
                 report);
}

Judgement Expectation::JudgeFault(const char* message, char* report) const {
  const BenchOutcome bench = BenchOutcome::Fault(message);
  // A periodic function's value anywhere in its range may lead anywhere,
  // past the range's end or out of a domain too.
  if (periodUnknown_) return Judgement::kAgreed;
  // Rounded up or down or nudged, a computed exponent may stop being an
  // integer, or an argument leave a domain: what any evaluation meets, the
  // routine may honestly meet too.
  unsigned faults = userArgumentOutOfRange_ ? exact::kSawOutOfRange : 0u;
  for (const exact::Outcome* evaluation : evaluations_) faults |= evaluation->faults;
  if (message == nullptr) return Finding(bench, "a fault without a message", report);
  if (std::strncmp(message, kAccessViolation, sizeof kAccessViolation - 1) == 0)
    return Finding(bench, "an access violation", report);
  if (std::strcmp(message, kDivisionByZero) == 0 || std::strcmp(message, kInvalid) == 0) {
    if (faults & exact::kSawUndefined) return Judgement::kAgreed;
    return Finding(bench, "a division by zero or invalid operation where no evaluation met anything undefined",
                   report);
  }
  if (std::strcmp(message, kOverflow) == 0) {
    if (faults & exact::kSawOutOfRange) return Judgement::kAgreed;
    return Finding(bench, "an overflow where no evaluation met anything out of range", report);
  }
  return Finding(bench, "a fault with an unknown message", report);
}

Judgement Expectation::Judge(const BenchOutcome& bench, char* report) const {
  report[0] = '\0';
  const bool rejected = exact_.verdict == exact::Verdict::kRejected;
  if (bench.kind == BenchOutcome::Kind::kRefused) {
    if (IsLimitRefusal(bench.compileResult)) return Judgement::kRefusedForLimits;
    if (rejected) return Judgement::kAgreed;
    return Finding(bench, "the bench refused a text the reference accepts", report);
  }
  if (rejected) return Finding(bench, "the bench compiled a text the reference rejects", report);
  if (inaccuracy_ != nullptr) {
    Finding(bench, inaccuracy_, report);
    return Judgement::kSkipped;
  }
  return bench.kind == BenchOutcome::Kind::kDouble ? JudgeDouble(bench.value, report)
                                                   : JudgeFault(bench.fault, report);
}

Judgement Expectation::Finding(const BenchOutcome& bench, const char* rule, char* report) const {
  enum : size_t { kLineSize = 160 };
  char shown[kLineSize], v[kLineSize], v53[kLineSize], v64[kLineSize];
  DescribeBench(bench, shown, sizeof shown);
  if (abandoned_)
    std::snprintf(v, sizeof v, "abandoned: a trigonometric argument beyond 2^65536");
  else
    Describe(exact_, 30, v, sizeof v);
  Describe(double_, 17, v53, sizeof v53);
  Describe(machine_, 21, v64, sizeof v64);
  std::snprintf(report, kReportSize,
                "%s\n  text: \"%.400s\"\n  x = %.17g, y = %.17g\n  bench: %s\n  V   = %s\n  V53 = %s\n"
                "  V64 = %s",
                rule, text_, x_, y_, shown, v, v53, v64);
  return Judgement::kFinding;
}

}  // namespace value_check
