// The tick figures against a scripted clock, the decision whether to time at
// all, and real timings of two routines of different cost.
#include "readout/ticks.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/vorn.h"
#include "runner/run_routine.h"

namespace {

// A scripted clock: every reading returns the counter and advances it by
// kReadCost; a run of the routine advances it by RoutineCost(run). The first
// 2000 readings belong to the empty pairs.
enum : uint32_t { kReadCost = 7 };
uint64_t Clock;
int Readings;
int Runs;
uint32_t (*RoutineCost)(int run);

void ScriptedRead(uint64_t* cell) {
  *cell = Clock;
  Clock += kReadCost;
  ++Readings;
}

void ScriptedRoutine() {
  Clock += RoutineCost(Runs);
  ++Runs;
}

std::string Measure(uint64_t startClock, uint32_t (*cost)(int)) {
  Clock = startClock;
  Readings = 0;
  Runs = 0;
  RoutineCost = cost;
  char text[kTickTextSize];
  strcpy(text, "unchanged");
  MeasureTicks(ScriptedRoutine, text, ScriptedRead);
  return text;
}

class TicksTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = TimingAvailable; TimingAvailable = 1; }
  void TearDown() override { TimingAvailable = saved; }
  uint8_t saved = 0;
};

TEST_F(TicksTest, FigureIsTheSmallestRunLessTheEmptyPair) {
  struct Case {
    const char* what;
    uint64_t start;
    uint32_t (*cost)(int);
    const char* text;
  };
  const Case cases[] = {
      {"no cost: the baseline itself", 0, [](int) { return 0u; }, "0"},
      {"constant cost", 1000, [](int) { return 50u; }, "50"},
      {"the minimum, not the mean", 0, [](int run) { return run == 617 ? 12u : 90u; }, "12"},
      {"the first run can be the minimum", 0, [](int run) { return run == 0 ? 3u : 4u; }, "3"},
      {"across the wrap of the low half", 0xFFFFF000u, [](int) { return 40u; }, "40"},
      {"across the wrap of the whole counter", 0xFFFFFFFFFFFFF000ull, [](int) { return 40u; },
       "40"},
      // A duration that looks negative modulo 2^32: one tick below the
      // baseline.
      {"one tick below", 0, [](int) { return uint32_t(-1); }, "4294967295"},
      // Every routine duration is above 0xFFFF0000: the start value stays.
      {"no duration below the start", 0,
       [](int run) { return 0xFFFF0000u - kReadCost + 1 + run % 0x8000; }, "4294901753"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Measure(c.start, c.cost), c.text) << c.what;
    EXPECT_EQ(BaselineTicks, kReadCost) << c.what;
    EXPECT_EQ(Readings, 4000) << c.what;
    EXPECT_EQ(Runs, 1000) << c.what;
  }
}

// A reader whose readings always lie more than 0xFFFF0000 apart.
uint64_t WideClock;
void WideRead(uint64_t* cell) {
  *cell = WideClock;
  WideClock += 0xFFFF8000u;
}
void Nothing() {}

TEST_F(TicksTest, StartingMinimumBoundsBothLoops) {
  WideClock = 0;
  char text[kTickTextSize];
  MeasureTicks(Nothing, text, WideRead);
  EXPECT_EQ(BaselineTicks, 0xFFFF0000u);
  EXPECT_STREQ(text, "0");
}

TEST_F(TicksTest, BaselineIsRenewedEachTime) {
  Measure(0, [](int) { return 1u; });
  BaselineTicks = 12345;
  EXPECT_EQ(Measure(0, [](int) { return 5u; }), "5");
  EXPECT_EQ(BaselineTicks, kReadCost);
}

TEST_F(TicksTest, WithoutTimingNothingRuns) {
  TimingAvailable = 0;
  EXPECT_EQ(Measure(0, [](int) { return 5u; }), "NOT AVAILABLE");
  EXPECT_EQ(Runs, 0);
  EXPECT_EQ(Readings, 0);
}

// The loop figure on the scripted clock: the empty routine of the loop
// leaves the clock alone, so each empty loop lasts one reading, kReadCost.
double LoopFigure(uint32_t (*cost)(int), int runs) {
  Clock = 0;
  Readings = 0;
  Runs = 0;
  RoutineCost = cost;
  return LoopTicksPerRun(ScriptedRoutine, runs, ScriptedRead);
}

TEST_F(TicksTest, LoopFigureIsTheSmallestLoopLessTheEmptyOnePerRun) {
  struct Case {
    const char* what;
    uint32_t (*cost)(int);
    double perRun;
  };
  const Case cases[] = {
      {"no cost", [](int) { return 0u; }, 0.0},
      {"constant cost", [](int) { return 50u; }, 50.0},
      {"a fraction of a tick", [](int run) { return run % 4 == 0 ? 1u : 0u; }, 0.25},
      {"the smallest round, not the first", [](int run) { return run < 1000 ? 90u : 40u; }, 40.0},
      {"the smallest round, not the last", [](int run) { return run < 4000 ? 40u : 90u; }, 40.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(LoopFigure(c.cost, 1000), c.perRun) << c.what;
}

TEST_F(TicksTest, LoopFigureTextHasOneDecimal) {
  RoutineCost = [](int run) { return run % 2 == 0 ? 3u : 4u; };
  Clock = 0;
  Runs = 0;
  char text[kLoopTickTextSize];
  MeasureLoopTicks(ScriptedRoutine, text, ScriptedRead);
  EXPECT_STREQ(text, "3.5");
  TimingAvailable = 0;
  Runs = 0;
  Readings = 0;
  MeasureLoopTicks(ScriptedRoutine, text, ScriptedRead);
  EXPECT_STREQ(text, "NOT AVAILABLE");
  EXPECT_EQ(Runs, 0);
  EXPECT_EQ(Readings, 0);
}

TEST(TimingDecisionTest, NeedsVendorCounterAndPermission) {
  const char vendor[13] = "GenuineIntel";
  const char none[13] = {};
  EXPECT_EQ(TimingDecision(vendor, true, true), 1);
  EXPECT_EQ(TimingDecision(none, true, true), 0);
  EXPECT_EQ(TimingDecision(vendor, false, true), 0);
  EXPECT_EQ(TimingDecision(vendor, true, false), 0);
}

TEST(ProbeTest, VendorFromLeafZero) {
  char buffer[13];
  memset(buffer, 0x5A, sizeof buffer);
  ProbeCpu(buffer);
  EXPECT_EQ(buffer[12], 0x5A) << "byte 12 is never written";
  // The x86-64 processors this runs on all report a vendor of 12 printable
  // characters.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(buffer[i] >= 0x20 && buffer[i] < 0x7F) << i;
}

TEST(ProbeTest, ProcessThatMayNotReadTheCounter) {
  memset(CpuVendor, 0, sizeof CpuVendor);
  ProbeCpu(CpuVendor);
  DecideTimingAvailable();
  EXPECT_EQ(TimingAvailable, 1) << "this machine has and allows RDTSC";
  ASSERT_EQ(prctl(PR_SET_TSC, PR_TSC_SIGSEGV, 0, 0, 0), 0);
  DecideTimingAvailable();
  EXPECT_EQ(TimingAvailable, 0);
  ASSERT_EQ(prctl(PR_SET_TSC, PR_TSC_ENABLE, 0, 0, 0), 0);
  memset(CpuVendor, 0, sizeof CpuVendor);
  DecideTimingAvailable();
  EXPECT_EQ(TimingAvailable, 0) << "no vendor";
}

// Real timings: compiled, rewritten for this host and timed.
uint8_t Code[kExprCodeBufferSize];
double Result;

// The figure wraps modulo 2^32: a short routine whose best run beats the best
// empty pair by a few ticks shows a number just below 2^32. Read as a signed
// difference, that is a small negative number.
int32_t SmallestFigure(const char* expression) {
  int32_t position = 0;
  EXPECT_EQ(ExprCompile(expression, Code, &Result, &position), kExprOk) << expression;
  HostRoutine routine = PrepareRoutine(Code + 1, kExprRoutineLimit);
  int32_t smallest = INT32_MAX;
  for (int attempt = 0; attempt < 5; ++attempt) {
    char text[kTickTextSize];
    MeasureTicks(routine, text);
    smallest = std::min(smallest, int32_t(uint32_t(std::stoul(text))));
  }
  return smallest;
}

// Probes this processor as the program does, and skips where it may not
// read the time-stamp counter.
class RealTicksTest : public testing::Test {
 protected:
  void SetUp() override {
    memset(CpuVendor, 0, sizeof CpuVendor);
    ProbeCpu(CpuVendor);
    DecideTimingAvailable();
    if (TimingAvailable == 0) GTEST_SKIP() << "RDTSC not available here";
  }
};

TEST_F(RealTicksTest, LargerRoutineTakesMoreTicks) {
  ExprSetVariable("x", 1.0);
  ExprSetVariable("y", 2.0);
  int32_t small = SmallestFigure("x+2.5");
  // The readings are not serialised: a few built-ins' work can all overlap
  // the second reading (sin(x)+cos(y)+exp(x) has read 0), a dependent chain
  // longer than the out-of-order window cannot.
  int32_t large = SmallestFigure("sin(cos(sin(cos(sin(cos(sin(cos(x))))))))");
  EXPECT_GT(small, -100);
  EXPECT_LT(small, 100);
  EXPECT_GT(large, small + 50) << "eight built-ins in a chain cost more than one addition";
}

// sin(x) alone reads 0 as an isolated figure where the counter steps coarsely
// and its work overlaps the second reading; among runs back to back its cost
// shows.
TEST_F(RealTicksTest, LoopFigureFollowsTheCostOfABuiltIn) {
  ExprSetVariable("x", 1.0);
  double figure[2];
  const char* const expressions[] = {"x+2.5", "sin(x)"};
  for (int i = 0; i < 2; ++i) {
    int32_t position = 0;
    ASSERT_EQ(ExprCompile(expressions[i], Code, &Result, &position), kExprOk);
    figure[i] = LoopTicksPerRun(PrepareRoutine(Code + 1, kExprRoutineLimit), kLoopRuns);
  }
  EXPECT_GT(figure[1], figure[0] + 10) << "a sine costs tens of ticks more than an addition";
}

}  // namespace
