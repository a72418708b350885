// The instruction that loses the digits, at one point (--explain) and over a
// range (--sweep): cases whose culprit is known in advance, a
// well-conditioned one where every figure stays within an ulp, and sweeps
// whose worst point is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "analysis/evaluator.h"
#include "analysis/tree.h"
#include "app/evaluate.h"
#include "app/explain.h"
#include "app/pipeline.h"
#include "app/program_cells.h"
#include "app/startup.h"
#include "app/sweep.h"
#include "compiler/vorn.h"
#include "forms/forms.h"

namespace {

class LocalErrors : public testing::Test {
 protected:
  static void SetUpTestSuite() { StartBench(); }
  void TearDown() override {
    ExprSetVariable("x", 1.0);
    ExprSetVariable("y", 2.0);
  }
};

struct Figure {
  int row;
  std::string part;
  double error;
};

// Compiles and runs text at x, then gives every instruction's figure.
std::vector<Figure> Figures(const char* text, double x) {
  ExprSetVariable("x", x);
  Evaluation evaluation;
  CompileAndRunLine(text, '.', evaluation);
  EXPECT_EQ(evaluation.outcome, EvalOutcome::kPlain) << text;
  analysis::Tree tree;
  EXPECT_TRUE(analysis::Parse(text, tree));
  analysis::Evaluator evaluator(tree);
  exact::Outcome value;
  evaluator.Exact(value);
  ExplainedRoutine routine;
  MatchInstructions(tree, routine);
  std::vector<Figure> figures;
  for (int i = 0; i < routine.count; ++i) {
    const ExplainedInstruction& item = routine.instructions[i];
    if (!item.figure) continue;
    figures.push_back({item.row, std::string(text + item.span.start, size_t(item.span.length)),
                       InstructionError(item, tree, evaluator)});
  }
  return figures;
}

const Figure& Worst(const std::vector<Figure>& figures) {
  size_t worst = 0;
  for (size_t i = 1; i < figures.size(); ++i)
    if (figures[i].error > figures[worst].error) worst = i;
  return figures[worst];
}

TEST_F(LocalErrors, TheInstructionThatLosesTheDigitsIsNamed) {
  struct Case {
    const char* text;
    double x;
    int row;           // the instruction that must be named
    const char* part;  // and the part it computes
    double atLeast;    // its local error in ulps is at least this
  };
  const Case cases[] = {
      // cancellation in a subtraction of a computed operand
      {"(x+1)-1", 1e-10, kOpFsubMem, "(x+1)-1", 1e5},
      // sqrt(x^2+1) and x agree in all but their last bits
      {"sqrt(x^2+1)-x", 1e8, kOpFsubMem, "sqrt(x^2+1)-x", 1e9},
      // 1 - cos(x) for a small x, before the division
      {"(1-cos(x))/x^2", 1e-8, kOpFsubrMem, "(1-cos(x))", 1e9},
      // exp(x) - 1 next to 0
      {"exp(x)-1", 1e-8, kOpFsubMem, "exp(x)-1", 1e3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Figure& worst = Worst(Figures(c.text, c.x));
    EXPECT_EQ(worst.row, c.row);
    EXPECT_EQ(worst.part, c.part);
    EXPECT_GE(worst.error, c.atLeast);
  }
}

TEST_F(LocalErrors, AWellConditionedExpressionStaysWithinAnUlpEverywhere) {
  const char* text = "sin(x)*y+Lorz(x)/3+sqrt(x+y)+x^5+exp(x/4)";
  const std::vector<Figure> figures = Figures(text, 1.5);
  ASSERT_GE(figures.size(), 8u);
  for (const Figure& f : figures) {
    SCOPED_TRACE(f.part);
    EXPECT_LE(f.error, 1.0);
    EXPECT_GE(f.error, 0.0);
  }
  // The store of the result is the last figure: at most half an ulp and a
  // hair for the 64 bits before it.
  EXPECT_EQ(figures.back().row, kOpFstpMem);
  EXPECT_LE(figures.back().error, 0.5 + 1e-3);
}

TEST_F(LocalErrors, TheExplanationNamesTheWorstInstruction) {
  ExprSetVariable("x", 1e8);
  LineReport report;
  LineSteps steps;
  steps.explain = true;
  EvaluateLine("sqrt(x^2+1)-x", '.', steps, report);
  const std::string text = report.explanation;
  EXPECT_NE(text.find("fsqrt                        1       sqrt(x^2+1)              0.0 ulp\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nmost local error: fsub qword ptr x (1e+08) (sqrt(x^2+1)-x): "), std::string::npos) << text;
}

// 1e16 + x in doubles rounds to an even multiple of 2, ties to even: at the
// odd x of 0, 1, ..., 8 the double result is one off, and the error in ulps
// is largest at x = 1, where the result 0.5 has the smallest ulp (2^53 ulps
// of 0.5). The routine keeps 1e16 + x exactly in its 64 bits.
TEST_F(LocalErrors, ASweepFindsTheWorstPointKnownInAdvance) {
  SweepRange range;
  char why[kSweepTextSize];
  ASSERT_TRUE(ParseSweepRange("x=0:8", range, why));
  range.points = 9;
  SweepReport report;
  SweepSeries series;
  ExprSetVariable("x", 0.25);
  SweepLine("(1e16+x)-1e16+0.5", range, false, report, &series);
  ASSERT_TRUE(report.swept);
  EXPECT_EQ(report.points, 9);
  EXPECT_EQ(report.withoutExactValue, 0);
  EXPECT_EQ(report.routine.measured, 9);
  EXPECT_EQ(report.routine.correctlyRounded, 9);
  EXPECT_EQ(report.routine.worst, 0.0);
  EXPECT_EQ(report.routine.faults, 0);
  EXPECT_EQ(report.inDouble.measured, 9);
  EXPECT_EQ(report.inDouble.correctlyRounded, 5);  // the even x
  EXPECT_EQ(report.inDouble.worstAt, 1.0);
  EXPECT_EQ(report.inDouble.worst, 0x1p53);
  ASSERT_EQ(series.at.size(), 9u);
  EXPECT_EQ(series.at[3], 3.0);
  EXPECT_EQ(series.routine[3], 3.5);
  EXPECT_EQ(series.exactValue[3], 3.5);
  EXPECT_EQ(series.doubleError[3], 0x1p50);  // 4.5 against 3.5
  // The variable has its value back.
  EXPECT_EQ(ExprVariables[0].value, 0.25);
}

TEST_F(LocalErrors, ASweepNamesTheInstructionThatLosesTheMost) {
  SweepRange range;
  char why[kSweepTextSize];
  ASSERT_TRUE(ParseSweepRange("x=1e3:1e6:log", range, why));
  range.points = 101;
  SweepReport report;
  SweepLine("sqrt(x^2+1)-x", range, true, report, nullptr);
  ASSERT_TRUE(report.explained);
  EXPECT_STREQ(report.worstInstruction, "fsub qword ptr x");
  EXPECT_STREQ(report.worstPart, "sqrt(x^2+1)-x");
  EXPECT_GT(report.worstLocal, 1e3);
}

TEST_F(LocalErrors, ASweepCountsPointsWithoutAValueAndFaults) {
  SweepRange range;
  char why[kSweepTextSize];
  ASSERT_TRUE(ParseSweepRange("x=-2:2", range, why));
  range.points = 5;  // -2, -1, 0, 1, 2
  SweepReport report;
  SweepLine("1/x+sqrt(x)", range, false, report, nullptr);
  ASSERT_TRUE(report.swept);
  EXPECT_EQ(report.withoutExactValue, 3);  // sqrt of -2 and -1, 1/0
  EXPECT_EQ(report.routine.measured, 2);
  EXPECT_EQ(report.inDouble.measured, 2);
  EXPECT_FALSE(report.explained);
}

TEST_F(LocalErrors, SweepRangesAndTheirPoints) {
  struct Case {
    const char* text;
    bool read;
    double from, to;
    bool logarithmic;
  };
  const Case cases[] = {
      {"x=0:1", true, 0, 1, false},
      {"y=-1e3:2.5e-1", true, -1000, 0.25, false},
      {"x=1e-8:1e8:log", true, 1e-8, 1e8, true},
      {"x=-1:-1e-3:log", true, -1, -1e-3, true},
      {"x=-1:1:log", false, 0, 0, false},  // of two signs
      {"x=0:1:log", false, 0, 0, false},   // 0
      {"x=0:1:lin", false, 0, 0, false},
      {"x=0", false, 0, 0, false},
      {"=0:1", false, 0, 0, false},
      {"x=a:1", false, 0, 0, false},
      {"x=0:inf", false, 0, 0, false},
      {"a_very_long_name_beyond_the_record=0:1", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SweepRange range;
    char why[kSweepTextSize];
    ASSERT_EQ(ParseSweepRange(c.text, range, why), c.read) << why;
    if (!c.read) continue;
    EXPECT_EQ(range.from, c.from);
    EXPECT_EQ(range.to, c.to);
    EXPECT_EQ(range.logarithmic, c.logarithmic);
  }
  SweepRange geometric;
  char why[kSweepTextSize];
  ASSERT_TRUE(ParseSweepRange("x=1e-4:1e4:log", geometric, why));
  geometric.points = 9;
  EXPECT_EQ(SweepPoint(geometric, 0), 1e-4);
  EXPECT_NEAR(SweepPoint(geometric, 4), 1.0, 1e-14);
  EXPECT_NEAR(SweepPoint(geometric, 5), 10.0, 1e-13);
  EXPECT_EQ(SweepPoint(geometric, 8), 1e4);
}

}  // namespace
