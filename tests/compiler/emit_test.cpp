// Each emitter form against its encoding in the processor manual.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "vorn/emit.h"

using vorn::Assembler;

namespace {

std::string Hex(const Assembler& a) {
  std::string s;
  char b[3];
  for (int i = 0; i < a.Size(); ++i) {
    snprintf(b, sizeof b, "%02X", a.Bytes()[i]);
    s += b;
  }
  return s;
}

struct FormCase {
  const char* expected;
  void (*emit)(Assembler&);
};

constexpr uint32_t kAddress = 0x12345678;

// clang-format off
const FormCase kForms[] = {
    {"DD0578563412", [](Assembler& a) { a.FldMem(kAddress); }},    // FLD m64fp: DD /0
    {"DD1D78563412", [](Assembler& a) { a.FstpMem(kAddress); }},   // FSTP m64fp: DD /3
    {"DC0578563412", [](Assembler& a) { a.FaddMem(kAddress); }},   // FADD m64fp: DC /0
    {"DC0D78563412", [](Assembler& a) { a.FmulMem(kAddress); }},   // FMUL m64fp: DC /1
    {"DC2578563412", [](Assembler& a) { a.FsubMem(kAddress); }},   // FSUB m64fp: DC /4
    {"DC2D78563412", [](Assembler& a) { a.FsubrMem(kAddress); }},  // FSUBR m64fp: DC /5
    {"DC3578563412", [](Assembler& a) { a.FdivMem(kAddress); }},   // FDIV m64fp: DC /6
    {"DC3D78563412", [](Assembler& a) { a.FdivrMem(kAddress); }},  // FDIVR m64fp: DC /7
    {"DEC1", [](Assembler& a) { a.Faddp(); }},    // FADDP ST(1),ST(0): DE C0+i
    {"DEC9", [](Assembler& a) { a.Fmulp(); }},    // FMULP ST(1),ST(0): DE C8+i
    {"DEE9", [](Assembler& a) { a.Fsubp(); }},    // FSUBP ST(1),ST(0): DE E8+i
    {"DEE1", [](Assembler& a) { a.Fsubrp(); }},   // FSUBRP ST(1),ST(0): DE E0+i
    {"DEF9", [](Assembler& a) { a.Fdivp(); }},    // FDIVP ST(1),ST(0): DE F8+i
    {"DEF1", [](Assembler& a) { a.Fdivrp(); }},   // FDIVRP ST(1),ST(0): DE F0+i
    {"D8C8", [](Assembler& a) { a.Fsqr(); }},     // FMUL ST(0),ST(0): D8 C8+i
    {"D9E8", [](Assembler& a) { a.Fld1(); }},
    {"D9E0", [](Assembler& a) { a.Fchs(); }},
    {"D9E1", [](Assembler& a) { a.Fabs(); }},
    {"D9FA", [](Assembler& a) { a.Fsqrt(); }},
    {"D9FE", [](Assembler& a) { a.Fsin(); }},
    {"D9FF", [](Assembler& a) { a.Fcos(); }},
    {"D9FC", [](Assembler& a) { a.Frndint(); }},
    {"DDD8", [](Assembler& a) { a.Fpop(); }},     // FSTP ST(0): DD D8+i
    {"FF3578563412", [](Assembler& a) { a.PushMem(kAddress); }},        // PUSH r/m32: FF /6
    {"FF1578563412", [](Assembler& a) { a.CallMem(kAddress); }},        // CALL r/m32: FF /2
    {"FF148578563412", [](Assembler& a) { a.CallIndexed(kAddress); }},  // SIB: scale 4, EAX, disp32
    {"83C4F8", [](Assembler& a) { a.AddEsp(-8); }},    // ADD r/m32, imm8: 83 /0 ib
    {"83C478", [](Assembler& a) { a.AddEsp(120); }},
    {"DD1C24", [](Assembler& a) { a.FstpEsp(); }},     // FSTP m64fp [ESP]
    {"B878563412", [](Assembler& a) { a.MovEax(kAddress); }},
    {"90", [](Assembler& a) { a.Nop(); }},
    {"C3", [](Assembler& a) { a.Ret(); }},
};
// clang-format on

TEST(Emit, EveryFormHasTheManualsBytes) {
  for (const FormCase& c : kForms) {
    Assembler a;
    c.emit(a);
    EXPECT_FALSE(a.Failed());
    EXPECT_EQ(Hex(a), c.expected);
  }
}

TEST(Emit, AnImmediateBeyondASignedByteIsAnErrorNotBytes) {
  for (int immediate : {128, -129, 1000}) {
    Assembler a;
    a.AddEsp(immediate);
    EXPECT_TRUE(a.Failed()) << immediate;
    EXPECT_EQ(a.Size(), 0);
  }
}

// The staging buffer holds offset 0 and the 200 bytes of the routine; a form
// that would cross its end is refused whole and nothing after it is written.
TEST(Emit, AFormThatDoesNotFitFailsAndWritesNothing) {
  Assembler a;
  for (int i = 0; i < vorn::kStagingSize - 2; ++i) a.Nop();
  a.Fld1();
  EXPECT_FALSE(a.Failed());
  EXPECT_EQ(a.Size(), vorn::kStagingSize);
  a.Ret();
  EXPECT_TRUE(a.Failed());
  EXPECT_EQ(a.Size(), vorn::kStagingSize);

  Assembler b;
  for (int i = 0; i < vorn::kStagingSize - 5; ++i) b.Nop();
  b.FldMem(kAddress);  // 6 bytes into 5
  EXPECT_TRUE(b.Failed());
  EXPECT_EQ(b.Size(), vorn::kStagingSize - 5);
  b.Nop();  // nothing after a failure
  EXPECT_EQ(b.Size(), vorn::kStagingSize - 5);
}

}  // namespace
