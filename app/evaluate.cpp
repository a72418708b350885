#include "app/evaluate.h"

#include <algorithm>
#include <cstring>

#include "app/assignment.h"
#include "app/exec_area.h"
#include "app/program_cells.h"
#include "compiler/vorn.h"
#include "runner/run_routine.h"

namespace {

const char kTextTooLong[] = "The expression is longer than 199 characters";
const char kNameTooLong[] = "The variable name is longer than 23 characters";
const char kUnknownResult[] = "The compiler reported an unknown error";

const char* ErrorText(int32_t result) {
  return result > 0 && result < kExprResultCount ? ExprErrorTexts[result] : kUnknownResult;
}

void Clear(Evaluation& out) {
  out.outcome = EvalOutcome::kEmpty;
  out.compileResult = 0;
  out.errorPosition = 0;
  out.caretLine[0] = '\0';
  out.resultText[0] = '\0';
  out.message = nullptr;
  out.routine = nullptr;
}

// Copies the left-hand side into name without its spaces (code 32 only).
// Returns false, writing nothing past name, when more than 23 characters are
// left.
bool CopyNameWithoutSpaces(const char* left, char* name) {
  size_t n = 0;
  for (const char* c = left; *c; ++c) {
    if (*c == ' ') continue;
    if (n == kExprVariableNameSize - 1) return false;
    name[n++] = *c;
  }
  name[n] = '\0';
  return true;
}

// name = expression: the right side after the first "=" is compiled and run
// at CodeBuffer offset 0, and its value stored into the variable.
void EvaluateAssignment(char* expressionText, char* equals, char separator, Evaluation& out) {
  char rightSideText[kExpressionTextSize];
  char variableName[kExprVariableNameSize];
  *equals = '\0';
  std::strcpy(rightSideText, equals + 1);  // a tail of expressionText: it fits
  out.outcome = EvalOutcome::kAssignError;
  if (!CopyNameWithoutSpaces(expressionText, variableName)) {
    out.message = kNameTooLong;
    return;
  }
  int32_t errorPosition;
  out.compileResult = ExprCompile(rightSideText, CodeBuffer, &ResultValue, &errorPosition);
  if (out.compileResult != kExprOk) {
    out.message = ErrorText(out.compileResult);
    return;
  }
  RunRoutine(CodeBuffer, kExprCodeBufferSize);
  FloatToStr(ResultValue, separator, out.resultText);
  // A name the library refuses is not stored: that is a failure, not a result.
  const int32_t stored = ExprSetVariable(variableName, ResultValue);
  if (stored != kExprOk) {
    out.message = ErrorText(stored);
    return;
  }
  out.outcome = EvalOutcome::kAssigned;
}

// The caret line under a text of length characters: a dash for each
// character before the error and "^" under it. A position outside the text
// (which the library does not report) is taken as its nearer end, so the
// line never outgrows kCaretLineSize.
void WriteCaretLine(int32_t errorPosition, size_t length, char* line) {
  const size_t dashes = errorPosition <= 0 ? 0 : std::min(size_t(errorPosition), length);
  std::memset(line, '-', dashes);
  line[dashes] = '^';
  line[dashes + 1] = '\0';
}

// A plain expression: compiled, its bytes 1 to 200 copied into ExecArea,
// rewritten from there for this host and run.
void EvaluatePlain(const char* expressionText, char separator, Evaluation& out) {
  int32_t errorPosition;
  out.compileResult = ExprCompile(expressionText, CodeBuffer, &ResultValue, &errorPosition);
  if (out.compileResult != kExprOk) {
    out.outcome = EvalOutcome::kPlainCompileError;
    out.errorPosition = errorPosition;
    WriteCaretLine(errorPosition, std::strlen(expressionText), out.caretLine);
    out.message = ErrorText(out.compileResult);
    return;
  }
  std::memcpy(ExecArea, CodeBuffer + 1, kExprRoutineLimit);
  out.routine = PrepareRoutine(ExecArea, kExprRoutineLimit);
  RunPreparedRoutine(out.routine);
  FloatToStr(ResultValue, separator, out.resultText);
  out.outcome = EvalOutcome::kPlain;
}

}  // namespace

void CompileAndRunLine(const char* text, char decimalSeparator, Evaluation& out) {
  Clear(out);
  char expressionText[kExpressionTextSize];
  if (std::strlen(text) >= kExpressionTextSize) {
    out.outcome = EvalOutcome::kTooLong;
    out.message = kTextTooLong;
    return;
  }
  std::strcpy(expressionText, text);
  if (expressionText[0] == '\0') return;
  if (char* equals = AssignmentEquals(expressionText))
    EvaluateAssignment(expressionText, equals, decimalSeparator, out);
  else
    EvaluatePlain(expressionText, decimalSeparator, out);
}
