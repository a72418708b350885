// muParser as a peer evaluator. Seeded random expressions over + - * / ^,
// parentheses, unary minus, x and y, the functions both know and the bench's
// user functions (defined in muParser too) are evaluated by both: compiled and
// run by us, interpreted in doubles by muParser.
//
// Agreement: within a relative 1e-12, widened to 64 ulp of the expression's
// propagated rounding bound where that is larger. The bound is the first-order
// error of evaluating the tree in doubles: every operation adds one rounding
// of its own value, and an operand's error is carried through the operation's
// derivative. Where terms cancel, the bound keeps the size of the terms, so a
// result near 0 is compared against an absolute floor of a few ulp of the
// largest term, not against its own tiny magnitude.
//
// Not compared: an expression whose operation changes its kind of result or
// jumps within its operands' error (a division by a divisor that may be 0, a
// logarithm of an argument that may be 0, sign near 0, atan2 on the branch
// cut, tan near a pole); values whose intermediates leave the range of a
// double, which we keep in the 80-bit format and muParser does not; and a NaN
// or infinity that a later operation turns into a number (atan of an
// infinity, a NaN to the power 0): our routine has faulted at the first.
//
// Faults: a division by zero, overflow or invalid operation in our routine
// must be a NaN or an infinity in muParser.
//
// Meaning: every operation is written in parentheses. "-" before a power and
// chains of "^" are read differently by some evaluators (-2^2, 2^3^2), so a
// unary minus is written (-(a)) and a power (a)^(b).
//
// The seed is printed; VORN_MUPARSER_SEED=n replays a run and
// VORN_MUPARSER_COUNT=n changes the number of expressions.
#include <gtest/gtest.h>
#include <muParser.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app/evaluate.h"
#include "app/startup.h"
#include "app/program_cells.h"
#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "runner/run_routine.h"

namespace {

using Real = long double;

enum : int { kMaxDepth = 5, kDefaultCount = 4000 };
const Real kEps = DBL_EPSILON;
const Real kBoundUlps = 64;
const double kRelativeTolerance = 1e-12;
const Real kJump = 0.01;  // a relative change within the operands' error that counts as a jump

// One node of a generated expression: its text, its value in long double,
// its rounding bound K (the double evaluation is within kEps*K), and what
// makes it unfit for comparing.
struct Term {
  std::string text;
  Real value = 0;
  Real bound = 0;
  bool fragile = false;     // its kind of result or its value may jump
  bool outOfRange = false;  // some intermediate beyond a double's normal range
  bool masked = false;      // a NaN or infinity inside that a later operation hides
};

struct Function1 {
  const char* name;  // in both
  Real (*f)(Real);
  Real (*derivative)(Real);
};

Real Sign(Real a) { return a > 0 ? 1 : a < 0 ? -1 : 0; }
Real Lorz(Real a) { return 1 / (a * a + 1); }
Real LorzDerivative(Real a) { return -2 * a / ((a * a + 1) * (a * a + 1)); }

// clang-format off
const Function1 kFunctions1[] = {
    {"sin",   [](Real a) { return sinl(a); },  [](Real a) { return cosl(a); }},
    {"cos",   [](Real a) { return cosl(a); },  [](Real a) { return -sinl(a); }},
    {"tan",   [](Real a) { return tanl(a); },  [](Real a) { return 1 / (cosl(a) * cosl(a)); }},
    {"asin",  [](Real a) { return asinl(a); }, [](Real a) { return 1 / sqrtl(1 - a * a); }},
    {"acos",  [](Real a) { return acosl(a); }, [](Real a) { return -1 / sqrtl(1 - a * a); }},
    {"atan",  [](Real a) { return atanl(a); }, [](Real a) { return 1 / (1 + a * a); }},
    {"sinh",  [](Real a) { return sinhl(a); }, [](Real a) { return coshl(a); }},
    {"cosh",  [](Real a) { return coshl(a); }, [](Real a) { return sinhl(a); }},
    {"tanh",  [](Real a) { return tanhl(a); }, [](Real a) { return 1 - tanhl(a) * tanhl(a); }},
    {"asinh", [](Real a) { return asinhl(a); }, [](Real a) { return 1 / sqrtl(a * a + 1); }},
    {"acosh", [](Real a) { return acoshl(a); }, [](Real a) { return 1 / sqrtl(a * a - 1); }},
    {"atanh", [](Real a) { return atanhl(a); }, [](Real a) { return 1 / (1 - a * a); }},
    {"exp",   [](Real a) { return expl(a); },  [](Real a) { return expl(a); }},
    {"ln",    [](Real a) { return logl(a); },  [](Real a) { return 1 / a; }},
    {"log10", [](Real a) { return log10l(a); }, [](Real a) { return 1 / (a * logl(10)); }},
    {"log2",  [](Real a) { return log2l(a); }, [](Real a) { return 1 / (a * logl(2)); }},
    {"sqrt",  [](Real a) { return sqrtl(a); }, [](Real a) { return 1 / (2 * sqrtl(a)); }},
    {"abs",   [](Real a) { return fabsl(a); }, [](Real a) { return Real(a < 0 ? -1 : 1); }},
    {"sign",  Sign,                             [](Real) { return Real(0); }},
    {"Lorz",  Lorz,                             LorzDerivative},
};
// clang-format on

struct Function2 {
  const char* name;
  Real (*f)(Real, Real);
  Real (*da)(Real, Real);  // partial derivatives
  Real (*db)(Real, Real);
};

// clang-format off
const Function2 kFunctions2[] = {
    {"atan2", [](Real a, Real b) { return atan2l(a, b); },
              [](Real a, Real b) { return b / (a * a + b * b); },
              [](Real a, Real b) { return -a / (a * a + b * b); }},
    {"min",   [](Real a, Real b) { return fminl(a, b); },
              [](Real a, Real b) { return Real(a <= b); },
              [](Real a, Real b) { return Real(b < a); }},
    {"max",   [](Real a, Real b) { return fmaxl(a, b); },
              [](Real a, Real b) { return Real(a >= b); },
              [](Real a, Real b) { return Real(b > a); }},
};
// clang-format on

Real Pow(Real a, Real b) { return powl(a, b); }

bool Finite(Real v) { return std::isfinite(v) && fabsl(v) <= DBL_MAX; }
// A value the 80-bit format holds but a double does not (overflow, or below
// the normal range), as opposed to a NaN or a pole's infinity.
bool BeyondDouble(Real v) {
  return std::isfinite(v) && (fabsl(v) > DBL_MAX || (v != 0 && fabsl(v) < DBL_MIN));
}

// The radius within which a double evaluation of t may lie.
Real Radius(const Term& t) { return kBoundUlps * kEps * t.bound; }

// Whether f changes its kind of result, or jumps, within the operands' radii.
template <typename F>
bool Jumps(F f, Real v, Real ra, Real rb) {
  const Real signs[] = {-1, 1};
  for (Real sa : signs) {
    for (Real sb : signs) {
      const Real w = f(sa * ra, sb * rb);
      if (Finite(w) != Finite(v)) return true;
      if (Finite(v) && fabsl(w - v) > kJump * (fabsl(v) + 1e-300L)) return true;
    }
  }
  return false;
}

Term Combine(std::string text, Real value, Real bound, const Term& a, const Term* b) {
  Term t;
  t.text = std::move(text);
  t.value = value;
  t.bound = bound + fabsl(value);  // the operation's own rounding
  t.outOfRange =
      a.outOfRange || BeyondDouble(a.value) || (b && (b->outOfRange || BeyondDouble(b->value)));
  const bool operandFailed = !Finite(a.value) || (b && !Finite(b->value));
  t.masked = a.masked || (b && b->masked) || (operandFailed && Finite(value));
  // A bound that does not exist for a value that does: a pole's derivative.
  const bool unbounded = Finite(value) && !operandFailed && !std::isfinite(t.bound);
  t.fragile = a.fragile || (b && b->fragile) || unbounded;
  return t;
}

class Generator {
 public:
  Generator(uint64_t seed, Real x, Real y) : rng_(seed), x_(x), y_(y) {}
  void Reseed(Real x, Real y) { x_ = x, y_ = y; }

  Term Expression(int depth) {
    if (depth >= kMaxDepth || Chance(0.2 + 0.15 * depth)) return Leaf();
    const int kind = Pick(100);
    if (kind < 45) return Binary(depth);
    if (kind < 53) return Negation(depth);
    if (kind < 63) return Power(depth);
    if (kind < 90) return Call1(depth);
    if (kind < 96) return Call2(depth);
    return Sum(depth);
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  Term Leaf() {
    Term t;
    const int kind = Pick(3);
    if (kind == 0)
      t.text = "x", t.value = x_;
    else if (kind == 1)
      t.text = "y", t.value = y_;
    else
      return Constant(0.001, 9.999);
    return t;
  }

  // A decimal with three places; both parse the text to the same double.
  Term Constant(double low, double high) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f",
                  std::uniform_real_distribution<double>(low, high)(rng_));
    Term t;
    t.text = text;
    t.value = std::strtod(text, nullptr);
    return t;
  }

  Term Binary(int depth) {
    const Term a = Expression(depth + 1), b = Expression(depth + 1);
    const char op = "+-*/"[Pick(4)];
    const std::string text = "(" + a.text + op + b.text + ")";
    const Real ra = Radius(a), rb = Radius(b);
    Term t;
    switch (op) {
      case '+':
        return Combine(text, a.value + b.value, a.bound + b.bound, a, &b);
      case '-':
        return Combine(text, a.value - b.value, a.bound + b.bound, a, &b);
      case '*':
        return Combine(text, a.value * b.value, fabsl(b.value) * a.bound + fabsl(a.value) * b.bound,
                       a, &b);
      default:
        t = Combine(text, a.value / b.value,
                    a.bound / fabsl(b.value) + fabsl(a.value) * b.bound / (b.value * b.value), a,
                    &b);
        t.fragile |= Jumps([&](Real da, Real db) { return (a.value + da) / (b.value + db); },
                           t.value, ra, rb);
        return t;
    }
  }

  Term Negation(int depth) {
    const Term a = Expression(depth + 1);
    Term t = a;
    t.text = "(-" + a.text + ")";
    t.value = -a.value;
    return t;
  }

  Term Power(int depth) {
    const Term a = Expression(depth + 1);
    Term b;
    const int kind = Pick(10);
    if (kind < 5) {
      const int n = Pick(9) - 3;  // -3 to 5
      b.text = n < 0 ? "(-" + std::to_string(-n) + ")" : std::to_string(n);
      b.value = n;
    } else if (kind < 8) {
      b = Constant(0.5, 3.0);
    } else {
      b = Expression(depth + 1);
    }
    const std::string text = "(" + a.text + ")^(" + b.text + ")";
    const Real v = Pow(a.value, b.value);
    const Real da = b.value * Pow(a.value, b.value - 1), db = logl(fabsl(a.value)) * v;
    Term t = Combine(text, v, fabsl(da) * a.bound + (b.bound ? fabsl(db) * b.bound : 0), a, &b);
    t.fragile |= Jumps([&](Real ea, Real eb) { return Pow(a.value + ea, b.value + eb); }, v,
                       Radius(a), Radius(b));
    return t;
  }

  Term Call1(int depth) {
    const Function1& f = kFunctions1[Pick(sizeof kFunctions1 / sizeof kFunctions1[0])];
    const Term a = Expression(depth + 1);
    const Real v = f.f(a.value);
    Term t = Combine(std::string(f.name) + "(" + a.text + ")", v,
                     fabsl(f.derivative(a.value)) * a.bound, a, nullptr);
    t.fragile |= Jumps([&](Real ea, Real) { return f.f(a.value + ea); }, v, Radius(a), 0);
    return t;
  }

  Term Call2(int depth) {
    const Function2& f = kFunctions2[Pick(sizeof kFunctions2 / sizeof kFunctions2[0])];
    const Term a = Expression(depth + 1), b = Expression(depth + 1);
    const Real v = f.f(a.value, b.value);
    Term t = Combine(
        std::string(f.name) + "(" + a.text + "," + b.text + ")", v,
        fabsl(f.da(a.value, b.value)) * a.bound + fabsl(f.db(a.value, b.value)) * b.bound, a, &b);
    t.fragile |= Jumps([&](Real ea, Real eb) { return f.f(a.value + ea, b.value + eb); }, v,
                       Radius(a), Radius(b));
    return t;
  }

  // The bench's three-argument user function.
  Term Sum(int depth) {
    const Term a = Expression(depth + 1), b = Expression(depth + 1), c = Expression(depth + 1);
    Term ab = Combine("", a.value + b.value, a.bound + b.bound, a, &b);
    Term t = Combine("Sum(" + a.text + "," + b.text + "," + c.text + ")", ab.value + c.value,
                     ab.bound + c.bound, ab, &c);
    return t;
  }

  std::mt19937_64 rng_;
  Real x_, y_;
};

// muParser's asinh, acosh and atanh are the textbook logarithms, log(v +
// sqrt(v*v + 1)) and kin, which lose every digit of asinh for large negative
// v (down to log(0) = -inf) and of asinh and atanh near 0. The peer gets the C
// library's functions for these three instead.
double PeerAsinh(double v) { return std::asinh(v); }
double PeerAcosh(double v) { return std::acosh(v); }
double PeerAtanh(double v) { return std::atanh(v); }

// The bench's user functions, as they compute: in that order.
double PeerLorz(double a) { return 1 / (a * a + 1); }
double PeerSum(double a, double b, double c) { return a + b + c; }

void DefinePeerFunctions(mu::Parser& peer) {
  peer.DefineFun("asinh", PeerAsinh);
  peer.DefineFun("acosh", PeerAcosh);
  peer.DefineFun("atanh", PeerAtanh);
  peer.DefineFun("Lorz", PeerLorz);
  peer.DefineFun("Sum", PeerSum);
}

uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

struct Tally {
  int compared = 0, bothFault = 0, notCompiled = 0, fragile = 0, outOfRange = 0, masked = 0;
};

// Arguments where a careless formula loses its digits or faults: large
// magnitudes of either sign, and values near 0.
TEST(MuParserTest, FunctionsAtTheirEdgesAgree) {
  const char* const kTexts[] = {
      "sinh(-30)",    "sinh(-50)",     "sinh(-700)",   "sinh(30)",     "sinh(-1e-10)",
      "cosh(-50)",    "tanh(-50)",     "tanh(1e-10)",  "exp(-700)",    "exp(700)",
      "asinh(-1e10)", "asinh(1e10)",   "acosh(1e10)",  "atan(-1e300)", "ln(1e-300)",
      "log10(1e300)", "log2(1e-300)",  "sqrt(1e-300)", "sin(-1e5)",    "cos(1e5)",
      "tan(-1e5)",    "(1e-3)^(-100)", "(1e3)^(100)",  "(-2)^(-3)",    "atan2(-1e-300,-1)",
  };
  DefineStartValues();
  mu::Parser peer;
  DefinePeerFunctions(peer);
  for (const char* text : kTexts) {
    int32_t position = 0;
    ASSERT_EQ(ExprCompile(text, CodeBuffer, &ResultValue, &position), kExprOk) << text;
    peer.SetExpr(text);
    const double theirs = peer.Eval();
    ASSERT_TRUE(std::isfinite(theirs)) << text;
    try {
      RunRoutine(CodeBuffer + 1, kExprRoutineLimit);
      EXPECT_NEAR(ResultValue, theirs, kRelativeTolerance * std::fabs(theirs)) << text;
    } catch (const Exception& e) {
      ADD_FAILURE() << text << ": " << e.Message() << ", muParser " << theirs;
    }
  }
}

TEST(MuParserTest, RandomExpressionsAgree) {
  const uint64_t seed = EnvironmentNumber("VORN_MUPARSER_SEED", 20250101);
  const int count = int(EnvironmentNumber("VORN_MUPARSER_COUNT", kDefaultCount));
  std::printf(
      "muParser comparison: seed %llu (replay with VORN_MUPARSER_SEED=%llu), %d expressions\n",
      (unsigned long long)seed, (unsigned long long)seed, count);
  ::testing::Test::RecordProperty("seed", std::to_string(seed));

  DefineStartValues();
  double x = 0, y = 0;
  mu::Parser peer;
  peer.DefineVar("x", &x);
  peer.DefineVar("y", &y);
  DefinePeerFunctions(peer);

  std::mt19937_64 values(seed ^ 0x9E3779B97F4A7C15ull);
  std::uniform_real_distribution<double> variable(-4, 4);
  Generator generator(seed, 0, 0);
  Tally tally;
  for (int i = 0; i < count; ++i) {
    x = variable(values);
    y = variable(values);
    generator.Reseed(x, y);
    // The reference arithmetic in long double needs the x87's masked
    // responses; the guarded run loads its own control word again.
    std::fesetenv(FE_DFL_ENV);
    const Term term = generator.Expression(0);
    std::feclearexcept(FE_ALL_EXCEPT);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " #" << i << ": " << term.text
                                    << " at x = " << x << ", y = " << y);

    ExprSetVariable("x", x);
    ExprSetVariable("y", y);
    int32_t position = 0;
    const int32_t compiled = ExprCompile(term.text.c_str(), CodeBuffer, &ResultValue, &position);
    if (compiled == kExprTooDeep || compiled == kExprRoutineTooLong ||
        compiled == kExprTooComplex || compiled == kExprTooManyConstants) {
      ++tally.notCompiled;
      continue;
    }
    ASSERT_EQ(compiled, kExprOk) << ExprErrorTexts[compiled] << " at " << position;
    bool faulted = false;
    std::string fault;
    try {
      RunRoutine(CodeBuffer + 1, kExprRoutineLimit);
    } catch (const Exception& e) {
      faulted = true;
      fault = e.Message();
    }
    double theirs = 0;
    try {
      peer.SetExpr(term.text);
      theirs = peer.Eval();
    } catch (mu::Parser::exception_type& e) {
      FAIL() << "muParser: " << e.GetMsg();
    }

    if (term.fragile) {
      ++tally.fragile;
      continue;
    }
    if (term.outOfRange) {
      ++tally.outOfRange;
      continue;
    }
    if (term.masked) {
      ++tally.masked;
      continue;
    }
    if (faulted) {
      EXPECT_FALSE(std::isfinite(theirs)) << "ours: " << fault << ", muParser: " << theirs;
      ++tally.bothFault;
      continue;
    }
    const double ours = ResultValue;
    ASSERT_TRUE(std::isfinite(theirs)) << "ours: " << ours << ", muParser: " << theirs;
    const double tolerance =
        std::fmax(kRelativeTolerance * std::fabs(theirs), double(kBoundUlps * kEps * term.bound));
    EXPECT_NEAR(ours, theirs, tolerance);
    ++tally.compared;
  }
  std::printf(
      "compared %d, faults in both %d, not compiled %d, ill-conditioned %d, beyond double range "
      "%d, "
      "fault hidden by a later operation %d\n",
      tally.compared, tally.bothFault, tally.notCompiled, tally.fragile, tally.outOfRange,
      tally.masked);
  // A generator that makes mostly unusable expressions would test little.
  EXPECT_GT(tally.compared + tally.bothFault, count / 2);
}

}  // namespace
