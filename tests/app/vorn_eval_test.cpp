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
  // Only the first "vorn-eval" is swapped for the quoted program path under LC_ALL=C, so every
  // expected text below is written with a decimal point; a command without that name makes find
  // return npos and replace throw std::out_of_range.
  line.replace(line.find(name), name.size(), std::string("LC_ALL=C '") + VORN_EVAL + "'");
  FILE* pipe = popen((line + " 2>/dev/null").c_str(), "r");
  Outcome outcome{"", -1};
  if (!pipe) return outcome;
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.out.append(buffer, n);
  const int status = pclose(pipe);
  // A program ended by a signal, like a failed popen, leaves the exit code at -1.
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
  // The empty line prints nothing, and the "\r" before "\n" is dropped, so "z = 4" assigns and
  // prints 4.
  const Outcome o = Console("printf '1/3\\n\\nz = 4\\r\\nz+1\\n' | vorn-eval");
  EXPECT_EQ(o.out, "0.333333333333333\n4\n5\n");
  EXPECT_EQ(o.exitCode, 0);
}

TEST(Console, ReportsEachFailureAndGoesOn) {
  const Outcome o = Console("vorn-eval '1 + $' '= 5' '1/(x-1)' 'x' '" + std::string(250, '1') + "' 'y'");
  // The assignment "x = 1/(x-1)" never ran, so x still shows 1. Any failed line makes the exit
  // code 1.
  EXPECT_EQ(o.out, "----^\n" + Error(kExprUnexpectedChar) + Error(ExprSetVariable("", 0)) +
                       "exception: Floating point division by zero\n"
                       "1\n"
                       "error: The expression is longer than 199 characters\n"
                       "2\n");
  EXPECT_EQ(o.exitCode, 1);
}

TEST(Console, ALongInputLineIsRefusedAndTheNextOneRead) {
  // "%0500d" prints 500 zeros, far past the 199-character limit.
  const Outcome o = Console("{ printf '%0500d\\n' 0; echo 'x+1'; } | vorn-eval");
  EXPECT_EQ(o.out, "error: The expression is longer than 199 characters\n2\n");
  EXPECT_EQ(o.exitCode, 1);
}

TEST(Console, OptionsAndTheirEnd) {
  EXPECT_EQ(Console("vorn-eval --bogus '1'").exitCode, 2);
  EXPECT_EQ(Console("vorn-eval --bogus '1'").out, "");
  // After "--", "--x" is an expression, a double negation of x.
  const Outcome negated = Console("vorn-eval -- --x '-y'");
  EXPECT_EQ(negated.out, "1\n-2\n");
  EXPECT_EQ(negated.exitCode, 0);
  EXPECT_EQ(Console("vorn-eval --help").exitCode, 0);
}

}  // namespace
