// The value check's rules, each with outcomes that must pass and outcomes
// that must be reported: a check that cannot fail finds nothing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "app/evaluate.h"
#include "app/startup.h"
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

TEST_F(ValueCheck, DoublesWithinTwelveDigitsOfTheExactValueAgree) {
  const Row rows[] = {
      {"1/3", BenchOutcome::Double(1.0 / 3.0), Judgement::kAgreed},
      {"1/3", BenchOutcome::Double(1.0 / 3.0 * (1 + 5e-13)), Judgement::kAgreed},
      {"1/3", BenchOutcome::Double(1.0 / 3.0 * (1 + 2e-12)), Judgement::kFinding},
      {"x+y", BenchOutcome::Double(3), Judgement::kAgreed},
      {"x+y", BenchOutcome::Double(4), Judgement::kFinding},
      {"Lorz(y)", BenchOutcome::Double(0.2), Judgement::kAgreed},
      {"Sum(x,y,3)", BenchOutcome::Double(6), Judgement::kAgreed},
      {"Sum(x,y,3)", BenchOutcome::Double(7), Judgement::kFinding},
      // zeros compare without their sign
      {"0*x", BenchOutcome::Double(-0.0), Judgement::kAgreed},
      {"-0*x", BenchOutcome::Double(0.0), Judgement::kAgreed},
      {"0*x", BenchOutcome::Double(DBL_TRUE_MIN), Judgement::kFinding},
      // a subnormal result is the nearest double, not within 1e-12 of the value
      {"1e-320*0.3", BenchOutcome::Double(1e-320 * 0.3), Judgement::kAgreed},
      {"1e-320*0.3", BenchOutcome::Double(1e-320 * 0.3 + 2 * DBL_TRUE_MIN), Judgement::kFinding},
      // a value below the smallest subnormal is 0
      {"1e-300*1e-300", BenchOutcome::Double(0), Judgement::kAgreed},
  };
  Expect(rows);
}

TEST_F(ValueCheck, TheSpreadOfTheRecomputationsWidensTheTolerance) {
  const Row rows[] = {
      // 1 + 1e-17 is 1 at 53 bits rounded to nearest or down, 1 + 2^-52 up:
      // the routine may lose the 1e-17 or get up to 2^-52
      {"(1+1e-17*x)-1", BenchOutcome::Double(0), Judgement::kAgreed},
      {"(1+1e-17*x)-1", BenchOutcome::Double(1e-17), Judgement::kAgreed},
      {"(1+1e-17*x)-1", BenchOutcome::Double(0x1p-52), Judgement::kAgreed},
      {"(1+1e-17*x)-1", BenchOutcome::Double(1e-15), Judgement::kFinding},
      // 450^-5075 is 0 in the x87's range, so 0^0 is 1 and not 0: the
      // routine ends at the recomputations' 0.8224920272741871, 1.7e-13 off
      {"cos(rad(0^0450^+-5075*-44.4^5))^2", BenchOutcome::Double(0.82249202727401338), Judgement::kAgreed},
      // well-conditioned: the directions agree to the last bits, 1e-12 holds
      {"1/3+x*0", BenchOutcome::Double(1.0 / 3 * (1 + 2e-12)), Judgement::kFinding},
      // beyond the double range by a hair: DBL_MAX is what 53 bits give
      {"1.7976931348623157e308*(1+1e-16*x)", BenchOutcome::Double(DBL_MAX), Judgement::kAgreed},
      {"1.7976931348623157e308*(1+1e-16*x)", BenchOutcome::Double(1e308), Judgement::kFinding},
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

// No built-in is skipped: far trigonometric arguments are judged like any,
// unless the argument is computed and so large that 64 bits leave it
// uncertain by a radian or more.
TEST_F(ValueCheck, NothingIsSkipped) {
  const Row rows[] = {
      {"sin(1e10)", BenchOutcome::Double(0), Judgement::kFinding},
      {"sin(1e10)", BenchOutcome::Double(-0.48750602508751067), Judgement::kAgreed},
      {"sin(1e22)", BenchOutcome::Double(-0.8522008497671888), Judgement::kAgreed},
      {"sin(1e22)", BenchOutcome::Double(0.46261304076460175), Judgement::kFinding},
      {"cos(1e21)", BenchOutcome::Double(0.5), Judgement::kFinding},
      // exp10(308.25) is no double: the routine's argument is off by far more
      // than a period, and 1/cos of it may be anything
      {"y/cos(exp10(308.25))", BenchOutcome::Double(-26.113402110349096), Judgement::kAgreed},
      {"tan(3^50)", BenchOutcome::Double(1e10), Judgement::kAgreed},
      {"round(3320*tan(26^80)^1075.41-.5)", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"round(3320*cos(1e22)^1075.41-.5)", BenchOutcome::Fault(kOverflow), Judgement::kFinding},
      {"tan(3^30)", BenchOutcome::Double(1e10), Judgement::kFinding},
      {"cot(-2e9)", BenchOutcome::Double(0.5), Judgement::kFinding},
      // V is undefined (0 to a negative power), but below the x87's range
      // the exponent is 0, and the routine goes on to cos(3e36): at a pole
      // where rounding alone gives a value, any double passes
      {"cos(rad(0^-(450^-5074)*44444444.444^5))", BenchOutcome::Double(0.5), Judgement::kAgreed},
      // below 1e9, next to multiples of pi/2, at integers, far below -1: judged
      {"sin(1e-7)", BenchOutcome::Double(2e-7), Judgement::kFinding},
      {"sin(1e8)", BenchOutcome::Double(2), Judgement::kFinding},
      {"sin(pi)", BenchOutcome::Double(1.22460635382238e-16), Judgement::kFinding},
      {"cos(pi/2)", BenchOutcome::Double(0.5), Judgement::kFinding},
      {"cos(pi/2+1e-5)", BenchOutcome::Double(0.5), Judgement::kFinding},
      {"exp10(2)", BenchOutcome::Double(99), Judgement::kFinding},
      {"exp10(2.5)", BenchOutcome::Double(1), Judgement::kFinding},
      {"acosh(-1e10)", BenchOutcome::Double(5), Judgement::kFinding},
      {"exp(2)", BenchOutcome::Double(7), Judgement::kFinding},
  };
  Expect(rows);
}

// A value a few ulps from an integer may fall on either side of it in the
// routine: frac of a large computed value is anywhere in [0, 1).
TEST_F(ValueCheck, JumpsAndLargePowersAreJudgedByTheirNudgedRecomputations) {
  const Row rows[] = {
      {"frac(1e17/3*(1+x*0))", BenchOutcome::Double(0.625), Judgement::kAgreed},
      // the base is 1 - 5e-301: a few ulps of it, to the power 1e300, are
      // anything from 0 to beyond the range
      {"(1e300*(1e300*1e300+1e300)^-0.5)^1e300*0+1", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"(1e300*(1e300*1e300+1e300)^-0.5)^1e300*0+1", BenchOutcome::Double(1), Judgement::kAgreed},
      {"2^10*(1+x*0)", BenchOutcome::Double(1024 * (1 + 1e-11)), Judgement::kFinding},
      // frac of a value a few ulps from an integer: anything in [0, 1) or (-1, 0]
      {"-2.75*frac(9007199254740993 / (-2.75)^-3)", BenchOutcome::Double(2.70703125), Judgement::kAgreed},
      {"-2.75*frac(9007199254740993 / (-2.75)^-3)", BenchOutcome::Double(5), Judgement::kFinding},
      // (3^1.5)^4 is 729 to the last bits: the routine may find it an integer
      // and overflow where the reference sees no integer and no value
      {"(sinh(-1075))^((3^1.5)^4)/0", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      // pow(1e22, 0.5) is 1e11 to the last bits: an even integer for the
      // reference, maybe none for the routine, which then finds -2.75^b invalid
      {"(-2.75)^(pow(1e22,0.5)+0)", BenchOutcome::Fault(kInvalid), Judgement::kAgreed},
      {"(-2.75)^(pow(1e22,0.5)+0)", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"frac(cbrt(11-0)^33/0.5)*-2.75", BenchOutcome::Double(-2.7499995082616806), Judgement::kAgreed},
      // at a pole, where rounding alone gives a value
      {"recip(acos(cos(-1))-1)", BenchOutcome::Double(9.2498337454622029e+38), Judgement::kAgreed},
      {"recip(1-1)", BenchOutcome::Double(1e300), Judgement::kFinding},
      // 3*(1/3) rounded down is below 1: its floor may honestly be 0
      {"floor(3*(1/3))", BenchOutcome::Double(0), Judgement::kAgreed},
      {"floor(2.5+x*0)", BenchOutcome::Double(2), Judgement::kAgreed},
      {"floor(2.5+x*0)", BenchOutcome::Double(1), Judgement::kFinding},
      {"frac(2.5)", BenchOutcome::Double(0.25), Judgement::kFinding},
  };
  Expect(rows);
}

TEST_F(ValueCheck, AHugeTrigonometricArgumentEndsTheExactEvaluationInTime) {
  const Row rows[] = {
      {"cos(10^100000)*0+1", BenchOutcome::Fault(kOverflow), Judgement::kAgreed},
      {"cos(10^100000)*0+1", BenchOutcome::Double(1), Judgement::kFinding},
      {"cos(10^100000)*0+1+", BenchOutcome::Refused(kExprMissingOperand), Judgement::kAgreed},
  };
  Expect(rows);
}

TEST(CompiledPart, IsTheRightSideOfAnAssignment) {
  EXPECT_STREQ(value_check::CompiledPart("z = 1+2"), " 1+2");
  EXPECT_STREQ(value_check::CompiledPart("a=b=3"), "b=3");
  EXPECT_STREQ(value_check::CompiledPart("x+1"), "x+1");
}

}  // namespace
