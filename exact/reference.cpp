/*
 * Evaluates a text for the reference. It sets the precision, clears the outputs and reads the
 * expression in the exponent range that options picks. It then turns the faults and the value into
 * a verdict and leaves the caller's MPFR flags as they were.
 */
#include "exact/reference.h"

#include <cmath>

#include "exact/functions.h"
#include "exact/grammar.h"
#include "exact/mpfr_support.h"

namespace exact {

namespace {

// The verdict from the faults seen, then from the double nearest the value
// (mpfr_get_d rounds to nearest, subnormals included): it must be finite.
Verdict Judge(mpfr_srcptr value, unsigned& faults) {
  // Undefined takes precedence when both faults were seen.
  if (faults & kSawUndefined) return Verdict::kUndefined;
  if (faults & kSawOutOfRange) return Verdict::kOutOfRange;
  // A finite value beyond the double range rounds to infinity here and is recorded as a fault, so
  // faults agree with the verdict.
  if (!std::isfinite(mpfr_get_d(value, MPFR_RNDN))) {
    faults |= kSawOutOfRange;
    return Verdict::kOutOfRange;
  }
  return Verdict::kValue;
}

bool ReadInRange(const char* text, const Options& options, Outcome& out) {
  if (options.machineRange) {
    // The range object must outlive the read; the previous range comes back on return.
    ExponentRange range(kMachineEmin, kMachineEmax);
    return ReadExpression(text, options, out.value.value, out.faults, out.errorPosition);
  }
  WideRange range;
  return ReadExpression(text, options, out.value.value, out.faults, out.errorPosition);
}

}  // namespace

bool EvaluateReference(const char* text, const Options& options, Outcome& out) {
  const mpfr_flags_t callersFlags = mpfr_flags_save();
  const RoundingScope rounding(options.rounding, options.nudge);
  mpfr_set_prec(out.value.value, options.bits);
  out.faults = 0;
  out.errorPosition = 0;
  const bool accepted = ReadInRange(text, options, out);
  if (accepted) {
    out.errorPosition = 0;
    out.verdict = Judge(out.value.value, out.faults);
  } else {
    // A rejected text reports no faults.
    out.faults = 0;
    out.verdict = Verdict::kRejected;
  }
  mpfr_flags_restore(callersFlags, MPFR_FLAGS_ALL);
  return accepted;
}

}  // namespace exact
