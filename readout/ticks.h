// What the processor offers for timing (CPUID, the time-stamp counter), the
// ticks one run of a routine takes on its own, and the ticks of one run among
// many back to back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/run_routine.h"

// The vendor identification from CPUID leaf 0 (12 bytes), or zero; byte 12 is
// never written, so the text is always terminated.
extern char CpuVendor[13];

// 1 when the clock ticks are measured, 0 when the figure is "NOT AVAILABLE".
// Set once when the program starts, right after ProbeCpu.
extern uint8_t TimingAvailable;

// The shortest empty pair of counter readings, renewed by every MeasureTicks.
extern uint32_t BaselineTicks;

// Executes CPUID leaf 0 and writes EBX, EDX, ECX into bytes 0 to 11 of buffer
// when the highest standard leaf is non-zero; otherwise writes that zero into
// bytes 0 to 3.
extern "C" void ProbeCpu(char* buffer);

// Executes RDTSC and stores the 64-bit counter into cell, low half first.
extern "C" void ReadTimeStamp(uint64_t* cell);

// Sets TimingAvailable: 1 only when CpuVendor[0] is non-zero, the processor
// has the time-stamp counter (CPUID leaf 1, EDX bit 4) and this process may
// execute RDTSC (prctl PR_GET_TSC gives PR_TSC_ENABLE); else 0, so that RDTSC
// is never executed.
void DecideTimingAvailable();

// The decision itself, from the facts DecideTimingAvailable gathers.
uint8_t TimingDecision(const char* vendor, bool hasTimeStampCounter, bool mayReadTimeStamp);

enum : size_t { kTickTextSize = 16 };  // "NOT AVAILABLE" or 10 digits, and the zero

using TimeStampReader = void (*)(uint64_t* cell);

// With TimingAvailable 0 writes "NOT AVAILABLE" into text and runs nothing.
// Otherwise measures the empty reading pair 1000 times (BaselineTicks) and the
// routine between two readings 1000 times, all inside one GuardedCall, and
// writes the smallest routine duration less BaselineTicks, modulo 2^32, as an
// unsigned decimal. text holds kTickTextSize bytes. A fault of the routine
// throws Exception and leaves text unchanged. read is ReadTimeStamp except in
// tests.
void MeasureTicks(HostRoutine routine, char* text, TimeStampReader read = ReadTimeStamp);

enum : int { kLoopRuns = 100000 };       // runs of the routine in one timed loop
enum : size_t { kLoopTickTextSize = 24 };  // "NOT AVAILABLE" or up to 20 digits, ".N" and the zero

// The ticks of one run of the routine among runs back to back. In each of
// five rounds the counter is read once before and once after runs calls of an
// empty routine in a row, then the same around runs calls of the routine,
// each loop inside one GuardedCall. The result is the smallest routine loop
// less the smallest empty loop, divided by runs; 0 when the empty loop took
// as long. Where the isolated figure reads 0 because the routine's work
// overlaps the readings, this one still follows its cost. A fault of the
// routine throws Exception. read is ReadTimeStamp except in tests.
double LoopTicksPerRun(HostRoutine routine, int runs, TimeStampReader read = ReadTimeStamp);

// With TimingAvailable 0 writes "NOT AVAILABLE" into text and runs nothing.
// Otherwise writes LoopTicksPerRun over kLoopRuns runs with one decimal.
// text holds kLoopTickTextSize bytes; a fault of the routine throws
// Exception and leaves it unchanged.
void MeasureLoopTicks(HostRoutine routine, char* text, TimeStampReader read = ReadTimeStamp);
