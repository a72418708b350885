// The program-wide cells that generated code and the handlers share. They are
// static data of the program, so their addresses lie below 2 GiB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/vorn.h"

// The routine ExprCompile writes; entered at offset 0 by assignments, copied
// from offset 1 by plain evaluations and read from there by the listing.
extern uint8_t CodeBuffer[kExprCodeBufferSize];

// The cell every routine stores its result into.
extern double ResultValue;

// Checks that every address generated code may name (the library's tables,
// the cells above, ExecArea (app/exec_area.h), the host's code area, the user
// functions) lies below 2 GiB. Returns true when it does; otherwise writes the reason into
// message (kReachMessageSize bytes, runner/address_check.h) and returns false,
// and the program must not run.
bool ProgramAddressesInReach(char* message);
