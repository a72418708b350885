/*
 * Runs one line through the optional steps LineSteps picks: exact and double evaluations, then
 * compile and run, then the exact and double lines for a result, then ticks, listing and
 * explanation for a plain one. An Exception from running or measuring becomes the fault text and
 * ends the work.
 */
#include "app/pipeline.h"

#include <cstdio>

#include "app/decimal_separator.h"
#include "app/exact_report.h"
#include "app/program_cells.h"

namespace {

void Clear(LineReport& out) {
  out.exactLine[0] = '\0';
  out.ticks[0] = '\0';
  out.loopTicks[0] = '\0';
  out.listing[0] = '\0';
  out.fault[0] = '\0';
  out.doubleLine[0] = '\0';
  out.explanation[0] = '\0';
}

void KeepFault(const Exception& e, LineReport& out) {
  std::snprintf(out.fault, sizeof out.fault, "%s", e.Message());
}

bool HasResult(EvalOutcome outcome) {
  return outcome == EvalOutcome::kPlain || outcome == EvalOutcome::kAssigned;
}

// The steps after a plain result.
void MeasureAndList(const LineSteps& steps, char separator, LineReport& out) {
  const HostRoutine routine = out.evaluation.routine;
  try {
    // A fault here skips the listing and the separator steps and, through the fault text, the
    // explanation.
    if (steps.ticks) MeasureTicks(routine, out.ticks);
    if (steps.loopTicks) MeasureLoopTicks(routine, out.loopTicks);
  } catch (const Exception& e) {
    KeepFault(e, out);
    return;
  }
  UseDecimalSeparator(out.loopTicks, separator);
  if (steps.listing) ListCompiledCode(CodeBuffer + 1, kListedCodeLength, out.listing);
  UseDecimalSeparator(out.listing, separator);
}

}  // namespace

void EvaluateLine(const char* text, char decimalSeparator, const LineSteps& steps,
                  LineReport& out) {
  Clear(out);
  exact::Outcome exactOutcome;
  // Runs before the compile, since an assignment may change a variable the text reads; the double
  // line is also compared with this exact outcome.
  if (steps.exact || steps.doubleValue) EvaluateExactly(text, exactOutcome);
  analysis::DoubleOutcome doubleOutcome;
  if (steps.doubleValue) EvaluateLineInDouble(text, doubleOutcome);
  try {
    CompileAndRunLine(text, decimalSeparator, out.evaluation);
  } catch (const Exception& e) {
    KeepFault(e, out);
    return;
  }
  if (steps.exact && HasResult(out.evaluation.outcome)) {
    FormatExactReport(exactOutcome, out.exactLine);
    UseDecimalSeparator(out.exactLine, decimalSeparator);
  }
  if (steps.doubleValue && HasResult(out.evaluation.outcome)) {
    analysis::FormatDoubleLine(doubleOutcome, exactOutcome, out.doubleLine);
    UseDecimalSeparator(out.doubleLine, decimalSeparator);
  }
  // Only a plain result has a prepared routine to time, list and explain.
  if (out.evaluation.outcome != EvalOutcome::kPlain) return;
  MeasureAndList(steps, decimalSeparator, out);
  if (steps.explain && out.fault[0] == '\0') ExplainRoutine(text, out.explanation);
}
