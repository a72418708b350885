/*
 * Sweeps one plain expression over a range of one variable. The text is compiled once into
 * CodeBuffer, copied into ExecArea and prepared. At each point the variable is set and the routine
 * is run. The result and the same expression in doubles are then judged against the exact value
 * from analysis::Evaluator. Errors gather into one ErrorSummary for each way of computing, and
 * with explain the worst local error of any matched instruction is tracked. The variable gets its
 * earlier value back at the end, and FormatSweepReport turns the report into summary lines.
 */
#include "app/sweep.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "analysis/evaluator.h"
#include "analysis/tree.h"
#include "app/assignment.h"
#include "app/exec_area.h"
#include "app/program_cells.h"
#include "classlib/exception.h"
#include "exact/mpfr_support.h"
#include "readout/listing.h"
#include "runner/run_routine.h"

namespace {

const char kNotReadable[] = "The exact reference does not read this expression";
const char kNotPlain[] = "Only a plain expression is swept";

// Scans in order up to the first empty name and compares without regard to case; -1 means the
// variable is not defined yet, so SweepLine has no earlier value to restore.
int VariableIndex(const char* name) {
  for (int i = 0; i < kExprMaxVariables && ExprVariables[i].name[0] != '\0'; ++i)
    if (strcasecmp(ExprVariables[i].name, name) == 0) return i;
  return -1;
}

// A number as strtod reads it in the C locale, the whole text.
bool ReadNumber(const char* begin, const char* end, double& value) {
  char copy[64];
  const size_t length = size_t(end - begin);
  // An empty text is refused, and so is one of 64 bytes or more, rather than being cut, so a long
  // number never reads as a prefix of itself.
  if (length == 0 || length >= sizeof copy) return false;
  std::memcpy(copy, begin, length);
  copy[length] = '\0';
  exact::CLocaleScope cLocale;
  char* stop = nullptr;
  value = std::strtod(copy, &stop);
  // Trailing characters, as in "1x", leave stop short of the end and are refused; so are inf and
  // nan, which strtod would accept.
  return *stop == '\0' && std::isfinite(value);
}

void Note(ErrorSummary& summary, double error, double at) {
  ++summary.measured;
  summary.sum += error;
  if (error <= 0.5) ++summary.correctlyRounded;
  // worst starts at -1, so the first measured point always sets worstAt, even with an error of 0;
  // on equal errors the earlier point stays.
  if (error > summary.worst) summary.worst = error, summary.worstAt = at;
}

// The error of a double against the exact value, or NaN and a fault.
double Judge(ErrorSummary& summary, bool faulted, double value, const exact::Outcome& exactValue, double at) {
  // A point without an exact value is neither measured nor a fault, whatever the result is.
  if (exactValue.verdict != exact::Verdict::kValue) return NAN;
  // A faulted run, or an infinite or NaN result against an exact value, counts as a fault and
  // gives NaN, which leaves a gap in the series.
  if (faulted || !std::isfinite(value)) {
    ++summary.faults;
    return NAN;
  }
  const double error = exact::ErrorInShownUlps(value, exactValue.value.value);
  Note(summary, error, at);
  return error;
}

// Runs the prepared routine; false when it faults.
bool Run(HostRoutine routine) {
  // Only this library's Exception becomes false, so one faulting point does not end the sweep;
  // exceptions of any other type still propagate.
  try {
    RunPreparedRoutine(routine);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The listing text of instruction i of the routine (its first column).
void InstructionText(int i, char* text, size_t size) {
  char listing[kListingTextSize];
  // Lists from offset 1, as plain evaluations run; the two newlines before the loop skip the
  // listing's first two lines, so instruction 0 is the third line.
  ListCompiledCode(CodeBuffer + 1, kListedCodeLength, listing);
  const char* at = std::strchr(listing, '\n');
  if (at) at = std::strchr(at + 1, '\n');
  for (int k = 0; at && k < i; ++k) at = std::strchr(at + 1, '\n');
  text[0] = '\0';
  // With fewer lines than i needs, text stays empty.
  if (!at) return;
  std::snprintf(text, size, "%.28s", at + 1);
  for (size_t n = std::strlen(text); n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\n');) text[--n] = '\0';
  // A variable's value in parentheses is the one it has now, not over the
  // range: the name alone stays.
  const size_t n = std::strlen(text);
  char* value = std::strstr(text, " (");
  // A parenthesised value at the end is cut at " (", so "name (2.5)" keeps "name"; a value already
  // cut off by the 28-character limit has no closing parenthesis and stays.
  if (value && n > 0 && text[n - 1] == ')') *value = '\0';
}

// "%.17g" in the C locale into a buffer of 32 bytes: the double itself.
void Value(double v, char* text) {
  exact::CLocaleScope cLocale;
  // Seventeen significant digits print a double so that it reads back as the same value.
  std::snprintf(text, 32, "%.17g", v);
}

// As the exact line writes an error; one beyond the double range (a result
// of 0 against a value that is not) as what it is known to exceed.
void ErrorFigure(double error, char* text, size_t size) {
  if (std::isinf(error)) std::snprintf(text, size, "more than 1e308 ulp");
  else std::snprintf(text, size, error >= 1e9 ? "%.1e ulp" : "%.1f ulp", error);
}

}  // namespace

bool ParseSweepRange(const char* text, SweepRange& range, char* why) {
  const char* equals = std::strchr(text, '=');
  // Refuses a missing '=', an empty name, or a name that leaves no room for the terminator in
  // range.variable.
  if (!equals || equals == text || size_t(equals - text) >= sizeof range.variable) {
    std::snprintf(why, kSweepTextSize, "--sweep takes VAR=A:B or VAR=A:B:log");
    return false;
  }
  std::snprintf(range.variable, sizeof range.variable, "%.*s", int(equals - text), text);
  const char* from = equals + 1;
  // For "x=1:2:log", A is "1" up to the first colon, B is "2" up to the second, and the tail "log"
  // makes the spacing geometric.
  const char* colon = std::strchr(from, ':');
  if (!colon) {
    std::snprintf(why, kSweepTextSize, "--sweep takes VAR=A:B or VAR=A:B:log");
    return false;
  }
  const char* to = colon + 1;
  const char* tail = std::strchr(to, ':');
  const char* toEnd = tail ? tail : to + std::strlen(to);
  range.logarithmic = tail != nullptr;
  // Anything after a second colon other than exactly "log", such as ":lin", is refused.
  if (tail && std::strcmp(tail + 1, "log") != 0) {
    std::snprintf(why, kSweepTextSize, "--sweep: after A:B only :log may follow");
    return false;
  }
  if (!ReadNumber(from, colon, range.from) || !ReadNumber(to, toEnd, range.to)) {
    std::snprintf(why, kSweepTextSize, "--sweep: A and B must be finite numbers");
    return false;
  }
  // The product test refuses a zero end and opposite signs in one comparison.
  if (range.logarithmic && !(range.from * range.to > 0)) {
    std::snprintf(why, kSweepTextSize, "--sweep: :log needs A and B of one sign, neither 0");
    return false;
  }
  return true;
}

double SweepPoint(const SweepRange& range, int i) {
  const int last = range.points - 1;
  // The ends are returned as given, so the first and last points are exactly A and B; with a
  // single point every index gives A.
  if (i <= 0 || last <= 0) return range.from;
  if (i >= last) return range.to;
  const double t = double(i) / last;
  // From 0 to 10 over 11 points, i = 3 gives t = 0.3 and so 3.
  if (!range.logarithmic) return range.from + (range.to - range.from) * t;
  // Interpolates the logarithms of the magnitudes and keeps the common sign: from -1 to -100 over
  // 3 points, i = 1 gives -exp(ln 100 / 2) = -10.
  const double sign = range.from < 0 ? -1.0 : 1.0;
  const double a = std::log(std::fabs(range.from)), b = std::log(std::fabs(range.to));
  return sign * std::exp(a + (b - a) * t);
}

void SweepLine(const char* text, const SweepRange& range, bool explain, SweepReport& out, SweepSeries* series) {
  // Resets every field, so a reused report carries nothing over from an earlier sweep.
  out = SweepReport();
  if (IsAssignment(text)) {
    out.message = kNotPlain;
    return;
  }
  const int index = VariableIndex(range.variable);
  const double earlier = index >= 0 ? ExprVariables[index].value : 0;
  // Defines the variable at the first point before compiling, so a text may name a variable that
  // did not exist; a failure is reported with the library's text for its code.
  const int32_t defined = ExprSetVariable(range.variable, SweepPoint(range, 0));
  if (defined != kExprOk) {
    out.message = ExprErrorTexts[defined];
    return;
  }
  // The compile error of the text is reported as a plain evaluation
  // reports it.
  int32_t errorPosition = 0;
  // The length test comes first, so an over-long text never reaches ExprCompile; a failing text is
  // run once only so that out.evaluation shows its error, any Exception is swallowed, and swept
  // stays false.
  if (std::strlen(text) >= kExpressionTextSize ||
      ExprCompile(text, CodeBuffer, &ResultValue, &errorPosition) != kExprOk) {
    try {
      CompileAndRunLine(text, '.', out.evaluation);
    } catch (const Exception&) {
    }
    if (index >= 0) ExprSetVariable(range.variable, earlier);
    return;
  }
  analysis::Tree tree;
  if (!analysis::Parse(text, tree)) {
    out.message = kNotReadable;
    if (index >= 0) ExprSetVariable(range.variable, earlier);
    return;
  }
  // Prepared once: every point runs this one copy, and only the variable's value changes between
  // runs.
  std::memcpy(ExecArea, CodeBuffer + 1, kExprRoutineLimit);
  const HostRoutine routine = PrepareRoutine(ExecArea, kExprRoutineLimit);
  analysis::Evaluator evaluator(tree);
  ExplainedRoutine instructions;
  // Instructions are paired with parts of the tree once, before the loop, and reused at every
  // point.
  if (explain) MatchInstructions(tree, instructions);
  int worstInstruction = -1;
  exact::Outcome exactValue;
  out.points = range.points;
  for (int i = 0; i < range.points; ++i) {
    const double at = SweepPoint(range, i);
    ExprSetVariable(range.variable, at);
    const bool ran = Run(routine);
    const double result = ResultValue;
    const double inDouble = analysis::EvaluateInDouble(tree);
    // byReference counts the points the intervals alone could not settle.
    if (evaluator.Exact(exactValue) == analysis::Decided::kReference) ++out.byReference;
    const bool hasValue = exactValue.verdict == exact::Verdict::kValue;
    if (!hasValue) ++out.withoutExactValue;
    const double routineError = Judge(out.routine, !ran, result, exactValue, at);
    // The double evaluation never counts as faulted by itself; only a non-finite value makes it a
    // fault.
    const double doubleError = Judge(out.inDouble, false, inDouble, exactValue, at);
    if (explain) {
      for (int k = 0; k < instructions.count; ++k) {
        // Instructions without a figure are skipped; the strict comparison keeps the first point
        // and instruction on ties.
        if (!instructions.instructions[k].figure) continue;
        const double local = InstructionError(instructions.instructions[k], tree, evaluator);
        if (local > out.worstLocal) out.worstLocal = local, out.worstLocalAt = at, worstInstruction = k;
      }
    }
    // Each of the five vectors gains one entry per point, so they stay the same length; the exact
    // value is rounded to the nearest double for the plot.
    if (series) {
      series->at.push_back(at);
      series->routine.push_back(ran ? result : NAN);
      series->exactValue.push_back(hasValue ? mpfr_get_d(exactValue.value.value, MPFR_RNDN) : NAN);
      series->routineError.push_back(routineError);
      series->doubleError.push_back(doubleError);
    }
  }
  // A variable created here stays defined at the first point's value.
  ExprSetVariable(range.variable, index >= 0 ? earlier : SweepPoint(range, 0));
  out.swept = true;
  if (explain && worstInstruction >= 0) {
    out.explained = true;
    // CodeBuffer still holds the routine compiled above, so listing it again finds the same
    // instruction.
    InstructionText(worstInstruction, out.worstInstruction, sizeof out.worstInstruction);
    PartText(text, instructions.instructions[worstInstruction].span, out.worstPart);
  }
}

void FormatSweepReport(const SweepRange& range, const SweepReport& report, char* text) {
  char from[32], to[32];
  Value(range.from, from);
  Value(range.to, to);
  // Each append adds what snprintf returns, the length it would have written, so used can pass
  // kSweepTextSize once the text is cut; each check before an append stops there rather than
  // passing a size that wraps around.
  int used = std::snprintf(text, kSweepTextSize, "sweep: %s from %s to %s, %d points%s\n", range.variable, from, to,
                           report.points, range.logarithmic ? ", spaced geometrically" : "");
  const struct {
    const char* name;
    const ErrorSummary& summary;
  } ways[] = {{"routine:", report.routine}, {"double:", report.inDouble}};
  for (const auto& way : ways) {
    const ErrorSummary& s = way.summary;
    if (used < 0 || size_t(used) >= kSweepTextSize) return;
    // With no measured point there is no worst or mean, and this branch avoids dividing by zero.
    if (s.measured == 0) {
      used += std::snprintf(text + used, kSweepTextSize - used, "%-8s no point measured, faults %d\n", way.name,
                            s.faults);
      continue;
    }
    char worst[32], at[32], mean[32];
    ErrorFigure(s.worst, worst, sizeof worst);
    Value(s.worstAt, at);
    ErrorFigure(s.sum / s.measured, mean, sizeof mean);
    // 750 correctly rounded of 1000 measured prints as 75.0%.
    used += std::snprintf(text + used, kSweepTextSize - used,
                          "%-8s max error %s at %s = %s, mean %s, correctly rounded %.1f%%, faults %d\n", way.name,
                          worst, range.variable, at, mean, 100.0 * s.correctlyRounded / s.measured, s.faults);
  }
  if (used < 0 || size_t(used) >= kSweepTextSize) return;
  if (report.withoutExactValue > 0)
    used += std::snprintf(text + used, kSweepTextSize - used, "no exact value (undefined or out of range) at %d points\n",
                          report.withoutExactValue);
  if (used < 0 || size_t(used) >= kSweepTextSize) return;
  // Only an explained sweep has a worst instruction, so the last line appears only with explain
  // and some instruction measured.
  if (report.explained) {
    char figure[32], at[32];
    ErrorFigure(report.worstLocal, figure, sizeof figure);
    Value(report.worstLocalAt, at);
    std::snprintf(text + used, kSweepTextSize - used, "most local error: %s (%s): %s at %s = %s\n",
                  report.worstInstruction, report.worstPart, figure, range.variable, at);
  }
}
