// The evaluation of a line on Enter, without widgets: what the window's
// Edit1KeyDown and the console front end both call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "classlib/float_to_str.h"
#include "runner/run_routine.h"

enum : size_t {
  kExpressionTextSize = 200,  // at most 199 characters and the zero
  // The caret line: a dash for each character before the error, "^" and the
  // zero. An error at the end of a text of 199 characters stands in column
  // 199, so the line needs one byte more than ExpressionText holds.
  kCaretLineSize = kExpressionTextSize + 1,
};

enum class EvalOutcome {
  kEmpty,              // empty text: nothing was done
  kPlain,              // plain expression compiled and run; resultText set
  kAssigned,           // assignment compiled, run and stored; resultText set
  kPlainCompileError,  // caretLine and message set
  kAssignError,        // assignment refused (compile error, name refused); message set
  kTooLong,            // text over 199 characters; message set
};

struct Evaluation {
  EvalOutcome outcome;
  int32_t compileResult;                 // 0 or an index into ExprErrorTexts
  int32_t errorPosition;                 // after a failed compile
  char caretLine[kCaretLineSize];        // errorPosition dashes and "^"
  char resultText[kFloatTextSize];       // FloatToStr of ResultValue
  const char* message;                   // text for a message box, or nullptr
  HostRoutine routine;                   // kPlain: this host's form of the routine
                                         // copied into ExecArea, valid until the
                                         // next PrepareRoutine
};

// Evaluates one line as Enter does after the field's text was read: the
// assignment path runs the routine from CodeBuffer offset 0; the plain path
// copies CodeBuffer's bytes 1 to 200 into ExecArea and runs the routine
// copied there. On this host both run as the x86-64 rewriting of those bytes
// (runner/run_routine.h). Throws Exception when the routine faults; what was
// computed before then stays.
void CompileAndRunLine(const char* text, char decimalSeparator, Evaluation& out);
