// vorn-eval: the bench's evaluation from a terminal. Each argument, or each
// line of standard input when there are none, is evaluated as the window's
// Enter does, and its outcome printed on standard output.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "app/assignment.h"
#include "app/pipeline.h"
#include "app/sweep.h"
#include "plot/plot.h"
#include "app/program_cells.h"
#include "app/startup.h"
#include "console/standard_input.h"
#include "classlib/float_to_str.h"
#include "readout/listing.h"
#include "runner/address_check.h"

namespace {

enum ExitCode : int { kAllSucceeded = 0, kLineFailed = 1, kBadUsage = 2 };
enum : size_t {
  kLineSize = kExpressionTextSize + 2,  // a text one too long, its "\n" and zero
  kOutputBlockSize = 65536,             // standard output's buffer when it is no terminal
};

struct Settings {
  bool help = false;
  bool version = false;
  bool optionsEnded = false;  // after "--" every argument is an expression
  // --exact, --listing, --ticks, --loop-ticks: the steps after each result
  LineSteps steps;
  // --- beyond one point ---
  bool sweep = false;  // --sweep: each plain expression over range
  SweepRange range;
  const char* plotPath = nullptr;  // --plot: the picture of each sweep
  mutable int plots = 0;           // pictures drawn so far, counted as they are
  // --- end of beyond one point ---
  // --- listing and tick options ---
  bool list = false;       // --list: the bytes below are listed at the end
  size_t listLength = 0;
  uint8_t listCode[kListedCodeLength];
  // --- end of listing and tick options ---
};

// An option reads argv[at] (and any values after it) into settings and
// returns the index of the next argument, or -1 for bad usage.
using OptionParser = int (*)(int argc, char** argv, int at, Settings& settings);

struct Option {
  const char* name;
  const char* usage;  // how the option is written in the usage text
  const char* help;
  OptionParser parse;
  const char* shortName = nullptr;  // a one-letter name as well, such as "-h"
};

// An option without a value that sets one of the settings.
template <bool Settings::*kSetting>
int SetSetting(int, char**, int at, Settings& settings) {
  settings.*kSetting = true;
  return at + 1;
}

// An option without a value that turns on one of the steps after a result.
template <bool LineSteps::*kStep>
int SetStep(int, char**, int at, Settings& settings) {
  settings.steps.*kStep = true;
  return at + 1;
}

// --- beyond one point ---
int ParseSweep(int argc, char** argv, int at, Settings& settings) {
  char why[kSweepTextSize];
  if (at + 1 >= argc) {
    std::fprintf(stderr, "vorn-eval: --sweep takes VAR=A:B or VAR=A:B:log\n");
    return -1;
  }
  if (!ParseSweepRange(argv[at + 1], settings.range, why)) {
    std::fprintf(stderr, "vorn-eval: %s\n", why);
    return -1;
  }
  settings.sweep = true;
  return at + 2;
}

int ParsePlot(int argc, char** argv, int at, Settings& settings) {
  if (at + 1 >= argc) {
    std::fprintf(stderr, "vorn-eval: --plot takes a file name ending in .svg or .png\n");
    return -1;
  }
  settings.plotPath = argv[at + 1];
  return at + 2;
}

int ParsePoints(int argc, char** argv, int at, Settings& settings) {
  char* end = nullptr;
  const long points = at + 1 < argc ? std::strtol(argv[at + 1], &end, 10) : 0;
  if (at + 1 >= argc || *end != '\0' || points < 1 || points > kMaxSweepPoints) {
    std::fprintf(stderr, "vorn-eval: --points takes a number from 1 to %d\n", int(kMaxSweepPoints));
    return -1;
  }
  settings.range.points = int(points);
  return at + 2;
}
// --- end of beyond one point ---

// --- listing and tick options ---
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every argument after --list is hex: pairs of digits, blanks anywhere
// between them, the arguments joined as one text. Refuses a character that is
// no hex digit, an odd number of digits, no bytes, or more bytes than the
// listing reads.
int ParseList(int argc, char** argv, int at, Settings& settings) {
  settings.list = true;
  int digits = 0;
  for (int arg = at + 1; arg < argc; ++arg) {
    for (const char* c = argv[arg]; *c; ++c) {
      if (*c == ' ') continue;
      const int value = HexValue(*c);
      if (value < 0) {
        std::fprintf(stderr, "vorn-eval: --list: '%c' is not a hex digit\n", *c);
        return -1;
      }
      if (digits % 2 == 0 && settings.listLength == kListedCodeLength) {
        std::fprintf(stderr, "vorn-eval: --list: more than %d bytes\n", int(kListedCodeLength));
        return -1;
      }
      if (digits % 2 == 0) {
        settings.listCode[settings.listLength] = uint8_t(value << 4);
      } else {
        settings.listCode[settings.listLength++] |= uint8_t(value);
      }
      ++digits;
    }
  }
  if (digits % 2 != 0) {
    std::fprintf(stderr, "vorn-eval: --list: odd number of hex digits (%d)\n", digits);
    return -1;
  }
  if (digits == 0) {
    std::fprintf(stderr, "vorn-eval: --list: no bytes given\n");
    return -1;
  }
  return argc;
}
// --- end of listing and tick options ---

const Option kOptions[] = {
    {"--help", "-h, --help", "show this text", SetSetting<&Settings::help>, "-h"},
    {"--version", "--version", "show the version", SetSetting<&Settings::version>},
    {"--exact", "--exact", "after each result, print \"exact: V  error: E ulp\" (MPFR, 256 bits)",
     SetStep<&LineSteps::exact>},
    // --- listing and tick options ---
    {"--listing", "--listing", "after each plain result, list its routine", SetStep<&LineSteps::listing>},
    {"--ticks", "--ticks", "after each plain result, print \"ticks: N\"", SetStep<&LineSteps::ticks>},
    {"--loop-ticks", "--loop-ticks",
     "after each plain result, print \"loop ticks: N.N\", one run among 10^5 back to back",
     SetStep<&LineSteps::loopTicks>},
    {"--list", "--list HEX...", "list the bytes given in hex (all further arguments)", ParseList},
    // --- end of listing and tick options ---
    // --- beyond one point ---
    {"--double", "--double",
     "after each result, print \"double: V  error: E ulp\", the expression in C doubles (SSE2)",
     SetStep<&LineSteps::doubleValue>},
    {"--explain", "--explain",
     "after each plain result, list its routine with each instruction's part and local error",
     SetStep<&LineSteps::explain>},
    {"--sweep", "--sweep V=A:B",
     "each plain expression over V from A to B (V=A:B:log: spaced geometrically): a summary of its errors",
     ParseSweep},
    {"--points", "--points N", "points of --sweep (default 1001)", ParsePoints},
    {"--plot", "--plot FILE",
     "with --sweep, draw value and error over the range into FILE (.svg or .png); FILE-2 and on for more",
     ParsePlot},
    // --- end of beyond one point ---
    {"--", "--", "end of options: every further argument is an expression, such as --x",
     SetSetting<&Settings::optionsEnded>},
};

void PrintUsage(FILE* to) {
  std::fprintf(to, "usage: vorn-eval [options] [--] [expression | name = expression]...\n");
  std::fprintf(to, "Without expressions, evaluates each line of standard input; at a terminal with\n"
                  "line editing and this run's lines (Up, Down, Ctrl-R), kept in memory only.\n");
  for (const Option& option : kOptions) std::fprintf(to, "  %-14s %s\n", option.usage, option.help);
}

bool Named(const Option& option, const char* name) {
  return std::strcmp(option.name, name) == 0 || (option.shortName && std::strcmp(option.shortName, name) == 0);
}

const Option* FindOption(const char* name) {
  for (const Option& option : kOptions)
    if (Named(option, name)) return &option;
  return nullptr;
}

bool IsShortName(const char* argument) {
  for (const Option& option : kOptions)
    if (option.shortName && std::strcmp(option.shortName, argument) == 0) return true;
  return false;
}

// An argument of "--" alone (the end of options), of "--" and a letter, or
// an option's one-letter name ("-h") is an option; any other, such as "--2",
// "--(1)" or "-x", is an expression.
bool LooksLikeOption(const char* argument) {
  if (IsShortName(argument)) return true;
  if (argument[0] != '-' || argument[1] != '-') return false;
  return argument[2] == '\0' || std::isalpha(static_cast<unsigned char>(argument[2]));
}

// Reads the options, moving the expressions to the front of argv. Returns
// the number of expressions, or -1 for bad usage.
int ParseArguments(int argc, char** argv, Settings& settings) {
  int expressions = 0;
  for (int at = 1; at < argc;) {
    if (!settings.optionsEnded && LooksLikeOption(argv[at])) {
      const Option* option = FindOption(argv[at]);
      if (!option) {
        std::fprintf(stderr, "vorn-eval: unknown option %s\n", argv[at]);
        return -1;
      }
      at = option->parse(argc, argv, at, settings);
      if (at < 0) return -1;
    } else {
      argv[expressions++] = argv[at++];
    }
  }
  return expressions;
}

// --- listing and tick options ---
void ListGivenBytes(const Settings& settings) {
  std::memcpy(CodeBuffer + 1, settings.listCode, settings.listLength);
  char listingText[kListingTextSize];
  ListCompiledCode(CodeBuffer + 1, settings.listLength, listingText);
  std::fputs(listingText, stdout);
}
// --- end of listing and tick options ---

// Prints one line's outcome as the pipeline gives it back; returns false when
// the line failed.
bool PrintReport(const LineReport& report) {
  const Evaluation& evaluation = report.evaluation;
  switch (evaluation.outcome) {
    case EvalOutcome::kEmpty:
      break;
    case EvalOutcome::kPlain:
    case EvalOutcome::kAssigned:
      std::printf("%s\n", evaluation.resultText);
      if (report.exactLine[0] != '\0') std::printf("%s\n", report.exactLine);
      if (report.doubleLine[0] != '\0') std::printf("%s\n", report.doubleLine);
      if (report.ticks[0] != '\0') std::printf("ticks: %s\n", report.ticks);
      if (report.loopTicks[0] != '\0') std::printf("loop ticks: %s\n", report.loopTicks);
      break;
    case EvalOutcome::kPlainCompileError:
      std::printf("%s\n", evaluation.caretLine);
      std::printf("error: %s\n", evaluation.message);
      return false;
    case EvalOutcome::kAssignError:
      if (report.fault[0] != '\0') break;
      [[fallthrough]];
    case EvalOutcome::kTooLong:
      std::printf("error: %s\n", evaluation.message);
      return false;
  }
  if (report.fault[0] != '\0') {
    std::printf("exception: %s\n", report.fault);
    return false;
  }
  std::fputs(report.listing, stdout);
  std::fputs(report.explanation, stdout);
  return true;
}

// --- beyond one point ---
// Sweeps one plain expression and prints its summary; false when it could
// not be swept.
// The name of the picture of the count-th sweep: the name given for the
// first, then NAME-2.EXT, NAME-3.EXT and on.
void PlotPath(const char* given, int count, char* path, size_t size) {
  const char* dot = std::strrchr(given, '.');
  if (count <= 1 || !dot) {
    std::snprintf(path, size, "%s", given);
    return;
  }
  std::snprintf(path, size, "%.*s-%d%s", int(dot - given), given, count, dot);
}

// Draws the count-th sweep's picture; false when it could not be written.
bool Plot(const char* text, const Settings& settings, const SweepSeries& series, int count) {
  char path[4096];
  PlotPath(settings.plotPath, count, path, sizeof path);
  const PlotSeries drawn = {text,
                            settings.range.variable,
                            int(series.at.size()),
                            series.at.data(),
                            series.routine.data(),
                            series.exactValue.data(),
                            series.routineError.data(),
                            series.doubleError.data(),
                            settings.range.logarithmic && settings.range.from > 0};
  char why[kPlotReasonSize];
  if (WritePlot(path, drawn, why)) {
    std::printf("plot: %s\n", path);
    return true;
  }
  std::printf("error: %s\n", why);
  return false;
}

bool SweepAndPrint(const char* text, const Settings& settings) {
  SweepReport sweep;
  SweepSeries series;
  SweepLine(text, settings.range, settings.steps.explain, sweep, settings.plotPath ? &series : nullptr);
  if (sweep.message) {
    std::printf("error: %s\n", sweep.message);
    return false;
  }
  if (!sweep.swept) {
    LineReport report;
    report.evaluation = sweep.evaluation;
    report.exactLine[0] = report.ticks[0] = report.loopTicks[0] = report.listing[0] = report.fault[0] = '\0';
    report.doubleLine[0] = report.explanation[0] = '\0';
    PrintReport(report);
    return false;
  }
  char summary[kSweepTextSize];
  FormatSweepReport(settings.range, sweep, summary);
  std::fputs(summary, stdout);
  return settings.plotPath ? Plot(text, settings, series, ++settings.plots) : true;
}
// --- end of beyond one point ---

// Evaluates one line and prints its outcome; returns false when it failed.
bool EvaluateAndPrint(const char* text, char separator, const Settings& settings) {
  if (settings.sweep && !IsAssignment(text) && text[0] != '\0') return SweepAndPrint(text, settings);
  LineReport report;
  EvaluateLine(text, separator, settings.steps, report);
  return PrintReport(report);
}

const char kLineHoldsNul[] = "The line holds a NUL byte";

// A text of blanks alone, like an empty one, is nothing to evaluate: it
// gives no output and is no failure.
bool HoldsOnlyBlanks(const char* text) { return text[std::strspn(text, " \t\r\v\f")] == '\0'; }

bool EvaluateInput(char separator, const Settings& settings) {
  bool allSucceeded = true;
  StandardInput input;
  char line[kLineSize];
  for (LineRead read; (read = input.ReadLine(line, sizeof line)) != LineRead::kEnd;) {
    if (read == LineRead::kLineWithNul) {
      std::printf("error: %s\n", kLineHoldsNul);
      allSucceeded = false;
    } else if (!HoldsOnlyBlanks(line)) {
      input.Remember(line);
      allSucceeded = EvaluateAndPrint(line, separator, settings) && allSucceeded;
    }
  }
  return allSucceeded;
}

bool EvaluateArguments(int count, char** expressions, char separator, const Settings& settings) {
  bool allSucceeded = true;
  for (int i = 0; i < count; ++i)
    if (!HoldsOnlyBlanks(expressions[i]))
      allSucceeded = EvaluateAndPrint(expressions[i], separator, settings) && allSucceeded;
  return allSucceeded;
}

// The exit code once the output is out: a result that could not be written
// (a full disk, a closed pipe) fails the run, whatever the lines gave.
int Finish(int exitCode) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exitCode;
  std::fprintf(stderr, "vorn-eval: cannot write the results: %s\n", std::strerror(errno));
  return kLineFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  const int expressions = ParseArguments(argc, argv, settings);
  if (expressions < 0) {
    PrintUsage(stderr);
    return kBadUsage;
  }
  if (settings.help) {
    PrintUsage(stdout);
    return Finish(kAllSucceeded);
  }
  if (settings.version) {
    std::printf("vorn-eval %s\n", VORN_VERSION);
    return Finish(kAllSucceeded);
  }
  if (settings.plotPath && !settings.sweep) {
    std::fprintf(stderr, "vorn-eval: --plot needs --sweep\n");
    PrintUsage(stderr);
    return kBadUsage;
  }
  char reach[kReachMessageSize];
  if (!ProgramAddressesInReach(reach)) {
    std::fprintf(stderr, "vorn-eval: %s\n", reach);
    return kLineFailed;
  }
  // To a pipe or a file, results go out in blocks (and whenever the input
  // would wait); to a terminal, line by line. The block outlives main, for
  // the flush at exit.
  static char outputBlock[kOutputBlockSize];
  if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, outputBlock, _IOFBF, sizeof outputBlock);
  StartBench();
  const char separator = UserDecimalSeparator();
  // --- listing and tick options ---
  // With --list the expressions before it are evaluated first (assignments
  // give the variables their values), then the bytes are listed.
  if (settings.list) {
    const bool allSucceeded = EvaluateArguments(expressions, argv, separator, settings);
    ListGivenBytes(settings);
    return Finish(allSucceeded ? kAllSucceeded : kLineFailed);
  }
  // --- end of listing and tick options ---
  const bool allSucceeded = expressions > 0 ? EvaluateArguments(expressions, argv, separator, settings)
                                            : EvaluateInput(separator, settings);
  return Finish(allSucceeded ? kAllSucceeded : kLineFailed);
}
