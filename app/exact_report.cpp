/*
 * Thin wrappers that give the exact reference and the double evaluation only the compiled part of
 * a line, and format the exact line against ResultValue.
 */
#include "app/exact_report.h"

#include "app/assignment.h"
#include "app/program_cells.h"

void EvaluateExactly(const char* line, exact::Outcome& outcome) {
  exact::EvaluateReference(CompiledPart(line), exact::Options(), outcome);
}

void FormatExactReport(const exact::Outcome& outcome, char* text) {
  exact::FormatExactLine(ResultValue, outcome, text);
}

void EvaluateLineInDouble(const char* line, analysis::DoubleOutcome& outcome) {
  analysis::EvaluateTextInDouble(CompiledPart(line), outcome);
}
