#include <gtest/gtest.h>

#include <cstdint>

#include "app/user_functions.h"
#include "runner/run_routine.h"
#include "tests/support/hand_routine.h"

namespace {

// Cells a hand-made 32-bit routine names, as generated code would: the
// arguments, the entry cells and the result. Static data of a -no-pie
// program, so below 2 GiB.
double argument[3];
double result;
uint32_t lorzEntry;
uint32_t sumEntry;

uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// push [high half]; push [low half]: a double in memory as an argument.
HandRoutine& PushDouble(HandRoutine& r, const double* cell) {
  r.Op({0xFF, 0x35}).Address(reinterpret_cast<const uint8_t*>(cell) + 4);
  return r.Op({0xFF, 0x35}).Address(cell);
}

// call [entry]; add esp, bytes; fstp [result]; ret
HandRoutine& CallAndStore(HandRoutine& r, const uint32_t* entry, uint8_t argumentBytes) {
  r.Op({0xFF, 0x15}).Address(entry).Op({0x83, 0xC4, argumentBytes});
  return r.Op({0xDD, 0x1D}).Address(&result).Op({0xC3});
}

class UserFunctions : public testing::Test {
 protected:
  void SetUp() override {
    lorzEntry = Low32(reinterpret_cast<const void*>(&LorzFn));
    sumEntry = Low32(reinterpret_cast<const void*>(&SumFn));
    result = -99;
  }
};

TEST_F(UserFunctions, LorzOfAnArgumentInMemory) {
  for (double x : {0.0, 1.0, -1.0, 2.0, 3.0}) {
    argument[0] = x;
    HandRoutine r;
    CallAndStore(PushDouble(r, &argument[0]), &lorzEntry, 8).Run();
    EXPECT_EQ(result, 1.0 / (x * x + 1.0)) << "x = " << x;
  }
}

TEST_F(UserFunctions, LorzOfAComputedArgument) {
  // fld1; fld1; faddp; add esp,-8; fstp [esp]: Lorz(1 + 1)
  HandRoutine r;
  r.Op({0xD9, 0xE8, 0xD9, 0xE8, 0xDE, 0xC1, 0x83, 0xC4, 0xF8, 0xDD, 0x1C, 0x24});
  CallAndStore(r, &lorzEntry, 8).Run();
  EXPECT_EQ(result, 0.2);
}

TEST_F(UserFunctions, SumAddsItsThreeArguments) {
  struct {
    double a, b, c, sum;
  } const cases[] = {
      {1, 2, 3, 6},
      {1e308, 1e308, -1e308, 1e308},  // a + b is kept at working precision, not narrowed
  };
  for (const auto& c : cases) {
    argument[0] = c.a;
    argument[1] = c.b;
    argument[2] = c.c;
    HandRoutine r;
    PushDouble(r, &argument[2]);
    PushDouble(r, &argument[1]);
    PushDouble(r, &argument[0]);
    CallAndStore(r, &sumEntry, 24).Run();
    EXPECT_EQ(result, c.sum) << c.a << " " << c.b << " " << c.c;
  }
}

}  // namespace
