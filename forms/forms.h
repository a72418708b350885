// The instruction forms that generated routines are made of, as one table,
// and the one decoder that every reader of the bytes walks them with: the
// emitter, which writes a row by its index, the listing, the runner's rewrite
// for this host, and the tests and benchmarks that check generated code.
// Adding a form is one row in forms.def and, where it is rewritten in a way
// of its own, one case in the runner.
#pragma once

#include <cstddef>
#include <cstdint>

// How the runner renders a form as x86-64 code (runner/run_routine.cpp).
enum class Rewrite : uint8_t {
  kCopy,         // the same bytes in both modes
  kMemory64,     // x87 op on m64 at disp32: ModRM rm=101 becomes rm=100 + SIB 0x25
  kPushMem,      // push m32 -> sub rsp,4; mov ecx,[d32]; mov [rsp],ecx
  kCallMem,      // call [d32] -> mov ecx,[d32]; call rcx
  kCallIndexed,  // call [eax*4+d32] -> mov ecx,[rax*4+d32]; call rcx
  kJmpIndexed,   // jmp [eax*4+d32] -> mov ecx,[rax*4+d32]; jmp rcx
  kAddEsp,       // add esp,ib -> add rsp,ib
};

struct OpcodeRow {
  uint8_t bytes[2];      // the leading bytes of the form
  uint8_t matched;       // how many of them identify it: 1 or 2
  uint8_t sib;           // the third byte the form must have to run, or 0 for none;
                         // the listing does not examine it
  const char* mnemonic;  // the text the listing shows
  uint8_t length;        // bytes of the whole instruction
  int8_t stackDelta;     // the listing's change of the x87 depth estimate
  uint8_t operandAt;     // offset of the operand within the form, 0 for none
  uint8_t operandSize;   // 4 (an address or imm32), 1 (a signed imm8) or 0
  Rewrite rewrite;
};

// Indices of the rows, in the order of forms/forms.def: for the emitter, which
// writes a row by its index, and for the readers that treat some rows in a way
// of their own.
enum OpcodeIndex : int {
#define FORM(name, ...) name,
#include "forms/forms.def"
#undef FORM
  kOpcodeRows
};

// Rows are searched in index order; a row matches on its leading bytes alone.
// No row's leading bytes begin another's, so the order decides nothing.
// Defined here, constexpr, so that a row written by a constant index becomes
// constant bytes, and the checks in forms.cpp run at compile time.
inline constexpr OpcodeRow OpcodeTable[kOpcodeRows] = {
#define FORM(name, b0, b1, n, sib, mnemonic, len, delta, at, size, rewrite) \
  {{b0, b1}, n, sib, mnemonic, len, delta, at, size, Rewrite::rewrite},
#include "forms/forms.def"
#undef FORM
};

// The bytes of the one-byte forms, for code that writes them.
enum : uint8_t { kNopByte = 0x90, kRetByte = 0xC3 };

// What DecodeForm finds at a position.
struct DecodedForm {
  int row;           // the index of the matching row, or -1 when none matches
  bool complete;     // the row's whole length lies within the bytes given
  uint32_t operand;  // when complete: the 32-bit operand, or the signed imm8
                     // extended to 32 bits; 0 for a form without one
  bool Known() const { return row >= 0 && complete; }
  const OpcodeRow& Row() const { return OpcodeTable[row]; }
  size_t Length() const { return OpcodeTable[row].length; }
};

// Decodes the form at code, reading at most remaining bytes.
DecodedForm DecodeForm(const uint8_t* code, size_t remaining);

// The length of the routine at code, from its first byte up to and including
// the C3 that stands where a form starts, within at most limit bytes; 0 when
// a byte of no known form, or the limit, comes first.
size_t RoutineLength(const uint8_t* code, size_t limit);
