#include "vorn/emit.h"

namespace vorn {

namespace {
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint8_t ModRm(int mod, int digit, int rm) { return uint8_t(mod << 6 | digit << 3 | rm); }
}  // namespace

void Assembler::CallIndexed(uint32_t table) {
  if (uint8_t* p = Reserve(7)) {
    p[0] = 0xFF;
    p[1] = ModRm(0, 2, 4);  // SIB follows
    p[2] = 0x85;            // scale 4, index EAX, no base: [eax*4 + disp32]
    Put32(p + 3, table);
  }
}

void Assembler::AddEsp(int immediate) {
  if (immediate < -128 || immediate > 127) {
    Fail();
    return;
  }
  if (uint8_t* p = Reserve(3)) {
    p[0] = 0x83;
    p[1] = ModRm(3, 0, 4);  // /0 = add, register ESP
    p[2] = uint8_t(int8_t(immediate));
  }
}

void Assembler::FstpEsp() {
  if (uint8_t* p = Reserve(3)) {
    p[0] = 0xDD;
    p[1] = ModRm(0, 3, 4);  // /3 = fstp m64, SIB follows
    p[2] = 0x24;            // base ESP, no index
  }
}

void Assembler::MovEax(uint32_t immediate) {
  if (uint8_t* p = Reserve(5)) {
    p[0] = 0xB8;
    Put32(p + 1, immediate);
  }
}

}  // namespace vorn
