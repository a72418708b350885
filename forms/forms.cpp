#include "forms/forms.h"

#include <cstring>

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

// True when every form is its identifying bytes, its SIB byte and its operand,
// in that order and nothing else: the emitter writes a row from these fields
// alone.
constexpr bool LengthsAddUp() {
  for (const OpcodeRow& row : OpcodeTable) {
    const int head = row.matched + (row.sib != 0 ? 1 : 0);
    if (row.length != head + row.operandSize) return false;
    if (row.operandSize != 0 && row.operandAt != head) return false;
  }
  return true;
}

static_assert(LeadingBytesUnique(), "no form's leading bytes begin another's");
static_assert(OperandsWithinForms(), "operands and SIB bytes lie within their forms");
static_assert(LengthsAddUp(), "each length is the identifying bytes, the SIB byte and the operand");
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
