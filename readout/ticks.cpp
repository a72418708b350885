#include "readout/ticks.h"

#include <cpuid.h>
#include <sys/prctl.h>

#include <cstdio>

char CpuVendor[13];
uint8_t TimingAvailable;
uint32_t BaselineTicks;

// Returns at once (ticks_asm.S): the call and return that every loop of runs
// pays, without the routine.
extern "C" void EmptyRoutine();

namespace {

enum : int {
  kRepetitions = 1000,
  kLoopRounds = 5,
};
enum : uint32_t {
  kStartMinimum = 0xFFFF0000u,
  kTimeStampCounterBit = 1u << 4,  // CPUID leaf 1, EDX
};

const char kNotAvailable[] = "NOT AVAILABLE";

bool HasTimeStampCounter() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx & kTimeStampCounterBit) != 0;
}

// False also when the kernel cannot say: RDTSC would then be a gamble.
bool MayReadTimeStamp() {
  int state = 0;
  if (prctl(PR_GET_TSC, &state, 0, 0, 0) != 0) return false;
  return state == PR_TSC_ENABLE;
}

// The low 32 bits of end less those of start, modulo 2^32.
uint32_t Duration(const uint64_t& start, const uint64_t& end) {
  return uint32_t(end) - uint32_t(start);
}

struct Measurement {
  HostRoutine routine;
  TimeStampReader read;
  uint32_t routineMinimum;
};

// The smallest duration of a reading pair with nothing between the readings.
uint32_t MeasureEmptyPair(TimeStampReader read) {
  uint64_t start, end;
  uint32_t minimum = kStartMinimum;
  for (int i = 0; i < kRepetitions; ++i) {
    read(&start);
    read(&end);
    uint32_t duration = Duration(start, end);
    if (duration < minimum) minimum = duration;
  }
  return minimum;
}

// The smallest duration of a reading pair around one run of the routine.
uint32_t MeasureRoutine(HostRoutine routine, TimeStampReader read) {
  uint64_t start, end;
  uint32_t minimum = kStartMinimum;
  for (int i = 0; i < kRepetitions; ++i) {
    read(&start);
    routine();
    read(&end);
    uint32_t duration = Duration(start, end);
    if (duration < minimum) minimum = duration;
  }
  return minimum;
}

void MeasureBoth(void* context) {
  Measurement& m = *static_cast<Measurement*>(context);
  BaselineTicks = MeasureEmptyPair(m.read);
  m.routineMinimum = MeasureRoutine(m.routine, m.read);
}

struct Loop {
  HostRoutine routine;
  int runs;
  TimeStampReader read;
  uint64_t ticks;
};

// The counter once before and once after the runs in a row, all 64 bits.
void TimeLoop(void* context) {
  Loop& loop = *static_cast<Loop*>(context);
  uint64_t start, end;
  loop.read(&start);
  for (int i = 0; i < loop.runs; ++i) loop.routine();
  loop.read(&end);
  loop.ticks = end - start;
}

uint64_t GuardedLoopTicks(HostRoutine routine, int runs, TimeStampReader read) {
  Loop loop{routine, runs, read, 0};
  GuardedCall(TimeLoop, &loop);
  return loop.ticks;
}

}  // namespace

double LoopTicksPerRun(HostRoutine routine, int runs, TimeStampReader read) {
  uint64_t emptyLoop = UINT64_MAX;
  uint64_t routineLoop = UINT64_MAX;
  // The two loops alternate, so that a change of clock speed meets both.
  for (int round = 0; round < kLoopRounds; ++round) {
    const uint64_t empty = GuardedLoopTicks(EmptyRoutine, runs, read);
    if (empty < emptyLoop) emptyLoop = empty;
    const uint64_t full = GuardedLoopTicks(routine, runs, read);
    if (full < routineLoop) routineLoop = full;
  }
  return routineLoop > emptyLoop ? double(routineLoop - emptyLoop) / runs : 0.0;
}

void MeasureLoopTicks(HostRoutine routine, char* text, TimeStampReader read) {
  if (TimingAvailable == 0) {
    snprintf(text, kLoopTickTextSize, "%s", kNotAvailable);
    return;
  }
  const double perRun = LoopTicksPerRun(routine, kLoopRuns, read);
  snprintf(text, kLoopTickTextSize, "%.1f", perRun);
}

uint8_t TimingDecision(const char* vendor, bool hasTimeStampCounter, bool mayReadTimeStamp) {
  return vendor[0] != '\0' && hasTimeStampCounter && mayReadTimeStamp ? 1 : 0;
}

void DecideTimingAvailable() {
  // Leaf 1 exists only where leaf 0 reported a vendor; ask nothing more otherwise.
  bool vendor = CpuVendor[0] != '\0';
  TimingAvailable = TimingDecision(CpuVendor, vendor && HasTimeStampCounter(),
                                   vendor && MayReadTimeStamp());
}

void MeasureTicks(HostRoutine routine, char* text, TimeStampReader read) {
  if (TimingAvailable == 0) {
    snprintf(text, kTickTextSize, "%s", kNotAvailable);
    return;
  }
  Measurement m{routine, read, 0};
  GuardedCall(MeasureBoth, &m);
  snprintf(text, kTickTextSize, "%u", unsigned(m.routineMinimum - BaselineTicks));
}
