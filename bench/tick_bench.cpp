// How faithful is the tick figure? For each expression of a list, the figure
// of MeasureTicks (the smallest of 1000 isolated runs, less the cost of an
// empty reading pair) beside a second measurement of the same rewritten
// routine: the counter read once before and once after a long loop of calls,
// less the same loop of calls of an empty routine, divided by the number of
// calls. The first is the latency of one run from a cold start of the
// pipeline; the second is the cost of one run among many back to back.
//
// Run: build/<dir>/bench/tick_bench [calls]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/vorn.h"
#include "host/exception.h"
#include "host/run_routine.h"
#include "inspect/ticks.h"

namespace {

enum : int { kDefaultCalls = 200000, kRounds = 5 };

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
uint8_t EmptyCode[kExprCodeBufferSize] = {0x90, 0xC3};  // nop; ret
double Result;

struct Loop {
  HostRoutine routine;
  int calls;
  uint64_t ticks;
};

void TimeLoop(void* context) {
  Loop& loop = *static_cast<Loop*>(context);
  uint64_t start, end;
  ReadTimeStamp(&start);
  for (int i = 0; i < loop.calls; ++i) loop.routine();
  ReadTimeStamp(&end);
  loop.ticks = end - start;
}

// The smallest over a few rounds of the ticks of `calls` calls in a row.
uint64_t LoopTicks(HostRoutine routine, int calls) {
  uint64_t best = UINT64_MAX;
  for (int round = 0; round < kRounds; ++round) {
    Loop loop{routine, calls, 0};
    GuardedCall(TimeLoop, &loop);
    if (loop.ticks < best) best = loop.ticks;
  }
  return best;
}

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
    // The call and return that both loops pay, measured on an empty routine.
    uint64_t emptyLoop = LoopTicks(PrepareRoutine(EmptyCode + 1, kExprRoutineLimit), calls);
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
      uint64_t loop = LoopTicks(routine, calls);
      double perCall = loop > emptyLoop ? double(loop - emptyLoop) / calls : 0.0;
      if (perCall > 0) {
        printf("%-28s %10u %14.1f %8.2f\n", expression, figure, perCall, figure / perCall);
      } else {
        printf("%-28s %10u %14.1f %8s\n", expression, figure, perCall, "-");
      }
    }
  } catch (const Exception& e) {
    fprintf(stderr, "tick_bench: %s\n", e.Message());
    return 1;
  }
  return 0;
}
