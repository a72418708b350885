// The writer of generated routines: one method writes any row of the table of
// forms. The assembler writes into a staging buffer of the
// routine's limit; a form that does not fit marks the routine as too long and
// writes nothing, so no byte ever lands beyond the buffer.
#pragma once

#include <cstdint>
#include <cstring>

#include "compiler/vorn.h"
#include "forms/forms.h"

namespace vorn {

enum : int {
  // Offset 0 (the nop) and the routine from offset 1.
  kStagingSize = 1 + kExprRoutineLimit,
  kMaxAddEspImmediate = 120,  // the largest multiple of 8 in a signed byte
};

// Where an instruction starts in the staging buffer, and the text it computes
// (characters before the part, and before the character after it).
struct InstructionSpan {
  int32_t offset;
  size_t start;
  size_t end;
};

class Assembler {
 public:
  Assembler() = default;

  // The text that the instructions written from now on compute; every
  // instruction is noted with it.
  void SetSpan(size_t start, size_t end) { spanStart_ = start, spanEnd_ = end; }
  size_t SpanStart() const { return spanStart_; }
  size_t SpanEnd() const { return spanEnd_; }
  int InstructionCount() const { return instructions_; }
  const InstructionSpan* Instructions() const { return spans_; }

  // Writes the form of the given row (forms/forms.def): its identifying
  // bytes, its SIB byte, then its operand least significant byte first. A
  // signed imm8 operand is given as a 32-bit value; one beyond -128..127
  // fails the routine and writes nothing.
  // Inlined at every call, so that a constant index leaves only the stores
  // of its bytes.
  [[gnu::always_inline]] void Emit(OpcodeIndex index, uint32_t operand = 0) {
    const OpcodeRow& row = OpcodeTable[index];
    if (row.operandSize == 1 && int32_t(operand) != int8_t(operand)) {
      Fail();
      return;
    }
    uint8_t* p = Reserve(row.length);
    if (!p) return;
    p[0] = row.bytes[0];
    if (row.matched == 2) p[1] = row.bytes[1];
    if (row.sib != 0) p[row.matched] = row.sib;
    // The host, like the target, is little-endian: the operand's bytes in
    // memory order are the form's.
    if (row.operandSize == 4) std::memcpy(p + row.operandAt, &operand, 4);
    if (row.operandSize == 1) p[row.operandAt] = uint8_t(operand);
  }

  bool Failed() const { return limit_ == 0; }
  int Size() const { return size_; }
  const uint8_t* Bytes() const { return bytes_; }

 private:
  void Fail() { limit_ = 0; }
  // Reserves n bytes for one instruction, or marks the routine failed and
  // returns nullptr. Every form reserves its bytes at once, so each
  // reservation notes one instruction and its span.
  uint8_t* Reserve(int n) {
    if (size_ + n > limit_) {
      Fail();
      return nullptr;
    }
    spans_[instructions_++] = {size_, spanStart_, spanEnd_};
    uint8_t* p = bytes_ + size_;
    size_ += n;
    return p;
  }

  uint8_t bytes_[kStagingSize];
  InstructionSpan spans_[kStagingSize];  // one per instruction, each of a byte or more
  int instructions_ = 0;
  size_t spanStart_ = 0, spanEnd_ = 0;
  int size_ = 0;
  int limit_ = kStagingSize;  // 0 once the routine has failed: nothing more fits

};

}  // namespace vorn
