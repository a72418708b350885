// The rows' names against their encodings, and the decoder on the bytes
// alone: which row, whether the form is whole within the bytes given, and the
// operand it reads. The rows are also checked against Capstone's decoding by
// the Capstone test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "forms/forms.h"

namespace {

// Each index name with the encoding the processor manual gives the form it
// names (the identifying bytes, then the SIB byte), the form's whole length
// and the listing's mnemonic for it, written apart from the table: a row
// moved, swapped or mistyped in the table fails here by name.
struct RowCase {
  OpcodeIndex index;
  const char* bytes;  // hex
  int length;
  const char* mnemonic;
};

// clang-format off
const RowCase kRows[] = {
    {kOpFaddp,       "DEC1",   2, "fadd"},             // FADDP ST(1), ST(0): DE C0+i
    {kOpFaddMem,     "DC05",   6, "fadd qword ptr"},   // FADD m64fp: DC /0, disp32
    {kOpFsubp,       "DEE9",   2, "fsub"},             // FSUBP: DE E8+i
    {kOpFsubMem,     "DC25",   6, "fsub qword ptr"},   // DC /4
    {kOpFsubrp,      "DEE1",   2, "fsubr"},            // FSUBRP: DE E0+i
    {kOpFsubrMem,    "DC2D",   6, "fsubr qword ptr"},  // DC /5
    {kOpFmulp,       "DEC9",   2, "fmul"},             // FMULP: DE C8+i
    {kOpFmulMem,     "DC0D",   6, "fmul qword ptr"},   // DC /1
    {kOpFdivp,       "DEF9",   2, "fdiv"},             // FDIVP: DE F8+i
    {kOpFdivMem,     "DC35",   6, "fdiv qword ptr"},   // DC /6
    {kOpFdivrp,      "DEF1",   2, "fdivr"},            // FDIVRP: DE F0+i
    {kOpFdivrMem,    "DC3D",   6, "fdivr qword ptr"},  // DC /7
    {kOpJmpIndexed,  "FF2485", 7, "jmp addr[eax*4]"},  // JMP r/m32: FF /4, SIB [eax*4+disp32]
    {kOpCallIndexed, "FF1485", 7, "call [eax*4]"},     // CALL r/m32: FF /2, the same SIB
    {kOpFldMem,      "DD05",   6, "fld qword ptr"},    // FLD m64fp: DD /0
    {kOpFstpMem,     "DD1D",   6, "fstp qword ptr"},   // FSTP m64fp: DD /3
    {kOpPushMem,     "FF35",   6, "push"},             // PUSH r/m32: FF /6
    {kOpCallMem,     "FF15",   6, "call"},             // CALL r/m32: FF /2
    {kOpFsin,        "D9FE",   2, "fsin"},
    {kOpFcos,        "D9FF",   2, "fcos"},
    {kOpFsqrt,       "D9FA",   2, "fsqrt"},
    {kOpFabs,        "D9E1",   2, "fabs"},
    {kOpFchs,        "D9E0",   2, "fchs"},
    {kOpFrndint,     "D9FC",   2, "frndint"},
    {kOpAddEsp,      "83C4",   3, "add esp,"},         // ADD r/m32, imm8: 83 /0 ib, ESP
    {kOpFstpEsp,     "DD1C24", 3, "fstp [esp]"},       // FSTP m64fp: DD /3, SIB [esp]
    {kOpFsqr,        "D8C8",   2, "fsqr"},             // FMUL ST(0), ST(0): D8 C8+i
    {kOpFld1,        "D9E8",   2, "fld1"},
    {kOpFpop,        "DDD8",   2, "fpop"},             // FSTP ST(0): DD D8+i
    {kOpMovEaxImm,   "B8",     5, "mov eax,"},         // MOV r32, imm32: B8+rd id
    {kOpNop,         "90",     1, "nop"},
    {kOpRet,         "C3",     1, "ret"},
};
// clang-format on

std::string LeadingHex(const OpcodeRow& row) {
  std::string s;
  char b[3];
  for (int k = 0; k < row.matched; ++k) {
    std::snprintf(b, sizeof b, "%02X", row.bytes[k]);
    s += b;
  }
  if (row.sib != 0) {
    std::snprintf(b, sizeof b, "%02X", row.sib);
    s += b;
  }
  return s;
}

TEST(OpcodeTable, EveryIndexNamesTheFormItsRowHolds) {
  std::vector<int> named(kOpcodeRows, 0);
  for (const RowCase& c : kRows) {
    ASSERT_GE(c.index, 0);
    ASSERT_LT(c.index, kOpcodeRows);
    ++named[c.index];
    const OpcodeRow& row = OpcodeTable[c.index];
    EXPECT_EQ(LeadingHex(row), c.bytes) << c.mnemonic;
    EXPECT_EQ(int(row.length), c.length) << c.mnemonic;
    EXPECT_STREQ(row.mnemonic, c.mnemonic) << c.bytes;
  }
  // Every row is checked once: a row added to the table without its case here fails.
  for (int i = 0; i < kOpcodeRows; ++i) EXPECT_EQ(named[i], 1) << "row " << i;
}

struct DecodeCase {
  const char* what;
  std::vector<uint8_t> bytes;  // all of them are given to the decoder
  int row;
  bool complete;
  uint32_t operand;
};

const DecodeCase kDecodes[] = {
    {"address operand", {0xDD, 0x05, 0x38, 0x51, 0x40, 0x00}, kOpFldMem, true, 0x00405138},
    {"indexed call: the address after the SIB byte",
     {0xFF, 0x14, 0x85, 0x10, 0x20, 0x30, 0x00}, kOpCallIndexed, true, 0x00302010},
    {"the third byte is not examined", {0xFF, 0x14, 0x00, 1, 0, 0, 0}, kOpCallIndexed, true, 1},
    {"negative imm8 sign-extended", {0x83, 0xC4, 0xF0}, kOpAddEsp, true, 0xFFFFFFF0},
    {"positive imm8", {0x83, 0xC4, 0x18}, kOpAddEsp, true, 0x18},
    {"imm32 of the load form", {0xB8, 0x20, 0x01, 0x00, 0x00}, kOpMovEaxImm, true, 0x120},
    {"register form, no operand", {0xD9, 0xE8}, kOpFld1, true, 0},
    {"one-byte form with one byte left", {0x90}, kOpNop, true, 0},
    {"ret", {0xC3, 0xDD}, kOpRet, true, 0},
    {"form cut by the end", {0xDD, 0x05, 0x38, 0x51}, kOpFldMem, false, 0},
    {"load form cut by the end", {0xB8, 0x20, 0x00}, kOpMovEaxImm, false, 0},
    {"first byte of a two-byte form alone", {0xD9}, -1, false, 0},
    {"unknown second byte", {0xDD, 0x06, 0, 0, 0, 0}, -1, false, 0},
    {"unknown first byte", {0x55, 0xC3}, -1, false, 0},
    {"no bytes", {}, -1, false, 0},
};

TEST(DecodeForm, FindsTheRowTheLengthAndTheOperand) {
  for (const DecodeCase& c : kDecodes) {
    const DecodedForm form = DecodeForm(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(form.row, c.row) << c.what;
    EXPECT_EQ(form.complete, c.complete) << c.what;
    EXPECT_EQ(form.operand, c.operand) << c.what;
  }
}

struct LengthCase {
  const char* what;
  std::vector<uint8_t> bytes;
  size_t length;  // 0: no routine within the bytes
};

const LengthCase kLengths[] = {
    {"ret alone", {0xC3}, 1},
    {"a C3 inside an address is passed over",
     {0xDD, 0x05, 0xC3, 0x00, 0x00, 0x00, 0xDD, 0xD8, 0xC3, 0x55}, 9},
    {"the load form and a nop", {0x90, 0xB8, 0x20, 0, 0, 0, 0xC3}, 7},
    {"no C3 within the limit", {0xD9, 0xE8, 0xDD, 0xD8}, 0},
    {"a byte of no known form", {0xD9, 0xE8, 0x55, 0xC3}, 0},
    {"a form cut by the limit", {0xD9, 0xE8, 0xDD, 0x05, 0xC3}, 0},
};

TEST(RoutineLength, EndsAtTheReturnWhereAFormStarts) {
  for (const LengthCase& c : kLengths)
    EXPECT_EQ(RoutineLength(c.bytes.data(), c.bytes.size()), c.length) << c.what;
}

}  // namespace
