// The time of one call of each transcendental built-in, beside the C
// library's function on the same arguments and, where the built-in once was
// one, the bare x87 instruction: as throughput (independent calls, one per
// argument) and as latency (each call's argument waits for the result
// before, through a + 0*result, which costs both sides a multiply and an
// add). All in one process, the ways taking turns in every round; each keeps
// its smallest round. Times in ns per call; read the ratios.
//
// Where VORN_BENCH_COREMATH names a shared library of CORE-MATH's correctly
// rounded functions (built outside this tree), its cr_ functions are opened
// at run time and timed in the same rounds, as a third column.
//
// Run: build/<dir>/bench/builtin_speed [rounds]
#include <dlfcn.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "compiler/vorn.h"

extern "C" void BuiltinLoop(uint32_t entry, const double* args, uint64_t n, double* out, int chain,
                            double second);
extern "C" void RawFsin();
extern "C" void RawFcos();
extern "C" void RawFptan();
extern "C" void RawFyl2x();
extern "C" void RawF2xm1();

namespace {

enum : int { kArguments = 4096, kDefaultRounds = 21, kMostRounds = 1000000 };

using LibmFunction = double (*)(double);
using LibmFunction2 = double (*)(double, double);

// A function the built-in is timed against: one operand or two, and whether
// its result is inverted on the way (cot from a tangent).
struct Counterpart {
  LibmFunction one = nullptr;
  LibmFunction2 two = nullptr;
  bool invert = false;

  bool Present() const { return one || two; }
};

double Cot(double x) { return 1.0 / std::tan(x); }
double Exp10(double x) { return exp10(x); }

struct Row {
  const char* name;        // the built-in
  LibmFunction libm;       // one-operand counterpart, or null
  LibmFunction2 libm2;     // two-operand counterpart, or null
  double second;           // the second operand of a two-operand one
  void (*raw)();           // the x87 instruction it once wrapped, or null
  double low, high;        // arguments drawn uniformly from [low, high]
  const char* coreMath;    // CORE-MATH's function of the same operands
  bool coreMathInvert;     // its result inverted (cot as 1 / cr_tan, as Cot does)
};

const double kOneOperand = NAN;

// clang-format off
const Row kRows[] = {
    {"sin",   std::sin,   nullptr,    kOneOperand, RawFsin,  -10,   10,   "cr_sin",   false},
    {"cos",   std::cos,   nullptr,    kOneOperand, RawFcos,  -10,   10,   "cr_cos",   false},
    {"tan",   std::tan,   nullptr,    kOneOperand, RawFptan, -10,   10,   "cr_tan",   false},
    {"cot",   Cot,        nullptr,    kOneOperand, nullptr,  -10,   10,   "cr_tan",   true},
    {"asin",  std::asin,  nullptr,    kOneOperand, nullptr,  -1,    1,    "cr_asin",  false},
    {"acos",  std::acos,  nullptr,    kOneOperand, nullptr,  -1,    1,    "cr_acos",  false},
    {"atan",  std::atan,  nullptr,    kOneOperand, nullptr,  -10,   10,   "cr_atan",  false},
    {"atan2", nullptr,    std::atan2, 1.5,         nullptr,  -10,   10,   "cr_atan2", false},
    {"sinh",  std::sinh,  nullptr,    kOneOperand, nullptr,  -10,   10,   "cr_sinh",  false},
    {"cosh",  std::cosh,  nullptr,    kOneOperand, nullptr,  -10,   10,   "cr_cosh",  false},
    {"tanh",  std::tanh,  nullptr,    kOneOperand, nullptr,  -10,   10,   "cr_tanh",  false},
    {"asinh", std::asinh, nullptr,    kOneOperand, nullptr,  -10,   10,   "cr_asinh", false},
    {"acosh", std::acosh, nullptr,    kOneOperand, nullptr,  1,     10,   "cr_acosh", false},
    {"atanh", std::atanh, nullptr,    kOneOperand, nullptr,  -0.99, 0.99, "cr_atanh", false},
    {"exp",   std::exp,   nullptr,    kOneOperand, nullptr,  -10,   10,   "cr_exp",   false},
    {"exp2",  std::exp2,  nullptr,    kOneOperand, RawF2xm1, -1,    1,    "cr_exp2",  false},
    {"exp10", Exp10,      nullptr,    kOneOperand, nullptr,  -10,   10,   "cr_exp10", false},
    {"ln",    std::log,   nullptr,    kOneOperand, RawFyl2x, 1e-3,  1e3,  "cr_log",   false},
    {"log2",  std::log2,  nullptr,    kOneOperand, nullptr,  1e-3,  1e3,  "cr_log2",  false},
    {"log10", std::log10, nullptr,    kOneOperand, nullptr,  1e-3,  1e3,  "cr_log10", false},
    {"pow",   nullptr,    std::pow,   1.37,        nullptr,  0.1,   10,   "cr_pow",   false},
    {"cbrt",  std::cbrt,  nullptr,    kOneOperand, nullptr,  -1e3,  1e3,  "cr_cbrt",  false},
};
// clang-format on

enum : int { kRowCount = int(sizeof kRows / sizeof kRows[0]) };

using Clock = std::chrono::steady_clock;

double NsPerCall(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kArguments;
}

volatile double Sink;

int BuiltinIndex(const char* name) {
  for (int i = 0; ExprFunctionNames[i][0] != '\0'; ++i)
    if (std::strcmp(ExprFunctionNames[i], name) == 0) return i;
  return -1;
}

double TimeEntry(uint32_t entry, const double* args, int chain, double second) {
  double out;
  const Clock::time_point start = Clock::now();
  BuiltinLoop(entry, args, kArguments, &out, chain, second);
  const double ns = NsPerCall(start);
  Sink = out;
  return ns;
}

double TimeCounterpart(const Counterpart& f, double second, const double* args, int chain) {
  double sum = 0, last = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kArguments; ++i) {
    const double a = chain ? args[i] + 0 * last : args[i];
    last = f.one ? f.one(a) : f.two(a, second);
    if (f.invert) last = 1.0 / last;
    sum += last;
  }
  const double ns = NsPerCall(start);
  Sink = sum;
  return ns;
}

// The smallest time of each way, as throughput and as latency.
struct Side {
  double throughput = HUGE_VAL, latency = HUGE_VAL;
};

struct Best {
  Side ours, libm, coreMath, raw;
};

// Sums of log(ours / theirs) over the rows, for a geomean.
struct LogSums {
  double throughput = 0, latency = 0;

  void Add(const Side& ours, const Side& theirs) {
    throughput += std::log(ours.throughput / theirs.throughput);
    latency += std::log(ours.latency / theirs.latency);
  }
};

void KeepSmaller(double& best, double ns) {
  if (ns < best) best = ns;
}

void Measure(const Row& row, const Counterpart& coreMath, const double* args, int rounds,
             Best& best) {
  const uint32_t entry = ExprFunctionTable[BuiltinIndex(row.name)];
  const uint32_t raw = uint32_t(reinterpret_cast<uintptr_t>(row.raw));
  const Counterpart libm{row.libm, row.libm2, false};
  for (int round = 0; round < rounds; ++round) {
    for (int chain = 0; chain < 2; ++chain) {
      double Side::*slot = chain ? &Side::latency : &Side::throughput;
      KeepSmaller(best.ours.*slot, TimeEntry(entry, args, chain, row.second));
      KeepSmaller(best.libm.*slot, TimeCounterpart(libm, row.second, args, chain));
      if (coreMath.Present())
        KeepSmaller(best.coreMath.*slot, TimeCounterpart(coreMath, row.second, args, chain));
      if (row.raw) KeepSmaller(best.raw.*slot, TimeEntry(raw, args, chain, kOneOperand));
    }
  }
}

void PrintProcessor() {
  FILE* info = std::fopen("/proc/cpuinfo", "r");
  char line[256];
  while (info && std::fgets(line, sizeof line, info)) {
    if (std::strncmp(line, "model name", 10) == 0) {
      std::printf("processor: %s", std::strchr(line, ':') + 2);
      break;
    }
  }
  if (info) std::fclose(info);
}

const char kUsage[] =
    "usage: builtin_speed [rounds]\n"
    "  rounds  a positive count of timing rounds (default %d, at most %d)\n"
    "  VORN_BENCH_COREMATH=/path/to/libcoremath.so adds CORE-MATH's cr_ functions beside the "
    "C library's\n";

// The rounds from the command line; 0 where it is not a positive count (or
// asks for help), with the exit code in *status.
int ReadRounds(int argc, char** argv, int* status) {
  if (argc == 1) return kDefaultRounds;
  *status = 2;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    *status = 0;
    return 0;
  }
  if (argc != 2) return 0;
  char* end = nullptr;
  errno = 0;
  const long rounds = std::strtol(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0' || rounds < 1 || rounds > kMostRounds) return 0;
  return int(rounds);
}

// CORE-MATH's counterpart of each row, from the library VORN_BENCH_COREMATH
// names; all absent where it is unset. False (with a message) where it is
// set but cannot be used: a wrong figure must not pass for a missing column.
bool OpenCoreMath(Counterpart (&coreMath)[kRowCount], void** handle) {
  const char* path = std::getenv("VORN_BENCH_COREMATH");
  if (!path || !*path) return true;
  if (!std::strchr(path, '/')) {
    std::fprintf(stderr, "VORN_BENCH_COREMATH must name a file by its path (with a /): %s\n", path);
    return false;
  }
  *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!*handle) {
    std::fprintf(stderr, "VORN_BENCH_COREMATH: %s\n", dlerror());
    return false;
  }
  for (int i = 0; i < kRowCount; ++i) {
    const Row& row = kRows[i];
    void* symbol = dlsym(*handle, row.coreMath);
    if (!symbol) {
      std::fprintf(stderr, "VORN_BENCH_COREMATH: %s has no %s\n", path, row.coreMath);
      return false;
    }
    if (row.libm)
      coreMath[i].one = reinterpret_cast<LibmFunction>(symbol);
    else
      coreMath[i].two = reinterpret_cast<LibmFunction2>(symbol);
    coreMath[i].invert = row.coreMathInvert;
  }
  return true;
}

void PrintHeader(int rounds, bool withCoreMath) {
  std::printf("ns per call, the smallest of %d rounds of %d calls; ratio = C library / ours "
              "(1 or more: ours no slower)%s\n",
              rounds, int(kArguments),
              withCoreMath ? "; cm = CORE-MATH, cm/o = CORE-MATH / ours" : "");
  const char* pad = withCoreMath ? "                " : "";
  const char* extra = withCoreMath ? "       cm   cm/o" : "";
  std::printf("%-6s | %8s %8s %6s%s | %8s %8s %6s%s | %8s %8s\n", "", "through", "", "", pad,
              "latency", "", "", pad, "x87 instr", "");
  std::printf("%-6s | %8s %8s %6s%s | %8s %8s %6s%s | %8s %8s\n", "", "ours", "libm", "ratio",
              extra, "ours", "libm", "ratio", extra, "through", "latency");
}

void PrintSide(double ours, double libm, double coreMath, bool withCoreMath) {
  std::printf(" %8.2f %8.2f %6.2f", ours, libm, libm / ours);
  if (withCoreMath) std::printf(" %8.2f %6.2f", coreMath, coreMath / ours);
  std::printf(" |");
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  const int rounds = ReadRounds(argc, argv, &status);
  if (rounds == 0) {
    std::fprintf(status == 0 ? stdout : stderr, kUsage, int(kDefaultRounds), int(kMostRounds));
    return status;
  }
  Counterpart coreMath[kRowCount];
  void* coreMathLibrary = nullptr;
  if (!OpenCoreMath(coreMath, &coreMathLibrary)) return 1;
  const bool withCoreMath = coreMathLibrary != nullptr;
  PrintProcessor();
  PrintHeader(rounds, withCoreMath);
  std::mt19937_64 random(20261216);
  static double args[kArguments];
  LogSums logLibm, logCoreMath;
  for (int i = 0; i < kRowCount; ++i) {
    const Row& row = kRows[i];
    std::uniform_real_distribution<double> draw(row.low, row.high);
    for (double& a : args) a = draw(random);
    Best best;
    Measure(row, coreMath[i], args, rounds, best);
    std::printf("%-6s |", row.name);
    PrintSide(best.ours.throughput, best.libm.throughput, best.coreMath.throughput, withCoreMath);
    PrintSide(best.ours.latency, best.libm.latency, best.coreMath.latency, withCoreMath);
    if (row.raw)
      std::printf(" %8.2f %8.2f\n", best.raw.throughput, best.raw.latency);
    else
      std::printf(" %8s %8s\n", "-", "-");
    logLibm.Add(best.ours, best.libm);
    logCoreMath.Add(best.ours, best.coreMath);
  }
  std::printf("geomean of ours / C library over %d built-ins: throughput %.2f, latency %.2f\n",
              int(kRowCount), std::exp(logLibm.throughput / kRowCount),
              std::exp(logLibm.latency / kRowCount));
  if (withCoreMath)
    std::printf("geomean of ours / CORE-MATH over %d built-ins: throughput %.2f, latency %.2f\n",
                int(kRowCount), std::exp(logCoreMath.throughput / kRowCount),
                std::exp(logCoreMath.latency / kRowCount));
  if (coreMathLibrary) dlclose(coreMathLibrary);
  return 0;
}
