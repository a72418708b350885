// The time of one call of each transcendental built-in, beside the C
// library's function on the same arguments and, where the built-in once was
// one, the bare x87 instruction: as throughput (independent calls, one per
// argument) and as latency (each call's argument waits for the result
// before, through a + 0*result, which costs both sides a multiply and an
// add). All in one process, the ways taking turns in every round; each keeps
// its smallest round. Times in ns per call; read the ratios.
//
// Run: build/<dir>/bench/builtin_speed [rounds]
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

enum : int { kArguments = 4096, kDefaultRounds = 21 };

using LibmFunction = double (*)(double);
using LibmFunction2 = double (*)(double, double);

double Cot(double x) { return 1.0 / std::tan(x); }
double Exp10(double x) { return exp10(x); }

struct Row {
  const char* name;        // the built-in
  LibmFunction libm;       // one-operand counterpart, or null
  LibmFunction2 libm2;     // two-operand counterpart, or null
  double second;           // the second operand of a two-operand one
  void (*raw)();           // the x87 instruction it once wrapped, or null
  double low, high;        // arguments drawn uniformly from [low, high]
};

const double kOneOperand = NAN;

// clang-format off
const Row kRows[] = {
    {"sin",   std::sin,   nullptr,    kOneOperand, RawFsin,  -10,   10},
    {"cos",   std::cos,   nullptr,    kOneOperand, RawFcos,  -10,   10},
    {"tan",   std::tan,   nullptr,    kOneOperand, RawFptan, -10,   10},
    {"cot",   Cot,        nullptr,    kOneOperand, nullptr,  -10,   10},
    {"asin",  std::asin,  nullptr,    kOneOperand, nullptr,  -1,    1},
    {"acos",  std::acos,  nullptr,    kOneOperand, nullptr,  -1,    1},
    {"atan",  std::atan,  nullptr,    kOneOperand, nullptr,  -10,   10},
    {"atan2", nullptr,    std::atan2, 1.5,         nullptr,  -10,   10},
    {"sinh",  std::sinh,  nullptr,    kOneOperand, nullptr,  -10,   10},
    {"cosh",  std::cosh,  nullptr,    kOneOperand, nullptr,  -10,   10},
    {"tanh",  std::tanh,  nullptr,    kOneOperand, nullptr,  -10,   10},
    {"asinh", std::asinh, nullptr,    kOneOperand, nullptr,  -10,   10},
    {"acosh", std::acosh, nullptr,    kOneOperand, nullptr,  1,     10},
    {"atanh", std::atanh, nullptr,    kOneOperand, nullptr,  -0.99, 0.99},
    {"exp",   std::exp,   nullptr,    kOneOperand, nullptr,  -10,   10},
    {"exp2",  std::exp2,  nullptr,    kOneOperand, RawF2xm1, -1,    1},
    {"exp10", Exp10,      nullptr,    kOneOperand, nullptr,  -10,   10},
    {"ln",    std::log,   nullptr,    kOneOperand, RawFyl2x, 1e-3,  1e3},
    {"log2",  std::log2,  nullptr,    kOneOperand, nullptr,  1e-3,  1e3},
    {"log10", std::log10, nullptr,    kOneOperand, nullptr,  1e-3,  1e3},
    {"pow",   nullptr,    std::pow,   1.37,        nullptr,  0.1,   10},
    {"cbrt",  std::cbrt,  nullptr,    kOneOperand, nullptr,  -1e3,  1e3},
};
// clang-format on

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

double TimeLibm(const Row& row, const double* args, int chain) {
  double sum = 0, last = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kArguments; ++i) {
    const double a = chain ? args[i] + 0 * last : args[i];
    last = row.libm ? row.libm(a) : row.libm2(a, row.second);
    sum += last;
  }
  const double ns = NsPerCall(start);
  Sink = sum;
  return ns;
}

struct Best {
  double oursThroughput = HUGE_VAL, oursLatency = HUGE_VAL;
  double libmThroughput = HUGE_VAL, libmLatency = HUGE_VAL;
  double rawThroughput = HUGE_VAL, rawLatency = HUGE_VAL;
};

void KeepSmaller(double& best, double ns) {
  if (ns < best) best = ns;
}

void Measure(const Row& row, const double* args, int rounds, Best& best) {
  const uint32_t entry = ExprFunctionTable[BuiltinIndex(row.name)];
  const uint32_t raw = uint32_t(reinterpret_cast<uintptr_t>(row.raw));
  for (int round = 0; round < rounds; ++round) {
    KeepSmaller(best.oursThroughput, TimeEntry(entry, args, 0, row.second));
    KeepSmaller(best.libmThroughput, TimeLibm(row, args, 0));
    if (row.raw) KeepSmaller(best.rawThroughput, TimeEntry(raw, args, 0, kOneOperand));
    KeepSmaller(best.oursLatency, TimeEntry(entry, args, 1, row.second));
    KeepSmaller(best.libmLatency, TimeLibm(row, args, 1));
    if (row.raw) KeepSmaller(best.rawLatency, TimeEntry(raw, args, 1, kOneOperand));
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

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
  PrintProcessor();
  std::printf("ns per call, the smallest of %d rounds of %d calls; ratio = C library / ours "
              "(1 or more: ours no slower)\n",
              rounds, int(kArguments));
  std::printf("%-6s | %8s %8s %6s | %8s %8s %6s | %8s %8s\n", "", "through", "", "", "latency",
              "", "", "x87 instr", "");
  std::printf("%-6s | %8s %8s %6s | %8s %8s %6s | %8s %8s\n", "", "ours", "libm", "ratio", "ours",
              "libm", "ratio", "through", "latency");
  std::mt19937_64 random(20261216);
  static double args[kArguments];
  double logThroughput = 0, logLatency = 0;  // sums of log(ours / C library)
  for (const Row& row : kRows) {
    std::uniform_real_distribution<double> draw(row.low, row.high);
    for (double& a : args) a = draw(random);
    Best best;
    Measure(row, args, rounds, best);
    std::printf("%-6s | %8.2f %8.2f %6.2f | %8.2f %8.2f %6.2f |", row.name, best.oursThroughput,
                best.libmThroughput, best.libmThroughput / best.oursThroughput, best.oursLatency,
                best.libmLatency, best.libmLatency / best.oursLatency);
    if (row.raw)
      std::printf(" %8.2f %8.2f\n", best.rawThroughput, best.rawLatency);
    else
      std::printf(" %8s %8s\n", "-", "-");
    logThroughput += std::log(best.oursThroughput / best.libmThroughput);
    logLatency += std::log(best.oursLatency / best.libmLatency);
  }
  const int count = int(sizeof kRows / sizeof kRows[0]);
  std::printf("geomean of ours / C library over %d built-ins: throughput %.2f, latency %.2f\n",
              count, std::exp(logThroughput / count), std::exp(logLatency / count));
  return 0;
}
