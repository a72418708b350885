// The instruction forms generated routines are made of: one function per form,
// built on a few primitives. The assembler writes into a staging buffer of the
// routine's limit; a form that does not fit marks the routine as too long and
// writes nothing, so no byte ever lands beyond the buffer.
#pragma once

#include <cstdint>

#include "compiler/vorn.h"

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

  // x87 operations with a double in memory at a 32-bit absolute address.
  void FldMem(uint32_t address) { MemoryForm(0xDD, 0, address); }
  void FstpMem(uint32_t address) { MemoryForm(0xDD, 3, address); }
  void FaddMem(uint32_t address) { MemoryForm(0xDC, 0, address); }
  void FmulMem(uint32_t address) { MemoryForm(0xDC, 1, address); }
  void FsubMem(uint32_t address) { MemoryForm(0xDC, 4, address); }
  void FsubrMem(uint32_t address) { MemoryForm(0xDC, 5, address); }
  void FdivMem(uint32_t address) { MemoryForm(0xDC, 6, address); }
  void FdivrMem(uint32_t address) { MemoryForm(0xDC, 7, address); }

  // The two families above and below by their encoding: DC /digit m64 and
  // DE modrm, for code that picks the operation from a table.
  void ArithmeticMem(int digit, uint32_t address) { MemoryForm(0xDC, digit, address); }
  void ArithmeticPop(uint8_t modrm) { Bytes2(0xDE, modrm); }

  // x87 register forms: the popping ones combine ST(1) with ST(0).
  void Faddp() { Bytes2(0xDE, 0xC1); }   // ST1 = ST1 + ST0, pop
  void Fmulp() { Bytes2(0xDE, 0xC9); }   // ST1 = ST1 * ST0, pop
  void Fsubp() { Bytes2(0xDE, 0xE9); }   // ST1 = ST1 - ST0, pop
  void Fsubrp() { Bytes2(0xDE, 0xE1); }  // ST1 = ST0 - ST1, pop
  void Fdivp() { Bytes2(0xDE, 0xF9); }   // ST1 = ST1 / ST0, pop
  void Fdivrp() { Bytes2(0xDE, 0xF1); }  // ST1 = ST0 / ST1, pop
  void Fsqr() { Bytes2(0xD8, 0xC8); }    // ST0 = ST0 * ST0
  void Fld1() { Bytes2(0xD9, 0xE8); }    // push 1
  void Fchs() { Bytes2(0xD9, 0xE0); }
  void Fabs() { Bytes2(0xD9, 0xE1); }
  void Fsqrt() { Bytes2(0xD9, 0xFA); }
  void Fsin() { Bytes2(0xD9, 0xFE); }
  void Fcos() { Bytes2(0xD9, 0xFF); }
  void Frndint() { Bytes2(0xD9, 0xFC); }
  void Fpop() { Bytes2(0xDD, 0xD8); }    // fstp st(0)

  // Machine stack and calls.
  void PushMem(uint32_t address) { MemoryForm(0xFF, 6, address); }  // push dword [address]
  void CallMem(uint32_t address) { MemoryForm(0xFF, 2, address); }  // call [address]
  void CallIndexed(uint32_t table);  // call [eax*4 + table]
  void AddEsp(int immediate);        // add esp, imm8; -128..127, else an error
  void FstpEsp();                    // fstp qword [esp]
  void MovEax(uint32_t immediate);   // mov eax, imm32
  void Nop() { Byte1(0x90); }
  void Ret() { Byte1(0xC3); }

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
  void Byte1(uint8_t b) {
    if (uint8_t* p = Reserve(1)) p[0] = b;
  }
  void Bytes2(uint8_t b0, uint8_t b1) {
    if (uint8_t* p = Reserve(2)) p[0] = b0, p[1] = b1;
  }
  // op, ModRM with mod=00 rm=101 (a 32-bit absolute address) and the digit,
  // then the address, least significant byte first.
  void MemoryForm(uint8_t op, int digit, uint32_t address) {
    if (uint8_t* p = Reserve(6)) {
      p[0] = op;
      p[1] = uint8_t(digit << 3 | 5);
      p[2] = uint8_t(address);
      p[3] = uint8_t(address >> 8);
      p[4] = uint8_t(address >> 16);
      p[5] = uint8_t(address >> 24);
    }
  }

  uint8_t bytes_[kStagingSize];
  InstructionSpan spans_[kStagingSize];  // one per instruction, each of a byte or more
  int instructions_ = 0;
  size_t spanStart_ = 0, spanEnd_ = 0;
  int size_ = 0;
  int limit_ = kStagingSize;  // 0 once the routine has failed: nothing more fits

};

}  // namespace vorn
