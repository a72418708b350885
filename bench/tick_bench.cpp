// How faithful is the tick figure? For each expression of a list, the figure
// of MeasureTicks (the smallest of 1000 isolated runs, less the cost of an
// empty reading pair) beside a second measurement of the same rewritten
// routine, LoopTicksPerRun, which vorn-eval --loop-ticks prints as well: the
// counter read once before and once after a long loop of calls, less the
// same loop of calls of an empty routine, divided by the number of calls. The
// first is the latency of one run from a cold start of the pipeline; the
// second is the cost of one run among many back to back. Last come the two
// facts of the machine that the first depends on: the cost of an empty
// reading pair and the step the counter advances in.
//
// Run: build/<dir>/bench/tick_bench [calls]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "runner/run_routine.h"
#include "readout/ticks.h"

namespace {

enum : int { kDefaultCalls = 200000, kRounds = 5, kStepPairs = 1000 };

const char* const kExpressions[] = {
    "x+2.5",
    "x*y-3",
    "(x+1)/(y-4)",
    "sqrt(x*x+y*y)",
    "sin(x)",
    "sin(x)+cos(y)+exp(x)",
    "1/(1+x*(2+y*(3+x*(4+y))))",
};

uint8_t Code[kExprCodeBufferSize];
double Result;

uint32_t SmallestFigure(HostRoutine routine) {
  uint32_t best = UINT32_MAX;
  for (int round = 0; round < kRounds; ++round) {
    char text[kTickTextSize];
    MeasureTicks(routine, text);
    uint32_t figure = uint32_t(strtoul(text, nullptr, 10));
    if (figure < best) best = figure;
  }
  return best;
}

// The step the counter advances in: the greatest common divisor of the
// differences of many pairs of back-to-back readings.
uint32_t CounterStep() {
  uint32_t step = 0;
  for (int i = 0; i < kStepPairs; ++i) {
    uint64_t start, end;
    ReadTimeStamp(&start);
    ReadTimeStamp(&end);
    step = std::gcd(step, uint32_t(end - start));
  }
  return step;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? atoi(argv[1]) : kDefaultCalls;
  if (calls <= 0) calls = kDefaultCalls;
  ProbeCpu(CpuVendor);
  DecideTimingAvailable();
  if (TimingAvailable == 0) {
    printf("clock ticks: NOT AVAILABLE on this processor or process\n");
    return 0;
  }
  ExprSetVariable("x", 1.0);
  ExprSetVariable("y", 2.0);
  try {
    printf("vendor %s; %d calls per loop; minimum of %d rounds\n", CpuVendor, calls, kRounds);
    printf("%-28s %10s %14s %8s\n", "expression", "figure", "loop per call", "ratio");
    for (const char* expression : kExpressions) {
      int32_t position = 0;
      if (ExprCompile(expression, Code, &Result, &position) != kExprOk) {
        printf("%-28s does not compile\n", expression);
        continue;
      }
      HostRoutine routine = PrepareRoutine(Code + 1, kExprRoutineLimit);
      uint32_t figure = SmallestFigure(routine);
      double perCall = LoopTicksPerRun(routine, calls);
      if (perCall > 0) {
        printf("%-28s %10u %14.1f %8.2f\n", expression, figure, perCall, figure / perCall);
      } else {
        printf("%-28s %10u %14.1f %8s\n", expression, figure, perCall, "-");
      }
    }
    printf("empty reading pair: %u ticks at best; the counter advances in steps of %u\n",
           unsigned(BaselineTicks), unsigned(CounterStep()));
  } catch (const Exception& e) {
    fprintf(stderr, "tick_bench: %s\n", e.Message());
    return 1;
  }
  return 0;
}
