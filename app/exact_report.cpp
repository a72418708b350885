#include "app/exact_report.h"

#include <cstring>

#include "app/program_cells.h"

void EvaluateExactly(const char* line, exact::Outcome& outcome) {
  const char* equals = std::strchr(line, '=');
  exact::EvaluateReference(equals ? equals + 1 : line, exact::Options(), outcome);
}

void FormatExactReport(const exact::Outcome& outcome, char* text) {
  exact::FormatExactLine(ResultValue, outcome, text);
}

void EvaluateLineInDouble(const char* line, analysis::DoubleOutcome& outcome) {
  const char* equals = std::strchr(line, '=');
  analysis::EvaluateTextInDouble(equals ? equals + 1 : line, outcome);
}
