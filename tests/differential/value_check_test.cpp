// The value check's rules, each with outcomes that must pass and outcomes
// that must be reported: a check that cannot fail finds nothing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/assignment.h"
#include "app/evaluate.h"
#include "app/program_cells.h"
#include "app/startup.h"
#include "classlib/exception.h"
#include "exact/reference.h"
#include "compiler/vorn.h"
#include "tests/support/value_check.h"

namespace {

using value_check::BenchOutcome;
using value_check::Judgement;

const char kDivisionByZero[] = "Floating point division by zero";
const char kOverflow[] = "Floating point overflow";
const char kInvalid[] = "Invalid floating point operation";

struct Row {
  const char* text;
  BenchOutcome bench;
  Judgement expected;
};

const char* JudgementName(Judgement judgement) {
  switch (judgement) {
    case Judgement::kAgreed: return "agreed";
    case Judgement::kSkipped: return "skipped";
    case Judgement::kRefusedForLimits: return "refused for limits";
    case Judgement::kFinding: return "finding";
  }
  return "?";
}

class ValueCheck : public testing::Test {
 protected:
  static void SetUpTestSuite() { DefineStartValues(); }
  void SetUp() override {
    ExprSetVariable("x", 1.0);
    ExprSetVariable("y", 2.0);
  }
  void Expect(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      expectation_.Evaluate(rows[i].text);
      char report[value_check::kReportSize];
      const Judgement judgement = expectation_.Judge(rows[i].bench, report);
      EXPECT_STREQ(JudgementName(judgement), JudgementName(rows[i].expected))
          << "row " << i << ": " << rows[i].text << "\n" << report;
    }
  }
  template <size_t N>
  void Expect(const Row (&rows)[N]) {
    Expect(rows, N);
  }
  value_check::Expectation expectation_;
};

// What the bench's own routine gives for text, with x and y as set.
BenchOutcome BenchAnswer(const char* text) {
  static char message[Exception::kMessageSize];
  Evaluation out;
  try {
    CompileAndRunLine(text, '.', out);
  } catch (const Exception& e) {
    std::snprintf(message, sizeof message, "%s", e.Message());
    return BenchOutcome::Fault(message);
  }
  if (out.compileResult != kExprOk) return BenchOutcome::Refused(out.compileResult);
  return BenchOutcome::Double(ResultValue);
}

// The results the old check took, a relative 1e-12 widened by recomputations
// and nudged arguments: thousands of ulps off, a fraction at an integer, any
// value at a pole or of a computed trigonometric argument beyond 2^56.
TEST_F(ValueCheck, PlainlyWrongValuesAreFindings) {
  const Row rows[] = {
      {"1/3", BenchOutcome::Double(0.33333333333300003), Judgement::kFinding},
      {"exp(1)", BenchOutcome::Double(2.718281828460404), Judgement::kFinding},
      {"sqrt(2)", BenchOutcome::Double(1.4142135623737), Judgement::kFinding},
      {"floor(2.99999999999999)", BenchOutcome::Double(2.5), Judgement::kFinding},
      {"ceil(3.00000000000001)", BenchOutcome::Double(3.5), Judgement::kFinding},
      {"round(2.49999999999999)", BenchOutcome::Double(3), Judgement::kFinding},
      {"frac(7.0000000000001)", BenchOutcome::Double(0.25), Judgement::kFinding},
      {"ln(sqrt(2)^2-2)", BenchOutcome::Double(42), Judgement::kFinding},
      {"1/(sqrt(2)^2-2)", BenchOutcome::Double(0.5), Judgement::kFinding},
      {"sqrt(sqrt(2)^2-2)", BenchOutcome::Double(1e300), Judgement::kFinding},
      {"(-8)^(sqrt(2)^2/2)", BenchOutcome::Double(12345), Judgement::kFinding},
      {"sin(1e18/3)", BenchOutcome::Double(5), Judgement::kFinding},
      {"cos(x*1e19/3)", BenchOutcome::Double(-7), Judgement::kFinding},
      {"sin(2^60/3)", BenchOutcome::Double(0.5), Judgement::kFinding},
      {"sin(2^60/3)", BenchOutcome::Double(0.9), Judgement::kFinding},
      // log10 snapped a result within 2^-58 of an integer to it
      {"log10(1+2^-60)", BenchOutcome::Double(0), Judgement::kFinding},
      {"log10(1-2^-60)", BenchOutcome::Double(0), Judgement::kFinding},
      {"log10(exp(2^-60))", BenchOutcome::Double(0), Judgement::kFinding},
      {"log10(x+2^-60)", BenchOutcome::Double(0), Judgement::kFinding},
      {"ceil(log10(1+2^-60))", BenchOutcome::Double(0), Judgement::kFinding},
      {"(log10(1000*(1+2^-58))-3)*1e20", BenchOutcome::Double(0), Judgement::kFinding},
      {"frac(log10(10*(1+2^-59)))", BenchOutcome::Double(0), Judgement::kFinding},
      // ln next to 1 rounded its result to 53 bits
      {"ln(1-2^-52)*1e18", BenchOutcome::Double(-222.04460492503136), Judgement::kFinding},
      {"ln(0.99981689453125)*3", BenchOutcome::Double(-0.00054936670380896177), Judgement::kFinding},
  };
  Expect(rows);
}

// The bench's own answers where an expression honestly magnifies the
// routine's rounding: they lie in the enclosure.
TEST_F(ValueCheck, TheBenchsAnswersToIllConditionedExpressionsAgree) {
  struct Case {
    const char* text;
    double x, y;
  };
  const Case cases[] = {
      {"(1+1e-15)-1", 1, 2},
      {"y-(y^2*y*y^-2)", 1, 1e300},
      {"frac(5e17/3*(1+x*0))", 1, 2},
      {"frac(x*5e17+0.1)", 1, 2},
      {"floor(3*(1/3))", 1, 2},
      {"(1+1e-17*x)-1", 1, 2},
      {"sin(1e18/3)", 1, 2},
      {"cos(x*1e19/3)", 1, 2},
      {"sin(2^60/3)", 1, 2},
      {"tan(x*3^50)", 1, 2},
      {"1/(sqrt(2)^2-2)", 1, 2},
      {"ln(sqrt(2)^2-2)", 1, 2},
      {"(log10(1000*(1+2^-58))-3)*1e20", 1, 2},
      {"frac(log10(10*(1+2^-59)))", 1, 2},
      {"(x*(1+2^-40))^1e15", 1, 2},
      {"recip(acos(cos(-1))-1)", 1, 2},
      {"-2.75*frac(9007199254740993 / (-2.75)^-3)", 1, 2},
      {"sign(sqrt(2)^2-2)", 1, 2},
      {"Lorz(x)*Sum(y,1e-20,-y)", 1e-9, 1e300},
      // cot of an argument known to within 4: two poles, so any value
      {"cot(exp(cOt(x - 0.000123*12)/Lorz(1))*9007199254740993)", -2.75, 0.5},
      // an exponent that may be any value, 0 among them: 0^0 is 1
      {"-0^tan(y^651)^ 4^105", 1, 2},
      // cot of a power that pow takes as 2^(13 log2 a), not by squarings
      {"cot(Lorz(1e-320) + (X*55.3+7*123456789012345678901)^13*.3)", 0, -1},
      // a power just below the top of the x87's range on the way
      {"((frac(-0.5)^-16+19/X)^1024)*0+1/17", -1e6, 3e-310},
  };
  for (const Case& c : cases) {
    ExprSetVariable("x", c.x);
    ExprSetVariable("y", c.y);
    expectation_.Evaluate(c.text);
    const BenchOutcome bench = BenchAnswer(c.text);
    char report[value_check::kReportSize];
    const Judgement judgement = expectation_.Judge(bench, report);
    EXPECT_STREQ(JudgementName(judgement), "agreed") << c.text << "\n" << report;
  }
}

// For a well-conditioned expression the enclosure is a few ulps of 64 bits
// wide: it holds the correctly rounded double and at most one neighbour,
// which the x87's two roundings (64 bits, then the store) may give.
TEST_F(ValueCheck, WellConditionedExpressionsAllowTheNearestDoubleAndOneNeighbour) {
  const char* const texts[] = {
      "1/3",          "0.1+0.2",     "x/7+y",        "sqrt(2)",       "sqrt(y*1e-300)",
      "exp(1)",       "sin(x)",      "cos(1e22)",    "tan(y)",        "atan(y)",
      "ln(y)*3",      "log10(7)",    "exp10(0.5)",   "pow(y,0.3)",    "y^-7",
      "cbrt(10)",     "atan2(x,-y)", "asinh(y)",     "Lorz(x/3)",     "Sum(x,y,1/3)",
      "deg(x)",       "rad(y)",      "sinh(y)/x",    "acos(-0.3)",    "x^33+y",
      "1.2345e-310*3", "exp2(y/3)",  "cot(x+0.5)",   "log2(1e300)",   "tanh(0.5)",
  };
  for (const char* text : texts) {
    expectation_.Evaluate(text);
    exact::Outcome exact;
    ASSERT_TRUE(exact::EvaluateReference(text, exact::Options(), exact)) << text;
    const double nearest = mpfr_get_d(exact.value.value, MPFR_RNDN);
    int accepted = 0;
    bool nearestAccepted = false;
    double candidate = nearest;
    for (int i = 0; i < 3; ++i) candidate = std::nextafter(candidate, -INFINITY);
    for (int i = 0; i < 7; ++i, candidate = std::nextafter(candidate, INFINITY)) {
      char report[value_check::kReportSize];
      if (expectation_.Judge(BenchOutcome::Double(candidate), report) != Judgement::kAgreed) continue;
      ++accepted;
      nearestAccepted = nearestAccepted || candidate == nearest;
    }
    EXPECT_TRUE(nearestAccepted) << text;
    EXPECT_LE(accepted, 2) << text;
    char report[value_check::kReportSize];
    EXPECT_EQ(expectation_.Judge(BenchAnswer(text), report), Judgement::kAgreed) << text << "\n" << report;
  }
}

TEST_F(ValueCheck, ExactResultsAllowNothingElse) {
  const Row rows[] = {
      {"x+y", BenchOutcome::Double(3), Judgement::kAgreed},
      {"x+y", BenchOutcome::Double(std::nextafter(3.0, 4.0)), Judgement::kFinding},
      {"Lorz(y)", BenchOutcome::Double(0.2), Judgement::kAgreed},
      {"Sum(x,y,3)", BenchOutcome::Double(6), Judgement::kAgreed},
      {"Sum(x,y,3)", BenchOutcome::Double(7), Judgement::kFinding},
      {"log10(1000)", BenchOutcome::Double(3), Judgement::kAgreed},
      {"floor(log10(1000))", BenchOutcome::Double(2), Judgement::kFinding},
      {"exp10(2)", BenchOutcome::Double(99.999999999999986), Judgement::kFinding},
      {"cbrt(1e6)-100", BenchOutcome::Double(0), Judgement::kAgreed},
      {"cbrt(1e6)-100", BenchOutcome::Double(1.4210854715202004e-14), Judgement::kFinding},
      {"y^10", BenchOutcome::Double(1024), Judgement::kAgreed},
      // zeros compare without their sign
      {"0*x", BenchOutcome::Double(-0.0), Judgement::kAgreed},
      {"-0*x", BenchOutcome::Double(0.0), Judgement::kAgreed},
      {"0*x", BenchOutcome::Double(DBL_TRUE_MIN), Judgement::kFinding},
      // a subnormal result is the nearest double
      {"1e-320*0.3", BenchOutcome::Double(1e-320 * 0.3), Judgement::kAgreed},
      {"1e-320*0.3", BenchOutcome::Double(1e-320 * 0.3 + 2 * DBL_TRUE_MIN), Judgement::kFinding},
      // a value below the smallest subnormal is 0
      {"1e-300*1e-300", BenchOutcome::Double(0), Judgement::kAgreed},
      // beyond the double range by a hair: DBL_MAX, or the store's overflow
      // where the 64-bit product lies on the midpoint to 2^1024 or beyond
      {"1.7976931348623157e308*(1+2^-55*x)", BenchOutcome::Double(DBL_MAX), Judgement::kAgreed},
      {"1.7976931348623157e308*(1+2^-55*x)", BenchOutcome::Fault(kOverflow), Judgement::kFinding},
      {"1.7976931348623157e308*(1+2^-54*x)", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"1.7976931348623157e308*(1+2^-54*x)", BenchOutcome::Double(DBL_MAX), Judgement::kFinding},
  };
  Expect(rows);
}

// At a jump, a pole or across a period, the images of each side, never any
// value: an integer of the image, a fraction of either end, |1/t| at least
// 1/max|t|, sin and cos of a narrow argument their image.
TEST_F(ValueCheck, JumpsPolesAndWideArgumentsHaveHonestImages) {
  const Row rows[] = {
      // 3*(1/3) rounds to 1 at 64 bits, and so does (1/3)*3
      {"floor(3*(1/3))", BenchOutcome::Double(1), Judgement::kAgreed},
      {"floor(3*(1/3))", BenchOutcome::Double(0), Judgement::kFinding},
      {"floor((1/3+x*0)*3-1)", BenchOutcome::Double(0), Judgement::kAgreed},
      {"floor((1/3+x*0)*3-1)", BenchOutcome::Double(-1), Judgement::kFinding},
      {"floor(2.5+x*0)", BenchOutcome::Double(2), Judgement::kAgreed},
      {"floor(2.5+x*0)", BenchOutcome::Double(1), Judgement::kFinding},
      {"frac(2.5)", BenchOutcome::Double(0.25), Judgement::kFinding},
      // sqrt(2)^2 is 2 + 2^-62 or so at 64 bits: a small positive t
      {"sign(sqrt(2)^2-2)", BenchOutcome::Double(0.5), Judgement::kFinding},
      {"sign(sqrt(2)^2-2)", BenchOutcome::Double(-7), Judgement::kFinding},
      {"1/(sqrt(2)^2-2)", BenchOutcome::Double(1e300), Judgement::kFinding},
      {"recip(1-1)", BenchOutcome::Double(1e300), Judgement::kFinding},
      {"recip(1-1)", BenchOutcome::Fault(kDivisionByZero), Judgement::kAgreed},
      // sin of a double is its image, however large
      {"sin(1e22)", BenchOutcome::Double(-0.8522008497671888), Judgement::kAgreed},
      {"sin(1e22)", BenchOutcome::Double(0.46261304076460175), Judgement::kFinding},
      {"sin(1e10)", BenchOutcome::Double(-0.48750602508751067), Judgement::kAgreed},
      {"sin(1e10)", BenchOutcome::Double(0), Judgement::kFinding},
      {"cos(1e21)", BenchOutcome::Double(0.5), Judgement::kFinding},
      {"tan(3^30)", BenchOutcome::Double(1e10), Judgement::kFinding},
      {"cot(-2e9)", BenchOutcome::Double(0.5), Judgement::kFinding},
      {"sin(1e-7)", BenchOutcome::Double(2e-7), Judgement::kFinding},
      {"sin(pi)", BenchOutcome::Double(1.22460635382238e-16), Judgement::kFinding},
      {"cos(pi/2+1e-5)", BenchOutcome::Double(0.5), Judgement::kFinding},
      {"exp10(2.5)", BenchOutcome::Double(1), Judgement::kFinding},
      {"acosh(-1e10)", BenchOutcome::Double(5), Judgement::kFinding},
      {"exp(2)", BenchOutcome::Double(7), Judgement::kFinding},
      // sin of a computed argument far wider than a period: [-1, 1], no more
      {"sin(10^4000/3)", BenchOutcome::Double(0.5), Judgement::kAgreed},
      {"sin(10^4000/3)", BenchOutcome::Double(1.5), Judgement::kFinding},
      // pow(1e22, 0.5) is 1e11 within pow's bound, which holds no integer
      // but 1e11: (-2.75)^b may be invalid, or 2.75^1e11 overflow, not a value
      {"(-2.75)^(pow(1e22,0.5)+0)", BenchOutcome::Fault(kInvalid), Judgement::kAgreed},
      {"(-2.75)^(pow(1e22,0.5)+0)", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"(-2.75)^(pow(1e22,0.5)+0)", BenchOutcome::Double(1), Judgement::kFinding},
      {"(x-x)^-1", BenchOutcome::Fault(kDivisionByZero), Judgement::kAgreed},
      {"ln(x-x)", BenchOutcome::Fault(kDivisionByZero), Judgement::kAgreed},
      {"ln(x-x)", BenchOutcome::Fault(kInvalid), Judgement::kFinding},
  };
  Expect(rows);
}

TEST_F(ValueCheck, ADoubleWithoutAValueIsAFinding) {
  const Row rows[] = {
      {"1/0", BenchOutcome::Double(1), Judgement::kFinding},
      {"sqrt(-1)", BenchOutcome::Double(0), Judgement::kFinding},
      {"1e308*10", BenchOutcome::Double(DBL_MAX), Judgement::kFinding},
  };
  Expect(rows);
}

TEST_F(ValueCheck, FaultsNeedWhatTheyReport) {
  const Row rows[] = {
      {"1/0", BenchOutcome::Fault(kDivisionByZero), Judgement::kAgreed},
      {"ln(0)", BenchOutcome::Fault(kDivisionByZero), Judgement::kAgreed},
      {"sqrt(-1)", BenchOutcome::Fault(kInvalid), Judgement::kAgreed},
      {"1e308*10", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"exp(1000)", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"1/0", BenchOutcome::Fault(kOverflow), Judgement::kFinding},
      {"1e308*10", BenchOutcome::Fault(kDivisionByZero), Judgement::kFinding},
      {"1e308*10", BenchOutcome::Fault(kInvalid), Judgement::kFinding},
      {"x+1", BenchOutcome::Fault(kOverflow), Judgement::kFinding},
      {"x+1", BenchOutcome::Fault(kDivisionByZero), Judgement::kFinding},
      // out of the x87's range on the way, though the value is 1
      {"exp(12000)*0+1", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      // a user function's argument is a double
      {"Lorz(1e308*10)", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"x+1", BenchOutcome::Fault("Access violation at address 00401000. Read of address 00000000"),
       Judgement::kFinding},
      {"1/0", BenchOutcome::Fault("Access violation at address 00401000. Read of address 00000000"),
       Judgement::kFinding},
      {"1/0", BenchOutcome::Fault("Stack overflow"), Judgement::kFinding},
  };
  Expect(rows);
}

TEST_F(ValueCheck, RefusalsMatchTheGrammar) {
  const Row rows[] = {
      {"1+", BenchOutcome::Refused(kExprMissingOperand), Judgement::kAgreed},
      {"foo(1)", BenchOutcome::Refused(kExprUnknownName), Judgement::kAgreed},
      {"1e999", BenchOutcome::Refused(kExprNumberRange), Judgement::kAgreed},
      {"1+1", BenchOutcome::Refused(kExprUnexpectedToken), Judgement::kFinding},
      {"1+", BenchOutcome::Double(1), Judgement::kFinding},
      {"1 2", BenchOutcome::Fault(kInvalid), Judgement::kFinding},
      // the library's own limits, whatever the reference says
      {"x+1", BenchOutcome::Refused(kExprRoutineTooLong), Judgement::kRefusedForLimits},
      {"x+1", BenchOutcome::Refused(kExprTooDeep), Judgement::kRefusedForLimits},
      {"x+1", BenchOutcome::Refused(kExprTooManyConstants), Judgement::kRefusedForLimits},
      {"x+1", BenchOutcome::Refused(kExprTooComplex), Judgement::kRefusedForLimits},
      {"1+", BenchOutcome::Refused(kExprTooComplex), Judgement::kRefusedForLimits},
  };
  Expect(rows);
}

TEST_F(ValueCheck, AHugeTrigonometricArgumentEndsTheExactEvaluationInTime) {
  const Row rows[] = {
      {"cos(10^100000)*0+1", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"cos(10^100000)*0+1", BenchOutcome::Double(1), Judgement::kFinding},
      {"cos(10^4000)*0+1", BenchOutcome::Double(1), Judgement::kAgreed},
      {"cos(10^100000)*0+1+", BenchOutcome::Refused(kExprMissingOperand), Judgement::kAgreed},
  };
  Expect(rows);
}

TEST(CompiledPart, IsTheRightSideOfAnAssignment) {
  EXPECT_STREQ(CompiledPart("z = 1+2"), " 1+2");
  EXPECT_STREQ(CompiledPart("a=b=3"), "b=3");
  EXPECT_STREQ(CompiledPart("x+1"), "x+1");
}

}  // namespace
