// The built-ins called directly: values against the C library's long double
// functions, the domain faults the unit itself raises, and the register
// column of the built-in table.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "compiler/vorn.h"
#include "vorn/builtins.h"
#include "tests/support/ulp.h"

extern "C" double CallBuiltin(uint32_t entry, double a, double b, int operands, int occupied,
                              uint16_t* status);
extern "C" void CallBuiltinExtended(uint32_t entry, const long double* a, const long double* b, int operands,
                                    long double* result);

// A one-operand built-in's result with all 64 bits.
static long double CallBuiltinExtended(uint32_t entry, long double a) {
  long double result = 0;
  CallBuiltinExtended(entry, &a, nullptr, 1, &result);
  return result;
}

namespace {

using vorn::kBuiltinCount;
using vorn::kBuiltins;

enum : uint16_t {
  kInvalid = 1 << 0,
  kZeroDivide = 1 << 2,
  kOverflow = 1 << 3,
  kStackFault = 1 << 6,
  kFaults = kInvalid | kZeroDivide | kOverflow,
};

int Index(const char* name) {
  for (int i = 0; i < kBuiltinCount; ++i) {
    if (strcmp(kBuiltins[i].name, name) == 0) return i;
  }
  ADD_FAILURE() << "no built-in " << name;
  return 0;
}

double Call(int index, double a, double b = 0, uint16_t* status = nullptr, int occupied = 0) {
  uint16_t s = 0;
  double r = CallBuiltin(ExprFunctionTable[index], a, b, kBuiltins[index].arity, occupied, &s);
  if (status != nullptr) *status = s;
  return r;
}

TEST(Builtins, TheTableMatchesTheNames) {
  int n = 0;
  while (ExprFunctionTable[n] != 0) ++n;
  EXPECT_EQ(n, kBuiltinCount);
  for (int i = 0; i < kBuiltinCount; ++i) EXPECT_STREQ(ExprFunctionNames[i], kBuiltins[i].name);
  EXPECT_STREQ(ExprFunctionNames[kBuiltinCount], "");
  EXPECT_STREQ(ExprFunctionNames[kExprPowIndex], "pow");
  EXPECT_STREQ(ExprFunctionNames[kExprAtan2Index], "atan2");
  EXPECT_STREQ(ExprFunctionNames[kExprMinIndex], "min");
  EXPECT_STREQ(ExprFunctionNames[kExprMaxIndex], "max");
}

struct ValueCase {
  const char* name;
  double a, b;
  long double expected;
  int ulps;  // allowed distance after rounding to double
};

const long double kPi = 3.141592653589793238462643383279502884L;

// clang-format off
const ValueCase kValues[] = {
    {"sin",   0.5, 0, sinl(0.5L), 1},         {"sin", -3, 0, sinl(-3.0L), 1},
    {"cos",   0.5, 0, cosl(0.5L), 1},         {"cos", 100, 0, cosl(100.0L), 1},
    {"tan",   0.5, 0, tanl(0.5L), 1},         {"tan", -1.2, 0, tanl(-1.2L), 1},
    {"cot",   0.5, 0, 1 / tanl(0.5L), 1},
    // Reduced by pi/2 to 130 bits, not by the unit's 66-bit pi: next to a
    // multiple of pi/2 the result keeps its digits (sin(pi) was 3.3e-5 off).
    {"sin",   M_PI, 0, sinl((long double)M_PI), 1},
    {"cos",   M_PI / 2, 0, cosl((long double)(M_PI / 2)), 1},
    {"tan",   M_PI / 2, 0, tanl((long double)(M_PI / 2)), 1},
    {"cot",   M_PI, 0, 1 / tanl((long double)M_PI), 1},
    {"sin",   1e8, 0, sinl(1e8L), 1},         {"cos", -1e9, 0, cosl(-1e9L), 1},
    {"tan",   7853981.0, 0, tanl(7853981.0L), 1},
    {"sin",   0.75, 0, sinl(0.75L), 1},       {"cos", 0.7499999999999999, 0, cosl(0.7499999999999999L), 1},
    {"asin",  0.5, 0, asinl(0.5L), 1},        {"asin", -0.999, 0, asinl(-0.999L), 1},
    {"asin",  1, 0, kPi / 2, 1},
    {"acos",  0.5, 0, acosl(0.5L), 1},        {"acos", -0.25, 0, acosl(-0.25L), 1},
    {"acos",  -1, 0, kPi, 1},
    {"atan",  2, 0, atanl(2.0L), 1},
    {"sinh",  0.5, 0, sinhl(0.5L), 1},        {"sinh", -1e-10, 0, sinhl((long double)-1e-10), 1},
    {"sinh",  20, 0, sinhl(20.0L), 2},       {"sinh", -30, 0, sinhl(-30.0L), 2},
    {"sinh",  -50, 0, sinhl(-50.0L), 2},      {"sinh", -700, 0, sinhl(-700.0L), 2},
    {"sinh",  63.9, 0, sinhl((long double)63.9), 2},      {"sinh", -64, 0, sinhl(-64.0L), 2},
    {"cosh",  64, 0, coshl(64.0L), 2},        {"cosh", -700, 0, coshl(-700.0L), 2},
    {"tanh",  -64, 0, -1, 0},                 {"tanh", 63.9, 0, tanhl((long double)63.9), 0},
    {"cosh",  0.5, 0, coshl(0.5L), 1},        {"cosh", -30, 0, coshl(-30.0L), 2},
    {"tanh",  0.5, 0, tanhl(0.5L), 1},        {"tanh", -1e-8, 0, tanhl((long double)-1e-8), 1},
    {"tanh",  1000, 0, 1, 0},                 {"tanh", -1000, 0, -1, 0},
    {"exp",   1, 0, expl(1.0L), 1},           {"exp", -20.5, 0, expl(-20.5L), 2},
    {"exp",   700, 0, expl(700.0L), 2},       {"exp", 0, 0, 1, 0},
    {"exp2",  10, 0, 1024, 0},                {"exp2", 0.5, 0, sqrtl(2.0L), 1},
    {"exp10", 3, 0, 1000, 0},                 {"exp10", -2, 0, 0.01L, 1},
    {"exp10", 22, 0, 1e22L, 0},               {"exp10", 0.5, 0, sqrtl(10.0L), 1},
    {"ln",    10, 0, logl(10.0L), 1},         {"ln", 1, 0, 0, 0},
    {"log10", 1000, 0, 3, 0},                 {"log10", 2, 0, log10l(2.0L), 1},
    {"log2",  8, 0, 3, 0},                    {"log2", 0.1, 0, log2l((long double)0.1), 1},
    {"sqrt",  2, 0, sqrtl(2.0L), 0},          {"sqr", 3, 0, 9, 0},
    {"abs",   -2.5, 0, 2.5, 0},               {"neg", 2.5, 0, -2.5, 0},
    {"sign",  -7, 0, -1, 0},                  {"sign", 0.1, 0, 1, 0},    {"sign", 0, 0, 0, 0},
    {"round", 2.5, 0, 2, 0},                  {"round", 3.5, 0, 4, 0},   {"round", -2.5, 0, -2, 0},
    {"trunc", -2.7, 0, -2, 0},                {"trunc", 2.7, 0, 2, 0},
    {"floor", -2.5, 0, -3, 0},                {"floor", 2.5, 0, 2, 0},
    {"ceil",  -2.5, 0, -2, 0},                {"ceil", 2.1, 0, 3, 0},
    {"frac",  2.75, 0, 0.75, 0},              {"frac", -2.75, 0, -0.75, 0},
    {"asinh", 0.5, 0, asinhl(0.5L), 1},       {"asinh", -1e-9, 0, asinhl((long double)-1e-9), 1},
    {"asinh", 1e10, 0, asinhl(1e10L), 1},     {"asinh", -1e300, 0, asinhl(-1e300L), 1},
    {"asinh", 4294967296.0, 0, asinhl(4294967296.0L), 1},
    {"asinh", 4294967295.0, 0, asinhl(4294967295.0L), 1},
    // either side of 1, where asinh turns from ln(1 + w) to ln(a + r)
    {"asinh", 1, 0, asinhl(1.0L), 1},         {"asinh", -0.99999999999999989, 0, asinhl((long double)-0.99999999999999989), 1},
    {"asinh", -2.5, 0, asinhl(-2.5L), 1},     {"asinh", 1.0000000000000002, 0, asinhl((long double)1.0000000000000002), 1},
    {"acosh", 1.5, 0, acoshl(1.5L), 1},       {"acosh", 1.0000000000000002, 0, acoshl((long double)1.0000000000000002), 1},
    // either side of the bounds from which atanh and acosh take the table straight away
    {"atanh", 1.0 / 129, 0, atanhl((long double)(1.0 / 129)), 1},
    {"atanh", -0.0077519379844961231, 0, atanhl((long double)-0.0077519379844961231), 1},
    {"acosh", 1.000244140625, 0, acoshl(1.000244140625L), 1},
    {"acosh", 1.0002441406249998, 0, acoshl((long double)1.0002441406249998), 1},
    {"acosh", 1, 0, 0, 0},                    {"acosh", 2, 0, acoshl(2.0L), 1},
    {"acosh", 1.0000001, 0, acoshl((long double)1.0000001), 1},
    {"atanh", 0.5, 0, atanhl(0.5L), 1},       {"atanh", -1e-9, 0, atanhl((long double)-1e-9), 1},
    // Next to -1 the digits of 1 + 2x/(1-x) were lost (once 46,000 ulp off).
    {"atanh", -0.9999999999, 0, atanhl((long double)-0.9999999999), 1},
    {"atanh", 0.9999999999, 0, atanhl((long double)0.9999999999), 1},
    {"atanh", -0.99999999999999989, 0, atanhl((long double)-0.99999999999999989), 1},
    {"acosh", 1e300, 0, acoshl((long double)1e300), 1},
    {"acosh", 4294967296.0, 0, acoshl(4294967296.0L), 1},
    {"acosh", 4294967295.0, 0, acoshl(4294967295.0L), 1},
    {"cbrt",  27, 0, 3, 0},                   {"cbrt", -8, 0, -2, 0},    {"cbrt", 2, 0, cbrtl(2.0L), 1},
    {"recip", 4, 0, 0.25, 0},                 {"recip", 3, 0, 1.0L / 3, 0},
    {"deg",   1, 0, 180 / kPi, 1},            {"rad", 180, 0, kPi, 1},
    {"pow",   -2, 3, -8, 0},                  {"pow", 2, 10, 1024, 0},
    {"pow",   -2, -3, -0.125, 0},             {"pow", 3, -2, 1.0L / 9, 0},
    {"pow",   1.1, 3, (long double)1.1 * 1.1 * 1.1, 0},
    {"pow",   2, 0.5, sqrtl(2.0L), 1},        {"pow", 10, -0.25, powl(10.0L, -0.25L), 1},
    {"pow",   0, 0, 1, 0},                    {"pow", 0, 2.5, 0, 0},     {"pow", -5, 0, 1, 0},
    {"pow",   -1, 1e19, 1, 0},                {"pow", 2, -1074, 0x1p-1074L, 0},
    {"atan2", 1, -1, 3 * kPi / 4, 1},         {"atan2", -2, 0.5, atan2l(-2.0L, 0.5L), 1},
    {"min",   3, -1, -1, 0},                  {"min", -4, 5, -4, 0},
    {"max",   3, -1, 3, 0},                   {"max", -4, 5, 5, 0},
};
// clang-format on

TEST(Builtins, Values) {
  for (const ValueCase& c : kValues) {
    uint16_t status;
    double got = Call(Index(c.name), c.a, c.b, &status);
    std::string what = std::string(c.name) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")";
    EXPECT_EQ(status & (kFaults | kStackFault), 0) << what;
    if (c.ulps < 0) {
      EXPECT_LE(std::fabs(got), 1.0) << what;
      continue;
    }
    EXPECT_LE(UlpDistance(got, double(c.expected)), c.ulps)
        << what << " = " << got << ", expected " << double(c.expected);
  }
}

// Far arguments, reduced with the bits of 2/pi: the correctly rounded values,
// from MPFR. Among them 2^30, where that reduction starts, the largest
// double, and 6381956970095103 * 2^797, the double closest to a multiple of
// pi/2 (its cosine is 1.2e-19 of it off zero).
struct FarCase {
  const char* name;
  double a;
  double expected;
};

// clang-format off
const FarCase kFarArguments[] = {
{"sin", 0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1},
      {"cos", 0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1},
      {"tan", 0x1.0f0cf064dd592p+73, -0x1.a0f79c1b6b257p+0},
      {"cot", 0x1.0f0cf064dd592p+73, -0x1.3a5896abad502p-1},
      {"sin", -0x1.0f0cf064dd592p+73, 0x1.b453ab76bf397p-1},
      {"cos", -0x1.0f0cf064dd592p+73, 0x1.0be2cef01c8f4p-1},
      {"tan", -0x1.0f0cf064dd592p+73, 0x1.a0f79c1b6b257p+0},
      {"cot", -0x1.0f0cf064dd592p+73, 0x1.3a5896abad502p-1},
      {"sin", 0x1p+1023, 0x1.205248cbdb76p-1},
      {"cos", 0x1p+1023, -0x1.a719f26c232bfp-1},
      {"tan", 0x1p+1023, -0x1.5ce6b4c0d02a3p-1},
      {"cot", 0x1p+1023, -0x1.77abbb30a5145p+0},
      {"sin", 0x1.6ac5b262ca1ffp+849, 0x1p+0},
      {"cos", 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
      {"tan", 0x1.6ac5b262ca1ffp+849, -0x1.d9ba9a7975636p+60},
      {"cot", 0x1.6ac5b262ca1ffp+849, -0x1.14ae72e6ba22fp-61},
      {"sin", 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8},
      {"cos", 0x1.fffffffffffffp+1023, -0x1.fffe62ecfab75p-1},
      {"tan", 0x1.fffffffffffffp+1023, -0x1.4530cfe729484p-8},
      {"cot", 0x1.fffffffffffffp+1023, -0x1.930fdeac14c4cp+7},
      {"sin", 0x1p+30, -0x1.3c12353728cafp-1},
      {"cos", 0x1p+30, 0x1.92cb46a920144p-1},
      {"tan", 0x1p+30, -0x1.91c3c126f9d13p-1},
      {"cot", 0x1p+30, -0x1.463da0d1a1e0ep+0},
      {"sin", 0x1.fffffffcp+29, -0x1.d67cfe9ce9163p-1},
      {"cos", 0x1.fffffffcp+29, 0x1.93e7a92b37336p-2},
      {"tan", 0x1.fffffffcp+29, -0x1.2a338bc7b9e39p+1},
      {"cot", 0x1.fffffffcp+29, -0x1.b78abc726eb59p-2},
      {"sin", 0x1.2a05f2p+33, -0x1.f334c7896a4e3p-2},
      {"cos", 0x1.2a05f2p+33, 0x1.bf098901c931ap-1},
      {"tan", 0x1.2a05f2p+33, -0x1.1de000f443f5p-1},
      {"cot", 0x1.2a05f2p+33, -0x1.ca7e7b9d83f5fp+0},
      {"sin", -0x1.550f7dca7p+51, -0x1.77f46d55870efp-5},
      {"cos", -0x1.550f7dca7p+51, 0x1.ff75e5df884a4p-1},
      {"tan", -0x1.550f7dca7p+51, -0x1.7859f0c7dbc4ep-5},
      {"cot", -0x1.550f7dca7p+51, -0x1.5c4534001a2bdp+4},
};
// clang-format on

TEST(Builtins, FarArgumentsAreReducedExactly) {
  for (const FarCase& c : kFarArguments) {
    const double got = Call(Index(c.name), c.a);
    EXPECT_LE(UlpDistance(got, c.expected), 1) << c.name << "(" << c.a << ") = " << got;
  }
}

// ln next to 1, at x = 1 + k 2^-52 and 1 - k 2^-53 for small k, where
// x - 1 - (x - 1)^2/2 lies next to a midpoint between two doubles and the
// rest of the series, far below 64 bits, decides: these were rounded the
// wrong way. The correctly rounded values, from MPFR.
const struct {
  double x, ln;
} kLogarithmsNextToOne[] = {
    {0x1.0000000000bffp+0, 0x1.7fdfffffff701p-41},  {0x1.00000000017ffp+0, 0x1.7feffffffee01p-40},
    {0x1.0000000002802p+0, 0x1.400ffffffe6fdp-39},  {0x1.0000000002fffp+0, 0x1.7ff7fffffdc01p-39},
    {0x1.00000000037fep+0, 0x1.bfeffffffcf03p-39},  {0x1.000000001bffep+0, 0x1.bffdffffe7803p-36},
    {0x1.ffffffffffffep-1, -0x1.0000000000001p-52}, {0x1.ffffffffffff4p-1, -0x1.8000000000005p-50},
    {0x1.fffffffffffd8p-1, -0x1.400000000000dp-48}, {0x1.fffffffffffc8p-1, -0x1.c000000000019p-48},
    {0x1.fffffffffff7p-1, -0x1.2000000000029p-46},  {0x1.fffffffffff1p-1, -0x1.e000000000071p-46},
    {0x1.ffffffffffdep-1, -0x1.1000000000091p-44},  {0x1.ffffffffffd2p-1, -0x1.7000000000109p-44},
};

TEST(Builtins, NextToOneTheLogarithmIsCorrectlyRounded) {
  for (const auto& c : kLogarithmsNextToOne) {
    EXPECT_EQ(Call(Index("ln"), c.x), c.ln) << std::hexfloat << "ln(" << c.x << ")";
  }
}

// Powers whose exponent times log2 of the base is hundreds in magnitude: a
// log2 rounded to 64 bits made them up to 0.8 ulp off (a base near 1 with a
// huge exponent, an integral exponent beyond the squarings, a base beyond
// 2^512 whose exponent and first bits of log2 needed more than 64 bits).
// The correctly rounded values, from MPFR.
const struct {
  double a, b, power;
} kLargeProducts[] = {
{-0x1.6f7a292e83a75p+0, -0x1.edp+9, 0x1.bab8d7047d5a1p-515},
    {0x1.f3c97a74f43f1p-648, -0x1.87433e0b56ee1p+0, 0x1.e087f3397028p+988},
    {0x1.b2e32bce741c6p+608, -0x1.927a87ac8d454p+0, 0x1.e179999c4c4a7p-958},
    {0x1.00007c8d29e67p+0, 0x1.4ca4fe6b053bep+26, 0x1.ed5ba13c98e8ap+933},
    {0x1.fa720c47ad2dbp-800, 0x1.9f3d329867ep-1, 0x1.fb7cf67fd3d7ap-649},
    {0x1.8b3bd6a589ca8p+979, 0x1.64e8a7e9e059ap-1, 0x1.d8ebb3d8a50d4p+682},
    {0x1.21700dc271936p+540, 0x1.dcbba9c17f808p+0, 0x1.eaac1578beab9p+1005},
    {0x1.2595f71ca4876p-951, -0x1.f91aae9030f41p-1, 0x1.fed11b2c2cc1p+937},
    {0x1.00f10364532d9p+0, 0x1.2f99615dc65c6p+17, 0x1.27596fc6d4a03p+823},
    // bases on either side of where a double and its rest stop serving
    // (2^-1021 and 2^1022) and the 80-bit bits take over, a double's denormals
    {0x1.fffffffffffffp+1021, -0x1.ccccccccccccdp-1, 0x1.2611186bae624p-920},
    {0x1p+1022, -0x1.ccccccccccccdp-1, 0x1.2611186bae623p-920},
    {0x1.6a09e667f3bcdp+1022, -0x1.c9a1f4a3f2b7bp-1, 0x1.0dbe3c554cd61p-914},
    {0x1p-1021, 0x1.d9999999999ap-1, 0x1.7d5b8091b270ep-945},
    {0x1.fffffffffffffp-1022, 0x1.d9999999999ap-1, 0x1.7d5b8091b270ep-945},
    {0x0.0000000006p-1022, 0x1.ecccccccccccdp-1, 0x1.3e0818556aa96p-1020},
    {0x0.0000000000001p-1022, 0x1.c6a7ef9db22d1p-1, 0x1.388ff35e14424p-954},
};

TEST(Builtins, PowersAreCorrectlyRoundedWhereTheProductIsLarge) {
  for (const auto& c : kLargeProducts) {
    EXPECT_EQ(Call(Index("pow"), c.a, c.b), c.power) << std::hexfloat << "pow(" << c.a << ", " << c.b << ")";
  }
}

// Integral powers up to 64 whose value is no double: squaring them took up
// to 2n roundings, 0.5248 ulps for pow(57.438900101352445, -64); they go
// the way of 2^(n log2|a|), good to about 2^-64 of the result, so within
// 0.501 ulps of the double (the exact value from MPFR). Exact powers stay
// squarings: ExactWhereTheValueIsADouble.
TEST(Builtins, IntegralPowersThatAreNoDoubleStayWithinHalfAnUlp) {
  const struct {
    double a, n;
  } kCases[] = {
      {57.438900101352445, -64}, {57.438900101352445, 64}, {57.438900101352445, 41},
      {-1.0000001, 63},          {0.7390851332151607, -37}, {-3.0000000000000004, 34},
      {1.1, 64},                 {10.5, -33},               {3, -21},
  };
  mpfr_t a, n, exact, error;
  mpfr_inits2(256, a, n, exact, error, static_cast<mpfr_ptr>(nullptr));
  for (const auto& c : kCases) {
    const double got = Call(Index("pow"), c.a, c.n);
    mpfr_set_d(a, c.a, MPFR_RNDN);
    mpfr_set_d(n, c.n, MPFR_RNDN);
    mpfr_pow(exact, a, n, MPFR_RNDN);
    mpfr_set_d(error, got, MPFR_RNDN);
    mpfr_sub(error, error, exact, MPFR_RNDN);
    // in ulps of the double: exact = m 2^e, 1/2 <= |m| < 1
    mpfr_mul_2si(error, error, 53 - mpfr_get_exp(exact), MPFR_RNDN);
    EXPECT_LE(std::fabs(mpfr_get_d(error, MPFR_RNDN)), 0.501)
        << std::hexfloat << "pow(" << c.a << ", " << c.n << ") = " << got;
  }
  mpfr_clears(a, n, exact, error, static_cast<mpfr_ptr>(nullptr));
}

// atan2 on zeros of either sign, infinities and denormals gives what the C
// library gives, the sign of a zero result included: the fast way serves
// finite operands not both 0, the unit's fpatan the rest.
TEST(Builtins, Atan2KeepsTheConventionsOfZerosAndInfinities) {
  const double inf = INFINITY, tiny = 0x1p-1074;
  const double kOperands[] = {0.0, -0.0, 1.0, -1.0, inf, -inf, tiny, -tiny, 1e-310, 1e300};
  for (double y : kOperands) {
    for (double x : kOperands) {
      const double got = Call(Index("atan2"), y, x);
      const double expected = std::atan2(y, x);
      EXPECT_EQ(UlpDistance(got, expected), 0) << "atan2(" << y << ", " << x << ") = " << got;
      EXPECT_EQ(std::signbit(got), std::signbit(expected)) << "atan2(" << y << ", " << x << ")";
    }
  }
}

// exp10 of an integer is the correctly rounded double, the first that is no
// longer exact (23, 28) and 10^126, within 2^-64 of a midpoint between two
// doubles, among them. From MPFR.
// A quotient of the operands below the unit's range is a 0 with y's sign
// (and the offset of its quadrant), as the exact value rounds.
TEST(Builtins, Atan2OfAnUnderflowingQuotientKeepsTheSign) {
  struct Case {
    long double y, x, expected;
  };
  const long double pi = 3.14159265358979323846264338327950288L;
  const Case kCases[] = {
      {-1e-4000L, 1e4000L, -0.0L},  {1e-4000L, 1e4000L, 0.0L},
      {-1e-4000L, -1e4000L, -pi},   {1e-4000L, -1e4000L, pi},
      {-1e4000L, 1e-4000L, -pi / 2}, {1e4000L, -1e-4000L, pi / 2},
  };
  const uint32_t entry = ExprFunctionTable[Index("atan2")];
  for (const Case& c : kCases) {
    long double result = 0;
    CallBuiltinExtended(entry, &c.y, &c.x, 2, &result);
    EXPECT_EQ(result, c.expected) << "atan2(" << double(c.y) << ", " << double(c.x) << ")";
    EXPECT_EQ(std::signbit(result), std::signbit(c.expected))
        << "atan2(" << double(c.y) << ", " << double(c.x) << ")";
  }
}

TEST(Builtins, Exp10OfAnIntegerIsCorrectlyRounded) {
  const struct {
    int n;
    double power;
  } kPowers[] = {{126, 0x1.7a2ecc414a03fp+418}, {-5, 0x1.4f8b588e368f1p-17},
                 {23, 0x1.52d02c7e14af6p+76},   {28, 0x1.027e72f1f1281p+93},
                 {300, 0x1.7e43c8800759cp+996}, {-300, 0x1.56e1fc2f8f359p-997},
                 {308, 0x1.1ccf385ebc8ap+1023}, {-307, 0x1.1fa182c40c60dp-1020},
                 {-323, 0x0.0000000000002p-1022}};
  for (const auto& p : kPowers) {
    EXPECT_EQ(Call(Index("exp10"), p.n), p.power) << std::hexfloat << "exp10(" << p.n << ")";
  }
}

struct FaultCase {
  const char* name;
  double a, b;
  uint16_t fault;
};

// clang-format off
const FaultCase kFaultCases[] = {
    {"sqrt", -1, 0, kInvalid},       {"ln", -1, 0, kInvalid},       {"ln", 0, 0, kZeroDivide},
    {"log10", 0, 0, kZeroDivide},    {"log2", -3, 0, kInvalid},     {"asin", 1.5, 0, kInvalid},
    {"acos", -2, 0, kInvalid},       {"acosh", 0.5, 0, kInvalid},   {"acosh", -3, 0, kInvalid},
    {"acos", 1e300, 0, kInvalid},    {"asin", -1e300, 0, kInvalid},  // once (1-x)(1+x) could overflow
    {"acosh", -1e12, 0, kInvalid},   {"acosh", -1e300, 0, kInvalid},  // once 0 or a division by zero
    {"atanh", 1, 0, kZeroDivide},    {"atanh", -1, 0, kZeroDivide}, {"atanh", 2, 0, kInvalid},
    {"recip", 0, 0, kZeroDivide},    {"cot", 0, 0, kZeroDivide},
    {"pow", -8, 1.0 / 3, kInvalid},  {"pow", 0, -1, kZeroDivide},   {"pow", 0, -0.5, kZeroDivide},
    {"pow", 10, 400, 0},             // within the unit's range; only the store overflows
    {"exp", 12000, 0, kOverflow},    {"pow", 2, 1e6, kOverflow},
};
// clang-format on

TEST(Builtins, DomainFaultsComeFromTheUnit) {
  for (const FaultCase& c : kFaultCases) {
    uint16_t status;
    Call(Index(c.name), c.a, c.b, &status);
    EXPECT_EQ(status & kFaults, c.fault) << c.name << "(" << c.a << ", " << c.b << ")";
    EXPECT_EQ(status & kStackFault, 0) << c.name;
  }
}

// Where the true value is a double, that double exactly: powers of 2 and of
// 10 and their logarithms, integral powers, cube roots of cubes. The
// expected values are C++ literals and ldexp, not the built-ins' own.
struct ExactCase {
  const char* name;
  double a, b;
  double expected;
};

std::vector<ExactCase> ExactCases() {
  std::vector<ExactCase> cases;
  const int kTwoPowers[] = {-1074, -1022, -60, -1, 0, 1, 10, 52, 64, 1000, 1023};
  for (int n : kTwoPowers) {
    cases.push_back({"exp2", double(n), 0, std::ldexp(1.0, n)});
    cases.push_back({"log2", std::ldexp(1.0, n), 0, double(n)});
    cases.push_back({"pow", 2, double(n), std::ldexp(1.0, n)});
  }
  const double kTenPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  for (int n = 0; n <= 22; ++n) {
    cases.push_back({"exp10", double(n), 0, kTenPowers[n]});
    cases.push_back({"log10", kTenPowers[n], 0, double(n)});
    cases.push_back({"pow", 10, double(n), kTenPowers[n]});
  }
  const ExactCase kOthers[] = {
      {"pow", 3, 20, 3486784401.0},        {"pow", 7, 18, 1628413597910449.0},
      {"pow", -2, 11, -2048},              {"pow", 0.5, 1074, 0x1p-1074},
      {"pow", -1.5, 3, -3.375},            {"pow", 1.25, -2, 0.64},
      {"cbrt", 27, 0, 3},                  {"cbrt", -8, 0, -2},
      {"cbrt", 1e6, 0, 100},               {"cbrt", 1e12, 0, 1e4},
      {"cbrt", 15.625, 0, 2.5},            {"cbrt", 0x1p300, 0, 0x1p100},
      {"cbrt", -0x1p-999, 0, -0x1p-333},   {"cbrt", 1771561, 0, 121},
      // cubes on either side of 2^-1021 and 2^1022, where the way of taking
      // the argument apart changes, and a double's denormals
      {"cbrt", 0x1p-1020, 0, 0x1p-340},    {"cbrt", 0x1.bp+1021, 0, 0x1.8p+340},
      {"cbrt", 0x1p1023, 0, 0x1p341},      {"cbrt", 0x1p-1023, 0, 0x1p-341},
      {"cbrt", -0x1p-1074, 0, -0x1p-358},  {"cbrt", 0x1.bp-1061, 0, 0x1.8p-354},
      {"exp", 0, 0, 1},                    {"ln", 1, 0, 0},
      {"sin", 0, 0, 0},                    {"cos", 0, 0, 1},
      {"tan", 0, 0, 0},                    {"atan", 0, 0, 0},
      {"sinh", 0, 0, 0},                   {"cosh", 0, 0, 1},
      {"tanh", 0, 0, 0},                   {"asinh", 0, 0, 0},
      {"acosh", 1, 0, 0},                  {"atanh", 0, 0, 0},
  };
  cases.insert(cases.end(), std::begin(kOthers), std::end(kOthers));
  return cases;
}

TEST(Builtins, ExactWhereTheValueIsADouble) {
  for (const ExactCase& c : ExactCases()) {
    const double got = Call(Index(c.name), c.a, c.b);
    EXPECT_EQ(got, c.expected) << c.name << "(" << c.a << ", " << c.b << ") = " << got;
  }
}

// A zero base keeps its sign through an odd power however large, so that
// atan2 of it, say, still tells -0 from +0.
TEST(Builtins, PowersOfMinusZeroKeepTheSign) {
  const struct {
    double n;
    bool negative;
  } kPowers[] = {{3, true}, {64, false}, {65, true}, {1025, true}, {1e6, false}, {1e6 + 1, true}};
  for (const auto& p : kPowers) {
    const double got = Call(Index("pow"), -0.0, p.n);
    EXPECT_EQ(got, 0.0) << p.n;
    EXPECT_EQ(std::signbit(got), p.negative) << "pow(-0, " << p.n << ")";
  }
}

// Odd functions give -f(x) at -x and even ones f(x), to the bit and the sign
// of a zero, on both sides of every reduction's bounds.
TEST(Builtins, OddAndEvenSymmetries) {
  const char* const kOdd[] = {"sin", "tan", "cot", "asin", "atan", "sinh",
                              "tanh", "asinh", "atanh", "cbrt"};
  const char* const kEven[] = {"cos", "cosh"};
  const double kArguments[] = {0,      1e-300, 1e-8, 0.1,  0.5,  0.7499999999999999, 0.75,
                               0x1.921fb4p-1, M_PI_4, 0.99,
                               1.5,    M_PI_2, 3,   M_PI,   10,   1e8,  0x1p30 - 1,
                               0x1p30, 1e15,  1e22, 0x1.6ac5b262ca1ffp+849, 1e300};
  for (double x : kArguments) {
    for (const char* name : kOdd) {
      const double plus = Call(Index(name), x);
      const double minus = Call(Index(name), -x);
      if (std::isnan(plus)) continue;  // outside the domain (asin, atanh)
      EXPECT_EQ(UlpDistance(minus, -plus), 0) << name << "(" << x << ")";
      EXPECT_NE(std::signbit(minus), std::signbit(plus)) << name << "(" << x << ")";
      if (x == 0) {
        EXPECT_FALSE(std::signbit(plus)) << name << "(+0) is +0";
      }
    }
    for (const char* name : kEven) {
      const double plus = Call(Index(name), x);
      if (std::isinf(plus)) continue;  // cosh beyond the double range
      EXPECT_EQ(UlpDistance(Call(Index(name), -x), plus), 0) << name << "(" << x << ")";
    }
  }
}

// An expression goes on computing with a built-in's result in all 64 bits
// of the unit (exp(x)-1, ln(x)*1e6), so the exp family is held to the unit's
// precision, not only to the double: its result, before any store, against
// MPFR, in units of the 64-bit last place. Arguments are 64-bit values (a
// double with its 11 extra bits drawn too), over the ranges each built-in
// takes, next to the bounds where the way changes (the table's way ends at
// 708, 1022 and 307; e^x - 1's n moves at multiples of ln(2)/256), and at
// the other ways' edges.
//
// The bounds follow from the roundings. exp, exp2, exp10: the last addition
// rounds once (1/2); r is kept to 2^-73, c to 2^-106, q to 2^-68 of itself
// (below 2^-77 of the result), and the other three roundings fall on terms
// below 2^-8 of the result: 2^-6 at most in all, so 0.52. sinh, cosh, tanh:
// e^x - 1 is off by at most 5/4 (r, u = r + w and its last addition, each
// on a term no larger than the result, r^2/2 and the rest below 2^-8 of
// it), then up to three roundings of at most 1/2 on terms no larger than
// the result; 3. tan and cot: the leading terms (r + r^3/3 or 1/r - r/3, and
// what the reduction left of r) summed exactly but for the last addition
// (1/2); the rest, at most a twentieth of the result in the tangent's form
// (tan r of an even quadrant, cot r of an odd one) and a hundredth in the
// cotangent's, goes through some nine roundings of at most 2^-64 of itself:
// 1 and 0.6. Next to a multiple of pi/2 (the reduction's rest taken into
// account; a 64-bit argument within 2^-60 of it where r alone is half wrong),
// below 2^-500 (tan r = r, cot r = 1/r) and through the reduction of huge
// arguments.
struct ExtendedRange {
  const char* name;
  long double low, high;
  double bound;  // in 64-bit ulps
};
const ExtendedRange kExtendedRanges[] = {
    {"exp", -1, 1, 0.52},          {"exp", -707.99L, 707.99L, 0.52},
    {"exp", 707.9L, 708.1L, 0.52}, {"exp", -708.1L, -707.9L, 0.52},
    {"exp", 708, 11355, 0.52},     {"exp", -1e-3L, 1e-3L, 0.52},
    {"exp2", -1, 1, 0.52},         {"exp2", -1021.9L, 1021.9L, 0.52},
    {"exp2", 1021.9L, 1022.1L, 0.52}, {"exp2", -16000, -1022, 0.52},
    {"exp10", -1, 1, 0.52},        {"exp10", -306.9L, 306.9L, 0.52},
    {"exp10", 306.9L, 307.1L, 0.52}, {"exp10", -4000, -307, 0.52},
    {"sinh", -0.01L, 0.01L, 3},    {"sinh", -0.7L, 0.7L, 3},
    {"sinh", -40, 40, 3},          {"sinh", 31.9L, 32.1L, 3},
    {"cosh", -0.01L, 0.01L, 3},    {"cosh", -40, 40, 3},
    {"cosh", 31.9L, 32.1L, 3},     {"cosh", 11350, 11357, 3},  // e^x overflows from 11356.6
    {"tanh", -0.01L, 0.01L, 3},    {"tanh", -1, 1, 3},
    {"tanh", -20, 20, 3},
    // From 5/8 on tanh takes 1 - 1/(e^2|x|/2 + 1/2), whose quotient is below
    // 0.45: its roundings reach the result at most halved (-u/(u + 2), which
    // doubles the error of u there, was 1.5 off on these arguments and 2.5 at
    // its worst), and far out only the last subtraction's does.
    {"tanh", 0.625L, 3, 1.3},      {"tanh", -3, -0.625L, 1.3},
    {"tanh", 6, 40, 0.55},
    {"tan", -0.7854L, 0.7854L, 1},   {"cot", 0.7853L, 2.3562L, 1},
    {"cot", -0.7854L, 0.7854L, 0.6}, {"tan", 0.7853L, 2.3562L, 0.6},
    {"tan", 1.5706L, 1.571L, 0.6},   {"cot", 3.1414L, 3.1418L, 0.6},
    {"tan", 1.5707963267948966192L, 1.5707963267948966192L, 0.6},
    {"cot", 3.1415926535897932385L, 3.1415926535897932385L, 0.6},
    {"tan", 1e6L, 1.000001e6L, 1},   {"cot", 1e9L, 1.0000001e9L, 1},
    {"tan", 1e22L, 1.0000001e22L, 1}, {"cot", 1e300L, 1.0000001e300L, 1},
    {"tan", -1e-152L, 1e-152L, 0.5}, {"cot", -1e-152L, 1e-152L, 0.5},
    {"cot", 0x1p-501L, 0x1p-499L, 0.6},
    // r small enough that the rest is nothing and cot r is 1/r - r/3 alone:
    // what is left is 1/r's split, within 2^-72 of it, and the last addition.
    {"cot", 1e-40L, 1e-20L, 0.505},  {"cot", -1e-20L, -1e-40L, 0.505},
};

double ErrorInExtendedUlps(const char* name, long double a, long double got) {
  mpfr_t x, y, g;
  mpfr_inits2(256, x, y, g, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ld(x, a, MPFR_RNDN);
  if (strcmp(name, "exp") == 0) mpfr_exp(y, x, MPFR_RNDN);
  if (strcmp(name, "exp2") == 0) mpfr_exp2(y, x, MPFR_RNDN);
  if (strcmp(name, "exp10") == 0) mpfr_exp10(y, x, MPFR_RNDN);
  if (strcmp(name, "sinh") == 0) mpfr_sinh(y, x, MPFR_RNDN);
  if (strcmp(name, "cosh") == 0) mpfr_cosh(y, x, MPFR_RNDN);
  if (strcmp(name, "tanh") == 0) mpfr_tanh(y, x, MPFR_RNDN);
  if (strcmp(name, "asinh") == 0) mpfr_asinh(y, x, MPFR_RNDN);
  if (strcmp(name, "acosh") == 0) mpfr_acosh(y, x, MPFR_RNDN);
  if (strcmp(name, "atanh") == 0) mpfr_atanh(y, x, MPFR_RNDN);
  if (strcmp(name, "ln") == 0) mpfr_log(y, x, MPFR_RNDN);
  if (strcmp(name, "log2") == 0) mpfr_log2(y, x, MPFR_RNDN);
  if (strcmp(name, "log10") == 0) mpfr_log10(y, x, MPFR_RNDN);
  if (strcmp(name, "tan") == 0) mpfr_tan(y, x, MPFR_RNDN);
  if (strcmp(name, "cot") == 0) mpfr_cot(y, x, MPFR_RNDN);
  if (strcmp(name, "asin") == 0) mpfr_asin(y, x, MPFR_RNDN);
  if (strcmp(name, "acos") == 0) mpfr_acos(y, x, MPFR_RNDN);
  mpfr_set_ld(g, got, MPFR_RNDN);
  mpfr_sub(g, g, y, MPFR_RNDN);
  mpfr_mul_2si(g, g, 64 - mpfr_get_exp(y), MPFR_RNDN);  // y = m 2^e, 1/2 <= m < 1
  const double error = std::fabs(mpfr_get_d(g, MPFR_RNDN));
  mpfr_clears(x, y, g, static_cast<mpfr_ptr>(nullptr));
  return error;
}

// A 64-bit result that lies halfway between two doubles, moved by an ulp so
// that the store rounds it the right way: its last 11 bits are then 0x3FF or
// 0x401.
bool NextToADoublesMidpoint(long double got) {
  uint64_t significand;
  std::memcpy(&significand, &got, sizeof significand);
  const uint64_t last = significand & 0x7FF;
  return last == 0x3FF || last == 0x401;
}

// With movedOffMidpoints, a result next to a double's midpoint may be off by
// up to an ulp (the move), every other one within the range's bound.
void ExpectExtendedRangesWithinBounds(const ExtendedRange* ranges, size_t count,
                                      bool movedOffMidpoints = false) {
  std::mt19937_64 random(20261217);
  for (const ExtendedRange& range : std::vector<ExtendedRange>(ranges, ranges + count)) {
    const uint32_t entry = ExprFunctionTable[Index(range.name)];
    double worst = 0;
    long double worstAt = 0;
    for (int i = 0; i < 2000; ++i) {
      const double unit = double(random() >> 11) * 0x1p-53;
      long double a = range.low + (range.high - range.low) * unit;
      uint64_t significand;
      std::memcpy(&significand, &a, sizeof significand);
      significand ^= random() & 0x7FF;  // the bits below a double's
      std::memcpy(&a, &significand, sizeof significand);
      const long double got = CallBuiltinExtended(entry, a);
      double error = ErrorInExtendedUlps(range.name, a, got);
      if (movedOffMidpoints && NextToADoublesMidpoint(got)) {
        EXPECT_LE(error, 1.0) << range.name << "(" << double(a) << "), moved off a midpoint";
        continue;
      }
      if (error > worst) worst = error, worstAt = a;
    }
    EXPECT_LE(worst, range.bound) << range.name << " on [" << double(range.low) << ", "
                                  << double(range.high) << "]: " << worst << " ulps at "
                                  << double(worstAt);
  }
}

TEST(Builtins, TheExpFamilyTanAndCotKeepTheUnitsPrecision) {
  ExpectExtendedRangesWithinBounds(kExtendedRanges, std::size(kExtendedRanges));
}

// asin and acos pick the arctangent's row from x^2 or 1 - x^2 and the side
// (which of |x| and sqrt(1 - x^2) is the smaller) from |x| against 1/sqrt(2):
// where a row or the side changes, a row that does not fit the arctangent
// would leave the series far off. Across the switch of sides, where the rows
// start (x^2 or 1 - x^2 near 2^-18) and end (near 1/2), next to 1 and -1,
// tiny, and over the whole domain; the bounds are the value check's: the
// root is good to about 3.5 ulps of 64 bits, the rest to 2^-70.
const ExtendedRange kArcsineRanges[] = {
    {"asin", -1 + 1e-15L, 1 - 1e-15L, 3.5},     {"acos", -1 + 1e-15L, 1 - 1e-15L, 4},
    {"asin", 0.7070L, 0.7072L, 3.5},            {"acos", 0.7070L, 0.7072L, 4},
    {"asin", -0.7072L, -0.7070L, 3.5},          {"acos", -0.7072L, -0.7070L, 4},
    {"asin", 0x1p-9L * 0.99L, 0x1p-9L * 1.01L, 3.5},
    {"acos", -0x1p-9L * 1.01L, -0x1p-9L * 0.99L, 4},
    {"asin", 1 - 0x1p-19L * 1.01L, 1 - 0x1p-19L * 0.99L, 3.5},
    {"acos", 1 - 0x1p-19L * 1.01L, 1 - 0x1p-19L * 0.99L, 4},
    {"acos", -1 + 0x1p-19L * 0.99L, -1 + 0x1p-19L * 1.01L, 4},
    {"asin", 1 - 1e-12L, 1 - 1e-15L, 3.5},      {"acos", 1 - 1e-12L, 1 - 1e-15L, 4},
    {"acos", -1 + 1e-15L, -1 + 1e-12L, 4},
    {"asin", -1e-10L, 1e-10L, 3.5},             {"acos", -1e-10L, 1e-10L, 4},
};

TEST(Builtins, ArcsinesKeepTheUnitsPrecision) {
  ExpectExtendedRangesWithinBounds(kArcsineRanges, std::size(kArcsineRanges));
}

// The same for the logarithms, whose table's way takes a 64-bit x as a
// double and its rest: next to 1 (within 1e-15, where the double is 1 or
// next to it and the rest may be all of x - 1: the table's way would lose
// (x - 1)^2/2 there), on either side of where the way near 1 ends (about
// 0.9912 and 1.0137), across the rows, far out in the double
// range and beyond it (where fxtract takes the exponent out first). The
// table's way rounds once on a sum within about 2^-70 of the result, and so
// does the way near 1 of log2 and log10 (0.52), but for a result that would
// lie halfway between two doubles, which moves by an ulp toward the exact
// value (below 1); ln near 1 rounds to odd at 64 bits (below 1).
const ExtendedRange kLogarithmRanges[] = {
    {"ln", 1 - 1e-15L, 1 + 1e-15L, 1}, {"log2", 1 - 1e-15L, 1 + 1e-15L, 0.52},
    {"log10", 1 - 1e-15L, 1 + 1e-15L, 0.52},
    {"ln", 0.999L, 1.001L, 1},        {"ln", 0.98L, 1.02L, 1},
    {"ln", 0.5L, 2, 1},               {"ln", 1, 1e6L, 0.52},
    {"ln", 1e-300L, 1e-290L, 0.52},   {"ln", 1e300L, 1e308L, 0.52},
    {"ln", 1e4000L, 1e4001L, 0.52},   {"ln", 1e-4000L, 1e-3999L, 0.52},
    {"log2", 0.999L, 1.001L, 0.52},   {"log2", 0.98L, 1.02L, 0.52},
    {"log2", 0.5L, 2, 0.52},          {"log2", 1, 1e6L, 0.52},
    {"log2", 1e-300L, 1e-290L, 0.52}, {"log2", 1e4000L, 1e4001L, 0.52},
    {"log10", 0.999L, 1.001L, 0.52},  {"log10", 0.98L, 1.02L, 0.52},
    {"log10", 0.5L, 2, 0.52},         {"log10", 1, 1e6L, 0.52},
    {"log10", 1e-300L, 1e-290L, 0.52}, {"log10", 1e4000L, 1e4001L, 0.52},
    {"log10", 1e-4000L, 1e-3999L, 0.52},
};

TEST(Builtins, TheLogarithmsKeepTheUnitsPrecision) {
  ExpectExtendedRangesWithinBounds(kLogarithmRanges, std::size(kLogarithmRanges), true);
}

// The inverse hyperbolic functions where they hand ln(y + d) to the table
// straight away, for 64-bit arguments. With e = 2^-64, each rounding off by
// e of itself at most, and the table's sum within 2^-70 of the logarithm:
// asinh from 1: r = sqrt(1 + a^2) is off by 2e of itself (a^2, 1 + a^2 and
// the root), y + d = a + r exactly, so the logarithm's argument by
// 2e r/(a + r) <= 1.18e and the result, at least 0.88, by 1.18 ulps; acosh
// from t = 2^-12: s = sqrt(t(t+2)) by 2e, w = t + s by 3e, the result
// ln(1 + w) by 3e w/(1 + w) <= 3 ulps of it, and the table's 2^-70 is up to
// 0.71 ulp of a result of 0.022; atanh from 1/129: w = 2a/(1-a) by 2e (1 - a
// and the division), 2 ulps, and 2^-70 up to 1.01 ulp of 2 atanh(1/129).
// Then the last rounding: 1/2, or up to 1 for a result moved off a double's
// midpoint. So 2.2, 4.75 and 4.05.
const ExtendedRange kInverseHyperbolicRanges[] = {
    {"asinh", 1, 2, 2.2},           {"asinh", 2, 1e6L, 2.2},
    {"asinh", 1e6L, 4294967295.0L, 2.2}, {"asinh", -1000, -1, 2.2},
    {"acosh", 1.000244140625L, 1.01L, 4.75}, {"acosh", 1.01L, 10, 4.75},
    {"acosh", 10, 4294967295.0L, 4.75},
    {"atanh", 1.0L / 129, 0.5L, 4.05}, {"atanh", 0.5L, 0.999L, 4.05},
    {"atanh", -0.999L, -0.5L, 4.05},   {"atanh", 0.999L, 1 - 1e-15L, 4.05},
};

TEST(Builtins, TheInverseHyperbolicFunctionsKeepTheUnitsPrecision) {
  ExpectExtendedRangesWithinBounds(kInverseHyperbolicRanges, std::size(kInverseHyperbolicRanges));
}

// The double a logarithm is stored as is the correctly rounded one, unless
// the exact value lies so close to halfway between two doubles (2^-68 of
// itself) that the sum before the last rounding cannot tell. A result of
// 64 bits rounded to nearest and then, by the store, to even would miss one
// time in four thousand, most of them farther from halfway than that.
TEST(Builtins, LogarithmsAreStoredCorrectlyRounded) {
  struct Range {
    const char* name;
    double low, high;
    bool linear;  // else log-uniform
  };
  const Range kRanges[] = {
      {"ln", 0.1, 10, false},      {"ln", 1e-300, 1e300, false},   {"log2", 0.1, 10, false},
      {"log2", 1e-300, 1e300, false}, {"log10", 0.1, 10, false},   {"log10", 1e-300, 1e300, false},
      {"log10", 0.9, 1.1, true},
  };
  std::mt19937_64 random(20261218);
  mpfr_t x, y, mid;
  mpfr_inits2(256, x, y, mid, static_cast<mpfr_ptr>(nullptr));
  for (const Range& range : kRanges) {
    const int index = Index(range.name);
    for (int i = 0; i < 20000; ++i) {
      const double unit = double(random() >> 11) * 0x1p-53;
      const double arg = range.linear ? range.low + (range.high - range.low) * unit
                                      : range.low * std::pow(range.high / range.low, unit);
      mpfr_set_d(x, arg, MPFR_RNDN);
      if (strcmp(range.name, "ln") == 0) mpfr_log(y, x, MPFR_RNDN);
      if (strcmp(range.name, "log2") == 0) mpfr_log2(y, x, MPFR_RNDN);
      if (strcmp(range.name, "log10") == 0) mpfr_log10(y, x, MPFR_RNDN);
      const double nearest = mpfr_get_d(y, MPFR_RNDN);
      const double got = Call(index, arg);
      if (got == nearest) continue;
      mpfr_set_d(mid, got, MPFR_RNDN);
      mpfr_add_d(mid, mid, nearest, MPFR_RNDN);
      mpfr_div_2ui(mid, mid, 1, MPFR_RNDN);  // halfway between the two
      mpfr_sub(mid, mid, y, MPFR_RNDN);
      mpfr_div(mid, mid, y, MPFR_RNDN);
      EXPECT_LE(std::fabs(mpfr_get_d(mid, MPFR_RNDN)), 0x1p-68)
          << std::hexfloat << range.name << "(" << arg << ") = " << got << ", not " << nearest;
    }
  }
  mpfr_clears(x, y, mid, static_cast<mpfr_ptr>(nullptr));
}

// Inverse pairs meet at integers: the 64-bit value exp10 gives for 10^n lies
// within a 64-bit ulp of it, so close that log10 of it, rounded to 64 bits,
// is n; log2 of exp2(n) is n the same way. Each through the unit's value, as
// an expression computes it; over every n whose power is a double, a sample
// beyond, and the ends of exp10's table of powers with the integers just
// past them (a bound off by one reads the data after the table).
TEST(Builtins, InversePairsMeetAtIntegers) {
  const uint32_t exp10 = ExprFunctionTable[Index("exp10")];
  const uint32_t log10 = ExprFunctionTable[Index("log10")];
  const uint32_t exp2 = ExprFunctionTable[Index("exp2")];
  const uint32_t log2 = ExprFunctionTable[Index("log2")];
  std::vector<int> powers;
  for (int n = -307; n <= 308; ++n) powers.push_back(n);
  for (int n = -4900; n <= 4900; n += 49) powers.push_back(n);
  for (int n : {-352, -351, -350, -349, 349, 350, 351, 352}) powers.push_back(n);
  for (int n : powers) {
    const long double ten = CallBuiltinExtended(exp10, n);
    EXPECT_EQ(CallBuiltinExtended(log10, ten), n) << "log10(exp10(" << n << "))";
    const long double two = CallBuiltinExtended(exp2, n);
    EXPECT_EQ(CallBuiltinExtended(log2, two), n) << "log2(exp2(" << n << "))";
  }
}

// With the registers a built-in's row leaves free, it runs without a stack
// fault; with one fewer, an input that takes its longest path faults, which
// shows the column is no larger than needed either.
TEST(Builtins, TheRegisterColumnIsExact) {
  struct Input {
    const char* name;
    double a, b;
  };
  const Input kLongestPaths[] = {
      {"sin", 1e22, 0},   {"cos", 1e22, 0},   {"tan", 1e22, 0},   {"cot", 1e22, 0},
      {"asin", 0.5, 0},   {"acos", 0.5, 0},   {"atan", 1, 0},     {"sinh", 2, 0},
      {"cosh", 2, 0},     {"tanh", 2, 0},     {"exp", 2, 0},      {"exp2", 2, 0},
      {"exp10", 2, 0},    {"ln", 2, 0},       {"log10", 2, 0},    {"log2", 2, 0},
      {"sqrt", 2, 0},     {"sqr", 2, 0},      {"abs", 2, 0},      {"neg", 2, 0},
      {"sign", 2, 0},     {"round", 2, 0},    {"trunc", 2, 0},    {"floor", 2, 0},
      {"ceil", 2, 0},     {"frac", 2.5, 0},   {"asinh", 2, 0},    {"acosh", 2, 0},
      {"atanh", 0.5, 0},  {"cbrt", 2, 0},     {"recip", 2, 0},    {"deg", 2, 0},
      {"rad", 2, 0},      {"pow", 2, 3, },    {"atan2", 1, 2},    {"min", 1, 2},
      {"max", 1, 2},
  };
  bool covered[kBuiltinCount] = {};
  for (const Input& in : kLongestPaths) {
    int i = Index(in.name);
    covered[i] = true;
    int free = kBuiltins[i].arity + kBuiltins[i].extraRegisters;
    uint16_t status;
    Call(i, in.a, in.b, &status, kExprFpuRegisters - free);
    EXPECT_EQ(status & kStackFault, 0) << in.name << " needs more than its column";
    Call(i, in.a, in.b, &status, kExprFpuRegisters - free + 1);
    EXPECT_NE(status & kStackFault, 0) << in.name << " needs less than its column";
  }
  for (int i = 0; i < kBuiltinCount; ++i) EXPECT_TRUE(covered[i]) << kBuiltins[i].name;
  // The other ways through a built-in fit its column too (ln near 1 once
  // needed a register more than its column gave, unseen while only ln(2)
  // was tried): near 1, through fxtract beyond the double range, to the
  // unit's fault, and the inverse hyperbolic functions' ways.
  const Input kOtherPaths[] = {
      {"ln", 1.001, 0},     {"ln", 0.999, 0},    {"ln", 1e-310, 0},   {"ln", -1, 0},
      {"log2", 1.001, 0},   {"log2", 1e-310, 0}, {"log10", 0.999, 0}, {"log10", 0, 0},
      {"asinh", 1e-3, 0},   {"asinh", 1e10, 0},  {"acosh", 1.0001, 0}, {"acosh", 1e10, 0},
      {"atanh", 1e-3, 0},   {"atanh", 1, 0},
  };
  for (const Input& in : kOtherPaths) {
    const int i = Index(in.name);
    uint16_t status;
    Call(i, in.a, in.b, &status, kExprFpuRegisters - kBuiltins[i].arity - kBuiltins[i].extraRegisters);
    EXPECT_EQ(status & kStackFault, 0) << in.name << "(" << in.a << ") needs more than its column";
  }
}

TEST(Builtins, LeaveExactlyOneResult) {
  for (int i = 0; i < kBuiltinCount; ++i) {
    uint16_t status;
    Call(i, 0.5, 0.25, &status, 2);
    int top = status >> 11 & 7;
    EXPECT_EQ(top, (8 - 2 - 1) & 7) << kBuiltins[i].name;  // two fillers and the result
  }
}

}  // namespace
