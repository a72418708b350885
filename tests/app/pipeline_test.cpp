// The steps after the evaluation, as the window and the console take them:
// which texts each kind of line fills, and that a fault ends the steps.
#include <gtest/gtest.h>

#include <string>

#include "app/pipeline.h"
#include "app/startup.h"
#include "compiler/vorn.h"

namespace {

constexpr LineSteps kAll{true, true, true, true};

class Pipeline : public testing::Test {
 protected:
  static void SetUpTestSuite() { StartBench(); }
  void SetUp() override { ExprSetVariable("x", 1.0); }
  const LineReport& Run(const char* text, const LineSteps& steps = kAll) {
    EvaluateLine(text, '.', steps, report_);
    return report_;
  }
  LineReport report_;
};

TEST_F(Pipeline, APlainResultGetsEveryStepAskedFor) {
  const LineReport& r = Run("x+2.5");
  EXPECT_EQ(r.evaluation.outcome, EvalOutcome::kPlain);
  EXPECT_STREQ(r.evaluation.resultText, "3.5");
  EXPECT_EQ(std::string(r.exactLine).rfind("exact: 3.5", 0), 0u) << r.exactLine;
  EXPECT_NE(r.ticks[0], '\0');
  EXPECT_NE(r.loopTicks[0], '\0');
  EXPECT_NE(std::string(r.listing).find("fadd qword ptr 2.5"), std::string::npos) << r.listing;
  EXPECT_STREQ(r.fault, "");
}

// Under a decimal comma every number shown for the result has one: the
// result, the exact line, the loop ticks and the listing's values.
TEST_F(Pipeline, EveryNumberTakesTheResultsSeparator) {
  EvaluateLine("x+2.5", ',', kAll, report_);
  const LineReport& r = report_;
  EXPECT_STREQ(r.evaluation.resultText, "3,5");
  EXPECT_EQ(std::string(r.exactLine).rfind("exact: 3,5  error: 0,0 ulp", 0), 0u) << r.exactLine;
  const std::string loopTicks = r.loopTicks;
  EXPECT_TRUE(loopTicks == "NOT AVAILABLE" || loopTicks.find(',') == loopTicks.size() - 2) << loopTicks;
  const std::string listing = r.listing;
  EXPECT_NE(listing.find("fadd qword ptr 2,5"), std::string::npos) << listing;
  EXPECT_NE(listing.find("fstp qword ptr 3,5"), std::string::npos) << listing;
  for (const std::string& text : {std::string(r.exactLine), loopTicks, listing})
    EXPECT_EQ(text.find('.'), std::string::npos) << text;
  // A number with an exponent, and a variable's value in the listing.
  ExprSetVariable("x", 0.25);
  EvaluateLine("x*1e-20", ',', kAll, report_);
  EXPECT_STREQ(r.evaluation.resultText, "2,5E-21");
  EXPECT_NE(std::string(r.listing).find("x (0,25)"), std::string::npos) << r.listing;
  EXPECT_NE(std::string(r.listing).find("1e-20"), std::string::npos) << r.listing;
  EXPECT_EQ(std::string(r.exactLine).find('.'), std::string::npos) << r.exactLine;
}

TEST_F(Pipeline, OnlyTheStepsAskedForAreTaken) {
  LineSteps listingOnly;
  listingOnly.listing = true;
  const LineReport& r = Run("x*3", listingOnly);
  EXPECT_STREQ(r.evaluation.resultText, "3");
  EXPECT_STREQ(r.exactLine, "");
  EXPECT_STREQ(r.ticks, "");
  EXPECT_STREQ(r.loopTicks, "");
  EXPECT_NE(std::string(r.listing).find("fmul qword ptr 3"), std::string::npos) << r.listing;
}

// An assignment: the exact value of its right side with the variables as
// they were, and nothing that belongs to plain results.
TEST_F(Pipeline, AnAssignmentGetsItsExactLineOnly) {
  const LineReport& r = Run("x = x + 1");
  EXPECT_EQ(r.evaluation.outcome, EvalOutcome::kAssigned);
  EXPECT_STREQ(r.evaluation.resultText, "2");
  EXPECT_EQ(std::string(r.exactLine).rfind("exact: 2 ", 0), 0u) << r.exactLine;
  EXPECT_STREQ(r.ticks, "");
  EXPECT_STREQ(r.listing, "");
}

TEST_F(Pipeline, FailuresTakeNoStep) {
  const char* const failures[] = {"1+", "sqrt(-1)", "q = 1/0", "1 = 2"};
  for (const char* text : failures) {
    const LineReport& r = Run(text);
    EXPECT_NE(r.evaluation.outcome, EvalOutcome::kPlain) << text;
    EXPECT_STREQ(r.exactLine, "") << text;
    EXPECT_STREQ(r.ticks, "") << text;
    EXPECT_STREQ(r.listing, "") << text;
  }
}

TEST_F(Pipeline, AFaultIsReportedNotThrown) {
  EXPECT_STREQ(Run("sqrt(-1)").fault, "Invalid floating point operation");
  EXPECT_STREQ(Run("q = 1/0").fault, "Floating point division by zero");
  EXPECT_STREQ(Run("1+").fault, "");
  // The next line starts afresh.
  EXPECT_STREQ(Run("x").fault, "");
  EXPECT_STREQ(report_.evaluation.resultText, "1");
}

}  // namespace
