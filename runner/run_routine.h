// Running generated 32-bit routines on this x86-64 host.
//
// The kernel runs no 32-bit code, so a routine is rewritten form by form into
// x86-64 code in an executable buffer of the host's own and called from there
// under a guard that turns x87 faults and bad addresses into Exception.
#pragma once

#include <cstddef>
#include <cstdint>

using HostRoutine = void (*)();

// Rewrites the routine at code (at most length bytes, up to and including its
// C3) and returns its x86-64 entry, valid until the next PrepareRoutine at
// the same depth of guarded calls (a routine prepared inside a user function
// leaves the running one alone).
// Throws Exception, without running anything, for a byte outside the known
// forms or for code that reaches length without a C3.
HostRoutine PrepareRoutine(const uint8_t* code, size_t length);

// Runs body(context) under control word 0x1332 with an fwait after it. A
// SIGFPE, SIGSEGV or SIGILL raised meanwhile resets the FPU, loads 0x1332
// again and throws Exception with the class library's message ("Floating
// point division by zero", "Floating point overflow", "Invalid floating point
// operation", or an access violation). Signals raised elsewhere keep their
// default action. Calls nest: body may run a guarded call of its own (a user
// function running a routine), which starts from an empty x87 stack and
// gives the outer routine its x87 state back when it ends, faulted or not;
// a later fault of the outer routine still comes back to the outer call.
// The library is told of each run (ExprRunStarted, ExprRunEnded), so that it
// refuses to compile meanwhile.
void GuardedCall(void (*body)(void* context), void* context);

// One guarded call of a routine that PrepareRoutine returned.
void RunPreparedRoutine(HostRoutine routine);

// PrepareRoutine, then one guarded call of it.
void RunRoutine(const uint8_t* code, size_t length);

// Loads the x87 control word of the process, 0x1332.
void LoadProcessControlWord();
enum : uint16_t { kProcessControlWord = 0x1332 };
