// What the bench shows for one line, from its text: the evaluation, the
// exact value beside the result, then for a plain result the clock ticks,
// the ticks among many runs and the listing. The window and the console call
// this and only display what it gives back.
#pragma once

#include "analysis/double_line.h"
#include "app/evaluate.h"
#include "app/explain.h"
#include "classlib/exception.h"
#include "exact/reference.h"
#include "readout/listing.h"
#include "readout/ticks.h"

// The steps after the evaluation that a front end asks for.
struct LineSteps {
  bool exact = false;      // the exact value and the error of a plain or assigned result
  bool ticks = false;      // plain results: the clock ticks of one run
  bool loopTicks = false;  // plain results: the ticks of one run among many back to back
  bool listing = false;    // plain results: the listing of the routine
  // --- beyond one point ---
  bool doubleValue = false;  // the expression in doubles and its error, after a result
  bool explain = false;      // plain results: the listing with each instruction's part and local error
  // --- end of beyond one point ---
};

// Every text is empty where its step was not asked for or not reached.
struct LineReport {
  Evaluation evaluation;
  char exactLine[exact::kExactLineSize];  // after a result: "exact: V  error: E ulp"
  char ticks[kTickTextSize];              // a number or "NOT AVAILABLE"
  char loopTicks[kLoopTickTextSize];      // "N.N" or "NOT AVAILABLE"
  char listing[kListingTextSize];
  // The routine faulted: while it ran (no result), or while it was timed
  // (the result and the steps before stand). The message of the exception.
  char fault[Exception::kMessageSize];
  // --- beyond one point ---
  char doubleLine[analysis::kDoubleLineSize];  // after a result: "double: V  error: E ulp"
  char explanation[kExplanationSize];          // the annotated listing and its last line
  // --- end of beyond one point ---
};

// Evaluates the line and takes the steps asked for, in the order the bench
// shows them. Every number in the texts has decimalSeparator as its decimal
// point, as the result has. The exact value is computed first, since an assignment may
// change a variable the text reads. A fault of the routine ends the steps
// and is reported in fault, not thrown.
void EvaluateLine(const char* text, char decimalSeparator, const LineSteps& steps,
                  LineReport& out);
