// A user function that runs a routine of its own while the routine that
// called it is under way: the inner guard must not disarm the outer one, the
// outer routine's x87 stack and constants must survive, and a compile
// meanwhile is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "runner/run_routine.h"

extern "C" void NestedFn();

namespace {

// Static, so below 2 GiB in this -no-pie executable.
uint8_t outerCode[kExprCodeBufferSize];
uint8_t innerCode[kExprCodeBufferSize];
uint8_t scratchCode[kExprCodeBufferSize];
double outerResult;
double innerResult;

// What the user function saw while it ran.
struct Seen {
  int32_t compileResult;
  bool scratchUntouched;
  const char* innerFault;
  char innerMessage[Exception::kMessageSize];
};
Seen seen;

}  // namespace

// Tries a compile, then runs the inner routine (which faults) and returns 5.
extern "C" double NestedBody() {
  int32_t position = -1;
  std::memset(scratchCode, 0xA5, sizeof scratchCode);
  seen.compileResult = ExprCompile("2", scratchCode, &innerResult, &position);
  seen.scratchUntouched = scratchCode[0] == 0xA5 && scratchCode[1] == 0xA5;
  try {
    RunRoutine(innerCode, kExprCodeBufferSize);
    seen.innerFault = nullptr;
  } catch (const Exception& e) {
    std::snprintf(seen.innerMessage, sizeof seen.innerMessage, "%s", e.Message());
    seen.innerFault = seen.innerMessage;
  }
  return 5.0;
}

namespace {

class NestedRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(ExprSetVariable("x", 1.0), kExprOk);
    ASSERT_EQ(ExprSetVariable("y", 2.0), kExprOk);
    ASSERT_EQ(ExprAddFunction("Nested", reinterpret_cast<const void*>(&NestedFn)), kExprOk);
    LoadProcessControlWord();
  }
  void SetUp() override {
    seen = Seen{};
    int32_t position;
    // sqrt(-x) reads no constant, so the outer compile cannot disturb it.
    ASSERT_EQ(ExprCompile("sqrt(-x)", innerCode, &innerResult, &position), kExprOk);
  }
  void CompileOuter(const char* text) {
    int32_t position;
    ASSERT_EQ(ExprCompile(text, outerCode, &outerResult, &position), kExprOk) << text;
  }
};

TEST_F(NestedRun, TheOuterRoutineKeepsItsStackAndConstants) {
  // The left sum is computed first and held in a register while the second
  // call runs; 0.25 is a constant the refused compile inside would have
  // replaced.
  CompileOuter("(x*3 + Nested()*0.25) + Nested()");
  outerResult = 0;
  RunRoutine(outerCode, kExprCodeBufferSize);
  EXPECT_EQ(outerResult, 3 + 5 * 0.25 + 5);
  EXPECT_EQ(seen.compileResult, kExprRoutineRunning);
  EXPECT_TRUE(seen.scratchUntouched) << "a refused compile wrote code";
  ASSERT_NE(seen.innerFault, nullptr) << "sqrt(-1) inside ran without a fault";
  EXPECT_STREQ(seen.innerFault, "Invalid floating point operation");
}

TEST_F(NestedRun, AFaultOfTheOuterRoutineAfterTheInnerOneIsStillCaught) {
  CompileOuter("Nested() + 1/(y-2)");
  try {
    RunRoutine(outerCode, kExprCodeBufferSize);
    ADD_FAILURE() << "1/(y-2) ran without a fault";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.Message(), "Floating point division by zero");
  }
  EXPECT_STREQ(seen.innerFault, "Invalid floating point operation");
}

TEST_F(NestedRun, CompilingWorksAgainOnceTheRunHasEnded) {
  CompileOuter("Nested()");
  RunRoutine(outerCode, kExprCodeBufferSize);
  EXPECT_EQ(outerResult, 5.0);
  int32_t position;
  EXPECT_EQ(ExprCompile("2", scratchCode, &innerResult, &position), kExprOk);
  try {
    CompileOuter("1/(y-2)");
    RunRoutine(outerCode, kExprCodeBufferSize);
  } catch (const Exception&) {
  }
  EXPECT_EQ(ExprCompile("2", scratchCode, &innerResult, &position), kExprOk)
      << "a faulted run still counts as under way";
}

}  // namespace
