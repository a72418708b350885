// The decoder on the bytes alone: which row, whether the form is whole within
// the bytes given, and the operand it reads. The rows themselves are checked
// against the processor manual by the Capstone test.
#include <gtest/gtest.h>

#include <vector>

#include "forms/forms.h"

namespace {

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
