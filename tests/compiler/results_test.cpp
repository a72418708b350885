// Compiled routines run on this host: their results against the C++
// compiler's own long double arithmetic (the unit's working precision), and
// the faults they raise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/user_functions.h"
#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "exact/reference.h"
#include "runner/run_routine.h"
#include "tests/compiler/routine_check.h"
#include "tests/support/ulp.h"

namespace {

uint8_t gCode[kExprCodeBufferSize];
uint8_t gCopy[kExprRoutineLimit];
double gResult;

using L = long double;
const double kX = 1.5, kY = -2.25;
const L X = kX, Y = kY;

// A double's value as the unit holds it after an operation on doubles, and
// the store of an extended result.
double D(L v) { return double(v); }

class Results : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoadProcessControlWord();
    ASSERT_EQ(ExprSetVariable("x", kX), 0);
    ASSERT_EQ(ExprSetVariable("y", kY), 0);
    ASSERT_EQ(ExprAddFunction("Lorz", reinterpret_cast<const void*>(&LorzFn)), 0);
    ASSERT_EQ(ExprAddFunction("Sum", reinterpret_cast<const void*>(&SumFn)), 0);
  }

  // The routine's result for text lies within ulps of the exact value.
  void ExpectWithinUlpsOfExact(const char* text, double ulps) {
    double got = 0;
    ASSERT_TRUE(Evaluate(text, &got)) << text;
    exact::Outcome want;
    ASSERT_TRUE(exact::EvaluateReference(text, exact::Options(), want)) << text;
    ASSERT_EQ(want.verdict, exact::Verdict::kValue) << text;
    EXPECT_LE(exact::ErrorInShownUlps(got, want.value.value), ulps) << text << " = " << got;
  }

  // Compiles, checks the routine, runs the 200 bytes from offset 1 as a plain
  // evaluation does and returns the result cell.
  ::testing::AssertionResult Evaluate(const char* text, double* value) {
    int32_t position;
    int32_t r = ExprCompile(text, gCode, &gResult, &position);
    if (r != 0) return ::testing::AssertionFailure() << ExprErrorTexts[r] << " at " << position;
    ::testing::AssertionResult sound = IsSoundRoutine(gCode, &gResult);
    if (!sound) return sound;
    memcpy(gCopy, gCode + 1, sizeof gCopy);
    gResult = -12345;
    RunRoutine(gCopy, sizeof gCopy);
    *value = gResult;
    return ::testing::AssertionSuccess();
  }
};

struct Case {
  const char* text;
  double expected;
  int ulps;  // 0: bit for bit
};

const L kPi = 3.141592653589793238462643383279502884L;
const double kPiDouble = 3.14159265358979323846;
const double kEDouble = 2.71828182845904523536;

L Lorz(L v) { return 1 / (v * v + 1); }

// clang-format off
const Case kCases[] = {
    // Precedence, associativity and signs.
    {"x+y*2",                         D(X + Y * 2), 0},
    {"(y + x) * (x - y / x)",         D((Y + X) * (X - Y / X)), 0},
    {"1 - ((x * y) + (y / x)) - 3",   D(1 - ((X * Y) + (Y / X)) - 3), 0},
    {"x / ((x + y) + (x - y)) / y",   D(X / ((X + Y) + (X - Y)) / Y), 0},
    {"(5.5 + x) + (2 * x - 2 / 3 * y) * (x / 3 + y / 4) + (y + 7.7)",
        D((5.5 + X) + (2 * X - L(2) / 3 * Y) * (X / 3 + Y / 4) + (Y + 7.7)), 0},
    {"((1.23 * x^2) / y) - 123.123",  D(((1.23 * (X * X)) / Y) - 123.123), 0},
    {"x - y - 1",                     D((X - Y) - 1), 0},
    {"x / y / 3",                     D((X / Y) / 3), 0},
    {"1/3 + x",                       D(L(1) / 3 + X), 0},
    {"-x - -y",                       D(-X - -Y), 0},
    {"+x * -y",                       D(X * -Y), 0},
    {"sin(x) - (sin(x) + 1) * (sin(y) + 2)",
        D(sinl(X) - (sinl(X) + 1) * (sinl(Y) + 2)), 1},
    {"-2^2",                          -4, 0},
    {"2^3^2",                         512, 0},
    {"2^-1",                          0.5, 0},
    {"-x^2",                          D(-(X * X)), 0},
    {"x^3",                           D(X * X * X), 0},
    {"y^5",                           D((Y * Y) * (Y * Y) * Y), 0},
    {"x^-3",                          D(1 / (X * X * X)), 0},
    {"y^64",                          D(powl(Y, 64)), 1},
    // A computed base keeps every bit of the unit: computed again, not stored.
    {"(x/y)^3",                       D(((X / Y) * (X / Y)) * (X / Y)), 0},
    {"(x/y)^-3",                      D((1 / (X / Y) * (1 / (X / Y))) / (X / Y)), 0},
    {"sin(x)^3",                      D(sinl(X) * sinl(X) * sinl(X)), 1},  // by pow
    {"(x/y)^4",                       D(((X / Y) * (X / Y)) * ((X / Y) * (X / Y))), 0},
    {"(x+1)^0",                       1, 0},
    {"x^100",                         D(powl(X, 100)), 2},
    {"x^0.5",                         D(sqrtl(X)), 1},
    {"pow(y, 3)",                     D(Y * Y * Y), 0},
    {"pow(-2, 3)",                    -8, 0},
    {"(-2)^3",                        -8, 0},
    {"e^x",                           D(powl(L(kEDouble), X)), 1},
    {"pi",                            kPiDouble, 0},
    {"2*PI*x",                        D(2 * L(kPiDouble) * X), 0},
    // Every built-in.
    {"sin(x)",   D(sinl(X)), 1},      {"cos(y)",   D(cosl(Y)), 1},     {"tan(x)",  D(tanl(X)), 1},
    {"asin(0.5)", D(asinl(0.5L)), 1}, {"acos(-0.5)", D(acosl(-0.5L)), 1},
    {"atan(y)",  D(atanl(Y)), 1},     {"sinh(x)",  D(sinhl(X)), 1},    {"cosh(y)", D(coshl(Y)), 1},
    {"tanh(y)",  D(tanhl(Y)), 1},     {"exp(x)",   D(expl(X)), 1},     {"ln(x)",   D(logl(X)), 1},
    {"log10(x)", D(log10l(X)), 1},    {"log2(x)",  D(log2l(X)), 1},    {"sqrt(x)", D(sqrtl(X)), 0},
    {"sqr(y)",   D(Y * Y), 0},        {"abs(y)",   2.25, 0},           {"sign(y)", -1, 0},
    {"round(2.5)", 2, 0},             {"round(y)", -2, 0},             {"trunc(y)", -2, 0},
    {"floor(y)", -3, 0},              {"ceil(y)",  -2, 0},             {"frac(y)", -0.25, 0},
    {"cot(x)",   D(1 / tanl(X)), 1},  {"asinh(y)", D(asinhl(Y)), 1},   {"acosh(x)", D(acoshl(X)), 1},
    {"atanh(0.5)", D(atanhl(0.5L)), 1}, {"exp2(x)", D(exp2l(X)), 1},   {"exp10(x)", D(powl(10, X)), 1},
    {"cbrt(y)",  D(cbrtl(Y)), 1},     {"recip(y)", D(1 / Y), 0},       {"neg(x)",  -1.5, 0},
    {"deg(pi)",  D(L(kPiDouble) * 180 / kPi), 1},                      {"rad(180)", D(kPi), 1},
    {"pow(x, y)", D(powl(X, Y)), 1},  {"atan2(y, x)", D(atan2l(Y, X)), 1},
    {"min(x, y)", kY, 0},             {"max(x, y)", kX, 0},
    {"max(3.33, min(sqrt(1 - sin(2 * x) + cos(pi / y) / 3), 1.11))",
        D(fmaxl(3.33, fminl(sqrtl(1 - sinl(2 * X) + cosl(L(kPiDouble) / Y) / 3), 1.11))), 1},
    {"x^x^x^x^x^x",  D(powl(X, powl(X, powl(X, powl(X, powl(X, X)))))), 8},
    // User functions: a computed argument is passed as a double.
    {"Lorz(0)", 1, 0}, {"Lorz(1)", 0.5, 0}, {"Lorz(-1)", 0.5, 0}, {"Lorz(2)", 0.2, 0},
    {"Sum(1, 2, 3)", 6, 0},
    {"Lorz(x)",                       D(Lorz(X)), 0},
    {"2*Lorz(x+y)",                   D(2 * Lorz(D(X + Y))), 0},
    {"Sum(x, y, 2.5)",                D((X + Y) + 2.5), 0},
    {"Sum(Lorz(x), sin(y), x^2) - 1", D(((L(D(Lorz(X))) + D(sinl(Y))) + D(X * X)) - 1), 0},
    {"Lorz(Lorz(Lorz(y)))",           D(Lorz(D(Lorz(D(Lorz(Y)))))), 0},
    {"Sum(x, y, 1) * Sum(Lorz(x), 2, Sum(1, 2, y))",
        D(((X + Y) + 1) * ((L(D(Lorz(X))) + 2) + ((1 + L(2)) + Y))), 0},
};
// clang-format on

TEST_F(Results, AgainstTheCompilersArithmetic) {
  for (const Case& c : kCases) {
    double got = 0;
    ASSERT_TRUE(Evaluate(c.text, &got)) << c.text;
    EXPECT_LE(UlpDistance(got, c.expected), c.ulps)
        << c.text << " = " << got << ", expected " << c.expected;
  }
}

// The built-ins' exact values kept in the unit's 64 bits, where the routine
// goes on computing with them: an ulp of the extended result, invisible in
// the double a built-in alone gives, shows once the exact value is taken
// away (cbrt(10^6) was 100 + 2e-17, and cos(cbrt(10^6 + tiny) * -10^6)
// then 5e-11 off).
TEST_F(Results, ExactBuiltinValuesStayExactInTheUnit) {
  const char* const kZero[] = {
      "cbrt(1000000)-100",  "cbrt(-27)+3",        "cbrt(15.625)-2.5",   "cbrt(1e12)-1e4",
      "log10(1000)-3",      "log10(1e15)-15",     "log10(1e22)-22",     "log10(1)",
      "log2(2^-1000)+1000", "log2(1024)-10",      "exp2(10)-1024",      "exp2(-3)-0.125",
      "exp10(15)-1e15",     "exp10(22)-1e22",     "pow(3,20)-3486784401",
      "floor(log10(1000))-3", "trunc(exp10(3))-1000",
      "log10(1e22*10)-23",  "log10(1e22*1e5)-27", "exp10(27)-1e22*1e5",
  };
  for (const char* text : kZero) {
    double value = -1;
    ASSERT_TRUE(Evaluate(text, &value)) << text;
    EXPECT_EQ(value, 0.0) << text;
  }
}

// Logarithms of arguments that only the unit's 64 bits hold: the correctly
// rounded double, from the exact reference. log10 took any result within
// 2^-58 of an integer for that integer (log10(1+2^-60) was 0); ln within 2^-6
// of 1 rounded its result to 53 bits, so a product with it lost 11 bits.
TEST_F(Results, LogarithmsKeepTheUnitsSixtyFourBits) {
  const char* const kCorrectlyRounded[] = {
      "log10(1+2^-60)",          "log10(1-2^-60)",         "log10(exp(2^-60))",
      "log10(x-0.5+2^-60)",      "ceil(log10(1+2^-60))",   "floor(log10(1-2^-60))",
      "log10(1e22*(1+2^-62))",   "log10(1000*(1-2^-62))",  "log10(1000)",
      "ln(1-2^-52)*1e18",        "ln(0.99981689453125)*3", "ln(1+2^-52)*1e18",
      "ln(1+3*2^-60)*7",         "ln(1-2^-7)*3",           "ln(1+2^-6-2^-60)*3",
      "log2(1+2^-60)",
  };
  for (const char* text : kCorrectlyRounded) ExpectWithinUlpsOfExact(text, 0.5);
}

// ln next to 1 to within an ulp of its 64 bits, where the rest of the
// expression magnifies its last bits: ln(1-2^-52) + 2^-52 is -2^-105 less a
// third of 2^-156, and a result rounded to 53 bits left 0 or -2^-104 of it.
TEST_F(Results, LnNextToOneIsWithinAnUlpOfSixtyFourBits) {
  const struct {
    const char* text;
    double within;  // |result - exact|: ln's 64-bit ulp, magnified
  } kMagnified[] = {
      {"(ln(1-2^-52)+2^-52)*2^104", 0x1p-11},
      {"(ln(1+2^-52)-2^-52)*2^104", 0x1p-11},
      {"(ln(1+2^-30)-2^-30)*2^60", 0x1p-33},
  };
  for (const auto& c : kMagnified) {
    double got = 0;
    ASSERT_TRUE(Evaluate(c.text, &got)) << c.text;
    exact::Outcome want;
    ASSERT_TRUE(exact::EvaluateReference(c.text, exact::Options(), want)) << c.text;
    EXPECT_LE(std::fabs(got - mpfr_get_d(want.value.value, MPFR_RNDN)), c.within)
        << c.text << " = " << got;
  }
}

// Large powers of bases with more than a double's 53 bits, where log2 of
// the base times the exponent is hundreds: pow took u = m r - 1 as exact,
// which holds for a double's m only, and so lost 2^-64 of log2 a: half an
// ulp of the result at an exponent of a thousand. The correctly rounded
// doubles, from the exact reference (the bases are exact in 64 bits).
TEST_F(Results, LargePowersOfSixtyFourBitBasesAreCorrectlyRounded) {
  const char* const kPowers[] = {
      "(1.5+2^-62)^1700",      "(1.5+2^-62)^-1700",     "(0.75-2^-63)^-2400",
      "(1.25+3*2^-62)^3000",   "pow(1.5+2^-62, 1700.5)", "(1.75-5*2^-62)^1230",
      "(1.125+7*2^-62)^-6000", "(0.6-2^-63+0.1)^1900",
      // bases beyond the double range, taken apart from their 80 bits, and
      // one below the x87's normals, scaled by 2^64 first
      "((1.5+2047*2^-63)*2^550*2^550)^-0.9", "((1.25+1365*2^-63)*2^-550*2^-550)^0.9",
      "((1.75-1023*2^-63)*2^1000*2^1000*2^1000)^0.33", "((1.5+2047*2^-63)*2^-16400)^0.06",
  };
  for (const char* text : kPowers) ExpectWithinUlpsOfExact(text, 0.5);
}

// Just inside the top of the x87's range, where the table's 2^(j/256) 2^E
// rounds t up to 2^16384, which the unit cannot hold, while 2^t itself it
// can: no overflow, and the value correct once scaled into the double range.
TEST_F(Results, PowersJustBelowTheTopOfTheUnitsRangeDoNotOverflow) {
  const char* const kNearTheTop[] = {
      "pow(2, 16383.9999)*2^-16000*2^-383", "pow(65535.99998, 1024)*2^-16000*2^-383",
      "exp(11356.52)*2^-16000*2^-383",      "exp10(4931.77)*2^-16000*2^-383",
      "pow(2, 16383.99999999)*2^-16000*2^-383",
  };
  for (const char* text : kNearTheTop) ExpectWithinUlpsOfExact(text, 1.0);
}

// An odd integral exponent from 2^63 to 2^64 (3^40 is one, exact in 64
// bits) keeps the sign of a negative base: pow took every exponent from
// 2^63 on for even.
TEST_F(Results, OddExponentsBeyondTwoToThe63KeepTheSign) {
  const Case kPowers[] = {
      {"(-1)^(3^40)", -1, 0},       {"(-1)^(3^40+1)", 1, 0},    {"(-1)^(2^63)", 1, 0},
      {"(-1)^(2^63+1)", -1, 0},     {"(-1)^(2^64)", 1, 0},      {"pow(-1, -(3^40))", -1, 0},
      {"(-0.5)^(3^40)", -0.0, 0},   {"0^(3^40)", 0, 0},
  };
  for (const Case& c : kPowers) {
    double got = 0;
    ASSERT_TRUE(Evaluate(c.text, &got)) << c.text;
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.text;
  }
}

TEST_F(Results, TheRoutineRunsAtOffsetZeroToo) {
  int32_t position;
  ASSERT_EQ(ExprCompile("Sum(x, y, 1) / 2", gCode, &gResult, &position), 0);
  RunRoutine(gCode, sizeof gCode);
  EXPECT_EQ(gResult, double((X + Y + 1) / 2));
}

struct FaultCase {
  const char* text;
  const char* message;
};

const FaultCase kFaults[] = {
    {"sqrt(-x)", "Invalid floating point operation"},
    {"ln(y)", "Invalid floating point operation"},
    {"ln(0)", "Floating point division by zero"},
    {"pow(-8, 1/3)", "Invalid floating point operation"},
    {"(-8)^(1/3)", "Invalid floating point operation"},
    {"1/(x-x)", "Floating point division by zero"},
    {"y^-2 / 0", "Floating point division by zero"},
    {"1e308*10", "Floating point overflow"},
    {"exp(1000)", "Floating point overflow"},
    {"asin(x)", "Invalid floating point operation"},
    {"Lorz(1/0)", "Floating point division by zero"},
    // the domains' edges and the double range's end, at the built-ins
    {"asin(2)", "Invalid floating point operation"},
    {"acosh(0.5)", "Invalid floating point operation"},
    {"acosh(-1e300)", "Invalid floating point operation"},
    {"log10(0)", "Floating point division by zero"},
    {"exp(710)", "Floating point overflow"},
    {"sinh(711)", "Floating point overflow"},
    {"cosh(-711)", "Floating point overflow"},
    {"pow(10,309)", "Floating point overflow"},
    {"exp10(309)", "Floating point overflow"},
};

// A true result below the double range is no fault: it is stored as 0, or
// as the subnormal it rounds to. (Within the routine it keeps the x87's
// range: exp(-800)*1e300 is 3.7e-48.)
TEST_F(Results, ResultsThatUnderflowAreNoFault) {
  const Case kUnderflows[] = {
      {"exp(-800)", 0, 0},       {"pow(10,-400)", 0, 0},     {"exp10(-400)", 0, 0},
      {"exp2(-1074)", 0x1p-1074, 0}, {"exp(-745)", 0x1p-1074, 0},
  };
  for (const Case& c : kUnderflows) {
    double got = -1;
    ASSERT_TRUE(Evaluate(c.text, &got)) << c.text;
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST_F(Results, FaultsOfTheUnitArriveAsExceptionsAndTheNextLineWorks) {
  for (const FaultCase& f : kFaults) {
    double got = 0;
    try {
      Evaluate(f.text, &got);
      ADD_FAILURE() << f.text << " gave " << got;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.Message(), f.message) << f.text;
    }
    ASSERT_TRUE(Evaluate("x + 1", &got));
    EXPECT_EQ(got, 2.5) << "after " << f.text;
  }
}

}  // namespace
