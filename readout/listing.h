// The compiled-code listing: one text line per instruction of a generated
// routine, with the names of the variables and functions it refers to, the
// values of its memory operands and a running estimate of the x87 depth.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/vorn.h"

enum : size_t {
  kListingTextSize = 2000,   // the caller's text buffer, terminating zero included
  kListedCodeLength = kExprCodeBufferSize - 1,  // the code buffer from offset 1 to its end
  kReadableRangeSlots = 8,   // ranges a program may add to the known memory
};

// Writes the listing of the routine at code into text (kListingTextSize
// bytes), from the start of text. Reads at most length bytes of code and
// stops at a C3 that stands where an instruction starts. Code that reaches
// length without one ends with a line saying so; a listing that would not fit
// ends with a line saying how many instructions were left out, then "ret\n".
//
// Memory operands are read only where the listing knows the memory: the
// library's tables and constants, the listed code itself and the ranges added
// with AddReadableRange. An operand elsewhere is shown by its address.
void ListCompiledCode(const uint8_t* code, size_t length, char* text);

// Adds [start, start+size) to the memory whose doubles and call cells the
// listing may read: the program's own cells that generated code names (the
// code buffer, the result cell). Adding a range that is already known changes
// nothing. Returns false when all kReadableRangeSlots slots are taken.
bool AddReadableRange(const void* start, size_t size);
