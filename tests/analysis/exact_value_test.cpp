// The exact value decided in intervals against the exact reference: on the
// differential test's random expressions and on cases chosen for their
// edges, the verdict is the reference's, and a value the intervals decide
// lies within the tolerance they claim of the reference recomputed with
// bits enough to be sure.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "analysis/evaluator.h"
#include "analysis/tree.h"
#include "app/startup.h"
#include "compiler/vorn.h"
#include "exact/mpfr_support.h"
#include "tests/differential/expression_generator.h"

namespace {

class ExactValue : public testing::Test {
 protected:
  static void SetUpTestSuite() { DefineStartValues(); }
  void TearDown() override {
    ExprSetVariable("x", 1.0);
    ExprSetVariable("y", 2.0);
  }
};

// |a - b| in ulps of the double nearest b.
double Apart(mpfr_srcptr a, mpfr_srcptr b) {
  exact::WideRange range;
  const double nearest = mpfr_get_d(b, MPFR_RNDN);
  const long ulpExponent = std::fabs(nearest) < 0x1p-1022 ? -1074 : long(std::ilogb(nearest)) - 52;
  exact::Number difference{int(exact::ExactSumPrecision(a, b))};
  mpfr_sub(difference.value, a, b, MPFR_RNDN);
  mpfr_abs(difference.value, difference.value, MPFR_RNDN);
  mpfr_mul_2si(difference.value, difference.value, -ulpExponent, MPFR_RNDN);
  return mpfr_get_d(difference.value, MPFR_RNDN);
}

// Checks one text at the current variables; returns how it was decided.
analysis::Decided Check(const char* text) {
  SCOPED_TRACE(text);
  analysis::Tree tree;
  exact::Outcome reference;
  const bool read = exact::EvaluateReference(text, exact::Options(), reference);
  EXPECT_EQ(analysis::Parse(text, tree), read);
  if (!read) return analysis::Decided::kReference;
  analysis::Evaluator evaluator(tree);
  exact::Outcome decided;
  const analysis::Decided how = evaluator.Exact(decided);
  // The reference at 256 bits loses what cancels below them (and the sine
  // of a computed argument beyond 2^256 with it); at 4096 bits it keeps what
  // the intervals, which stop at 2048, can narrow down to.
  exact::Options sure;
  sure.bits = 4096;
  exact::Outcome deep;
  exact::EvaluateReference(text, sure, deep);
  if (decided.verdict != reference.verdict) {
    EXPECT_EQ(int(decided.verdict), int(deep.verdict));
  }
  if (how != analysis::Decided::kIntervals || deep.verdict != exact::Verdict::kValue) return how;
  EXPECT_LE(Apart(decided.value.value, deep.value.value), std::ldexp(1.0, -analysis::kSettledBits))
      << mpfr_get_d(decided.value.value, MPFR_RNDN) << " against " << mpfr_get_d(deep.value.value, MPFR_RNDN);
  return how;
}

TEST_F(ExactValue, RandomExpressionsAsTheReferenceDecidesThem) {
  const uint64_t seed = 20240519;
  SCOPED_TRACE(seed);
  ExpressionGenerator generator(seed);
  const double points[][2] = {{1, 2}, {-0.75, 3e10}, {1e-9, -1e-300}};
  for (int n = 0; n < 600; ++n) {
    char line[kLineSize];
    generator.Next(line);
    if (std::strchr(line, '=')) continue;
    for (const auto& p : points) {
      ExprSetVariable("x", p[0]);
      ExprSetVariable("y", p[1]);
      Check(line);
    }
  }
}

TEST_F(ExactValue, EdgesFallToTheReference) {
  struct Edge {
    const char* text;
    analysis::Decided how;
  };
  const Edge cases[] = {
      {"1e16+1-1e16", analysis::Decided::kIntervals},  // exact at the first precision
      {"x+1e-200-x", analysis::Decided::kIntervals},    // cancels below 256 bits
      {"sqrt(x^2+1)-x", analysis::Decided::kIntervals},
      {"exp(ln(2))", analysis::Decided::kIntervals},    // a double, approached from both sides
      {"ln(x-1)", analysis::Decided::kReference},       // a pole
      {"sqrt(-x)", analysis::Decided::kReference},      // a domain error
      {"floor(x)+round(2.5)", analysis::Decided::kIntervals},
      {"floor(3*(1/3))", analysis::Decided::kReference},  // next to the jump at 1: exactly 1
      {"sign(x-x)", analysis::Decided::kReference},     // a zero's sign decides
      {"atan2(x-x,-1)", analysis::Decided::kReference},
      {"(-8)^(1/3)", analysis::Decided::kReference},    // a negative base, no integer exponent
      {"(-2)^3+(-2)^y", analysis::Decided::kIntervals},
      {"Lorz(x/3)+Sum(x,1e-20,-x)", analysis::Decided::kIntervals},
      {"exp(1e6)/exp(1e6-1)", analysis::Decided::kIntervals},  // beyond the double range on the way
      {"exp(1000)", analysis::Decided::kReference},      // beyond it at the end
      {"sin(1e4933)", analysis::Decided::kReference},    // no x87 value reaches it
  };
  for (const Edge& edge : cases) {
    SCOPED_TRACE(edge.text);
    EXPECT_EQ(int(Check(edge.text)), int(edge.how));
  }
}

}  // namespace
