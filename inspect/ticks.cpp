#include "inspect/ticks.h"

#include <cpuid.h>
#include <sys/prctl.h>

#include <cstdio>

char CpuVendor[13];
uint8_t TimingAvailable;
uint32_t BaselineTicks;

namespace {

enum : int { kRepetitions = 1000 };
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

}  // namespace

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
