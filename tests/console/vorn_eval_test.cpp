// The console program end to end: runs the built vorn-eval through the shell
// and compares its whole output and its exit code.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "compiler/vorn.h"

namespace {

struct Outcome {
  std::string out;
  int exitCode;
};

// Runs the shell command with "vorn-eval" standing for the program, in the
// POSIX locale; standard error is dropped.
Outcome Console(const std::string& command) {
  std::string line = command;
  const std::string name = "vorn-eval";
  line.replace(line.find(name), name.size(), std::string("LC_ALL=C '") + VORN_EVAL + "'");
  FILE* pipe = popen((line + " 2>/dev/null").c_str(), "r");
  Outcome outcome{"", -1};
  if (!pipe) return outcome;
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.out.append(buffer, n);
  const int status = pclose(pipe);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string Error(int32_t result) { return std::string("error: ") + ExprErrorTexts[result] + "\n"; }

TEST(Console, EvaluatesItsArgumentsInOrder) {
  const Outcome o = Console("vorn-eval '1+2' 'x = 5' 'x * y' 'Lorz(1)' 'Sum(1, 2, 3)'");
  EXPECT_EQ(o.out, "3\n5\n10\n0.5\n6\n");
  EXPECT_EQ(o.exitCode, 0);
}

TEST(Console, ReadsLinesFromStandardInputWithoutArguments) {
  const Outcome o = Console("printf '1/3\\n\\nz = 4\\r\\nz+1\\n' | vorn-eval");
  EXPECT_EQ(o.out, "0.333333333333333\n4\n5\n");
  EXPECT_EQ(o.exitCode, 0);
}

// An empty line, a lone CR and a line of blanks are all passed over alike:
// no output, no failure; so are arguments of blanks.
TEST(Console, EmptyAndBlankLinesGiveNoOutput) {
  const Outcome lines = Console("printf '\\n\\r\\n   \\n\\t \\r\\n1+1\\n \\n' | vorn-eval");
  EXPECT_EQ(lines.out, "2\n");
  EXPECT_EQ(lines.exitCode, 0);
  const Outcome arguments = Console("vorn-eval '' '  ' 'x' '\t'");
  EXPECT_EQ(arguments.out, "1\n");
  EXPECT_EQ(arguments.exitCode, 0);
}

// Results that cannot be written fail the run, with a message.
TEST(Console, AResultThatCannotBeWrittenIsAFailure) {
  EXPECT_EQ(Console("vorn-eval 'x' > /dev/full").exitCode, 1);
  EXPECT_EQ(Console("echo x | vorn-eval > /dev/full").exitCode, 1);
  EXPECT_EQ(Console("vorn-eval --version > /dev/full").exitCode, 1);
}

TEST(Console, TheCaretStandsUnderTheErrorPastColumn21) {
  const Outcome o = Console("vorn-eval 'x+x+x+x+x+x+x+x+x+x+x+x-)'");
  EXPECT_EQ(o.out, std::string(24, '-') + "^\n" + Error(kExprUnexpectedToken));
}

TEST(Console, ReportsEachFailureAndGoesOn) {
  const Outcome o = Console("vorn-eval '1 + $' '= 5' '1/(x-1)' 'x' '" + std::string(250, '1') + "' 'y'");
  EXPECT_EQ(o.out, "----^\n" + Error(kExprUnexpectedChar) + Error(ExprSetVariable("", 0)) +
                       "exception: Floating point division by zero\n"
                       "1\n"
                       "error: The expression is longer than 199 characters\n"
                       "2\n");
  EXPECT_EQ(o.exitCode, 1);
}

TEST(Console, ALongInputLineIsRefusedAndTheNextOneRead) {
  const Outcome o = Console("{ printf '%0500d\\n' 0; echo 'x+1'; } | vorn-eval");
  EXPECT_EQ(o.out, "error: The expression is longer than 199 characters\n2\n");
  EXPECT_EQ(o.exitCode, 1);
}

// 1/3 is 6004799503160661.333... * 2^-54 and the double 6004799503160661 *
// 2^-54; 0.1 + 0.2 of the doubles is 10808639105689191 * 2^-55, halfway
// between two doubles. Only results have an exact line; an assignment's is
// that of its right side with the variable's value before.
// A NUL byte does not end a line: the line that holds one is refused as a
// whole, and the next line is read as usual.
TEST(Console, ALineWithANulByteIsRefusedAndTheNextOneRead) {
  const Outcome o = Console("printf 'x = 5\\0junk\\ny = 6\\nx+y\\n\\0\\n' | vorn-eval");
  EXPECT_EQ(o.out, "error: The line holds a NUL byte\n6\n7\nerror: The line holds a NUL byte\n");
  EXPECT_EQ(o.exitCode, 1);
}

TEST(Console, ExactPrintsTheExactValueAfterEachResult) {
  const Outcome o = Console("vorn-eval --exact '1/3' 'z = 0.1+0.2' 'sqrt(-1)' '1+' 'z*0' 'x = x+1' 'x' '100'");
  EXPECT_EQ(o.out,
            "0.333333333333333\n"
            "exact: 0.33333333333333333333333333333333  error: 0.3 ulp\n"
            "0.3\n"
            "exact: 0.30000000000000001665334536937735  error: 0.5 ulp\n"
            "exception: Invalid floating point operation\n"
            "--^\n" +
                Error(kExprMissingOperand) +
                "0\n"
                "exact: 0  error: 0.0 ulp\n"
                "2\n"
                "exact: 2  error: 0.0 ulp\n"
                "2\n"
                "exact: 2  error: 0.0 ulp\n"
                "100\n"
                "exact: 100  error: 0.0 ulp\n");
  EXPECT_EQ(o.exitCode, 1);
}

TEST(Console, ExactLineComesBeforeTheTicks) {
  const Outcome o = Console("vorn-eval --ticks --exact '2*y'");
  EXPECT_EQ(o.out.rfind("4\nexact: 4  error: 0.0 ulp\nticks: ", 0), 0u) << o.out;
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(Console("vorn-eval '2*y'").out, "4\n");
}

TEST(Console, OptionsAndTheirEnd) {
  EXPECT_EQ(Console("vorn-eval --bogus '1'").exitCode, 2);
  EXPECT_EQ(Console("vorn-eval --bogus '1'").out, "");
  const Outcome negated = Console("vorn-eval -- --x '-y'");
  EXPECT_EQ(negated.out, "1\n-2\n");
  EXPECT_EQ(negated.exitCode, 0);
  EXPECT_EQ(Console("vorn-eval --help").exitCode, 0);
  EXPECT_EQ(Console("vorn-eval -h").out, Console("vorn-eval --help").out);
  EXPECT_EQ(Console("vorn-eval -h").exitCode, 0);
  EXPECT_EQ(Console("vorn-eval --version").out, std::string("vorn-eval ") + VORN_VERSION + "\n");
  EXPECT_EQ(Console("vorn-eval -- -h").exitCode, 1) << "an expression after --: the unknown name h";
  EXPECT_NE(Console("vorn-eval --help").out.find("--exact"), std::string::npos);
  EXPECT_NE(Console("vorn-eval --help").out.find("\n  --  "), std::string::npos) << "the end of options";
}

// Only "--" and a letter is taken for an option; other texts that start
// with "--" are expressions.
TEST(Console, DoubleMinusBeforeANumberOrAParenthesisIsAnExpression) {
  struct Case {
    const char* arguments;
    const char* out;
    int exitCode;
  };
  const Case cases[] = {
      {"'--2'", "2\n", 0},
      {"'--(1)'", "1\n", 0},
      {"'--.5'", "0.5\n", 0},
      {"'--2' --exact", "2\nexact: 2  error: 0.0 ulp\n", 0},
      {"'--y'", "", 2},
  };
  for (const Case& c : cases) {
    const Outcome o = Console(std::string("vorn-eval ") + c.arguments);
    EXPECT_EQ(o.out, c.out) << c.arguments;
    EXPECT_EQ(o.exitCode, c.exitCode) << c.arguments;
  }
}

}  // namespace

// --- beyond one point ---
TEST(Console, DoubleLineComesAfterTheExactLine) {
  const Outcome o = Console("vorn-eval --double --exact '1e16+1-1e16' 'a = 0.1+0.2' '1/(x-1)' 'x/0.5'");
  EXPECT_EQ(o.out,
            "1\n"
            "exact: 1  error: 0.0 ulp\n"
            "double: 0  error: 2.0e+323 ulp\n"
            "0.3\n"
            "exact: 0.30000000000000001665334536937735  error: 0.5 ulp\n"
            "double: 0.30000000000000004  error: 0.5 ulp\n"
            "exception: Floating point division by zero\n"
            "2\n"
            "exact: 2  error: 0.0 ulp\n"
            "double: 2  error: 0.0 ulp\n");
  EXPECT_EQ(o.exitCode, 1);
  // Without --exact the double line stands alone.
  EXPECT_EQ(Console("vorn-eval --double '1/3'").out, "0.333333333333333\ndouble: 0.33333333333333331  error: 0.3 ulp\n");
}

TEST(Console, ExplainNamesTheInstructionThatLosesTheMost) {
  const Outcome o = Console("vorn-eval --explain 'x = 1e8' 'sqrt(x^2+1)-x'");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find("fsub qword ptr x (1e+08)     1       sqrt(x^2+1)-x            "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\nmost local error: fsub qword ptr x (1e+08) (sqrt(x^2+1)-x): "), std::string::npos) << o.out;
}

TEST(Console, SweepPrintsOneSummaryPerPlainExpression) {
  const Outcome o = Console("vorn-eval --sweep x=0:8 --points 9 'y = 3' '(1e16+x)-1e16+0.5' 'x+' 'x'");
  EXPECT_EQ(o.out,
            "3\n"
            "sweep: x from 0 to 8, 9 points\n"
            "routine: max error 0.0 ulp at x = 0, mean 0.0 ulp, correctly rounded 100.0%, faults 0\n"
            // 2^53 ulps at x = 1, 2^50 at 3 and 5, 2^49 at 7: their mean over the 9 points
            "double:  max error 9.0e+15 ulp at x = 1, mean 1.3e+15 ulp, correctly rounded 55.6%, faults 0\n"
            "--^\n"
            "error: operand missing at the end\n"
            "sweep: x from 0 to 8, 9 points\n"
            "routine: max error 0.0 ulp at x = 0, mean 0.0 ulp, correctly rounded 100.0%, faults 0\n"
            "double:  max error 0.0 ulp at x = 0, mean 0.0 ulp, correctly rounded 100.0%, faults 0\n");
  EXPECT_EQ(o.exitCode, 1);
}

TEST(Console, SweepAndPlotUsage) {
  for (const char* bad : {"vorn-eval --sweep x=1:0:log 'x'", "vorn-eval --sweep", "vorn-eval --points 0 'x'",
                          "vorn-eval --plot a.png 'x'", "vorn-eval --sweep x=0:1 --points 1e3 'x'"})
    EXPECT_EQ(Console(bad).exitCode, 2) << bad;
  const Outcome o = Console("vorn-eval --sweep x=0:1 --points 3 --plot /nonexistent/a.png 'x'");
  EXPECT_NE(o.out.find("error: cannot write /nonexistent/a.png\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.exitCode, 1);
}
// --- end of beyond one point ---
