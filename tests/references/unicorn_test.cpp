// Unicorn as judge of the rewriting. The untranslated 32-bit routine runs in
// an emulated 32-bit x86 with this process's pages below 2 GiB copied in at
// their own addresses (the library's tables, the constant pool, the variables,
// ResultValue, CodeBuffer and the built-ins' code), under control word 0x1332;
// its result must be the result of the rewritten routine run natively.
//
// What the emulator can be trusted with: Unicorn 2.0 carries QEMU 5.0's x87,
// which does + - * /, fsqrt, frndint, fscale, fxtract, the loads, stores and
// integer conversions in the 80-bit format of softfloat, rounded as the
// control word says, so routines made only of those must give the same bits.
// Its f2xm1, fyl2x, fyl2xp1, fpatan, fptan, fsin, fcos and fprem1 instead go
// through the host's double functions (pow, log, atan2, tan, sin, cos, fmod),
// accurate to about a unit in the last place of a double, not of the 80-bit
// format: routines that use them are compared within a relative 1e-13.
//
// Faults: that x87 sets the status word's exception flag only for a division
// by zero (then the fwait after the call raises #MF, interrupt 16, with
// CR0.NE set). An invalid fsqrt and an overflowing store get the masked
// response without a flag: a NaN or an infinity in ResultValue. Its fyl2x
// gives no NaN at all for operands at or below zero, so ln(0) and kin are
// not run here.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/evaluate.h"
#include "app/startup.h"
#include "app/program_cells.h"
#include "app/user_functions.h"
#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "runner/run_routine.h"
#include "tests/support/routine_expressions.h"

namespace {

enum : uint32_t {
  kPage = 0x1000,
  // A region of our own for the emulator, below the executable's image.
  kStubBase = 0x00100000,
  kStubSize = 0x10000,
  kControlWordCell = kStubBase + 0x100,
  kLorz32 = kStubBase + 0x200,
  kSum32 = kStubBase + 0x240,
  kStackTop = kStubBase + kStubSize - 16,
  kCr0NumericError = 0x20,  // CR0.NE: x87 faults raise #MF
  kMathFault = 16,          // #MF
};
enum : uint16_t {
  kStatusZeroDivide = 0x04,
  kStatusTopShift = 11,
};

// The bench's user functions with the 32-bit convention: return address at
// [esp], the doubles from [esp+4] on. Same operations as LorzFn and SumFn,
// so the results are the same bits.
const uint8_t kLorz32Code[] = {
    0xDD, 0x44, 0x24, 0x04,  // fld   qword [esp+4]     x
    0xDC, 0x4C, 0x24, 0x04,  // fmul  qword [esp+4]     x*x
    0xD9, 0xE8,              // fld1                    1 x*x
    0xDE, 0xC1,              // faddp st(1), st(0)      x*x+1
    0xD9, 0xE8,              // fld1                    1 x*x+1
    0xDE, 0xF1,              // fdivrp st(1), st(0)     1/(x*x+1)
    0xC3,                    // ret
};
const uint8_t kSum32Code[] = {
    0xDD, 0x44, 0x24, 0x04,  // fld  qword [esp+4]      a
    0xDC, 0x44, 0x24, 0x0C,  // fadd qword [esp+12]     a+b
    0xDC, 0x44, 0x24, 0x14,  // fadd qword [esp+20]     (a+b)+c
    0xC3,                    // ret
};

struct Emulated32 {
  bool completed = false;      // reached the end of the stub
  bool mathFault = false;      // #MF raised
  uint16_t status = 0;         // x87 status word at the end
  uint32_t interrupt = 0;      // another interrupt, if one came
  std::string error;           // Unicorn's error, if any
  double result = 0;           // ResultValue as the emulated routine left it
  bool stackBalanced = false;  // esp and the x87 top as before the call
};

void OnInterrupt(uc_engine* uc, uint32_t number, void* user) {
  Emulated32& out = *static_cast<Emulated32*>(user);
  if (number == kMathFault)
    out.mathFault = true;
  else
    out.interrupt = number;
  uc_reg_read(uc, UC_X86_REG_FPSW, &out.status);
  uc_emu_stop(uc);
}

// Copies every readable mapping of this process below 2 GiB (the executable's
// image: code, data, bss) into the emulator at its own address.
std::string CopyLowPages(uc_engine* uc) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return "cannot read /proc/self/maps";
  char line[512];
  std::string error;
  while (error.empty() && std::fgets(line, sizeof line, maps)) {
    unsigned long start, end;
    char perms[8] = {0};
    if (std::sscanf(line, "%lx-%lx %7s", &start, &end, perms) != 3) continue;
    if (end > kExprAddressReach || perms[0] != 'r' || std::strstr(line, "[heap]")) continue;
    if (start < kStubBase + kStubSize && end > kStubBase)
      error = "the stub region is in use";
    else if (uc_mem_map(uc, start, end - start, UC_PROT_ALL) != UC_ERR_OK)
      error = "uc_mem_map failed";
    else if (uc_mem_write(uc, start, reinterpret_cast<const void*>(start), end - start) !=
             UC_ERR_OK)
      error = "uc_mem_write failed";
  }
  std::fclose(maps);
  return error;
}

// The stub that runs the routine: load the control word, call CodeBuffer+1,
// fwait (where a pending x87 fault is raised), hlt (where emulation ends).
std::string WriteStub(uc_engine* uc) {
  const uint32_t routine = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(CodeBuffer + 1));
  uint8_t stub[16] = {0xD9, 0x2D};  // fldcw [kControlWordCell]
  const uint32_t cw = kControlWordCell;
  std::memcpy(stub + 2, &cw, 4);
  stub[6] = 0xE8;  // call rel32
  const uint32_t rel = routine - (kStubBase + 11);
  std::memcpy(stub + 7, &rel, 4);
  stub[11] = 0x9B;  // fwait
  stub[12] = 0xF4;  // hlt
  const uint16_t controlWord = kProcessControlWord;
  if (uc_mem_map(uc, kStubBase, kStubSize, UC_PROT_ALL) != UC_ERR_OK) return "cannot map the stub";
  uc_mem_write(uc, kStubBase, stub, 13);
  uc_mem_write(uc, kControlWordCell, &controlWord, sizeof controlWord);
  uc_mem_write(uc, kLorz32, kLorz32Code, sizeof kLorz32Code);
  uc_mem_write(uc, kSum32, kSum32Code, sizeof kSum32Code);
  // The user-function records in the emulator name the 32-bit entries.
  for (int i = 0; ExprUserFunctions[i].name[0] != 0; ++i) {
    const uintptr_t entry = ExprUserFunctions[i].address;
    uint32_t entry32 = 0;
    if (entry == reinterpret_cast<uintptr_t>(&LorzFn)) entry32 = kLorz32;
    if (entry == reinterpret_cast<uintptr_t>(&SumFn)) entry32 = kSum32;
    if (entry32 != 0)
      uc_mem_write(uc, reinterpret_cast<uintptr_t>(&ExprUserFunctions[i].address), &entry32, 4);
  }
  return "";
}

// Runs the routine now in CodeBuffer in the emulator, ResultValue starting
// as a NaN of our own so that a routine that stores nothing shows.
Emulated32 RunEmulated() {
  Emulated32 out;
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK) {
    out.error = "uc_open failed";
    return out;
  }
  const double before = ResultValue;
  ResultValue = std::nan("7");
  out.error = CopyLowPages(uc);
  ResultValue = before;
  if (out.error.empty()) out.error = WriteStub(uc);
  if (out.error.empty()) {
    uint64_t cr0 = 0;
    uc_reg_read(uc, UC_X86_REG_CR0, &cr0);
    cr0 |= kCr0NumericError;
    uc_reg_write(uc, UC_X86_REG_CR0, &cr0);
    uint32_t esp = kStackTop;
    uc_reg_write(uc, UC_X86_REG_ESP, &esp);
    uc_hook hook;
    uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), &out, 1, 0);
    const uint64_t end = kStubBase + 12;  // the hlt
    const uc_err err = uc_emu_start(uc, kStubBase, end, 0, 100000);
    if (err != UC_ERR_OK) out.error = uc_strerror(err);
    uint32_t eip = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    out.completed = out.error.empty() && !out.mathFault && out.interrupt == 0 && eip == end;
    if (!out.mathFault) uc_reg_read(uc, UC_X86_REG_FPSW, &out.status);
    uc_reg_read(uc, UC_X86_REG_ESP, &esp);
    out.stackBalanced = esp == kStackTop && ((out.status >> kStatusTopShift) & 7) == 0;
    uc_mem_read(uc, reinterpret_cast<uintptr_t>(&ResultValue), &out.result, sizeof out.result);
  }
  uc_close(uc);
  return out;
}

struct Native {
  bool completed;
  std::string message;
  double result;
};

Native RunNative() {
  try {
    RunRoutine(CodeBuffer + 1, kExprRoutineLimit);
    return {true, "", ResultValue};
  } catch (const Exception& e) {
    return {false, e.Message(), 0};
  }
}

uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

class UnicornTest : public ::testing::Test {
 protected:
  void SetUp() override { DefineStartValues(); }
  void Compile(const char* text) {
    int32_t position = 0;
    ASSERT_EQ(ExprCompile(text, CodeBuffer, &ResultValue, &position), kExprOk) << text;
  }
  // Runs the routine compiled last natively and emulated in 32-bit mode:
  // both complete, the emulated stack is balanced, and the results agree to
  // the bit, or within tolerance times the native result where it is not 0.
  void ExpectTheNativeResult(double tolerance = 0) {
    const Native native = RunNative();
    const Emulated32 emulated = RunEmulated();
    ASSERT_TRUE(native.completed) << native.message;
    ASSERT_EQ(emulated.error, "");
    ASSERT_TRUE(emulated.completed)
        << "interrupt " << emulated.interrupt << ", status " << std::hex << emulated.status;
    EXPECT_TRUE(emulated.stackBalanced);
    if (tolerance == 0) {
      EXPECT_EQ(Bits(emulated.result), Bits(native.result))
          << "emulated " << emulated.result << ", native " << native.result;
    } else {
      EXPECT_NEAR(emulated.result, native.result, tolerance * std::fabs(native.result));
    }
  }
};

// Each routine at the bench's start values and at values whose products and
// quotients must be rounded.
TEST_F(UnicornTest, RoutinesGiveTheNativeResult) {
  const double kTranscendentalTolerance = 1e-13;
  struct Values {
    double x, y;
  };
  const Values kValues[] = {{1.0, 2.0}, {1.1, 2.3}, {-0.35, 1.7}};
  for (const Values& v : kValues) {
    ExprSetVariable("x", v.x);
    ExprSetVariable("y", v.y);
    for (const RoutineExpression& e : kRoutineExpressions) {
      SCOPED_TRACE(testing::Message() << e.text << " at x = " << v.x << ", y = " << v.y);
      Compile(e.text);
      ExpectTheNativeResult(e.emulated == Emulated::kExact ? 0 : kTranscendentalTolerance);
    }
  }
}

// The exp family, the hyperbolic functions and their inverses, the
// logarithms, sin, cos, tan, cot, the arctangents of finite operands (atan,
// atan2, asin, acos), cbrt and pow (for a positive base) are made of + - * /,
// square roots, loads, stores, integer conversions, fxtract, classifications
// and comparisons and SSE2 arithmetic (fscale beyond the double range), all
// of which the emulator does exactly: so in true 32-bit mode their results
// are the native bits, on each way through the code (the table's way near 0,
// in the middle and beyond the double range; e^x - 1 on either side of 0 and
// of -1/2; exp10 of an integer; both forms of tan and cot, both reductions by
// pi/2 and what each leaves of r, next to a multiple of pi/2 and below
// 2^-500; pow's squarings and its 2^(b log2 a), its base taken apart as a
// double or from its 80 bits; cbrt in and beyond the double range and on
// denormals; the logarithms' table, their way near 1 and fxtract's beyond
// the double range; ln(1 + w) on either side of 2^-6 and ln 2a for the
// inverse hyperbolic functions; asin and acos on either side of 1/sqrt 2,
// atan on either side of 1 and beyond its rows).
TEST_F(UnicornTest, KernelsWithoutMicrocodeGiveTheNativeBits) {
  const char* const kTexts[] = {
      "exp(x)",           "exp(-x*700)",        "exp(x*800)/exp(x*799)", "exp(-x*9000)*exp(x*8999)",
      "exp2(x/3)",        "exp2(x*1500)/exp2(x*1499)", "exp10(x/7)", "exp10(x*2)",
      "exp10(x*400)/exp10(x*399.5)", "sinh(x/1000)", "sinh(x*3)", "sinh(x*40)",
      "cosh(x/3)",        "cosh(x*40)",         "tanh(x/1000)",       "tanh(x*0.2)",
      "tanh(x*5)",        "sin(x*3)",           "cos(x*1e22)",        "tan(x)",
      "tan(x*2)",         "tan(x*1e22)",        "cot(x/3)",           "cot(x*2)",
      "cot(x*1e300)",     "tan(x*3.14159)",     "cot(x*1.5707963)",   "tan(x*1e-200)",
      "cot(x*1e-200)",    "atan(x*3)",          "atan2(x, -0.3)",     "asin(x/2)",
      "acos(x/2)",        "asin(x*0.9)",        "acos(x*0.9)",        "atan(x*300)",
      "atan(x*1e5)",      "pow(abs(x)*1.37, 2.5)", "pow(x*57.4389, -64)", "pow(x+1, 30)",
      "pow(abs(x)*1e200, 1.5)", "pow(abs(x)/3+1, 7.5)", "pow(abs(x)+2, x/3)",
      "pow(abs(x)*1e300*1e300, 0.001)", "pow(abs(x)*1e-310, 0.9)",
      "cbrt(x*7)",        "cbrt(x*1e200)",      "cbrt(x*1e-310)",     "cbrt(x*1e300*1e300)",
      "ln(abs(x)*3)", "ln(1+x/1000)",    "ln(exp(x*800)*exp(x*800))",
      "ln(abs(x)*1e-300*1e-20)", "log2(abs(x)*5)", "log2(1+x/300)", "log2(exp2(x*1000)*exp2(x*1000))",
      "log10(abs(x)*7)",  "log10(1+x/500)",     "log10(exp10(x*300)*exp10(x*300))",
      "asinh(x*3)",       "asinh(x/100)",       "asinh(x*1e12)",      "acosh(abs(x)+1.5)",
      "acosh(abs(x)*1e12+1)", "atanh(x/2)",     "atanh(x/1000)",
  };
  const double kValues[] = {1.0, -0.37, 1.1, 0.003};
  for (double v : kValues) {
    ExprSetVariable("x", v);
    for (const char* text : kTexts) {
      SCOPED_TRACE(testing::Message() << text << " at x = " << v);
      Compile(text);
      ExpectTheNativeResult();
    }
  }
}

// A fault in the native run is a fault of the same kind in the emulated one,
// as far as the emulator shows it (see the top of this file).
TEST_F(UnicornTest, FaultsAreFaultsInBoth) {
  enum class Shows { kZeroDivideRaised, kNaNStored, kInfinityStored };
  struct FaultCase {
    const char* text;
    const char* nativeMessage;
    Shows emulated;
  };
  const FaultCase kCases[] = {
      {"1/(x-1)", "Floating point division by zero", Shows::kZeroDivideRaised},
      {"y+Lorz(x)/(x-1)", "Floating point division by zero", Shows::kZeroDivideRaised},
      {"recip(y-2)", "Floating point division by zero", Shows::kZeroDivideRaised},
      {"(x-1)^-2", "Floating point division by zero", Shows::kZeroDivideRaised},
      {"sqrt(x-y)", "Invalid floating point operation", Shows::kNaNStored},
      {"1e300*1e300", "Floating point overflow", Shows::kInfinityStored},
      {"(y*1e200)^2", "Floating point overflow", Shows::kInfinityStored},
  };
  for (const FaultCase& c : kCases) {
    Compile(c.text);
    const Native native = RunNative();
    const Emulated32 emulated = RunEmulated();
    EXPECT_FALSE(native.completed) << c.text;
    EXPECT_EQ(native.message, c.nativeMessage) << c.text;
    ASSERT_EQ(emulated.error, "") << c.text;
    switch (c.emulated) {
      case Shows::kZeroDivideRaised:
        EXPECT_TRUE(emulated.mathFault) << c.text;
        EXPECT_TRUE(emulated.status & kStatusZeroDivide) << c.text << std::hex << emulated.status;
        break;
      case Shows::kNaNStored:
        EXPECT_TRUE(emulated.completed && std::isnan(emulated.result)) << c.text;
        break;
      case Shows::kInfinityStored:
        EXPECT_TRUE(emulated.completed && std::isinf(emulated.result)) << c.text;
        break;
    }
  }
}

}  // namespace
