// Each row the emitter writes against its encoding in the processor manual.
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
  OpcodeIndex row;
  uint32_t operand;
};

constexpr uint32_t kAddress = 0x12345678;

// clang-format off
const FormCase kForms[] = {
    {"DD0578563412", kOpFldMem, kAddress},    // FLD m64fp: DD /0
    {"DD1D78563412", kOpFstpMem, kAddress},   // FSTP m64fp: DD /3
    {"DC0578563412", kOpFaddMem, kAddress},   // FADD m64fp: DC /0
    {"DC0D78563412", kOpFmulMem, kAddress},   // FMUL m64fp: DC /1
    {"DC2578563412", kOpFsubMem, kAddress},   // FSUB m64fp: DC /4
    {"DC2D78563412", kOpFsubrMem, kAddress},  // FSUBR m64fp: DC /5
    {"DC3578563412", kOpFdivMem, kAddress},   // FDIV m64fp: DC /6
    {"DC3D78563412", kOpFdivrMem, kAddress},  // FDIVR m64fp: DC /7
    {"DEC1", kOpFaddp, 0},    // FADDP ST(1),ST(0): DE C0+i
    {"DEC9", kOpFmulp, 0},    // FMULP ST(1),ST(0): DE C8+i
    {"DEE9", kOpFsubp, 0},    // FSUBP ST(1),ST(0): DE E8+i
    {"DEE1", kOpFsubrp, 0},   // FSUBRP ST(1),ST(0): DE E0+i
    {"DEF9", kOpFdivp, 0},    // FDIVP ST(1),ST(0): DE F8+i
    {"DEF1", kOpFdivrp, 0},   // FDIVRP ST(1),ST(0): DE F0+i
    {"D8C8", kOpFsqr, 0},     // FMUL ST(0),ST(0): D8 C8+i
    {"D9E8", kOpFld1, 0},
    {"D9E0", kOpFchs, 0},
    {"D9E1", kOpFabs, 0},
    {"D9FA", kOpFsqrt, 0},
    {"D9FE", kOpFsin, 0},
    {"D9FF", kOpFcos, 0},
    {"D9FC", kOpFrndint, 0},
    {"DDD8", kOpFpop, 0},     // FSTP ST(0): DD D8+i
    {"FF3578563412", kOpPushMem, kAddress},        // PUSH r/m32: FF /6
    {"FF1578563412", kOpCallMem, kAddress},        // CALL r/m32: FF /2
    {"FF148578563412", kOpCallIndexed, kAddress},  // SIB: scale 4, EAX, disp32
    {"FF248578563412", kOpJmpIndexed, kAddress},   // JMP r/m32: FF /4, the same SIB
    {"83C4F8", kOpAddEsp, uint32_t(-8)},    // ADD r/m32, imm8: 83 /0 ib
    {"83C478", kOpAddEsp, 120},
    {"83C47F", kOpAddEsp, 127},             // the ends of a signed byte
    {"83C480", kOpAddEsp, uint32_t(-128)},
    {"DD1C24", kOpFstpEsp, 0},     // FSTP m64fp [ESP]
    {"B878563412", kOpMovEaxImm, kAddress},
    {"90", kOpNop, 0},
    {"C3", kOpRet, 0},
};
// clang-format on

TEST(Emit, EveryFormHasTheManualsBytes) {
  for (const FormCase& c : kForms) {
    Assembler a;
    a.Emit(c.row, c.operand);
    EXPECT_FALSE(a.Failed()) << c.expected;
    EXPECT_EQ(Hex(a), c.expected);
  }
}

TEST(Emit, AnImmediateBeyondASignedByteIsAnErrorNotBytes) {
  for (int immediate : {128, -129, 1000, -100000}) {
    Assembler a;
    a.Emit(kOpAddEsp, uint32_t(immediate));
    EXPECT_TRUE(a.Failed()) << immediate;
    EXPECT_EQ(a.Size(), 0);
  }
}

// The staging buffer holds offset 0 and the 200 bytes of the routine; a form
// that would cross its end is refused whole and nothing after it is written.
TEST(Emit, AFormThatDoesNotFitFailsAndWritesNothing) {
  Assembler a;
  for (int i = 0; i < vorn::kStagingSize - 2; ++i) a.Emit(kOpNop);
  a.Emit(kOpFld1);
  EXPECT_FALSE(a.Failed());
  EXPECT_EQ(a.Size(), vorn::kStagingSize);
  a.Emit(kOpRet);
  EXPECT_TRUE(a.Failed());
  EXPECT_EQ(a.Size(), vorn::kStagingSize);

  Assembler b;
  for (int i = 0; i < vorn::kStagingSize - 5; ++i) b.Emit(kOpNop);
  b.Emit(kOpFldMem, kAddress);  // 6 bytes into 5
  EXPECT_TRUE(b.Failed());
  EXPECT_EQ(b.Size(), vorn::kStagingSize - 5);
  b.Emit(kOpNop);  // nothing after a failure
  EXPECT_EQ(b.Size(), vorn::kStagingSize - 5);
}

}  // namespace
