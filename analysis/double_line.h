// The line beside a result that answers "is this the x87 or my expression?":
// the expression computed in doubles, as a C program compiled for SSE2
// computes it, and that double's distance from the exact value.
#pragma once

#include <cstddef>

#include "exact/reference.h"

namespace analysis {

enum : size_t { kDoubleLineSize = 96 };

// What the double evaluation of a text gave.
struct DoubleOutcome {
  bool accepted = false;  // the text is in the grammar (else "double: unknown")
  double value = 0;
};

// Evaluates text (a plain expression) in doubles at the variables' current
// values. For an assignment, give its right side before the assignment
// stores its value, as for the exact value.
void EvaluateTextInDouble(const char* text, DoubleOutcome& out);

// "double: V  error: E ulp" with V to 17 significant digits (the double
// itself) and E as the exact line gives it; "double: inf", "double: -inf",
// "double: nan" for a fault, "double: V" alone where the exact value is no
// finite number, "double: unknown" for a text outside the grammar. line holds
// kDoubleLineSize bytes.
void FormatDoubleLine(const DoubleOutcome& computed, const exact::Outcome& exact, char* line);

}  // namespace analysis
