// ExprCompile: errors and their positions, the shape of generated code, the
// invariants of every routine, and robustness against any input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compiler/vorn.h"
#include "forms/forms.h"
#include "tests/compiler/routine_check.h"

namespace {

extern "C" void NeverCalled() {}

enum : int { kGuardSize = 64, kGuardByte = 0xA5 };

// Static, so below 2 GiB in this -no-pie executable.
uint8_t gArea[kExprCodeBufferSize + kGuardSize];
double gResult;

uint32_t AddressOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

class Compile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ExprSetVariable("x", 1.0), 0);
    ASSERT_EQ(ExprSetVariable("y", 2.0), 0);
    ASSERT_EQ(ExprAddFunction("Lorz", reinterpret_cast<const void*>(&NeverCalled)), 0);
    ASSERT_EQ(ExprAddFunction("Sum", reinterpret_cast<const void*>(&NeverCalled)), 0);
  }
  void SetUp() override { memset(gArea, kGuardByte, sizeof gArea); }

  int32_t Run(const char* text) {
    position_ = -1;
    int32_t r = ExprCompile(text, gArea, &gResult, &position_);
    for (int i = kExprCodeBufferSize; i < int(sizeof gArea); ++i) {
      if (gArea[i] != kGuardByte) {
        ADD_FAILURE() << "byte " << i << " beyond the code buffer written for " << text;
        break;
      }
    }
    return r;
  }

  int32_t position_ = -1;
};

// ------------------------------------------------------------------ errors

struct ErrorCase {
  const char* text;
  int32_t result;
  int32_t position;
};

// clang-format off
const ErrorCase kErrors[] = {
    {"",              kExprEmptyText,         0},
    {" \t ",          kExprEmptyText,         3},
    {"1+",            kExprMissingOperand,    2},
    {"1 +  ",         kExprMissingOperand,    5},
    {"2^",            kExprMissingOperand,    2},
    {"--",            kExprMissingOperand,    2},
    {"Sum(1,",        kExprMissingOperand,    6},
    {"(1",            kExprMissingParen,      2},
    {"(1 2",          kExprMissingParen,      3},
    {"sin(1",         kExprMissingParen,      5},
    {"((x)",          kExprMissingParen,      4},
    {"1 2",           kExprUnexpectedToken,   2},
    {"*3",            kExprUnexpectedToken,   0},
    {"1+)",           kExprUnexpectedToken,   2},
    {"()",            kExprUnexpectedToken,   1},
    {"1)",            kExprUnexpectedToken,   1},
    {"1,2",           kExprUnexpectedToken,   1},
    {"2^*3",          kExprUnexpectedToken,   2},
    {"x(2)",          kExprUnexpectedToken,   1},
    {"1..2",          kExprUnexpectedToken,   2},
    {"1e",            kExprUnexpectedToken,   1},
    {"2 # 3",         kExprUnexpectedChar,    2},
    {"x\n",           kExprUnexpectedChar,    1},
    {".",             kExprUnexpectedChar,    0},
    {"1,5",           kExprUnexpectedToken,   1},
    {"\xE9t\xE9",     kExprUnexpectedChar,    0},
    {"x = 1",         kExprUnexpectedChar,    2},
    {"foo+1",         kExprUnknownName,       0},
    {"1 + foo(2)",    kExprUnknownName,       4},
    {"sinus(x)",      kExprUnknownName,       0},
    {"sin",           kExprMissingOpenParen,  3},
    {"sin x",         kExprMissingOpenParen,  4},
    {"Lorz + 1",      kExprMissingOpenParen,  5},
    {"sin(1,2)",      kExprArgumentCount,     0},
    {"1+pow(2)",      kExprArgumentCount,     2},
    {"max()",         kExprArgumentCount,     0},
    {"1e400",         kExprNumberRange,       0},
    {"2*1e309",       kExprNumberRange,       2},
    {"-x^x^x^x^x^x^x", kExprTooDeep,          2},
    {"pow(x,pow(x,pow(x,pow(x,pow(x,pow(x,x))))))", kExprTooDeep, 0},
};
// clang-format on

TEST_F(Compile, ErrorsAndTheirPositions) {
  for (const ErrorCase& c : kErrors) {
    memset(gArea, kGuardByte, sizeof gArea);
    EXPECT_EQ(Run(c.text), c.result) << '"' << c.text << '"';
    EXPECT_EQ(position_, c.position) << '"' << c.text << '"';
    EXPECT_EQ(gArea[0], kGuardByte) << "a failed compile wrote code for " << c.text;
  }
}

TEST_F(Compile, EveryResultHasItsOwnText) {
  for (int i = 0; i < kExprResultCount; ++i) {
    ASSERT_NE(ExprErrorTexts[i], nullptr);
    EXPECT_GT(strlen(ExprErrorTexts[i]), 0u);
    for (int j = 0; j < i; ++j) EXPECT_STRNE(ExprErrorTexts[i], ExprErrorTexts[j]);
  }
}

TEST_F(Compile, ARoutineBeyond200BytesIsRefused) {
  std::string text = "x";
  while (text.size() < 2 * 32 + 1) text += "+y";  // 33 memory operands of 6 bytes
  EXPECT_EQ(Run(text.c_str()), kExprRoutineTooLong);
  EXPECT_EQ(gArea[0], kGuardByte);
  text = "x";
  while (text.size() < 2 * 31 + 1) text += "+y";  // 32 of them, the store and C3: 199 bytes
  ASSERT_EQ(Run(text.c_str()), kExprOk);
  EXPECT_EQ(RoutineLength(gArea), 199);
}

TEST_F(Compile, NestingAndTermsBeyondTheParsersBoundsAreRefused) {
  std::string deep(1 << 20, '(');
  EXPECT_EQ(Run(deep.c_str()), kExprTooComplex);
  EXPECT_EQ(position_, 64);
  std::string signs(100000, '-');
  signs += "x";
  EXPECT_EQ(Run(signs.c_str()), kExprTooComplex);
  std::string terms = "x";
  for (int i = 0; i < 200; ++i) terms += "*x";
  EXPECT_EQ(Run(terms.c_str()), kExprTooComplex);
  std::string ok = std::string(60, '(') + "x" + std::string(60, ')');
  EXPECT_EQ(Run(ok.c_str()), kExprOk);
}

TEST_F(Compile, ResultCellAndArgumentsOutOfReachAreRefused) {
  double onTheStack = 0;  // far above 2 GiB
  int32_t position = 0;
  EXPECT_EQ(ExprCompile("x", gArea, &onTheStack, &position), kExprAddressOutOfReach);
  EXPECT_EQ(ExprCompile("x", gArea, nullptr, &position), kExprAddressOutOfReach);
  EXPECT_EQ(gArea[0], kGuardByte);
  EXPECT_EQ(ExprCompile(nullptr, gArea, &gResult, &position), kExprEmptyText);
  EXPECT_EQ(ExprCompile("1+", gArea, &gResult, nullptr), kExprMissingOperand);
}

// ------------------------------------------------------------ code shapes

struct Form {
  uint8_t b0, b1;
  const void* operand;  // the form's 32-bit operand, or nullptr
  int extra = 0;        // added to the operand (the upper half of a push)
};

// Compares the routine from offset 1 with the forms given, then the store
// into the result and C3.
::testing::AssertionResult HasForms(const std::vector<Form>& forms) {
  std::vector<uint8_t> want;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) want.push_back(uint8_t(v >> 8 * i));
  };
  for (const Form& f : forms) {
    want.push_back(f.b0);
    if (f.b1 != 0) want.push_back(f.b1);
    if (f.operand != nullptr) put32(AddressOf(f.operand) + f.extra);
  }
  want.push_back(0xDD), want.push_back(0x1D), put32(AddressOf(&gResult));
  want.push_back(0xC3);
  if (memcmp(gArea + 1, want.data(), want.size()) == 0) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "got:";
  for (size_t i = 0; i < want.size() + 4; ++i) failure << ' ' << std::hex << int(gArea[1 + i]);
  return failure;
}

const ExprVariable& Variable(const char* name) {
  int i = 0;
  while (ExprVariables[i].name[0] != 0 && strcmp(ExprVariables[i].name, name) != 0) ++i;
  return ExprVariables[i];
}
const void* FunctionCell(const char* name) {
  int i = 0;
  while (ExprUserFunctions[i].name[0] != 0 && strcmp(ExprUserFunctions[i].name, name) != 0) ++i;
  return &ExprUserFunctions[i].address;
}
const double* X() { return &Variable("x").value; }
const double* Y() { return &Variable("y").value; }
const double* Pool(int i) { return &ExprConstants[i]; }

TEST_F(Compile, OperandsInMemoryAndTheReverseForms) {
  ASSERT_EQ(Run("x + 2.5"), kExprOk);
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDC, 0x05, Pool(0)}}));
  EXPECT_EQ(ExprConstants[0], 2.5);
  EXPECT_EQ(gArea[0], 0x90);

  ASSERT_EQ(Run("x - sin(y)"), kExprOk);  // the call first, then x - ST0
  EXPECT_TRUE(HasForms({{0xDD, 0x05, Y()}, {0xFF, 0x15, &ExprFunctionTable[0]},
                        {0xDC, 0x2D, X()}}));

  ASSERT_EQ(Run("y / (x*y - 1)"), kExprOk);
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDC, 0x0D, Y()}, {0xDC, 0x25, Pool(0)},
                        {0xDC, 0x3D, Y()}}));
  EXPECT_EQ(ExprConstants[0], 1.0);
}

TEST_F(Compile, TheNeedierOperandGoesFirst) {
  // The right side needs two registers, the left one: right first, then
  // the reverse popping form.
  ASSERT_EQ(Run("sin(x) - (sin(x) + 1) * (sin(y) + 2)"), kExprOk);
  const uint8_t fsubrp[] = {0xDE, 0xE1, 0xDD, 0x1D};
  EXPECT_NE(std::search(gArea + 1, gArea + 200, fsubrp, fsubrp + 4), gArea + 200);
  EXPECT_TRUE(IsSoundRoutine(gArea, &gResult));
}

TEST_F(Compile, IntegerPowersBecomeSquaringsAndProducts) {
  ASSERT_EQ(Run("x^5"), kExprOk);
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xD8, 0xC8, nullptr}, {0xD8, 0xC8, nullptr},
                        {0xDC, 0x0D, X()}}));
  ASSERT_EQ(Run("x^-3"), kExprOk);  // 1/x, squared, divided by x again
  EXPECT_TRUE(HasForms({{0xD9, 0xE8, nullptr}, {0xDC, 0x35, X()}, {0xD8, 0xC8, nullptr},
                        {0xDC, 0x35, X()}}));
  ASSERT_EQ(Run("(x+y)^-2"), kExprOk);  // a computed base used once: its reciprocal squared
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDC, 0x05, Y()}, {0xDC, 0x3D, Pool(0)},
                        {0xD8, 0xC8, nullptr}}));
  EXPECT_EQ(ExprConstants[0], 1.0);
  // A cheap computed base is computed again where the chain multiplies by
  // it: a double cell would cut its bits and its range.
  ASSERT_EQ(Run("(x+y)^3"), kExprOk);
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDC, 0x05, Y()}, {0xD8, 0xC8, nullptr},
                        {0xDD, 0x05, X()}, {0xDC, 0x05, Y()}, {0xDE, 0xC9, nullptr}}));
  ASSERT_EQ(Run("(x+y)^-3"), kExprOk);  // divided by it instead
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDC, 0x05, Y()}, {0xDC, 0x3D, Pool(0)},
                        {0xD8, 0xC8, nullptr}, {0xDD, 0x05, X()}, {0xDC, 0x05, Y()},
                        {0xDE, 0xF9, nullptr}}));
  ASSERT_EQ(Run("sin(x)^3"), kExprOk);  // a dearer one goes to pow, which keeps it in a register
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xFF, 0x15, &ExprFunctionTable[0]},
                        {0xDD, 0x05, Pool(0)}, {0xFF, 0x15, &ExprFunctionTable[kExprPowIndex]}}));
  EXPECT_EQ(ExprConstants[0], 3.0);
  ASSERT_EQ(Run("(x+y)^31"), kExprOk);  // three recomputations at most: pow beyond
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDC, 0x05, Y()}, {0xDD, 0x05, Pool(0)},
                        {0xFF, 0x15, &ExprFunctionTable[kExprPowIndex]}}));
  ASSERT_EQ(Run("x^0.5"), kExprOk);  // anything else calls pow
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDD, 0x05, Pool(0)},
                        {0xFF, 0x15, &ExprFunctionTable[kExprPowIndex]}}));
}

TEST_F(Compile, UserFunctionArguments) {
  const void* lorz = FunctionCell("Lorz");
  const void* sum = FunctionCell("Sum");
  ASSERT_EQ(Run("Lorz(x)"), kExprOk);
  EXPECT_TRUE(HasForms({{0xFF, 0x35, X(), 4}, {0xFF, 0x35, X()}, {0xFF, 0x15, lorz},
                        {0x83, 0xC4, nullptr}, {0x08, 0, nullptr}}));
  ASSERT_EQ(Run("Sum(x, 1+y, 2.5)"), kExprOk);
  EXPECT_TRUE(HasForms({{0xFF, 0x35, Pool(0), 4}, {0xFF, 0x35, Pool(0)},
                        {0xD9, 0xE8, nullptr}, {0xDC, 0x05, Y()},
                        {0x83, 0xC4, nullptr}, {0xF8, 0, nullptr}, {0xDD, 0x1C, nullptr},
                        {0x24, 0, nullptr},
                        {0xFF, 0x35, X(), 4}, {0xFF, 0x35, X()}, {0xFF, 0x15, sum},
                        {0x83, 0xC4, nullptr}, {0x18, 0, nullptr}}));
}

TEST_F(Compile, ConstantsFoldOnlyWhereExact) {
  ASSERT_EQ(Run("0.5 + 0.25*2 - -1"), kExprOk);  // exact: one constant
  EXPECT_TRUE(HasForms({{0xDD, 0x05, Pool(0)}}));
  EXPECT_EQ(ExprConstants[0], 2.0);
  ASSERT_EQ(Run("1/3"), kExprOk);  // 1/3 in the unit's precision is no double
  EXPECT_TRUE(HasForms({{0xD9, 0xE8, nullptr}, {0xDC, 0x35, Pool(0)}}));
  ASSERT_EQ(Run("1e300*1e300"), kExprOk);  // overflows only when stored: at run time
  EXPECT_TRUE(HasForms({{0xDD, 0x05, Pool(0)}, {0xDC, 0x0D, Pool(0)}}));
  ASSERT_EQ(Run("1/0"), kExprOk);  // the division by zero is the routine's
  EXPECT_TRUE(HasForms({{0xD9, 0xE8, nullptr}, {0xDC, 0x35, Pool(0)}}));
  ASSERT_EQ(Run("-2^2 + 2^3^2 + 2^-1"), kExprOk);
  EXPECT_TRUE(HasForms({{0xDD, 0x05, Pool(0)}}));
  EXPECT_EQ(ExprConstants[0], -4.0 + 512.0 + 0.5);
}

// Dividing by a power of two gives the same bits as multiplying by its
// reciprocal when that is a normal double: FMUL m64 (DC /1) then replaces
// FDIV m64 (DC /6). Every other divisor is kept.
TEST_F(Compile, DivisionByAPowerOfTwoBecomesAMultiplication) {
  struct Case {
    const char* text;
    uint8_t modrm;    // 0D: fmul, 35: fdiv
    double operand;   // the constant in the pool
  };
  const Case kCases[] = {
      {"x / 4", 0x0D, 0.25},
      {"x / 0.5", 0x0D, 2.0},
      {"x / -2", 0x0D, -0.5},
      {"x / 1", 0x0D, 1.0},
      {"x / 3", 0x35, 3.0},
      {"x / 0", 0x35, 0.0},
      // 2^1023: its reciprocal is subnormal
      {"x / 8.98846567431157953864652595394512366808988489471153286367e307", 0x35, 0x1p1023},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Run(c.text), kExprOk);
    EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDC, c.modrm, Pool(0)}}));
    EXPECT_EQ(ExprConstants[0], c.operand);
  }
}

// Each literal's double is the C++ compiler's for the same spelling.
TEST_F(Compile, NumbersAreReadCorrectlyRounded) {
  struct Literal {
    const char* text;
    double value;
  };
  const Literal kLiterals[] = {
      {"12", 12},
      {"2.5", 2.5},
      {".5", .5},
      {"5.", 5.},
      {"0.1", 0.1},
      {"123.123", 123.123},
      {"111.111", 111.111},
      {"0.000123456789012345", 0.000123456789012345},
      {"999999999999999", 999999999999999.0},
      {"12345678901234567890", 12345678901234567890.0},
      {"0.30000000000000004", 0.30000000000000004},
      {"1e-3", 1e-3},
      {"1.5E+10", 1.5E+10},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"4.9e-324", 4.9e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e-400", 0.0},
      {"0e999999", 0.0},
  };
  for (const Literal& l : kLiterals) {
    std::string text = std::string("x+") + l.text;  // a memory operand, even for 1
    ASSERT_EQ(Run(text.c_str()), kExprOk) << l.text;
    EXPECT_EQ(ExprConstants[0], l.value) << l.text;
  }
  EXPECT_EQ(Run("x+1.7976931348623159e308"), kExprNumberRange);
  EXPECT_EQ(position_, 2);
}

TEST_F(Compile, ConstantsAreSharedAndNamesIgnoreCase) {
  ASSERT_EQ(Run("2.5*X + 2.5*Y - PI*Pi + E"), kExprOk);
  EXPECT_EQ(ExprConstants[0], 2.5);
  int uses = 0;
  for (size_t at = 1; at < kExprCodeBufferSize;) {
    const DecodedForm form = DecodeForm(gArea + at, kExprCodeBufferSize - at);
    ASSERT_TRUE(form.Known()) << "offset " << at;
    if (form.row == kOpRet) break;
    if (form.Row().rewrite == Rewrite::kMemory64 && form.operand == AddressOf(Pool(0))) ++uses;
    at += form.Length();
  }
  EXPECT_EQ(uses, 2);
  EXPECT_EQ(ExprConstants[1], 3.14159265358979323846);
  EXPECT_EQ(ExprConstants[2], 2.71828182845904523536);
}

TEST_F(Compile, AFailedCompileLeavesTheLastRoutineAndItsConstants) {
  ASSERT_EQ(Run("x + 2.5"), kExprOk);
  uint8_t before[kExprCodeBufferSize];
  memcpy(before, gArea, sizeof before);
  int32_t position;
  EXPECT_EQ(ExprCompile("7.25 + 8.5 +", gArea, &gResult, &position), kExprMissingOperand);
  EXPECT_EQ(memcmp(before, gArea, sizeof before), 0);
  EXPECT_EQ(ExprConstants[0], 2.5);
}

// ------------------------------------------------------- invariants, fuzz

const char* const kValid[] = {
    "x", "1", "-1", "x+y*2", "(y + x)", "2 * (y + x)", "(2 * y + 2 * x)",
    "((1.23 * x^2) / y) - 123.123", "(y + x / y) * (x - y / x)", "x / ((x + y) + (x - y)) / y",
    "1 - ((x * y) + (y / x)) - 3",
    "(5.5 + x) + (2 * x - 2 / 3 * y) * (x / 3 + y / 4) + (y + 7.7)",
    "1.1*x^1 + 2.2*y^2 - 3.3*x^3 + 4.4*y^15 - 5.5*x^23 + 6.6*y^55",
    "sin(2 * x) + cos(pi / y)", "1 - sin(2 * x) + cos(pi / y)",
    "sqrt(111.111 - sin(2 * x) + cos(pi / y) / 333.333)", "(x^2 / sin(2 * pi / y)) - x / 2",
    "x + (cos(y - sin(2 / x * pi)) - sin(x - cos(2 * y / pi))) - y",
    "max(3.33, min(sqrt(1 - sin(2 * x) + cos(pi / y) / 3), 1.11))",
    "Lorz(x) + Sum(x, y, Lorz(y))", "Sum(Lorz(x), Lorz(y), Lorz(x+y))", "Lorz()",
    "x^x^x^x^x^x", "pow(x,pow(x,pow(x,pow(x,pow(x,x)))))", "asinh(asinh(x)) * asinh(y)",
    "(x+y)^63", "(x-y)^-7", "x^0", "(x+1)^0", "x^100", "2^0.5", "-(-(-x))", "+x",
    "atan2(y, x) - atan2(x+1, y+1)", "Sum(x+1, y+1, (x+y)^2)", "e^x",
};

TEST_F(Compile, EveryRoutineIsSound) {
  for (const char* text : kValid) {
    ASSERT_EQ(Run(text), kExprOk) << text << ": " << ExprErrorTexts[Run(text)];
    EXPECT_TRUE(IsSoundRoutine(gArea, &gResult)) << text;
  }
}

// A random expression of the language, up to the given nesting.
std::string RandomExpression(std::mt19937& random, int depth) {
  const char* const leaves[] = {"x", "y", "1", "2.5", "0", "pi", "1e-3", "7"};
  const char* const operators[] = {"+", "-", "*", "/", "^"};
  int choice = depth <= 0 ? 0 : int(random() % 8);
  auto sub = [&] { return RandomExpression(random, depth - 1); };
  switch (choice) {
    case 0: return leaves[random() % 8];
    case 1: case 2: return sub() + operators[random() % 5] + sub();
    case 3: return "-" + sub();
    case 4: return "(" + sub() + ")";
    case 5: return std::string(random() % 2 ? "sin(" : "sqrt(") + sub() + ")";
    case 6: return std::string(random() % 2 ? "pow(" : "max(") + sub() + ", " + sub() + ")";
    default: return random() % 2 ? "Lorz(" + sub() + ")" : "Sum(" + sub() + "," + sub() + "," + sub() + ")";
  }
}

// Random expressions, some with a character changed, and random bytes: each
// either fails with a position inside the text or gives a sound routine, and
// nothing beyond the buffer changes.
TEST_F(Compile, RandomTextsFailCleanlyOrGiveSoundRoutines) {
  std::mt19937 random(12345);
  int compiled = 0, failed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = RandomExpression(random, 1 + round % 6);
    if (round % 3 == 1) text[random() % text.size()] = "+-*/^(),x1 #"[random() % 12];
    if (round % 10 == 9) {
      for (char& c : text) c = char(1 + random() % 255);
    }
    memset(gArea, kGuardByte, sizeof gArea);
    int32_t r = Run(text.c_str());
    if (r == kExprOk) {
      ++compiled;
      ASSERT_TRUE(IsSoundRoutine(gArea, &gResult)) << text;
    } else {
      ++failed;
      ASSERT_GT(r, 0) << text;
      ASSERT_LT(r, kExprResultCount) << text;
      ASSERT_GE(position_, 0) << text;
      ASSERT_LE(position_, int32_t(text.size())) << text;
      ASSERT_EQ(gArea[0], kGuardByte) << text;
    }
  }
  EXPECT_GT(compiled, 5000);  // both paths are well exercised
  EXPECT_GT(failed, 5000);
}

TEST_F(Compile, EveryByteValueInEveryPlace) {
  for (int b = 1; b < 256; ++b) {
    for (const char* shape : {"%c", "1+%c", "x%cy", "sin(%c)", "%c%c%c"}) {
      char text[16];
      snprintf(text, sizeof text, shape, b, b, b);
      int32_t r = Run(text);
      if (r == kExprOk) EXPECT_TRUE(IsSoundRoutine(gArea, &gResult)) << text;
      else EXPECT_LE(position_, int32_t(strlen(text))) << text;
    }
  }
}

TEST_F(Compile, ALongTextOfBlanksAndOneOperand) {
  std::string text(1 << 20, ' ');
  text[1 << 19] = 'x';
  EXPECT_EQ(Run(text.c_str()), kExprOk);
  text += "+";
  EXPECT_EQ(Run(text.c_str()), kExprMissingOperand);
  EXPECT_EQ(position_, int32_t(text.size()));
}


// The caller's x87 state: control word and status word.
struct FpuWords {
  uint16_t control;
  uint16_t status;
};

FpuWords ReadFpuWords() {
  FpuWords w;
  asm volatile("fnstcw %0\n\tfnstsw %1" : "=m"(w.control), "=m"(w.status));
  return w;
}

// What the caller's status word holds before the compile.
enum class CallerFlags {
  kNone,
  kPendingDivision,  // raised while masked, then unmasked: the next waiting instruction would trap
  kPrecision,        // raised and masked: it only sticks
};

void LoadCallerFpu(uint16_t control, CallerFlags flags) {
  const uint16_t masked = 0x037F;
  asm volatile("fnclex\n\tfldcw %0" : : "m"(masked) : "memory");
  if (flags == CallerFlags::kPendingDivision)
    asm volatile("fld1\n\tfldz\n\tfdivrp\n\tfstp %%st(0)" : : : "memory");
  if (flags == CallerFlags::kPrecision)  // 1/3 is inexact
    asm volatile("fld1\n\tfld1\n\tfadd %%st(0), %%st\n\tfadd %%st(1), %%st\n\tfdivrp\n\tfstp %%st(0)"
                 : : : "memory");
  asm volatile("fldcw %0" : : "m"(control) : "memory");
}

void RestoreProcessFpu() {
  const uint16_t process = 0x1332;
  asm volatile("fnclex\n\tfldcw %0" : : "m"(process) : "memory");
}

// Folding computes at compile time; whatever the caller's x87 state, the
// compile raises nothing and leaves that state as it found it.
TEST_F(Compile, CompilingRaisesNoFloatingPointExceptionWhateverTheCallersState) {
  const uint16_t controls[] = {
      0x1332,  // the bench's: overflow, division by zero and invalid unmasked
      0x0300,  // every exception unmasked, precision and denormal included
      0x0200,  // the same at 53 bits: folding must still compute at 64
  };
  const char* const texts[] = {"4e-309^-16", "1e-150^-33", "1e-300^-20", "2^-1074",
                               "1e-320*3 + 1/3", "1e308*1e308", "0.1^-64", "(1/3)^3"};
  for (uint16_t control : controls) {
    for (CallerFlags flags : {CallerFlags::kNone, CallerFlags::kPendingDivision, CallerFlags::kPrecision}) {
      for (const char* text : texts) {
        LoadCallerFpu(control, flags);
        const FpuWords before = ReadFpuWords();
        const int32_t result = Run(text);
        const FpuWords after = ReadFpuWords();
        RestoreProcessFpu();
        EXPECT_EQ(result, kExprOk) << text;
        EXPECT_EQ(after.control, before.control) << text;
        EXPECT_EQ(after.status & 0xFF, before.status & 0xFF) << text << ": flags changed";
      }
    }
  }
}

TEST_F(Compile, FoldedPowersAreWhatTheRoutineComputes) {
  // Exact results fold into one constant.
  ASSERT_EQ(Run("2^-60"), kExprOk);
  EXPECT_TRUE(HasForms({{0xDD, 0x05, Pool(0)}}));
  EXPECT_EQ(ExprConstants[0], std::ldexp(1.0, -60));
  ASSERT_EQ(Run("(1/1024)^-64"), kExprOk);
  EXPECT_TRUE(HasForms({{0xDD, 0x05, Pool(0)}}));
  EXPECT_EQ(ExprConstants[0], std::ldexp(1.0, 640));
  // 10^-2 is no double: left to the routine, which starts from 1/10.
  ASSERT_EQ(Run("10^-2"), kExprOk);
  EXPECT_TRUE(HasForms({{0xD9, 0xE8, nullptr}, {0xDC, 0x35, Pool(0)}, {0xD8, 0xC8, nullptr}}));
}

// Routines write no cell of the pool, so a literal 0 next to a computed
// power reads 0 (it once read the cell that held the base).
TEST_F(Compile, NoConstantCellIsWrittenByTheRoutine) {
  ASSERT_EQ(Run("(x+y)^3*0"), kExprOk);
  EXPECT_TRUE(HasForms({{0xDD, 0x05, X()}, {0xDC, 0x05, Y()}, {0xD8, 0xC8, nullptr},
                        {0xDD, 0x05, X()}, {0xDC, 0x05, Y()}, {0xDE, 0xC9, nullptr},
                        {0xDC, 0x0D, Pool(0)}}));
  EXPECT_EQ(ExprConstants[0], 0.0);
}

}  // namespace
