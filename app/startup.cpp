/*
 * Brings the bench to its starting state in one fixed order, defining x and y and registering each
 * user function by name before its argument count is set.
 */
#include "app/startup.h"

#include <cstdint>

#include "app/exec_area.h"
#include "app/program_cells.h"
#include "app/user_functions.h"
#include "compiler/vorn.h"
#include "readout/listing.h"
#include "readout/ticks.h"
#include "runner/run_routine.h"

namespace {

// The previous protection of ExecArea, received from VirtualProtect and
// never read.
uint32_t ExecAreaOldProtection;

}  // namespace

void DefineStartValues() {
  ExprSetVariable("x", 1.0);
  ExprSetVariable("y", 2.0);
  ExprAddFunction("Lorz", reinterpret_cast<const void*>(&LorzFn));
  ExprSetFunctionArguments("Lorz", 1);
  ExprAddFunction("Sum", reinterpret_cast<const void*>(&SumFn));
  ExprSetFunctionArguments("Sum", 3);
}

void StartBench() {
  LoadProcessControlWord();
  DefineStartValues();
  AddReadableRange(CodeBuffer, sizeof CodeBuffer);
  AddReadableRange(&ResultValue, sizeof ResultValue);
  ProbeCpu(CpuVendor);
  DecideTimingAvailable();
  // With execute, read and write access, a routine can be copied into ExecArea and then run from
  // there.
  VirtualProtect(ExecArea, kExecAreaSize, PAGE_EXECUTE_READWRITE, &ExecAreaOldProtection);
}
