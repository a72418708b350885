// The exact reference checked against values that do not come from it: the
// C++ compiler's own double and long double arithmetic and literals, values
// worked out by hand (in the comments), identities, and MPFR's functions
// called directly.
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/user_functions.h"
#include "compiler/vorn.h"
#include "exact/reference.h"

namespace {

using exact::Options;
using exact::Outcome;
using exact::Verdict;

// The bench's start-up values, as the reference reads them from the library.
class ExactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ExprSetVariable("x", 1.0), kExprOk);
    ASSERT_EQ(ExprSetVariable("y", 2.0), kExprOk);
    ASSERT_EQ(ExprAddFunction("Lorz", reinterpret_cast<const void*>(&LorzFn)), kExprOk);
    ASSERT_EQ(ExprAddFunction("Sum", reinterpret_cast<const void*>(&SumFn)), kExprOk);
  }
};

Options MachineOptions(int bits) {
  Options options;
  options.bits = bits;
  options.machineRange = true;
  return options;
}

// The value of text, which must be a value; the double nearest it.
double DoubleOf(const char* text, const Options& options = Options()) {
  Outcome out;
  exact::EvaluateReference(text, options, out);
  EXPECT_EQ(out.verdict, Verdict::kValue) << text;
  return mpfr_get_d(out.value.value, MPFR_RNDN);
}

// The same value written out with every digit it has in decimal.
std::string DecimalOf(mpfr_srcptr value) {
  char text[200];
  mpfr_snprintf(text, sizeof text, "%.70Rg", value);
  return text;
}

struct TextValue {
  const char* text;
  double value;
};

// Every row's value is a double exactly (or the C++ compiler's correctly
// rounded reading of the same decimal), so the exact value must equal it.
void ExpectExactValues(const std::vector<TextValue>& rows) {
  for (const TextValue& row : rows) {
    Outcome out;
    EXPECT_TRUE(exact::EvaluateReference(row.text, Options(), out)) << row.text;
    EXPECT_EQ(out.verdict, Verdict::kValue) << row.text;
    EXPECT_EQ(mpfr_cmp_d(out.value.value, row.value), 0)
        << row.text << " is " << DecimalOf(out.value.value) << ", expected " << row.value;
  }
}

// Rows whose exact value is no double: the double nearest it must be the
// row's.
void ExpectNearestDoubles(const std::vector<TextValue>& rows) {
  for (const TextValue& row : rows) {
    Outcome out;
    EXPECT_TRUE(exact::EvaluateReference(row.text, Options(), out)) << row.text;
    EXPECT_EQ(out.verdict, Verdict::kValue) << row.text;
    EXPECT_EQ(mpfr_get_d(out.value.value, MPFR_RNDN), row.value) << row.text << " is " << DecimalOf(out.value.value);
  }
}

TEST_F(ExactTest, PrecedenceAndAssociativity) {
  ExpectExactValues({
      {"-2^2", -4},          {"2^-1", 0.5},       {"2^3^2", 512},     {"2^-3^2", 1.0 / 512},
      {"2^--2", 4},          {"2^+2", 4},         {"(2^3)^2", 64},    {"-2^-2", -0.25},
      {"1-2-3", -4},         {"1-2+3", 2},        {"8/4/2", 1},       {"12/3*2", 8},
      {"2+3*4", 14},         {"2*3^2", 18},       {"2^3*2", 16},      {"(1+2)*3", 9},
      {"-3*-2", 6},          {"2*-3", -6},        {"+-+2", -2},       {"--2", 2},
      {"-(2)^2", -4},        {"(-2)^2", 4},       {"4^0.5", 2},       {"2 ^ 3 ^ 0", 2},
      {"1+2*3-4/2", 5},      {"2*(3+4)*5", 70},   {"-x^2", -1},       {"y^y^y", 16},
  });
}

TEST_F(ExactTest, NumberForms) {
  ExpectExactValues({
      {"1.", 1},
      {".5", 0.5},
      {"007", 7},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"1.e2", 100},
      {"2.5e-1", 0.25},
      {" \t3\t ", 3},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"1.7976931348623157e308", DBL_MAX},
      {"1e-320", 1e-320},  // a subnormal
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"2e-324", 0},  // below half the smallest subnormal
      {"1e-400", 0},
  });
}

TEST_F(ExactTest, NamesIgnoreCaseAndVariablesAreRead) {
  ASSERT_EQ(ExprSetVariable("Var_9", 0.25), kExprOk);
  ExpectExactValues({
      {"pi", M_PI}, {"PI", M_PI}, {"Pi", M_PI},       {"e", M_E},        {"E", M_E},
      {"X", 1},     {"Y*x", 2},   {"var_9*4", 1},     {"VAR_9+x", 1.25}, {"SIN(0)", 0},
      {"Abs(-2)", 2}, {"lorz(0)", 1}, {"SUM(1,2,3)", 6}, {"sum (1, 2, 3)", 6},
  });
  // The value is the variable's current one.
  ASSERT_EQ(ExprSetVariable("var_9", 4), kExprOk);
  ExpectExactValues({{"Var_9*2", 8}});
}

struct Rejected {
  const char* text;
  size_t position;
};

TEST_F(ExactTest, RejectedTextsAndTheirPositions) {
  // "Other" is registered with the library but unknown to the reference.
  ASSERT_EQ(ExprAddFunction("Other", reinterpret_cast<const void*>(&LorzFn)), kExprOk);
  const Rejected rows[] = {
      {"", 0},          {"   ", 3},          {"1+", 2},           {"(1", 2},           {"1 2", 2},
      {"*3", 0},        {"2e", 1},           {"1e+", 1},          {"1e-x", 1},         {".", 0},
      {"1 + $", 4},     {"1 $", 2},          {"1..5", 2},         {"1.5.5", 3},        {"()", 1},
      {"(1))", 3},      {"2^", 2},           {"--", 2},           {"1,2", 1},          {"2x", 1},
      {"sin", 0},       {"sin 1", 0},        {"cos(1", 5},        {"sin()", 0},        {"sin(1,2)", 0},
      {"1+pow(1)", 2},  {"min(1,)", 6},      {"2+foo(1)", 2},     {"2*unknown", 2},    {"Lorz", 0},
      {"Lorz(1,2)", 0}, {"Sum(1,2)", 0},     {"Other(1)", 0},     {"x(2)", 1},         {"pi(2)", 2},
      {"1e999", 0},     {"2+1e400", 2},      {"sin(1 + $)", 8},   {"max(1,2,3,4)", 0}, {"sqrt(-1)+", 9},
  };
  for (const Rejected& row : rows) {
    Outcome out;
    EXPECT_FALSE(exact::EvaluateReference(row.text, Options(), out)) << row.text;
    EXPECT_EQ(out.verdict, Verdict::kRejected) << row.text;
    EXPECT_EQ(out.errorPosition, row.position) << row.text;
  }
}

TEST_F(ExactTest, NestingHasNoLimitOfTheLibraryButIsBounded) {
  const std::string deep = std::string(400, '(') + "2" + std::string(400, ')');
  const std::string tooDeep = std::string(5000, '(') + "2" + std::string(5000, ')');
  const std::string manySigns = std::string(100, '-') + "3";
  const std::string tooManySigns = std::string(100000, '-') + "3";
  std::string longPower = "1";
  for (int i = 0; i < 300; ++i) longPower += "^1";
  std::string longSum = "0";
  for (int i = 0; i < 5000; ++i) longSum += "+1";
  ExpectExactValues({{deep.c_str(), 2}, {manySigns.c_str(), 3}, {longPower.c_str(), 1}, {longSum.c_str(), 5000}});
  for (const std::string& text : {tooDeep, tooManySigns}) {
    Outcome out;
    EXPECT_FALSE(exact::EvaluateReference(text.c_str(), Options(), out));
    EXPECT_EQ(out.verdict, Verdict::kRejected);
  }
}

// Every built-in the library lists is known to the reference, with the
// library's number of operands (vorn.h names the four that take two).
TEST_F(ExactTest, KnowsEveryBuiltinOfTheLibrary) {
  int listed = 0;
  for (; ExprFunctionNames[listed][0] != '\0'; ++listed) {
    const bool twoOperands = listed == kExprPowIndex || listed == kExprAtan2Index || listed == kExprMinIndex ||
                             listed == kExprMaxIndex;
    const std::string name = ExprFunctionNames[listed];
    const std::string right = name + (twoOperands ? "(0.5, 0.5)" : "(0.5)");
    const std::string wrong = name + (twoOperands ? "(0.5)" : "(0.5, 0.5)");
    Outcome out;
    EXPECT_TRUE(exact::EvaluateReference(right.c_str(), Options(), out)) << right;
    EXPECT_FALSE(exact::EvaluateReference(wrong.c_str(), Options(), out)) << wrong;
  }
  EXPECT_GT(listed, kExprMaxIndex);
}

struct VerdictRow {
  const char* text;
  Verdict verdict;
  unsigned faults;
};

void ExpectVerdicts(const std::vector<VerdictRow>& rows, const Options& options) {
  for (const VerdictRow& row : rows) {
    Outcome out;
    EXPECT_TRUE(exact::EvaluateReference(row.text, options, out)) << row.text;
    EXPECT_EQ(out.verdict, row.verdict) << row.text << " is " << DecimalOf(out.value.value);
    EXPECT_EQ(out.faults, row.faults) << row.text;
  }
}

constexpr unsigned kUndefined = exact::kSawUndefined;
constexpr unsigned kOutOfRange = exact::kSawOutOfRange;

TEST_F(ExactTest, DomainErrorsAndPolesAreUndefined) {
  const std::vector<const char*> texts = {
      "1/0",          "0/0",           "-1/0",         "recip(0)",     "cot(0)",        "ln(0)",
      "ln(-1)",       "ln(-0)",        "log2(0)",      "log10(-1)",    "sqrt(-1)",      "asin(1.5)",
      "acos(-2)",     "acosh(0.5)",    "atanh(1)",     "atanh(-1)",    "atanh(2)",      "pow(0,-1)",
      "0^-2",         "(-8)^(1/3)",    "pow(-2, 0.5)", "1/(x-1)",      // and in a larger expression:
      "sqrt(-1)*0",   "0*(1/0)",       "min(sqrt(-1), 1)",  "pow(sqrt(-1), 0)", "sign(ln(-1))",
      "Lorz(1/0)",    "Sum(1, 2, 0/0)", "1/0 - 1/0",
  };
  std::vector<VerdictRow> rows;
  for (const char* text : texts) rows.push_back({text, Verdict::kUndefined, kUndefined});
  ExpectVerdicts(rows, Options());
  ExpectVerdicts(rows, MachineOptions(exact::kMachineBits));
}

TEST_F(ExactTest, ResultsBeyondTheDoubleRangeAreOutOfRange) {
  ExpectVerdicts(
      {
          {"1e308*10", Verdict::kOutOfRange, kOutOfRange},
          {"-1e308*10", Verdict::kOutOfRange, kOutOfRange},
          {"exp(710)", Verdict::kOutOfRange, kOutOfRange},
          {"sinh(1000)", Verdict::kOutOfRange, kOutOfRange},
          {"2^1024", Verdict::kOutOfRange, kOutOfRange},
          {"exp10(309)", Verdict::kOutOfRange, kOutOfRange},
          // DBL_MAX * (1 + 2^-52) is above DBL_MAX + half its ulp.
          {"1.7976931348623157e308*1.0000000000000002", Verdict::kOutOfRange, kOutOfRange},
          // The intermediate 1e309 is no fault: only the final double is.
          {"1e308*10/10", Verdict::kValue, 0},
          {"1e308*10*0", Verdict::kValue, 0},
          {"1.7976931348623157e308", Verdict::kValue, 0},
          // Tiny results are values: their double is 0 or subnormal.
          {"1e-320", Verdict::kValue, 0},
          {"1e-200*1e-200", Verdict::kValue, 0},
          {"exp(-1000)", Verdict::kValue, 0},
          {"exp(20000)/exp(20000)", Verdict::kValue, 0},
          // Both kinds of fault: undefined wins.
          {"1/0 + 1e308*10", Verdict::kUndefined, kUndefined},
      },
      Options());
}

// With machineRange every intermediate value lives in the x87's range:
// beyond 2^16384 it overflows, below 2^-16445 it goes to 0 without a fault.
TEST_F(ExactTest, MachineRangeHoldsIntermediatesInTheX87Range) {
  for (const int bits : {int(exact::kDoubleBits), int(exact::kMachineBits), int(exact::kExactBits)}) {
    ExpectVerdicts(
        {
            {"exp(20000)/exp(20000)", Verdict::kOutOfRange, kOutOfRange},
            {"2^16384/2^16384", Verdict::kOutOfRange, kOutOfRange},
            {"exp(1000)/exp(999)", Verdict::kValue, 0},
            {"1e308*10/10", Verdict::kValue, 0},
            {"1e308*10", Verdict::kOutOfRange, kOutOfRange},
            {"2^-17000*2^16000", Verdict::kValue, 0},
            {"2^-16446*2^16000", Verdict::kValue, 0},
            {"sqrt(-1) + exp(20000)", Verdict::kUndefined, kUndefined | kOutOfRange},
        },
        MachineOptions(bits));
  }
  const Options machine = MachineOptions(exact::kExactBits);
  EXPECT_EQ(DoubleOf("exp(1000)/exp(999)", machine), M_E);
  EXPECT_EQ(DoubleOf("1e308*10/10", machine), 1e308);
  EXPECT_EQ(DoubleOf("2^-17000*2^16000", machine), 0.0);
  EXPECT_EQ(DoubleOf("2^-16446*2^16000", machine), 0.0);
  // Without it the same texts are ordinary values.
  EXPECT_EQ(DoubleOf("exp(1000)/exp(999)"), M_E);
  EXPECT_EQ(DoubleOf("exp(20000)/exp(20000)"), 1.0);
  EXPECT_EQ(DoubleOf("2^-17000*2^16000"), std::ldexp(1.0, -1000));
  EXPECT_EQ(DoubleOf("2^-16446*2^16000"), std::ldexp(1.0, -446));
}

// The 80-bit format's subnormals: multiples of 2^-16445, ties to even.
TEST_F(ExactTest, MachineRangeRoundsToTheX87Subnormals) {
  struct Row {
    const char* text;
    long multiple;  // of 2^-16445
  };
  const Row rows[] = {
      {"2^-16445", 1},
      {"2^-16446", 0},          // half the smallest: to even, 0
      {"1.5*2^-16445", 2},      // 1.5 to even: 2
      {"2.5*2^-16445", 2},      // 2.5 to even: 2
      {"3.5*2^-16445", 4},
      {"3.25*2^-16445", 3},
      {"2^-16446*3", 0},        // the first factor is already 0
  };
  for (const Row& row : rows) {
    Outcome out;
    ASSERT_TRUE(exact::EvaluateReference(row.text, MachineOptions(exact::kMachineBits), out)) << row.text;
    exact::Number expected(exact::kMachineBits);
    mpfr_set_si_2exp(expected.value, row.multiple, -16445, MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(out.value.value, expected.value)) << row.text << " is " << DecimalOf(out.value.value);
    EXPECT_EQ(out.faults, 0u) << row.text;
  }
}

TEST_F(ExactTest, TinyResultsAreTheirDoubles) {
  EXPECT_EQ(DoubleOf("1e-320"), 1e-320);
  EXPECT_EQ(DoubleOf("1e-320*3"), 3e-320);  // the product of the double 1e-320 and 3 is a subnormal exactly
  EXPECT_EQ(DoubleOf("1e-200*1e-200"), 0.0);
  Outcome out;
  exact::EvaluateReference("1e-200*1e-200", Options(), out);
  EXPECT_FALSE(mpfr_zero_p(out.value.value)) << "the exact value itself is not 0";
}

TEST_F(ExactTest, ValuesAgainstIndependentExpectations) {
  ExpectExactValues({
      {"floor(exp10(2))", 100},
      {"exp10(22)", 1e22},
      {"2^-1074", 4.9406564584124654e-324},
      {"frac(-2.5)", -0.5},
      {"frac(2.75)", 0.75},
      {"round(2.5)", 2},
      {"round(3.5)", 4},
      {"round(-2.5)", -2},
      {"round(0.5)", 0},
      {"round(1.4999999999999998)", 1},
      {"trunc(-2.7)", -2},
      {"floor(-2.5)", -3},
      {"ceil(-2.5)", -2},
      {"ceil(2.1)", 3},
      {"Lorz(x)", 0.5},
      {"Sum(1,2,3)", 6},
      {"Sum(1e308, 1e308, -1e308)", 1e308},  // rounded once: no intermediate overflow
      {"sign(-3)", -1},
      {"sign(0)", 0},
      {"sign(atan2(sign(-0), -1))", -1},  // sign keeps the zero's sign, as the routine's does
      // of two equal zeros min and max give the first, as the routine's do
      {"sign(atan2(min(-0, 0), -1))", -1}, {"sign(atan2(min(0, -0), -1))", 1},
      {"sign(atan2(max(-0, 0), -1))", -1}, {"sign(atan2(max(0, -0), -1))", 1},
      {"sign(2.5)", 1},
      {"sqr(3)", 9},
      {"abs(-2)", 2},
      {"neg(2)", -2},
      {"recip(4)", 0.25},
      {"cbrt(27)", 3},
      {"exp2(10)", 1024},
      {"log2(8)", 3},
      {"log10(1000)", 3},
      {"ln(1)", 0},
      {"sqrt(16)", 4},
      {"cos(0)", 1},
      {"cosh(0)", 1},
      {"acosh(1)", 0},
      {"min(1,2)", 1},
      {"max(1,2)", 2},
      {"min(-1,-2)", -2},
      {"pow(2,10)", 1024},
      {"pow(0,0)", 1},
      {"pow(-2,3)", -8},
      {"atan2(0,1)", 0},
  });
  ExpectNearestDoubles({
      // NUMERICS.md: the exact sine of the double nearest pi.
      {"sin(pi)", 1.2246467991473532e-16},
      {"Lorz(y)", 0.2},
      {"exp(1)", M_E},
      {"ln(2)", M_LN2},
      {"sqrt(2)", M_SQRT2},
      // deg(M_PI) = 180 - about 7e-15, within half an ulp of 180 (1.4e-14).
      {"deg(pi)", 180},
      // cot(M_PI/4) = 1 + about 6e-17, within half an ulp of 1.
      {"cot(pi/4)", 1},
      // The double 0.1 times 3 is 0.3000000000000000166..., exactly between
      // 0.29999999999999998 and 0.30000000000000004: to even, the latter.
      {"0.1*3", 0.1 * 3},
      {"0.1+0.2", 0.1 + 0.2},
  });
}

TEST_F(ExactTest, SumOfTheDoublesPointOneAndPointTwoIsExact) {
  Outcome out;
  ASSERT_TRUE(exact::EvaluateReference("0.1+0.2", Options(), out));
  // 3602879701896397 * 2^-55 + 3602879701896397 * 2^-54, written out.
  exact::Number expected;
  mpfr_set_str(expected.value, "0.3000000000000000166533453693773481063544750213623046875", 10, MPFR_RNDN);
  EXPECT_TRUE(mpfr_equal_p(out.value.value, expected.value)) << DecimalOf(out.value.value);
}

// Rows whose exact value is pi times a power of two: equal to MPFR's pi at
// 256 bits scaled, since a power of two commutes with the rounding.
TEST_F(ExactTest, TruePiWhereTheMathematicsGivesIt) {
  struct Row {
    const char* text;
    long twoPower;  // the value is pi * 2^twoPower
  };
  const Row rows[] = {
      {"4*atan(1)", 0},  {"acos(-1)", 0},   {"2*asin(1)", 0},   {"atan2(0,-1)", 0}, {"rad(180)", 0},
      {"atan2(1,0)", -1}, {"atan2(1,1)", -2}, {"-atan2(-0,-1)", 0}, {"rad(90)", -1},  {"asin(1)", -1},
  };
  exact::Number pi;
  for (const Row& row : rows) {
    mpfr_const_pi(pi.value, MPFR_RNDN);
    mpfr_mul_2si(pi.value, pi.value, row.twoPower, MPFR_RNDN);
    Outcome out;
    ASSERT_TRUE(exact::EvaluateReference(row.text, Options(), out)) << row.text;
    EXPECT_TRUE(mpfr_equal_p(out.value.value, pi.value)) << row.text << " is " << DecimalOf(out.value.value);
  }
  // rad uses the true pi, not the double: rad(180) is not the double M_PI.
  Outcome out;
  exact::EvaluateReference("rad(180)", Options(), out);
  EXPECT_NE(mpfr_cmp_d(out.value.value, M_PI), 0);
}

// Signed zeros as IEEE arithmetic and the routine's built-ins give them.
TEST_F(ExactTest, SignedZerosFollowIeee) {
  struct Row {
    const char* text;
    bool negative;
  };
  const Row rows[] = {
      {"-0", true},         {"0*-1", true},      {"neg(0)", true},      {"sqrt(-0)", true},
      {"atan2(-0, 1)", true}, {"-0+0", false},   {"0-0", false},        {"atan2(0,0)", false},
      {"frac(-2)", false},  {"frac(2)", false},  {"trunc(-0.5)", true}, {"round(-0.4)", true},
      {"min(0,-0)", false}, {"max(-0,0)", true},  {"sin(-0)", true},  // the first of equals
      // A user function's argument below half the smallest subnormal is
      // stored as a zero of its sign: -0 + -0 + -0 is -0, +0 + -0 is +0.
      {"Sum(-2^-1076, -0, -0)", true}, {"Sum(2^-1076, -0, -0)", false}, {"Sum(-0, -2^-1080, -0)", true},
  };
  for (const Row& row : rows) {
    Outcome out;
    ASSERT_TRUE(exact::EvaluateReference(row.text, Options(), out)) << row.text;
    EXPECT_TRUE(mpfr_zero_p(out.value.value)) << row.text << " is " << DecimalOf(out.value.value);
    EXPECT_EQ(mpfr_signbit(out.value.value) != 0, row.negative) << row.text;
  }
}

// One expression against the same operations done with MPFR directly.
TEST_F(ExactTest, AnExpressionOfTheBenchStepByStep) {
  Outcome out;
  ASSERT_TRUE(exact::EvaluateReference("sin(2*x) + Lorz(y)/3", Options(), out));
  exact::Number sine, lorz;
  mpfr_set_ui(sine.value, 2, MPFR_RNDN);
  mpfr_sin(sine.value, sine.value, MPFR_RNDN);
  mpfr_set_ui(lorz.value, 1, MPFR_RNDN);
  mpfr_div_ui(lorz.value, lorz.value, 5, MPFR_RNDN);
  mpfr_div_ui(lorz.value, lorz.value, 3, MPFR_RNDN);
  mpfr_add(sine.value, sine.value, lorz.value, MPFR_RNDN);
  EXPECT_TRUE(mpfr_equal_p(out.value.value, sine.value)) << DecimalOf(out.value.value);
}

// The precision asked for is the precision of every operation: at 53 bits the
// reference computes as double arithmetic does, at 64 bits as long double.
TEST_F(ExactTest, ComputesAtThePrecisionAskedFor) {
  Outcome out;
  ASSERT_TRUE(exact::EvaluateReference("0.1+0.2-0.3", MachineOptions(exact::kDoubleBits), out));
  EXPECT_EQ(mpfr_get_prec(out.value.value), exact::kDoubleBits);
  EXPECT_EQ(mpfr_get_d(out.value.value, MPFR_RNDN), 0.1 + 0.2 - 0.3);
  ASSERT_TRUE(exact::EvaluateReference("1/3 + 2/7", MachineOptions(exact::kMachineBits), out));
  EXPECT_EQ(mpfr_get_prec(out.value.value), exact::kMachineBits);
  volatile long double third = 1.0L / 3.0L, sevenths = 2.0L / 7.0L;
  EXPECT_EQ(mpfr_get_ld(out.value.value, MPFR_RNDN), third + sevenths);
  ASSERT_TRUE(exact::EvaluateReference("1/3", Options(), out));
  EXPECT_EQ(mpfr_get_prec(out.value.value), exact::kExactBits);
}

TEST_F(ExactTest, LeavesTheExponentRangeAndFlagsAsTheyWere) {
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_clear_flags();
  Outcome out;
  exact::EvaluateReference("exp(20000)/exp(20000) + 1/0", MachineOptions(exact::kMachineBits), out);
  exact::EvaluateReference("1/0", Options(), out);
  EXPECT_EQ(mpfr_get_emin(), emin);
  EXPECT_EQ(mpfr_get_emax(), emax);
  EXPECT_EQ(mpfr_flags_save(), 0u);
}

// The bench's user functions round every operation as its routines do: at 53
// bits as double arithmetic, at 64 bits as long double arithmetic.
TEST_F(ExactTest, UserFunctionsRoundEveryOperation) {
  // Arguments whose once-rounded Lorz differs from the twice-rounded one at
  // 53 bits (0.2, 0.3, 1.1, 0.001, 1e-8) or at 64 bits (0.1, 1e-5, 1e-8,
  // 1e10, 5e-10).
  const double lorzArguments[] = {0.1, 0.2, 0.3, 1.1, 0.001, 1e-5, 1e-8, 1e10, 5e-10, 3, -7.25};
  for (const double x : lorzArguments) {
    char text[64];
    std::snprintf(text, sizeof text, "Lorz(%.17g)", x);
    volatile double square = x * x, denominator = square + 1.0;
    volatile double lorz = 1.0 / denominator;
    EXPECT_EQ(DoubleOf(text, MachineOptions(exact::kDoubleBits)), lorz) << text;
    volatile long double longSquare = (long double)x * x, longDenominator = longSquare + 1.0L;
    volatile long double longLorz = 1.0L / longDenominator;
    Outcome out;
    ASSERT_TRUE(exact::EvaluateReference(text, MachineOptions(exact::kMachineBits), out));
    EXPECT_EQ(mpfr_get_ld(out.value.value, MPFR_RNDN), longLorz) << text;
  }
  struct Terms {
    double a, b, c;
  };
  const Terms sumArguments[] = {
      {1, 0x1p-53, 0x1p-53},  // double: 1 + 2^-53 ties to 1, and again; once: 1 + 2^-52
      {1, 0x1p-64, 0x1p-64},  // long double likewise
      {0.1, 0.2, 0.3},        {1e16, 1, 1},   {-1, 0x1p-60, 0x1p-60}, {1e300, -1e300, 1e-300},
  };
  for (const Terms& t : sumArguments) {
    char text[128];
    std::snprintf(text, sizeof text, "Sum(%.17g, %.17g, %.17g)", t.a, t.b, t.c);
    volatile double partial = t.a + t.b;
    volatile double sum = partial + t.c;
    EXPECT_EQ(DoubleOf(text, MachineOptions(exact::kDoubleBits)), sum) << text;
    volatile long double longPartial = (long double)t.a + t.b;
    volatile long double longSum = longPartial + t.c;
    Outcome out;
    ASSERT_TRUE(exact::EvaluateReference(text, MachineOptions(exact::kMachineBits), out));
    EXPECT_EQ(mpfr_get_ld(out.value.value, MPFR_RNDN), longSum) << text;
  }
  // At 256 bits Lorz is computed as the routine computes it: 1 + 2^-256 ties
  // to 1, so 1/1 (once: 1 - 2^-256, the number below 1 nearest
  // 1/(1 + 2^-256) = 1 - 2^-256 + 2^-512 - ...). Sum is the true sum there:
  // the exact value is what the bench's rounding of a + b is measured by.
  ExpectExactValues({{"Lorz(2^-128)", 1}, {"Sum(2^-256, 1, -1)", 0x1p-256},
                     {"Sum(1e308, 1e-308, -1e308)", 1e-308}});
}

// Each argument of a user function is stored as a double before the function
// sees it: rounded to nearest, ties to even, subnormals as doubles have them.
TEST_F(ExactTest, UserFunctionArgumentsAreDoubles) {
  const double third = 1.0 / 3;
  ExpectExactValues({
      {"Sum(1/3, 0, 0)", third},
      {"Sum(1/3, 1/3, -1/3)", third},
      {"Sum(exp(1), 0, 0)", M_E},
      {"Sum(1 + 2^-53 + 2^-80, 0, 0)", 1 + DBL_EPSILON},  // above the tie: up
      {"Sum(1 + 2^-53, 0, 0)", 1},                        // the tie: to even
      {"Sum(3*2^-1076, 0, 0)", 0x1p-1074},                // 0.75 of the smallest subnormal: 1
      {"Sum(2^-1075, 0, 0)", 0},                          // 0.5: to even, 0
      {"Sum(3*2^-1075, 0, 0)", 0x1p-1073},                // 1.5: to even, 2
      {"Sum(1e-320*0.7, 0, 0)", 7e-321},                  // a subnormal double, correctly rounded
      {"Sum(2^-1022*(1-2^-60), 0, 0)", DBL_MIN},          // just below the smallest normal
      // DBL_MAX + a quarter of its ulp stays DBL_MAX.
      {"Sum(1.7976931348623157e308 + 2^969, 0, 0)", DBL_MAX},
  });
  const Options machine = MachineOptions(exact::kMachineBits);
  // The double 1/3 is 6004799503160661 * 2^-54; times 3, (2^54 - 1) * 2^-54,
  // exact at 64 bits.
  EXPECT_EQ(DoubleOf("Sum(1/3, 0, 0)*3 - 1", machine), -0x1p-54);
  // 2^-16000 is an x87 value but below the doubles: stored as 0.
  EXPECT_EQ(DoubleOf("Sum(2^-16000, 0, 0)*2^16000", machine), 0.0);
  EXPECT_EQ(DoubleOf("Lorz(2^-16000*3)", machine), 1.0);
  // An argument beyond the double range overflows the store, in either
  // range. DBL_MAX + half its ulp lies halfway between DBL_MAX, whose last
  // bit is odd, and 2^1024: to even, 2^1024, beyond the range.
  const std::vector<VerdictRow> beyond = {
      {"Lorz(1e308*10)", Verdict::kOutOfRange, kOutOfRange},
      {"Lorz(-exp(710))", Verdict::kOutOfRange, kOutOfRange},
      {"Sum(1e308*10, -1e308*10, 1)", Verdict::kOutOfRange, kOutOfRange},
      {"Sum(1, 2, 1e308*10)*0", Verdict::kOutOfRange, kOutOfRange},
      {"Lorz(1.7976931348623157e308 + 2^970)", Verdict::kOutOfRange, kOutOfRange},
      {"Lorz(1.7976931348623157e308 + 2^969)", Verdict::kValue, 0},
      {"Lorz(1e308*10/10)", Verdict::kValue, 0},
      // The infinity of a pole is undefined, not stored beyond the range.
      {"Lorz(1/0)", Verdict::kUndefined, kUndefined},
  };
  ExpectVerdicts(beyond, Options());
  ExpectVerdicts(beyond, machine);
}

void ExpectDoubleOperands(void* context, const char* name, const mpfr_t* operands, int count) {
  if (std::strcmp(name, "Lorz") != 0 && std::strcmp(name, "Sum") != 0) return;
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(mpfr_cmp_d(operands[i], mpfr_get_d(operands[i], MPFR_RNDN)), 0) << name << " operand " << i;
  ++*static_cast<int*>(context);
}

TEST_F(ExactTest, ObserverSeesTheDoublesAUserFunctionReceives) {
  int calls = 0;
  Options options;
  options.observer = ExpectDoubleOperands;
  options.context = &calls;
  Outcome out;
  ASSERT_TRUE(exact::EvaluateReference("Lorz(1/3) + Sum(1/7, 2^-1076*3, exp(1))", options, out));
  EXPECT_EQ(calls, 2);
}

// A product of two doubles at 64 bits keeps 64 bits. With x = 1 + 2^-30 +
// 2^-52 and y = 1 + 2^-30, x*y = 1 + 2^-29 + 2^-52 + 2^-60 + 2^-82, in units
// of 2^-82: N = 2^82 + 2^53 + 2^30 + 2^22 + 1.
//   64 bits, ulp 2^-63 = 2^19 units: N mod 2^19 = 1 < 2^18, down to
//     2^82 + 2^53 + 2^30 + 2^22, that is 1 + 2^-29 + 2^-52 + 2^-60.
//   53 bits, ulp 2^-52 = 2^30 units: N mod 2^30 = 2^22 + 1 < 2^29, down to
//     2^82 + 2^53 + 2^30, that is 1 + 2^-29 + 2^-52.
TEST_F(ExactTest, ProductsAtSixtyFourBitsKeepSixtyFourBits) {
  ASSERT_EQ(ExprSetVariable("x", 1 + 0x1p-30 + 0x1p-52), kExprOk);
  ASSERT_EQ(ExprSetVariable("y", 1 + 0x1p-30), kExprOk);
  struct Row {
    const char* text;
    int bits;
    long double expected;
  };
  const Row rows[] = {
      {"x*y", exact::kMachineBits, 1 + 0x1p-29L + 0x1p-52L + 0x1p-60L},
      {"x*y", exact::kDoubleBits, 1 + 0x1p-29L + 0x1p-52L},
      {"x*y - 1 - 2^-29 - 2^-52", exact::kMachineBits, 0x1p-60L},
      {"x*y - 1 - 2^-29 - 2^-52", exact::kDoubleBits, 0},
      {"-(x*y) + 1", exact::kMachineBits, -(0x1p-29L + 0x1p-52L + 0x1p-60L)},
      {"neg(x)*y", exact::kMachineBits, -(1 + 0x1p-29L + 0x1p-52L + 0x1p-60L)},
      {"Sum(x*y, 0, 0)", exact::kMachineBits, 1 + 0x1p-29L + 0x1p-52L},  // the argument stored as a double
  };
  for (const Row& row : rows) {
    Outcome out;
    ASSERT_TRUE(exact::EvaluateReference(row.text, MachineOptions(row.bits), out)) << row.text;
    EXPECT_EQ(mpfr_get_prec(out.value.value), row.bits) << row.text;
    EXPECT_EQ(mpfr_get_ld(out.value.value, MPFR_RNDN), row.expected) << row.text << " at " << row.bits;
  }
}

// Where 53 and 64 bits agree, the products themselves agree: with
// x = 0.99999999999 = 1 - 90072 * 2^-53 and y = 1.0000000001 = 1 + 450360 *
// 2^-52 (the doubles), y*x = 1 + 810648 * 2^-53 - 90072 * 450360 * 2^-105.
// 810648 is even, so 1 + 810648 * 2^-53 is a double, and the last term,
// about 1.0e-21, is below half the 64-bit ulp of [1, 2), 2^-64: both
// precisions round y*x to 1 + 405324 * 2^-52, and y - y*x is exact in both.
// The 64-bit evaluation is the long double arithmetic.
TEST_F(ExactTest, SixtyFourBitsAsLongDoubleArithmetic) {
  const double x = 0.99999999999, y = 1.0000000001;
  ASSERT_EQ(ExprSetVariable("x", x), kExprOk);
  ASSERT_EQ(ExprSetVariable("y", y), kExprOk);
  volatile long double product = (long double)y * x;
  volatile long double difference = y - product;
  Outcome out;
  ASSERT_TRUE(exact::EvaluateReference("y-(y*x)", MachineOptions(exact::kMachineBits), out));
  EXPECT_EQ(mpfr_get_ld(out.value.value, MPFR_RNDN), difference);
  EXPECT_EQ(mpfr_get_d(out.value.value, MPFR_RNDN), 1.000000082740371e-11);
}

// No x87 value reaches 2^16384, so a larger trigonometric argument (only the
// exact range has one) is out of range, and is not handed to MPFR, whose
// reduction of it by pi would take seconds.
TEST_F(ExactTest, TrigonometricArgumentsBeyondTheX87AreOutOfRange) {
  ExpectVerdicts(
      {
          {"cos(2^16384)", Verdict::kOutOfRange, kOutOfRange},
          {"sin(-2^16384)", Verdict::kOutOfRange, kOutOfRange},
          {"tan(2^20000)", Verdict::kOutOfRange, kOutOfRange},
          {"cot(3*2^16383)", Verdict::kOutOfRange, kOutOfRange},
          {"cos(10^10000000)", Verdict::kOutOfRange, kOutOfRange},
          {"1/cos(10^10000000) + 1", Verdict::kOutOfRange, kOutOfRange},
          {"sqrt(-1) + sin(2^16384)", Verdict::kUndefined, kUndefined | kOutOfRange},
          // Below 2^16384 the functions are computed.
          {"cos(2^16383)^2 + sin(2^16383)^2", Verdict::kValue, 0},
          {"cos(2^16384*(1-2^-200))*0", Verdict::kValue, 0},
          {"atan(2^20000)*0", Verdict::kValue, 0},  // not a trigonometric function of the argument
      },
      Options());
  const auto start = std::chrono::steady_clock::now();
  Outcome out;
  ASSERT_TRUE(exact::EvaluateReference("cos(10^10000000)", Options(), out));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(out.verdict, Verdict::kOutOfRange);
  EXPECT_LT(seconds, 0.25);
}

struct Call {
  std::string name;
  std::vector<double> operands;
  bool operator==(const Call& other) const { return name == other.name && operands == other.operands; }
};

void RecordCall(void* context, const char* name, const mpfr_t* operands, int count) {
  Call call{name, {}};
  for (int i = 0; i < count; ++i) call.operands.push_back(mpfr_get_d(operands[i], MPFR_RNDN));
  static_cast<std::vector<Call>*>(context)->push_back(call);
}

TEST_F(ExactTest, ObserverIsToldOfEveryCallWithItsOperands) {
  std::vector<Call> calls;
  Options options;
  options.observer = RecordCall;
  options.context = &calls;
  Outcome out;
  // "^" is an operator, not a call.
  ASSERT_TRUE(exact::EvaluateReference("SIN(x) + lorz(2*y) + pow(2, 3) + 2^3 + Sum(1, x, Cos(0)) + atan2(y, -x)", options, out));
  const std::vector<Call> expected = {
      {"sin", {1}}, {"Lorz", {4}}, {"pow", {2, 3}}, {"cos", {0}}, {"Sum", {1, 1, 1}}, {"atan2", {2, -1}},
  };
  EXPECT_EQ(calls, expected);
}

struct UlpRow {
  const char* label;
  double shown;
  long mantissa;  // the exact value is mantissa * 2^exponent
  long exponent;
  double error;
};

TEST(ErrorInShownUlps, CountsInUnitsOfTheShownDouble) {
  const UlpRow rows[] = {
      {"an exact double", 0.375, 3, -3, 0},
      {"above the midpoint of 1 and its successor", 1.0, (1L << 53) + 1, -53, 0.5},
      {"the successor of 1 at the same midpoint", 1.0 + DBL_EPSILON, (1L << 53) + 1, -53, 0.5},
      {"below 1 the ulp is still that of 1", 1.0, (1L << 54) - 1, -54, 0.25},
      {"negative", -1.0, -((1L << 52) + 1), -52, 1},
      {"one unit of 2^1023", std::ldexp(1.0, 1023), (1L << 52) + 3, 971, 3},
      {"zero counts in subnormal units", 0.0, 1, -1074, 1},
      {"a subnormal", 3 * std::ldexp(1.0, -1074), 7, -1075, 0.5},
      {"the smallest normal has the subnormal unit", DBL_MIN, (1L << 53) + 1, -1075, 0.5},
      {"far below the shown value", 1.0, 1, -2000, 4503599627370496.0},  // 2^52 - 2^-1948, rounded
      {"a huge distance", 1.0, 3, 0, 2 * 4503599627370496.0},
  };
  for (const UlpRow& row : rows) {
    exact::Number value;
    mpfr_set_si_2exp(value.value, row.mantissa, row.exponent, MPFR_RNDN);
    EXPECT_EQ(exact::ErrorInShownUlps(row.shown, value.value), row.error) << row.label;
  }
}

struct LineRow {
  const char* text;
  double shown;
  const char* line;
};

TEST_F(ExactTest, FormatsTheExactLine) {
  const LineRow rows[] = {
      // 1/3 is 6004799503160661.333... * 2^-54; the double has 6004799503160661.
      {"1/3", 1.0 / 3, "exact: 0.33333333333333333333333333333333  error: 0.3 ulp"},
      // 10808639105689191 * 2^-55, a tie between two doubles 2^-54 apart.
      {"0.1+0.2", 0.1 + 0.2, "exact: 0.30000000000000001665334536937735  error: 0.5 ulp"},
      {"floor(exp10(2))", 100, "exact: 100  error: 0.0 ulp"},
      {"-2.5", -2.5, "exact: -2.5  error: 0.0 ulp"},
      {"1e-320", 1e-320, "exact: 9.9998886718268300541337523676528e-321  error: 0.0 ulp"},
      {"2", 1, "exact: 2  error: 4.5e+15 ulp"},
      {"1 + 1e9*2^-52", 1, "exact: 1.0000002220446049250313080847263  error: 1.0e+09 ulp"},
      {"1 + 999999999*2^-52", 1, "exact: 1.000000222044604702986703159695  error: 999999999.0 ulp"},
      {"sqrt(-1)", 0, "exact: undefined"},
      {"1e308*10", 0, "exact: out of range"},
      // Between 0.45 and 0.55, as many decimals as show the side of 0.5 (up
      // to 6, the last rounded away from 0.5): 0.5 is a true tie only.
      {"1 + 2^-53 + 2^-64", 1, "exact: 1.0000000000000001110765125711399  error: 0.5002 ulp"},
      {"1 + 2^-53 - 2^-64", 1, "exact: 1.0000000000000001109680923538914  error: 0.4998 ulp"},
      {"1 + 2^-53 + 2^-60", 1, "exact: 1.0000000000000001118896642005041  error: 0.504 ulp"},
      {"1 + 2^-53 + 2^-80", 1, "exact: 1.0000000000000001110223032896963  error: 0.500001 ulp"},
      {"1 + 2^-53 + 2^-80", 1 + 0x1p-52, "exact: 1.0000000000000001110223032896963  error: 0.499999 ulp"},
      {"1 + 0.46*2^-52", 1, "exact: 1.0000000000000001021405182655144  error: 0.46 ulp"},
      {"1 + 0.56*2^-52", 1, "exact: 1.0000000000000001243449787580175  error: 0.6 ulp"},
      {"1 + 2^-53", 1, "exact: 1.0000000000000001110223024625157  error: 0.5 ulp"},
      {"1 +", 0, "exact: unknown"},
  };
  for (const LineRow& row : rows) {
    Outcome out;
    exact::EvaluateReference(row.text, Options(), out);
    char line[exact::kExactLineSize];
    exact::FormatExactLine(row.shown, out, line);
    EXPECT_STREQ(line, row.line) << row.text;
  }
}

TEST_F(ExactTest, TheLineStaysInItsBuffer) {
  // A value with a long exponent and a large error.
  Outcome out;
  ASSERT_TRUE(exact::EvaluateReference("-exp(-744000000)", Options(), out));
  char line[exact::kExactLineSize + 16];
  std::memset(line, '#', sizeof line);
  exact::FormatExactLine(-DBL_MAX, out, line);
  EXPECT_LT(std::strlen(line), size_t(exact::kExactLineSize));
  for (size_t i = exact::kExactLineSize; i < sizeof line; ++i) EXPECT_EQ(line[i], '#');
}


// Recomputations may round every operation up or down.
TEST_F(ExactTest, EveryOperationRoundsInTheDirectionAsked) {
  exact::Options up = MachineOptions(exact::kDoubleBits), down = up;
  up.rounding = MPFR_RNDU;
  down.rounding = MPFR_RNDD;
  struct {
    const char* text;
    double up, down;
  } const rows[] = {
      {"1/3", 0x1.5555555555556p-2, 0x1.5555555555555p-2},
      {"sin(1)", 0x1.aed548f090cefp-1, 0x1.aed548f090ceep-1},
  };
  for (int i = 0; i < 2; ++i) {
    Outcome out;
    ASSERT_TRUE(exact::EvaluateReference(rows[i].text, up, out)) << rows[i].text;
    EXPECT_EQ(mpfr_get_d(out.value.value, MPFR_RNDN), rows[i].up) << rows[i].text;
    ASSERT_TRUE(exact::EvaluateReference(rows[i].text, down, out)) << rows[i].text;
    EXPECT_EQ(mpfr_get_d(out.value.value, MPFR_RNDN), rows[i].down) << rows[i].text;
  }
  // The user functions' operations too: (1 + 2^-60) + 0 at 53 bits.
  Outcome out;
  ASSERT_TRUE(exact::EvaluateReference("Sum(1, 2^-60, 0)", up, out));
  EXPECT_EQ(mpfr_get_d(out.value.value, MPFR_RNDN), 1 + 0x1p-52);
  ASSERT_TRUE(exact::EvaluateReference("Sum(1, 2^-60, 0)", down, out));
  EXPECT_EQ(mpfr_get_d(out.value.value, MPFR_RNDN), 1.0);
}

}  // namespace
