// Compile and run times of generated routines beside muParser and g++.
//
// For each expression of a fixed list, in one run of this program:
//  (a) compile: ExprCompile into CodeBuffer, beside muParser's SetExpr plus
//      its first Eval (which is where muParser turns the text into bytecode);
//  (b) run: one call of the generated routine (its rewritten x86-64 entry,
//      called in a loop inside one guarded call under control word 0x1332),
//      beside the same expression as a C++ function compiled by g++ -O2 and
//      called through a pointer, and beside muParser's Eval.
// x and y change between runs: each call takes the next of kPairs pairs.
// Every time is the smallest over kRounds rounds of the mean of a loop, with
// the loop's own cost (picking and writing x and y, the call) included.
//
// Run: build/<dir>/bench/compile_bench
#include <muParser.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/evaluate.h"
#include "app/startup.h"
#include "app/program_cells.h"
#include "bench/compile_bench_native.h"
#include "compiler/vorn.h"
#include "runner/address_check.h"
#include "classlib/exception.h"
#include "runner/run_routine.h"
#include "forms/forms.h"

namespace {

// The expressions, in this library's syntax; muParser reads the same texts
// once "pi" is defined for it.
const char* const kExpressions[kBenchExpressions] = {
    "(y + x)",
    "2 * (y + x)",
    "(2 * y + 2 * x)",
    "((1.23 * x^2) / y) - 123.123",
    "(y + x / y) * (x - y / x)",
    "x / ((x + y) + (x - y)) / y",
    "1 - ((x * y) + (y / x)) - 3",
    "(5.5 + x) + (2 * x - 2 / 3 * y) * (x / 3 + y / 4) + (y + 7.7)",
    "1.1*x^1 + 2.2*y^2 - 3.3*x^3 + 4.4*y^15 - 5.5*x^23 + 6.6*y^55",
    "sin(2 * x) + cos(pi / y)",
    "1 - sin(2 * x) + cos(pi / y)",
    "sqrt(111.111 - sin(2 * x) + cos(pi / y) / 333.333)",
    "(x^2 / sin(2 * pi / y)) - x / 2",
    "x + (cos(y - sin(2 / x * pi)) - sin(x - cos(2 * y / pi))) - y",
    "max(3.33, min(sqrt(1 - sin(2 * x) + cos(pi / y) / 3), 1.11))",
};

enum : int {
  kPairs = 4,               // the (x, y) pairs the runs go through in turn
  // Many short rounds: on a shared machine the smallest of them is the one
  // least disturbed.
  kRounds = 41,             // the smallest of so many rounds is reported
  kOurCompiles = 1000,      // compiles per round
  kTheirCompiles = 40,      // muParser SetExpr + Eval per round
  kRunCalls = 20000,        // calls per round for every kind of run
  kPrepares = 100,          // PrepareRoutine calls per round
};

// Aim: making a compiled routine runnable (PrepareRoutine) takes under 1 us.
constexpr double kPrepareAimNs = 1000.0;

// Chosen so that every expression of the list is defined at every pair.
const double kX[kPairs] = {1.1, 1.3, 0.8, 1.2};
const double kY[kPairs] = {2.3, 2.9, 2.6, 1.7};

// Aims: compile at least 90 times faster than muParser; run no slower than
// g++ and at least 3 times faster than muParser.
constexpr double kCompileAim = 90.0;
constexpr double kNativeAim = 1.0;
constexpr double kMuparserRunAim = 3.0;
// Results of the three ways agree to this relative difference (the routine
// computes in extended precision, the others in double).
constexpr double kAgreement = 1e-12;

using Clock = std::chrono::steady_clock;

double NanosecondsSince(Clock::time_point start, int count) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
}

uint32_t AddressOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// ---------------------------------------------------------------------------
// What the routine's bytes show

struct RoutineShape {
  int bytes;     // from offset 1 up to and including the C3; 0 if unreadable
  int calls;     // call [d32] and call [eax*4+d32]
  int powCalls;  // of those, calls of the pow built-in
};

// Walks the forms from offset 1 with the one decoder, so that a C3 or FF
// inside an address is never taken for an opcode.
RoutineShape ShapeOf(const uint8_t* code) {
  const uint32_t powSlot = AddressOf(&ExprFunctionTable[kExprPowIndex]);
  RoutineShape shape{0, 0, 0};
  int64_t eax = -1;  // the last immediate moved into EAX, for indexed calls
  for (size_t at = 1; at < kExprCodeBufferSize;) {
    const DecodedForm form = DecodeForm(code + at, kExprCodeBufferSize - at);
    if (!form.Known()) break;
    at += form.Length();
    switch (form.row) {
      case kOpRet:
        shape.bytes = int(at - 1);
        return shape;
      case kOpMovEaxImm:
        eax = form.operand;
        break;
      case kOpCallMem:
        ++shape.calls;
        if (form.operand == powSlot) ++shape.powCalls;
        break;
      case kOpCallIndexed:
        ++shape.calls;
        if (eax == kExprPowIndex && form.operand == AddressOf(ExprFunctionTable)) ++shape.powCalls;
        break;
    }
  }
  shape.bytes = 0;
  return shape;
}

// ---------------------------------------------------------------------------
// Timed loops. The machine is shared, so the ways to be compared take turns
// within each round and each keeps its smallest round.

double OurCompileNs(const char* text) {
  int32_t position = 0;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kOurCompiles; ++i) ExprCompile(text, CodeBuffer, &ResultValue, &position);
  return NanosecondsSince(start, kOurCompiles);
}

volatile double Sink;

// Making the compiled routine in CodeBuffer runnable on this host, as the
// plain evaluation does before every run.
double PrepareNs() {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kPrepares; ++i) PrepareRoutine(CodeBuffer + 1, kExprRoutineLimit);
  return NanosecondsSince(start, kPrepares);
}

double TheirCompileNs(mu::Parser& parser, const char* text) {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kTheirCompiles; ++i) {
    parser.SetExpr(text);
    Sink = parser.Eval();
  }
  return NanosecondsSince(start, kTheirCompiles);
}

// The loop of our routine, run inside one guarded call: before each call the
// next pair is written into the value fields of x and y.
struct RoutineLoop {
  HostRoutine routine;
  double* x;
  double* y;
  double ns;
};

void TimeRoutineLoop(void* context) {
  RoutineLoop& loop = *static_cast<RoutineLoop*>(context);
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kRunCalls; ++i) {
    *loop.x = kX[i % kPairs];
    *loop.y = kY[i % kPairs];
    loop.routine();
  }
  loop.ns = NanosecondsSince(start, kRunCalls);
}

double OurRunNs(HostRoutine routine, double* x, double* y) {
  RoutineLoop loop{routine, x, y, 0};
  GuardedCall(TimeRoutineLoop, &loop);
  return loop.ns;
}

// Read through a volatile pointer, so that the compiler cannot see which
// function is called.
double NativeRunNs(NativeFunction function) {
  NativeFunction volatile call = function;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kRunCalls; ++i) Sink = call(kX[i % kPairs], kY[i % kPairs]);
  return NanosecondsSince(start, kRunCalls);
}

// The parser holds the expression already; x and y are its variables.
double TheirRunNs(mu::Parser& parser, double& x, double& y) {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kRunCalls; ++i) {
    x = kX[i % kPairs];
    y = kY[i % kPairs];
    Sink = parser.Eval();
  }
  return NanosecondsSince(start, kRunCalls);
}

void KeepSmaller(double& best, double ns) {
  if (ns < best) best = ns;
}

// ---------------------------------------------------------------------------
// Agreement of the three results

struct OneCall {
  HostRoutine routine;
};

void CallOnce(void* context) { static_cast<OneCall*>(context)->routine(); }

bool Close(double a, double b) {
  double scale = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
  return std::fabs(a - b) <= kAgreement * (scale > 1 ? scale : 1);
}

// Runs all three once at every pair; false at the first disagreement.
bool ResultsAgree(HostRoutine routine, NativeFunction native, mu::Parser& parser, double* x,
                  double* y, double& theirX, double& theirY) {
  for (int k = 0; k < kPairs; ++k) {
    *x = theirX = kX[k];
    *y = theirY = kY[k];
    OneCall call{routine};
    GuardedCall(CallOnce, &call);
    double ours = ResultValue;
    if (!Close(ours, native(kX[k], kY[k])) || !Close(ours, parser.Eval())) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The table

double* VariableValue(const char* name) {
  for (ExprVariable* v = ExprVariables; v->name[0] != 0; ++v) {
    if (strcmp(v->name, name) == 0) return &v->value;
  }
  return nullptr;
}

const char* Verdict(bool met) { return met ? "ok" : "MISS"; }

struct Tally {
  int fits = 0, compile = 0, prepare = 0, native = 0, muparser = 0, powers = 0, powerRows = 0;
};

void PrintHeader() {
  printf("x, y taken in turn from %d pairs; times in ns, the smallest of %d rounds\n", kPairs,
         kRounds);
  printf("aims: fits in %d bytes; compile muP/ours >= %.0f; prepare < %.0f ns; run g++/ours "
         ">= %.0f and muP/ours >= %.0f; no pow call for an integer power\n",
         int(kExprRoutineLimit), kCompileAim, kPrepareAimNs, kNativeAim, kMuparserRunAim);
  printf("%2s %5s %5s | %8s %8s %7s | %8s | %7s %7s %7s %7s %7s | %-4s %-4s %-4s %-4s %-4s "
         "%-4s %-5s\n",
         "#", "bytes", "calls", "comp", "muP", "muP/", "prepare", "run", "g++", "muP", "g++/",
         "muP/", "fit", "comp", "prep", "g++", "muP", "pow", "agree");
  printf("%2s %5s %5s | %8s %8s %7s | %8s | %7s %7s %7s %7s %7s |\n", "", "", "", "ours", "",
         "ours", "ours", "ours", "", "", "ours", "ours");
}

// Measures one expression and prints its row.
void BenchExpression(int n, mu::Parser& parser, double& theirX, double& theirY, double* x,
                     double* y, Tally& tally) {
  const char* text = kExpressions[n];
  int32_t position = 0;
  int32_t result = ExprCompile(text, CodeBuffer, &ResultValue, &position);
  if (result != kExprOk) {
    printf("%2d does not compile: \"%s\" at %d (fit MISS)\n", n + 1, ExprErrorTexts[result],
           int(position));
    return;
  }
  parser.SetExpr(text);
  Sink = parser.Eval();

  double oursCompile = HUGE_VAL, theirsCompile = HUGE_VAL;
  for (int round = 0; round < kRounds; ++round) {
    KeepSmaller(oursCompile, OurCompileNs(text));
    KeepSmaller(theirsCompile, TheirCompileNs(parser, text));
  }

  // The timing compiles left the same routine in CodeBuffer; read it and
  // prepare its x86-64 entry once for all runs.
  memset(CodeBuffer, 0, sizeof CodeBuffer);
  ExprCompile(text, CodeBuffer, &ResultValue, &position);
  RoutineShape shape = ShapeOf(CodeBuffer);
  HostRoutine routine = PrepareRoutine(CodeBuffer + 1, kExprRoutineLimit);
  double prepare = HUGE_VAL;
  for (int round = 0; round < kRounds; ++round) KeepSmaller(prepare, PrepareNs());

  bool agree = ResultsAgree(routine, NativeFunctions[n], parser, x, y, theirX, theirY);
  double oursRun = HUGE_VAL, nativeRun = HUGE_VAL, theirsRun = HUGE_VAL;
  for (int round = 0; round < kRounds; ++round) {
    KeepSmaller(oursRun, OurRunNs(routine, x, y));
    KeepSmaller(nativeRun, NativeRunNs(NativeFunctions[n]));
    KeepSmaller(theirsRun, TheirRunNs(parser, theirX, theirY));
  }

  double compileRatio = theirsCompile / oursCompile;
  double nativeRatio = nativeRun / oursRun;
  double muparserRatio = theirsRun / oursRun;
  bool fits = shape.bytes > 0 && shape.bytes <= kExprRoutineLimit;
  bool hasPower = strchr(text, '^') != nullptr;
  bool compileMet = compileRatio >= kCompileAim;
  bool prepareMet = prepare < kPrepareAimNs;
  bool nativeMet = nativeRatio >= kNativeAim;
  bool muparserMet = muparserRatio >= kMuparserRunAim;

  tally.fits += fits;
  tally.compile += compileMet;
  tally.prepare += prepareMet;
  tally.native += nativeMet;
  tally.muparser += muparserMet;
  tally.powerRows += hasPower;
  tally.powers += hasPower && shape.powCalls == 0;

  printf("%2d %5d %5d | %8.1f %8.1f %7.1f | %8.1f | %7.2f %7.2f %7.2f %7.2f %7.2f | %-4s %-4s "
         "%-4s %-4s %-4s %-4s %-5s\n",
         n + 1, shape.bytes, shape.calls, oursCompile, theirsCompile, compileRatio, prepare,
         oursRun, nativeRun, theirsRun, nativeRatio, muparserRatio, Verdict(fits),
         Verdict(compileMet), Verdict(prepareMet), Verdict(nativeMet), Verdict(muparserMet),
         hasPower ? Verdict(shape.powCalls == 0) : "-", agree ? "yes" : "NO");
}

// g++ calls pow for most integer powers; expression 9 once more beside a C++
// form that multiplies as the routine does, to compare the arithmetic alone.
void PrintProductsRow(double* x, double* y) {
  enum : int { kPowers = 8 };  // index of expression 9
  int32_t position = 0;
  if (ExprCompile(kExpressions[kPowers], CodeBuffer, &ResultValue, &position) != kExprOk) return;
  HostRoutine routine = PrepareRoutine(CodeBuffer + 1, kExprRoutineLimit);
  bool agree = true;
  for (int k = 0; k < kPairs; ++k) {
    *x = kX[k];
    *y = kY[k];
    OneCall call{routine};
    GuardedCall(CallOnce, &call);
    agree = agree && Close(ResultValue, NativePowersAsProducts(kX[k], kY[k]));
  }
  double oursRun = HUGE_VAL, nativeRun = HUGE_VAL;
  for (int round = 0; round < kRounds; ++round) {
    KeepSmaller(oursRun, OurRunNs(routine, x, y));
    KeepSmaller(nativeRun, NativeRunNs(NativePowersAsProducts));
  }
  printf("\n%d with the powers as products in C++ too: run ours %.2f, g++ %.2f, g++/ours %.2f "
         "(%s), agree %s\n",
         kPowers + 1, oursRun, nativeRun, nativeRun / oursRun,
         Verdict(nativeRun / oursRun >= kNativeAim), agree ? "yes" : "NO");
}

// The loops alone: an empty routine and an empty function.
void PrintLoopCost(double* x, double* y) {
  static const uint8_t kEmpty[] = {kRetByte};
  HostRoutine empty = PrepareRoutine(kEmpty, sizeof kEmpty);
  double routineNs = HUGE_VAL, nativeNs = HUGE_VAL;
  for (int round = 0; round < kRounds; ++round) {
    KeepSmaller(routineNs, OurRunNs(empty, x, y));
    KeepSmaller(nativeNs, NativeRunNs(NativeEmpty));
  }
  printf("loop and call alone: empty routine %.2f ns, empty C++ function %.2f ns\n", routineNs,
         nativeNs);
}

}  // namespace

int main() {
  char reach[kReachMessageSize];
  if (!ProgramAddressesInReach(reach)) {
    fprintf(stderr, "compile_bench: %s\n", reach);
    return 1;
  }
  DefineStartValues();
  double* x = VariableValue("x");
  double* y = VariableValue("y");
  if (x == nullptr || y == nullptr) {
    fprintf(stderr, "compile_bench: the variables x and y are not defined\n");
    return 1;
  }

  double theirX = 1, theirY = 2;
  mu::Parser parser;
  Tally tally;
  try {
    parser.DefineVar("x", &theirX);
    parser.DefineVar("y", &theirY);
    parser.DefineConst("pi", M_PI);

    PrintLoopCost(x, y);
    PrintHeader();
    for (int n = 0; n < kBenchExpressions; ++n) {
      BenchExpression(n, parser, theirX, theirY, x, y, tally);
    }
    PrintProductsRow(x, y);
  } catch (const Exception& e) {
    fprintf(stderr, "compile_bench: %s\n", e.Message());
    return 1;
  } catch (const mu::Parser::exception_type& e) {
    fprintf(stderr, "compile_bench: muParser: %s\n", e.GetMsg().c_str());
    return 1;
  }
  printf("\nexpressions: %d\n", int(kBenchExpressions));
  for (int n = 0; n < kBenchExpressions; ++n) printf("%2d  %s\n", n + 1, kExpressions[n]);
  printf("\naims met: fit %d/%d, compile %d/%d, prepare %d/%d, g++ %d/%d, muP %d/%d, "
         "powers %d/%d\n",
         tally.fits, int(kBenchExpressions), tally.compile, int(kBenchExpressions),
         tally.prepare, int(kBenchExpressions), tally.native,
         int(kBenchExpressions), tally.muparser, int(kBenchExpressions), tally.powers,
         tally.powerRows);
  return 0;
}
