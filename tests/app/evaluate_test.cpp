#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/evaluate.h"
#include "app/startup.h"
#include "compiler/vorn.h"
#include "classlib/exception.h"

namespace {

class Evaluation_ : public testing::Test {
 protected:
  static void SetUpTestSuite() { DefineStartValues(); }
  void SetUp() override {
    ExprSetVariable("x", 1.0);
    ExprSetVariable("y", 2.0);
  }
  const Evaluation& Run(const char* text) {
    CompileAndRunLine(text, '.', out_);
    return out_;
  }
  // The text a value shows after a plain evaluation of its name.
  std::string Shown(const char* name) {
    Run(name);
    return out_.outcome == EvalOutcome::kPlain ? out_.resultText : "(not evaluated)";
  }
  Evaluation out_;
};

struct PlainCase {
  const char* text;
  const char* shown;
};

TEST_F(Evaluation_, PlainExpressionsShowTheirResultText) {
  const PlainCase cases[] = {
      {"1+2", "3"},           {"x + y", "3"},        {"1/3", "0.333333333333333"},
      {"Lorz(y)", "0.2"},     {"Lorz(x)", "0.5"},    {"Sum(1, 2, 3)", "6"},
      {"Sum(x, y, 3) * 2", "12"}, {"  7  ", "7"},    {"2.5e-10", "2.5E-10"},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(Shown(c.text), c.shown) << c.text;
  }
}

TEST_F(Evaluation_, TheDecimalSeparatorIsTheOneGiven) {
  CompileAndRunLine("1/4", ',', out_);
  EXPECT_STREQ(out_.resultText, "0,25");
}

TEST_F(Evaluation_, AnEmptyTextDoesNothing) {
  EXPECT_EQ(Run("").outcome, EvalOutcome::kEmpty);
  EXPECT_EQ(out_.message, nullptr);
}

TEST_F(Evaluation_, AssignmentStoresTheValueAndShowsIt) {
  EXPECT_EQ(Run("z1 = 2*y + 1").outcome, EvalOutcome::kAssigned);
  EXPECT_STREQ(out_.resultText, "5");
  EXPECT_EQ(Shown("z1"), "5");
}

TEST_F(Evaluation_, SpacesLeaveTheNameButOtherCharactersStay) {
  EXPECT_EQ(Run(" a b = 1").outcome, EvalOutcome::kAssigned);
  EXPECT_EQ(Shown("ab"), "1");

  // A tab is no space: "a\tb" reaches the library, which refuses it.
  const int32_t refused = ExprSetVariable("a\tb", 0);
  ASSERT_NE(refused, kExprOk);
  EXPECT_EQ(Run("a\tb = 2").outcome, EvalOutcome::kAssignError);
  EXPECT_STREQ(out_.message, ExprErrorTexts[refused]);
  EXPECT_EQ(Shown("ab"), "1");
}

TEST_F(Evaluation_, OnlyTheFirstEqualsSplits) {
  int32_t position;
  uint8_t code[kExprCodeBufferSize];
  double cell;
  const int32_t expected = ExprCompile(" 2 = 3", code, &cell, &position);
  ASSERT_NE(expected, kExprOk);
  EXPECT_EQ(Run("x = 2 = 3").outcome, EvalOutcome::kAssignError);
  EXPECT_EQ(out_.compileResult, expected);
  EXPECT_STREQ(out_.message, ExprErrorTexts[expected]);
  EXPECT_STREQ(out_.caretLine, "") << "an assignment shows no caret";
  EXPECT_EQ(Shown("x"), "1");
}

TEST_F(Evaluation_, ANameTheLibraryRefusesIsAFailureNotAResult) {
  for (const char* text : {"a-b = 3", "= 5", "1x = 2"}) {
    std::string name(text, std::strchr(text, '=') - text);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    const int32_t refused = ExprSetVariable(name.c_str(), 0);
    ASSERT_NE(refused, kExprOk) << text;
    EXPECT_EQ(Run(text).outcome, EvalOutcome::kAssignError) << text;
    EXPECT_STREQ(out_.message, ExprErrorTexts[refused]) << text;
  }
}

TEST_F(Evaluation_, TextsAndNamesBeyondTheirBuffersAreRefused) {
  std::string text = "1" + std::string(198, ' ');  // 199 characters: fits
  EXPECT_EQ(Run(text.c_str()).outcome, EvalOutcome::kPlain);
  text += ' ';  // 200
  EXPECT_EQ(Run(text.c_str()).outcome, EvalOutcome::kTooLong);
  EXPECT_NE(out_.message, nullptr);
  text = "v=" + std::string(300, '1');
  EXPECT_EQ(Run(text.c_str()).outcome, EvalOutcome::kTooLong);

  EXPECT_EQ(Run("abcdefghij klmnopqrstuvw = 4").outcome, EvalOutcome::kAssigned);  // 23
  EXPECT_EQ(Shown("abcdefghijklmnopqrstuvw"), "4");
  EXPECT_EQ(Run("abcdefghijklmnopqrstuvwx = 4").outcome, EvalOutcome::kAssignError);  // 24
  EXPECT_NE(out_.message, nullptr);
  EXPECT_EQ(out_.compileResult, kExprOk) << "refused before the compile";
}

TEST_F(Evaluation_, AFailedPlainCompileShowsTheCaretOverTheDashes) {
  struct {
    const char* text;
    int32_t position;
    const char* caret;
  } const cases[] = {
      {"$", 0, "^"},
      {"1 + $", 4, "----^"},
      {"1+1+1+1+1+1+1+1+1+1+1$", 21, "---------------------^"},
      {"x+x+x+x+x+x+x+x+x+x+x+x-)", 24, "------------------------^"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.text).outcome, EvalOutcome::kPlainCompileError) << c.text;
    EXPECT_EQ(out_.errorPosition, c.position) << c.text;
    EXPECT_STREQ(out_.caretLine, c.caret) << c.text;
    EXPECT_STREQ(out_.message, ExprErrorTexts[out_.compileResult]) << c.text;
  }
}

// The caret stands under the error wherever it lies in a text of up to 199
// characters: p blanks and a "$" put it in column p, and a text of 199
// characters that ends in an operator puts it in column 199, past the last
// byte of ExpressionText.
TEST_F(Evaluation_, TheCaretStandsUnderTheErrorInEveryColumn) {
  for (int position = 0; position < int(kExpressionTextSize); ++position) {
    const std::string text = position + 1 < int(kExpressionTextSize)
                                 ? std::string(position, ' ') + "$"
                                 : std::string(position - 2, ' ') + "1+";
    ASSERT_LT(text.size(), kExpressionTextSize);
    EXPECT_EQ(Run(text.c_str()).outcome, EvalOutcome::kPlainCompileError) << position;
    EXPECT_EQ(out_.errorPosition, position);
    EXPECT_EQ(std::string(out_.caretLine), std::string(position, '-') + "^") << position;
  }
}

TEST_F(Evaluation_, AFaultThrowsAndTheNextLineStillWorks) {
  struct {
    const char* text;
    const char* message;
  } const cases[] = {
      {"1/(x-1)", "Floating point division by zero"},
      {"sqrt(-x)", "Invalid floating point operation"},
      {"x*1e308*1e308", "Floating point overflow"},
      {"w = 1/(x-1)", "Floating point division by zero"},
  };
  for (const auto& c : cases) {
    try {
      Run(c.text);
      ADD_FAILURE() << c.text << " ran without a fault";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.Message(), c.message) << c.text;
    }
    EXPECT_EQ(Shown("x + y"), "3") << "after " << c.text;
  }
  EXPECT_EQ(Run("w").outcome, EvalOutcome::kPlainCompileError) << "w was stored after its fault";
}


// Results once shown wrong: a literal 0 that read the cell of a computed
// base, negative exponents whose reciprocal overflowed on the way, folding
// that trapped at compile time. Expected texts are the exact results written
// to 15 digits (or 0 where they lie below the smallest double).
TEST_F(Evaluation_, ResultsOfPowersAndZerosAreTheTrueOnes) {
  const PlainCase cases[] = {
      {"(x+1)^3*0", "0"},          {"(x+1)^3+0", "8"},
      {"max((x-2)^3,0)", "0"},     {"(x+1)^3*0 + (x+1)^5", "32"},
      {"10^-5000", "0"},           {"17^-40000", "0"},
      {"pow(1e300,-1075)", "0"},   {"pow(-2,-1075)", "0"},
      {"(x+1)^-3", "0.125"},       {"(-2)^-3", "-0.125"},
      {"x^-64", "1"},              {"(x+1)^-64", "5.42101086242752E-20"},
      {"2^-1074", "4.94065645841247E-324"},
      {"pow(3, -40)", "8.22526333996996E-20"},
      {"pow(-1.5, 1025)", "-3.11559165604995E180"},  // odd: by 2^(b log2 |a|), sign kept
      {"pow(-1.5, 1024)", "2.0770611040333E180"},
      // Powers of ten are exact in the unit's register, not just after rounding.
      {"floor(exp10(2))", "100"},  {"trunc(exp10(3))", "1000"},
      {"exp10(22) - 1e22", "0"},    {"floor(exp10(x+1))", "100"},
      // Computed bases keep the unit's range: (y/1e-300)^-3 is 1.25E-901.
      {"min(0,(y/1e-300)^-3)", "0"}, {"(y/1e-300)^-3*1e300*1e300*1e300", "0.125"},
      {"asinh(1e300*1e300)/1000", "1.38224420297699"},  // a² beyond the unit's range
      // Only true results beyond the unit's range overflow: b log2 a would.
      {"pow(1e-300, 1e300*1e300*1e300*1e300)", "0"},  {"pow(1, 1e300*1e300)", "1"},
      {"deg(2^16377)/2^16377", "57.2957795130823"},  // 180 * 2^16377 is beyond it
      {"rad(1.9*2^16383)/2^16383", "0.0331612557878923"},
      {"tanh(exp(11356))", "1"},  {"tanh(-exp(11356))", "-1"},
      {"acosh(2*cosh(11356))", "11356.6931471806"},
      {"exp(-exp(11356))", "0"},  {"exp10(-exp(11356)-0.5)", "0"},
      {"cosh(11356.8)/exp(11356.8-ln(2))", "1"},  {"-sinh(-11356.8)/exp(11356.8-ln(2))", "1"},
  };
  for (const PlainCase& c : cases) EXPECT_EQ(Shown(c.text), c.shown) << c.text;
}

TEST_F(Evaluation_, PowersBeyondTheRangeFaultAsTheirTrueResultDoes) {
  struct {
    const char* text;
    const char* message;
  } const cases[] = {
      {"1/((x+1)^3*0)", "Floating point division by zero"},
      {"1e-300^-20", "Floating point overflow"},  // 1e6000
      {"4e-309^-16", "Floating point overflow"},  // once a fault of the compile itself
      {"1e-150^-33", "Floating point overflow"},
      {"(x-1)^-2", "Floating point division by zero"},
      {"pow(0.5, -1100)", "Floating point overflow"},
      {"atanh(exp(11356))", "Invalid floating point operation"},  // 2a would overflow first
      {"exp(exp(11356))", "Floating point overflow"},
  };
  for (const auto& c : cases) {
    try {
      Run(c.text);
      ADD_FAILURE() << c.text << " gave " << out_.resultText;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.Message(), c.message) << c.text;
    }
  }
}

TEST_F(Evaluation_, UserFunctionsTakeExactlyTheirArguments) {
  struct {
    const char* text;
    int32_t position;
  } const cases[] = {{"Sum()", 0}, {"Sum(1,2)", 0}, {"1 + sum(1,2,3,4)", 4}, {"Lorz()", 0},
                     {"2*Lorz(x, y)", 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.text).outcome, EvalOutcome::kPlainCompileError) << c.text;
    EXPECT_EQ(out_.compileResult, kExprArgumentCount) << c.text;
    EXPECT_EQ(out_.errorPosition, c.position) << c.text;
    EXPECT_STREQ(out_.message, "wrong number of arguments") << c.text;
  }
  EXPECT_EQ(Shown("Sum(1,2,3) + Lorz(2)"), "6.2");
}

}  // namespace
