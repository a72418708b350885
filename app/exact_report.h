// The exact value of what the bench evaluates on Enter, for the line shown
// after a result ("exact: V  error: E ulp"): in vorn-eval --exact and in the
// result field's tool tip.
#pragma once

#include "analysis/double_line.h"
#include "exact/reference.h"

// Evaluates with the exact reference the text CompileAndRunLine compiles for the line
// as typed: the text after the first "=" for an assignment, otherwise the
// whole line. Call it before CompileAndRunLine, which may assign a variable the text
// reads.
void EvaluateExactly(const char* line, exact::Outcome& outcome);

// The exact line (exact::kExactLineSize bytes) for the result just shown,
// ResultValue.
void FormatExactReport(const exact::Outcome& outcome, char* text);

// The same text in doubles (analysis/double_line.h), also before CompileAndRunLine.
void EvaluateLineInDouble(const char* line, analysis::DoubleOutcome& outcome);
