#include "forms/forms.h"

#include <cstring>

namespace {

constexpr Rewrite C = Rewrite::kCopy;
constexpr Rewrite M = Rewrite::kMemory64;

}  // namespace

// clang-format off
// Defined constexpr so that the checks below run at compile time.
constexpr OpcodeRow OpcodeTable[kOpcodeRows] = {
//   bytes       n  sib   mnemonic           len delta at size rewrite
    {{0xDE, 0xC1}, 2, 0,    "fadd",            2, -1, 0, 0, C},  // FADDP ST(1), ST(0)
    {{0xDC, 0x05}, 2, 0,    "fadd qword ptr",  6,  0, 2, 4, M},  // FADD m64
    {{0xDE, 0xE9}, 2, 0,    "fsub",            2, -1, 0, 0, C},  // FSUBP ST(1), ST(0)
    {{0xDC, 0x25}, 2, 0,    "fsub qword ptr",  6,  0, 2, 4, M},  // FSUB m64
    {{0xDE, 0xE1}, 2, 0,    "fsubr",           2, -1, 0, 0, C},  // FSUBRP ST(1), ST(0)
    {{0xDC, 0x2D}, 2, 0,    "fsubr qword ptr", 6,  0, 2, 4, M},  // FSUBR m64
    {{0xDE, 0xC9}, 2, 0,    "fmul",            2, -1, 0, 0, C},  // FMULP ST(1), ST(0)
    {{0xDC, 0x0D}, 2, 0,    "fmul qword ptr",  6,  0, 2, 4, M},  // FMUL m64
    {{0xDE, 0xF9}, 2, 0,    "fdiv",            2, -1, 0, 0, C},  // FDIVP ST(1), ST(0)
    {{0xDC, 0x35}, 2, 0,    "fdiv qword ptr",  6,  0, 2, 4, M},  // FDIV m64
    {{0xDE, 0xF1}, 2, 0,    "fdivr",           2, -1, 0, 0, C},  // FDIVRP ST(1), ST(0)
    {{0xDC, 0x3D}, 2, 0,    "fdivr qword ptr", 6,  0, 2, 4, M},  // FDIVR m64
    {{0xFF, 0x24}, 2, 0x85, "jmp addr[eax*4]", 7,  0, 3, 4, Rewrite::kJmpIndexed},   // JMP [EAX*4+disp32]
    {{0xFF, 0x14}, 2, 0x85, "call [eax*4]",    7,  0, 3, 4, Rewrite::kCallIndexed},  // CALL [EAX*4+disp32]
    {{0xDD, 0x05}, 2, 0,    "fld qword ptr",   6,  1, 2, 4, M},  // FLD m64
    {{0xDD, 0x1D}, 2, 0,    "fstp qword ptr",  6, -1, 2, 4, M},  // FSTP m64
    {{0xFF, 0x35}, 2, 0,    "push",            6,  0, 2, 4, Rewrite::kPushMem},  // PUSH m32
    {{0xFF, 0x15}, 2, 0,    "call",            6,  0, 2, 4, Rewrite::kCallMem},  // CALL [disp32]
    {{0xD9, 0xFE}, 2, 0,    "fsin",            2,  0, 0, 0, C},  // FSIN
    {{0xD9, 0xFF}, 2, 0,    "fcos",            2,  0, 0, 0, C},  // FCOS
    {{0xD9, 0xFA}, 2, 0,    "fsqrt",           2,  0, 0, 0, C},  // FSQRT
    {{0xD9, 0xE1}, 2, 0,    "fabs",            2,  0, 0, 0, C},  // FABS
    {{0xD9, 0xE0}, 2, 0,    "fchs",            2,  0, 0, 0, C},  // FCHS
    {{0xD9, 0xFC}, 2, 0,    "frndint",         2,  0, 0, 0, C},  // FRNDINT
    {{0x83, 0xC4}, 2, 0,    "add esp,",        3,  0, 2, 1, Rewrite::kAddEsp},  // ADD ESP, imm8
    {{0xDD, 0x1C}, 2, 0x24, "fstp [esp]",      3,  0, 0, 0, C},  // FSTP m64 [ESP]: the same bytes as [RSP]
    {{0xD8, 0xC8}, 2, 0,    "fsqr",            2,  0, 0, 0, C},  // FMUL ST(0), ST(0)
    {{0xD9, 0xE8}, 2, 0,    "fld1",            2,  1, 0, 0, C},  // FLD1
    {{0xDD, 0xD8}, 2, 0,    "fpop",            2, -1, 0, 0, C},  // FSTP ST(0)
    {{0xB8, 0x00}, 1, 0,    "mov eax,",        5,  0, 1, 4, C},  // MOV EAX, imm32
    {{0x90, 0x00}, 1, 0,    "nop",             1,  0, 0, 0, C},  // NOP
    {{0xC3, 0x00}, 1, 0,    "ret",             1,  0, 0, 0, C},  // RET
};
// clang-format on

namespace {

// True when no row's leading bytes begin another row's: every position then
// decodes to at most one row, whatever the search order.
constexpr bool LeadingBytesUnique() {
  for (int i = 0; i < kOpcodeRows; ++i) {
    for (int j = 0; j < kOpcodeRows; ++j) {
      const OpcodeRow& a = OpcodeTable[i];
      const OpcodeRow& b = OpcodeTable[j];
      if (i == j || a.matched > b.matched) continue;
      bool begins = true;
      for (int k = 0; k < a.matched; ++k) begins = begins && a.bytes[k] == b.bytes[k];
      if (begins) return false;
    }
  }
  return true;
}

// True when every operand lies within its form and every SIB byte is the
// third byte of a form at least three bytes long.
constexpr bool OperandsWithinForms() {
  for (const OpcodeRow& row : OpcodeTable) {
    if (row.operandAt + row.operandSize > row.length) return false;
    if ((row.operandSize == 0) != (row.operandAt == 0)) return false;
    if (row.sib != 0 && (row.length < 3 || row.operandAt == 2)) return false;
    if (row.matched < 1 || row.matched > 2) return false;
  }
  return true;
}

static_assert(LeadingBytesUnique(), "no form's leading bytes begin another's");
static_assert(OperandsWithinForms(), "operands and SIB bytes lie within their forms");
static_assert(OpcodeTable[kOpMovEaxImm].bytes[0] == 0xB8 && OpcodeTable[kOpFpop].bytes[1] == 0xD8 &&
                  OpcodeTable[kOpFstpEsp].bytes[1] == 0x1C && OpcodeTable[kOpAddEsp].bytes[0] == 0x83,
              "the index names follow the rows");
static_assert(OpcodeTable[kOpNop].bytes[0] == kNopByte && OpcodeTable[kOpRet].bytes[0] == kRetByte,
              "the one-byte forms' bytes");

bool Matches(const OpcodeRow& row, const uint8_t* code, size_t remaining) {
  if (remaining < row.matched) return false;
  return row.matched == 1 || code[1] == row.bytes[1];
}

uint32_t ReadOperand(const OpcodeRow& row, const uint8_t* code) {
  if (row.operandSize == 1) return uint32_t(int32_t(int8_t(code[row.operandAt])));
  if (row.operandSize != 4) return 0;
  uint32_t value;
  std::memcpy(&value, code + row.operandAt, sizeof value);
  return value;
}

}  // namespace

DecodedForm DecodeForm(const uint8_t* code, size_t remaining) {
  if (remaining == 0) return {-1, false, 0};
  for (int i = 0; i < kOpcodeRows; ++i) {
    const OpcodeRow& row = OpcodeTable[i];
    if (row.bytes[0] != code[0] || !Matches(row, code, remaining)) continue;
    const bool complete = row.length <= remaining;
    return {i, complete, complete ? ReadOperand(row, code) : 0};
  }
  return {-1, false, 0};
}

size_t RoutineLength(const uint8_t* code, size_t limit) {
  for (size_t at = 0; at < limit;) {
    const DecodedForm form = DecodeForm(code + at, limit - at);
    if (!form.Known()) return 0;
    at += form.Length();
    if (form.row == kOpRet) return at;
  }
  return 0;
}
