// The double evaluation against this file's own C++: the same expressions
// written as a C programmer writes them, compiled here for SSE2 and run on
// the same values, bit for bit; and the line that reports the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "analysis/double_line.h"
#include "analysis/evaluator.h"
#include "analysis/tree.h"
#include "app/startup.h"
#include "compiler/vorn.h"

namespace {

class DoubleValue : public testing::Test {
 protected:
  static void SetUpTestSuite() { DefineStartValues(); }
  void TearDown() override {
    ExprSetVariable("x", 1.0);
    ExprSetVariable("y", 2.0);
  }
};

// The operands pass through volatile cells, so that the compiler computes
// nothing of the expressions below before they run.
struct Point {
  double x, y;
};
using Written = double (*)(volatile const Point& p);

struct Case {
  const char* text;
  Point at;
  Written written;
};

double Same(const char* text) {
  analysis::Tree tree;
  EXPECT_TRUE(analysis::Parse(text, tree)) << text;
  return analysis::EvaluateInDouble(tree);
}

bool SameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

const Case kCases[] = {
    // the three that tell the x87 from doubles
    {"1e16+1-1e16", {1, 2}, [](volatile const Point&) { volatile double a = 1e16, b = 1; return a + b - a; }},
    {"(0.1+0.2)-0.3", {1, 2}, [](volatile const Point&) { volatile double a = 0.1, b = 0.2, c = 0.3; return (a + b) - c; }},
    {"(1e8+1)^2-1e16", {1, 2}, [](volatile const Point&) {
       volatile double a = 1e8, b = 1, c = 1e16;
       const double s = a + b;
       return s * s - c;
     }},
    // variables, precedence, signs
    {"x-y*3", {1.5, 2.25}, [](volatile const Point& p) { return p.x - p.y * 3; }},
    {"-x^2+-(y-x)", {3, 7}, [](volatile const Point& p) { return -(p.x * p.x) + -(p.y - p.x); }},
    // right-associative: 2^(3^2), a constant exponent 9, squarings again
    {"2^3^2", {1, 2}, [](volatile const Point&) {
       volatile double b = 2;
       const double s = b * b, q = s * s;
       return (q * q) * b;
     }},
    // small integer powers as the routine's chain: x^5 = ((x^2)^2)*x, x^-3 from 1/x
    {"x^5", {1.1, 2}, [](volatile const Point& p) { const double s = p.x * p.x; return (s * s) * p.x; }},
    {"x^-3", {1.1, 2}, [](volatile const Point& p) {
       const double r = 1 / p.x;
       return (r * r) / p.x;
     }},
    {"y^(1+1)", {1, 1.7}, [](volatile const Point& p) { return p.y * p.y; }},
    // other powers with pow
    {"x^0.5+y^65+pow(x,2)", {2, 1.01}, [](volatile const Point& p) {
       return std::pow(p.x, 0.5) + std::pow(p.y, 65.0) + std::pow(p.x, 2.0);
     }},
    {"x^y", {-8, 1.0 / 3}, [](volatile const Point& p) { return std::pow(p.x, p.y); }},
    // the C library's functions
    {"sin(x)*cos(y)+tan(x/y)", {0.7, 1e22}, [](volatile const Point& p) {
       return std::sin(p.x) * std::cos(p.y) + std::tan(p.x / p.y);
     }},
    {"exp(x)-1", {1e-10, 2}, [](volatile const Point& p) { return std::exp(p.x) - 1; }},
    {"(1-cos(x))/x^2", {1e-8, 2}, [](volatile const Point& p) { return (1 - std::cos(p.x)) / (p.x * p.x); }},
    {"sqrt(x^2+1)-x", {1e8, 2}, [](volatile const Point& p) { return std::sqrt(p.x * p.x + 1) - p.x; }},
    {"ln(x)+log10(y)+log2(x*y)+exp2(x)+exp10(y)", {3.3, 0.7}, [](volatile const Point& p) {
       return std::log(p.x) + std::log10(p.y) + std::log2(p.x * p.y) + std::exp2(p.x) + ::exp10(p.y);
     }},
    {"asin(x)+acos(x)+atan(y)+atan2(y,x)", {0.3, -4}, [](volatile const Point& p) {
       return std::asin(p.x) + std::acos(p.x) + std::atan(p.y) + std::atan2(p.y, p.x);
     }},
    {"sinh(x)+cosh(y)+tanh(x*y)+asinh(y)+acosh(y)+atanh(x)", {0.5, 3}, [](volatile const Point& p) {
       return std::sinh(p.x) + std::cosh(p.y) + std::tanh(p.x * p.y) + std::asinh(p.y) + std::acosh(p.y) +
              std::atanh(p.x);
     }},
    {"cbrt(x)+sqr(y)+abs(x-y)+recip(y)+neg(x)+cot(y)", {-27, 0.3}, [](volatile const Point& p) {
       return std::cbrt(p.x) + p.y * p.y + std::fabs(p.x - p.y) + 1 / p.y + -p.x + 1 / std::tan(p.y);
     }},
    // round is to nearest, ties to even, as frndint rounds
    {"round(x)+round(y)+trunc(-x)+floor(-y)+ceil(y)+frac(-x)", {2.5, 3.5}, [](volatile const Point& p) {
       return std::nearbyint(p.x) + std::nearbyint(p.y) + std::trunc(-p.x) + std::floor(-p.y) + std::ceil(p.y) +
              (-p.x - std::trunc(-p.x));
     }},
    {"sign(x)*deg(y)+rad(x)", {-2, 1}, [](volatile const Point& p) {
       return -1.0 * (p.y * (180 / M_PI)) + p.x * (M_PI / 180);
     }},
    {"min(x,y)+max(x,y)", {4, -1}, [](volatile const Point& p) { return (p.y < p.x ? p.y : p.x) + (p.y > p.x ? p.y : p.x); }},
    // the user functions in doubles
    {"Lorz(x)+Sum(x,y,0.1)", {0.3, 1e17}, [](volatile const Point& p) {
       return 1 / (p.x * p.x + 1) + ((p.x + p.y) + 0.1);
     }},
    // faults as IEEE arithmetic gives them by default
    {"1/(x-1)", {1, 2}, [](volatile const Point& p) { return 1 / (p.x - 1); }},
    {"-1/(x-1)", {1, 2}, [](volatile const Point& p) { return -1 / (p.x - 1); }},
    {"sqrt(-x)+ln(y-3)", {1, 2}, [](volatile const Point& p) { return std::sqrt(-p.x) + std::log(p.y - 3); }},
    {"exp(x)/exp(x-1)", {800, 2}, [](volatile const Point& p) { return std::exp(p.x) / std::exp(p.x - 1); }},
    {"x*1e308*10/10", {1, 2}, [](volatile const Point& p) { return p.x * 1e308 * 10 / 10; }},
    {"pi*e", {1, 2}, [](volatile const Point&) { volatile double a = M_PI, b = M_E; return a * b; }},
};

TEST_F(DoubleValue, AsThisFilesOwnDoubleArithmeticComputesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ExprSetVariable("x", c.at.x);
    ExprSetVariable("y", c.at.y);
    const volatile Point p = c.at;
    const double expected = c.written(p);
    const double got = Same(c.text);
    EXPECT_TRUE(SameBits(got, expected)) << got << " expected " << expected;
  }
}

TEST_F(DoubleValue, ALineForEachOutcome) {
  struct LineCase {
    const char* text;
    const char* line;
  };
  const LineCase cases[] = {
      {"1e16+1-1e16", "double: 0  error: 2.0e+323 ulp"},  // 1 is 2^1074 ulps of 0
      {"(0.1+0.2)-0.3", "double: 5.5511151231257827e-17  error: 2.3e+15 ulp"},
      {"1/3", "double: 0.33333333333333331  error: 0.3 ulp"},
      {"(1e8+1)^2-1e16", "double: 200000000  error: 33554432.0 ulp"},
      {"1/(x-1)", "double: inf"},
      {"-1/(x-1)", "double: -inf"},
      {"sqrt(-x)", "double: nan"},
      {"exp(800)/exp(799)", "double: nan"},  // the exact value is e
      {"1e300*1e300/1e300", "double: inf"},
      {"1+", "double: unknown"},
      {"1/(x-1)+2", "double: inf"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    analysis::DoubleOutcome computed;
    analysis::EvaluateTextInDouble(c.text, computed);
    exact::Outcome exactValue;
    exact::EvaluateReference(c.text, exact::Options(), exactValue);
    char line[analysis::kDoubleLineSize];
    analysis::FormatDoubleLine(computed, exactValue, line);
    EXPECT_STREQ(line, c.line);
  }
  // Where the exact value is no number, the double stands alone.
  analysis::DoubleOutcome computed{true, 2.5};
  exact::Outcome undefined;
  exact::EvaluateReference("ln(-1)", exact::Options(), undefined);
  char line[analysis::kDoubleLineSize];
  analysis::FormatDoubleLine(computed, undefined, line);
  EXPECT_STREQ(line, "double: 2.5");
}

}  // namespace
