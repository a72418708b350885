// The bench's start-up, the same for the window, the console and the checks
// that take a line the whole way.
#pragma once

// The start values: x = 1, y = 2, and the user functions Lorz (one argument)
// and Sum (three), registered with their argument counts.
void DefineStartValues();

// Everything the bench needs before the first line, in this order: the x87
// control word 0x1332, the start values, the program's cells that the listing
// may read (CodeBuffer, ResultValue), the processor probe with the timing
// decision (CpuVendor, TimingAvailable), and the stand-in protection change
// of ExecArea. Reports no failure: none of these steps has one to report.
// The reach check of the program's addresses (ProgramAddressesInReach) comes
// before it, at the start of main.
void StartBench();
