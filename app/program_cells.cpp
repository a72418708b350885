/*
 * Defines the routine buffer and the result cell that generated code shares, and passes each
 * address that generated code may name, with its extent, to the reach check.
 */
#include "app/program_cells.h"

#include "app/exec_area.h"
#include "app/user_functions.h"
#include "runner/address_check.h"

uint8_t CodeBuffer[kExprCodeBufferSize];
double ResultValue;

bool ProgramAddressesInReach(char* message) {
  const ReachItem program[] = {
      {"CodeBuffer", CodeBuffer, sizeof CodeBuffer},
      {"ResultValue", &ResultValue, sizeof ResultValue},
      {"ExecArea", ExecArea, sizeof ExecArea},
      {"LorzFn", reinterpret_cast<const void*>(&LorzFn), 1},
      {"SumFn", reinterpret_cast<const void*>(&SumFn), 1},
  };
  return CheckAddressReach(program, sizeof program / sizeof program[0], message);
}
