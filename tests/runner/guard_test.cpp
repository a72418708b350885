#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdio>

#include "classlib/exception.h"
#include "runner/host_code.h"
#include "runner/run_routine.h"
#include "tests/support/hand_routine.h"

namespace {

// Cells the hand-made routines name; static data of a -no-pie test program,
// so below 2 GiB.
double zero = 0.0;
double minusOne = -1.0;
double huge = 1e308;
double result;
uint32_t nullEntry = 0;

// fld1; fld1; faddp; fstp [result]; ret: stores 2.
HandRoutine OnePlusOne() {
  return HandRoutine().Op({0xD9, 0xE8, 0xD9, 0xE8, 0xDE, 0xC1, 0xDD, 0x1D}).Address(&result).Op({0xC3});
}

// The control word in force, without its reserved bit 6, which the unit
// always stores as 1 (0x1332 reads back as 0x1372).
uint16_t ControlWord() {
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word & ~0x0040;
}

TEST(Guard, RunsARoutineUnderTheProcessControlWord) {
  result = 0;
  OnePlusOne().Run();
  EXPECT_EQ(result, 2.0);
  EXPECT_EQ(ControlWord(), kProcessControlWord);
}

struct FaultCase {
  const char* name;
  HandRoutine routine;
  const char* message;
};

class FpuFault : public testing::TestWithParam<int> {};

const FaultCase& Fault(int i) {
  static const FaultCase cases[] = {
      // 1 / 0: fld1; fld [zero]; fdivp; fstp [result]
      {"division_by_zero",
       HandRoutine().Op({0xD9, 0xE8, 0xDD, 0x05}).Address(&zero).Op({0xDE, 0xF9, 0xDD, 0x1D})
           .Address(&result).Op({0xC3}),
       "Floating point division by zero"},
      // 1e308 * 1e308 fits the extended register; its store into a double
      // overflows at the routine's last x87 instruction.
      {"overflow_at_final_store",
       HandRoutine().Op({0xDD, 0x05}).Address(&huge).Op({0xDC, 0x0D}).Address(&huge)
           .Op({0xDD, 0x1D}).Address(&result).Op({0xC3}),
       "Floating point overflow"},
      // sqrt(-1): fld [minusOne]; fsqrt; fstp [result]
      {"invalid_operation",
       HandRoutine().Op({0xDD, 0x05}).Address(&minusOne).Op({0xD9, 0xFA, 0xDD, 0x1D})
           .Address(&result).Op({0xC3}),
       "Invalid floating point operation"},
      // fpop on an empty stack: a stack fault
      {"stack_underflow", HandRoutine().Op({0xDD, 0xD8, 0xC3}), "Invalid floating point operation"},
  };
  return cases[i];
}

TEST_P(FpuFault, ThrowsTheMessageAndTheNextRunWorks) {
  const FaultCase& c = Fault(GetParam());
  result = -7;
  try {
    c.routine.Run();
    ADD_FAILURE() << c.name << " ran without a fault";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.Message(), c.message) << c.name;
  }
  EXPECT_EQ(result, -7) << "the faulting store reached the result";
  EXPECT_EQ(ControlWord(), kProcessControlWord);
  OnePlusOne().Run();
  EXPECT_EQ(result, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FpuFault, testing::Range(0, 4),
                         [](const auto& info) { return std::string(Fault(info.param).name); });

TEST(Guard, AReadOfABadAddressIsAnAccessViolation) {
  // fld qword [00000010]: the routine's first instruction faults.
  const HandRoutine routine = HandRoutine().Op({0xDD, 0x05, 0x10, 0, 0, 0, 0xDD, 0xD8, 0xC3});
  char expected[Exception::kMessageSize];
  std::snprintf(expected, sizeof expected,
                "Access violation at address %08lX. Read of address 00000010",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(HostCodeArea())));
  try {
    routine.Run();
    ADD_FAILURE() << "no fault";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.Message(), expected);
  }
  OnePlusOne().Run();
  EXPECT_EQ(result, 2.0);
}

TEST(Guard, ACallThroughAnEmptyCellIsAnAccessViolation) {
  // call [nullEntry], which holds 0.
  const HandRoutine routine = HandRoutine().Op({0xFF, 0x15}).Address(&nullEntry).Op({0xC3});
  try {
    routine.Run();
    ADD_FAILURE() << "no fault";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.Message(), "Access violation at address 00000000. Execution of address 00000000");
  }
  EXPECT_EQ(ControlWord(), kProcessControlWord);
  OnePlusOne().Run();
  EXPECT_EQ(result, 2.0);
}

// One guard around many calls, as a timing loop uses it.
void RunTwice(void* entry) {
  (*static_cast<HostRoutine*>(entry))();
  result += 1;
  (*static_cast<HostRoutine*>(entry))();
}

TEST(Guard, GuardsABodyOfSeveralCalls) {
  HostRoutine entry = OnePlusOne().Prepare();
  result = 0;
  GuardedCall(RunTwice, &entry);
  EXPECT_EQ(result, 2.0);
}

void Throws(void*) { throw Exception("from the body"); }

TEST(GuardDeathTest, ASignalOutsideAGuardedCallKeepsItsDefaultAction) {
  // A body that throws must not leave the guard armed.
  EXPECT_THROW(GuardedCall(Throws, nullptr), Exception);
  EXPECT_EXIT(raise(SIGSEGV), testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(raise(SIGFPE), testing::KilledBySignal(SIGFPE), "");
}

}  // namespace
