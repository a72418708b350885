#include "forms/forms.h"

// clang-format off
const OpcodeRow OpcodeTable[kOpcodeRows] = {
    {{0xDE, 0xC1}, "fadd",            2, -1},  // FADDP ST(1), ST(0)
    {{0xDC, 0x05}, "fadd qword ptr",  6,  0},  // FADD m64
    {{0xDE, 0xE9}, "fsub",            2, -1},  // FSUBP ST(1), ST(0)
    {{0xDC, 0x25}, "fsub qword ptr",  6,  0},  // FSUB m64
    {{0xDE, 0xE1}, "fsubr",           2, -1},  // FSUBRP ST(1), ST(0)
    {{0xDC, 0x2D}, "fsubr qword ptr", 6,  0},  // FSUBR m64
    {{0xDE, 0xC9}, "fmul",            2, -1},  // FMULP ST(1), ST(0)
    {{0xDC, 0x0D}, "fmul qword ptr",  6,  0},  // FMUL m64
    {{0xDE, 0xF9}, "fdiv",            2, -1},  // FDIVP ST(1), ST(0)
    {{0xDC, 0x35}, "fdiv qword ptr",  6,  0},  // FDIV m64
    {{0xDE, 0xF1}, "fdivr",           2, -1},  // FDIVRP ST(1), ST(0)
    {{0xDC, 0x3D}, "fdivr qword ptr", 6,  0},  // FDIVR m64
    {{0xFF, 0x24}, "jmp addr[eax*4]", 7,  0},  // JMP [EAX*4+disp32] (third byte 85)
    {{0xFF, 0x14}, "call [eax*4]",    7,  0},  // CALL [EAX*4+disp32] (third byte 85)
    {{0xDD, 0x05}, "fld qword ptr",   6,  1},  // FLD m64
    {{0xDD, 0x1D}, "fstp qword ptr",  6, -1},  // FSTP m64
    {{0xFF, 0x35}, "push",            6,  0},  // PUSH m32
    {{0xFF, 0x15}, "call",            6,  0},  // CALL [disp32]
    {{0xD9, 0xFE}, "fsin",            2,  0},  // FSIN
    {{0xD9, 0xFF}, "fcos",            2,  0},  // FCOS
    {{0xD9, 0xFA}, "fsqrt",           2,  0},  // FSQRT
    {{0xD9, 0xE1}, "fabs",            2,  0},  // FABS
    {{0xD9, 0xE0}, "fchs",            2,  0},  // FCHS
    {{0xD9, 0xFC}, "frndint",         2,  0},  // FRNDINT
    {{0x83, 0xC4}, "add esp,",        3,  0},  // ADD ESP, imm8
    {{0xDD, 0x1C}, "fstp [esp]",      3,  0},  // FSTP m64 [ESP] (third byte 24)
    {{0xD8, 0xC8}, "fsqr",            2,  0},  // FMUL ST(0), ST(0)
    {{0xD9, 0xE8}, "fld1",            2,  1},  // FLD1
    {{0xDD, 0xD8}, "fpop",            2, -1},  // FSTP ST(0)
};
// clang-format on

int FindOpcodeRow(const uint8_t* code) {
  for (int i = 0; i < kOpcodeRows; ++i) {
    if (OpcodeTable[i].bytes[0] == code[0] && OpcodeTable[i].bytes[1] == code[1]) return i;
  }
  return -1;
}
