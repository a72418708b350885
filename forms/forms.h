// The instruction forms that generated routines are made of, as one table that
// every reader of the bytes uses: the listing, the rewriting for this host and
// the tests that check generated code.
#pragma once

#include <cstdint>

struct OpcodeRow {
  uint8_t bytes[2];      // the first two bytes of the form
  const char* mnemonic;  // the text the listing shows
  int length;            // bytes of the whole instruction
  int stackDelta;        // the listing's change of the x87 depth estimate
};

enum : int { kOpcodeRows = 29 };

// Rows are searched in index order; a row matches on its two bytes alone.
extern const OpcodeRow OpcodeTable[kOpcodeRows];

// Indices of the rows that readers treat specially.
enum OpcodeIndex : int {
  kOpFaddp = 0,
  kOpFaddMem = 1,
  kOpFsubp = 2,
  kOpFsubMem = 3,
  kOpFsubrp = 4,
  kOpFsubrMem = 5,
  kOpFmulp = 6,
  kOpFmulMem = 7,
  kOpFdivp = 8,
  kOpFdivMem = 9,
  kOpFdivrp = 10,
  kOpFdivrMem = 11,
  kOpJmpIndexed = 12,
  kOpCallIndexed = 13,
  kOpFldMem = 14,
  kOpFstpMem = 15,
  kOpPushMem = 16,
  kOpCallMem = 17,
  kOpFsin = 18,
  kOpFcos = 19,
  kOpFsqrt = 20,
  kOpFabs = 21,
  kOpFchs = 22,
  kOpFrndint = 23,
  kOpAddEsp = 24,
  kOpFstpEsp = 25,
  kOpFsqr = 26,
  kOpFld1 = 27,
  kOpFpop = 28,
};

// Bytes known by their first byte alone, tested before the table.
enum : uint8_t {
  kOpMovEaxImm = 0xB8,  // mov eax, imm32 (5 bytes)
  kOpNop = 0x90,
  kOpRet = 0xC3,
};
enum : int { kMovEaxImmLength = 5 };

// The row whose two bytes match code[0] and code[1], or -1.
int FindOpcodeRow(const uint8_t* code);
