// vorn-eval's --listing, --ticks, --loop-ticks and --list, run through the shell.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>

#include "compiler/vorn.h"

namespace {

// exitCode stays -1 when the pipe cannot be opened or the program did not exit normally.
struct Outcome {
  std::string out;
  int exitCode;
};

// Runs vorn-eval with the arguments in the POSIX locale; standard error is
// dropped unless keepErrors.
Outcome Console(const std::string& arguments, bool keepErrors = false) {
  // Only the program path is quoted here; arguments go to the shell as they stand, so callers
  // quote each expression.
  std::string line = std::string("LC_ALL=C '") + VORN_EVAL + "' " + arguments +
                     (keepErrors ? " 2>&1" : " 2>/dev/null");
  FILE* pipe = popen(line.c_str(), "r");
  Outcome outcome{"", -1};
  if (!pipe) return outcome;
  char buffer[512];
  // Reads until fread gives 0 at the end of the output, so all of it is kept before pclose waits
  // for the child.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.out.append(buffer, n);
  int status = pclose(pipe);
  // A run ended by a signal yields -1, which never matches an expected code.
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

const char kHeader[] =
    "Instruction              FPU stack\n"
    "----------------------------------\n";

TEST(ConsoleListing, FollowsEachPlainResultOnly) {
  Outcome o = Console("--listing 'z = 4' 'x+2.5' '1+'");
  // Only the plain result 'x+2.5' gets a listing; the assignment prints just its value, and the
  // failing '1+' prints its caret and error, which makes the exit code 1.
  EXPECT_EQ(o.out, std::string("4\n3.5\n") + kHeader +
                       "fld qword ptr x (1)          1\n"
                       "fadd qword ptr 2.5           1\n"
                       "fstp qword ptr 3.5           0\n"
                       "ret\n"
                       "--^\n"
                       "error: " + ExprErrorTexts[kExprMissingOperand] + "\n");
  EXPECT_EQ(o.exitCode, 1);
}

TEST(ConsoleTicks, FollowsEachPlainResultBeforeTheListing) {
  Outcome o = Console("--ticks --listing 'y = 3' 'x'");
  // [^] matches any character, newlines included, so the listing body is not checked here.
  EXPECT_TRUE(std::regex_match(o.out, std::regex("3\n1\nticks: (\\d+|NOT AVAILABLE)\nInstruction[^]*ret\n")))
      << o.out;
  EXPECT_EQ(o.exitCode, 0);
  Outcome plain = Console("--ticks 'sin(x)+cos(y)+exp(x)'");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(plain.out, m, std::regex("3\\.14[0-9]+\nticks: ([0-9]+)\n"))) << plain.out;
  EXPECT_LE(m[1].str().size(), 10u);
}

// The loop figure follows each plain result, after the tick figure and
// before the listing; an assignment has none.
TEST(ConsoleLoopTicks, FollowsEachPlainResult) {
  // One digit after the point, or the text printed when the figure cannot be measured.
  const std::string figure = "(\\d+\\.\\d|NOT AVAILABLE)";
  Outcome o = Console("--loop-ticks 'x+2.5' 'y = 3' '1+'");
  EXPECT_TRUE(std::regex_match(o.out, std::regex("3\\.5\nloop ticks: " + figure + "\n3\n--\\^\nerror: [^\n]*\n")))
      << o.out;
  EXPECT_EQ(o.exitCode, 1);
  Outcome all = Console("--listing --loop-ticks --ticks 'x'");
  EXPECT_TRUE(std::regex_match(all.out, std::regex("1\nticks: (\\d+|NOT AVAILABLE)\nloop ticks: " + figure +
                                                   "\nInstruction[^]*ret\n")))
      << all.out;
  EXPECT_EQ(all.exitCode, 0);
}

TEST(ConsoleList, ListsTheJoinedBytesWithTheLibraryTables) {
  Outcome o = Console("--list 'D9 E8' D9e8 ' de c1 ' B8200000 00C3");
  // The arguments are joined ignoring blanks and case into D9E8 D9E8 DEC1 B820000000 C3; B8 takes
  // 20 00 00 00 in little-endian order as 32. The padding takes the 13 characters of "mov eax, 32
  // (" and the closing parenthesis up to column 28.
  EXPECT_EQ(o.out, std::string(kHeader) + "fld1                         1\n" +
                       "fld1                         2\n" + "fadd                         1\n" +
                       "mov eax, 32 (" + ExprFunctionNames[32] + ")" +
                       std::string(28 - 13 - strlen(ExprFunctionNames[32]) - 1, ' ') + " 1\n" +
                       "ret\n");
  EXPECT_EQ(o.exitCode, 0);
  // Bytes without a C3 are still listed, followed by the closing note.
  EXPECT_EQ(Console("--list D9E8").out, std::string(kHeader) + "fld1                         1\n" +
                                            "(code ends here without ret)\n");
}

TEST(ConsoleList, RefusesWhatIsNotHexPairs) {
  const char* const refused[] = {
      "--list D9E",          // odd digit count
      "--list 'D9 E' C3",    // odd once joined
      "--list D9,E8",        // not a hex digit
      "--list 0xC3",         // "x" is no hex digit
      "--list",              // no bytes
      "--list ''",           // no bytes
  };
  // Each refused input exits with 2 and writes nothing to standard output.
  for (const char* arguments : refused) {
    Outcome o = Console(arguments);
    EXPECT_EQ(o.exitCode, 2) << arguments;
    EXPECT_EQ(o.out, "") << arguments;
  }
  EXPECT_NE(Console("--list D9E", true).out.find("odd number of hex digits"), std::string::npos);
  EXPECT_NE(Console("--list D9,E8", true).out.find("',' is not a hex digit"), std::string::npos);
  // 400 bytes is one over the limit and 399 is accepted, which pins the bound exactly.
  Outcome tooMany = Console("--list " + std::string(2 * 400, '9'), true);
  EXPECT_EQ(tooMany.exitCode, 2);
  EXPECT_NE(tooMany.out.find("more than 399 bytes"), std::string::npos);
  EXPECT_EQ(Console("--list " + std::string(2 * 399, '9')).exitCode, 0);
}

}  // namespace
