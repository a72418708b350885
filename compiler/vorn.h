// The expression compiler library: what programs call in it and read from it.
//
// ExprCompile turns an arithmetic expression into a short 32-bit x86 routine
// for the x87 unit. The routine takes no arguments, names every operand by an
// absolute 32-bit address, stores its double result into the cell given to
// ExprCompile and returns. Offset 0 of the code buffer holds a one-byte NOP so
// that the routine may be entered at offset 0 or copied from offset 1; from
// offset 1 it ends with C3 within kExprRoutineLimit bytes.
//
// The library owns the tables below; callers read them in place and never
// change them. All functions are cdecl with C linkage and make no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  kExprCodeBufferSize = 400,     // bytes of the caller's code buffer
  kExprRoutineLimit = 200,       // routine bytes from offset 1, C3 included
  kExprVariableNameSize = 24,    // ExprVariable name, terminating zero included
  kExprFunctionNameSize = 20,    // ExprUserFunction name, terminating zero included
  kExprMaxVariables = 64,        // records before the terminating empty one
  kExprMaxUserFunctions = 32,    // records before the terminating empty one
  kExprConstantPoolSize = 64,    // doubles in ExprConstants
  kExprFpuRegisters = 8,         // depth of the x87 register stack
  // x87 registers a user function may use, its result included: generated
  // code calls one only where that many registers are free.
  kExprUserFunctionRegisters = 4,
  kExprMaxBuiltins = 40,         // ExprFunctionTable holds fewer entries
  kExprMaxArguments = 64,        // the most arguments ExprSetFunctionArguments fixes
  kExprArgumentsAsWritten = -1,  // ExprSetFunctionArguments: a call passes what it writes
  kExprMaxSourceSpans = kExprRoutineLimit,  // ExprSourceMap: a routine holds no more instructions
};

// Every address a routine names, and every entry it calls, lies below this
// bound (2 GiB): a 32-bit absolute address is sign-extended where the routine
// runs as 64-bit code, so only 31 bits reach the same place in both modes.
enum : uint32_t { kExprAddressReach = 0x80000000u };

// Positions of the only built-ins that take two operands: each pops one value
// off the x87 stack and leaves the result in ST(0).
enum : int {
  kExprPowIndex = 32,
  kExprAtan2Index = 33,
  kExprMinIndex = 35,
  kExprMaxIndex = 36,
};

// Results of ExprCompile, ExprSetVariable and ExprAddFunction: 0 for success,
// otherwise the index of the text in ExprErrorTexts.
enum ExprResult : int32_t {
  kExprOk = 0,
  kExprEmptyText,          // nothing but blanks
  kExprUnexpectedChar,     // a character that starts no token
  kExprUnexpectedToken,    // a token where it cannot stand (e.g. "1 2", "*3")
  kExprMissingOperand,     // the text ends where an operand must follow
  kExprUnknownName,        // no variable, constant, built-in or user function
  kExprMissingParen,       // missing ")"
  kExprArgumentCount,      // wrong number of arguments to a built-in or to a user
                           // function whose count is fixed; or a count refused
  kExprNumberRange,        // a number that is not a finite double
  kExprRoutineTooLong,     // the routine would not fit in kExprRoutineLimit
  kExprTooDeep,            // more than kExprFpuRegisters x87 registers needed
  kExprTooManyConstants,   // the constant pool is full
  kExprInvalidName,        // not [A-Za-z_][A-Za-z0-9_]*
  kExprNameTooLong,        // does not fit its record
  kExprNameReserved,       // a constant's or built-in's name
  kExprTableFull,          // no free record
  kExprAddressOutOfReach,  // an address at or above 2 GiB (or null)
  kExprMissingOpenParen,   // a function name without "(" after it
  kExprNameIsFunction,     // a variable's name already used by a user function
  kExprNameIsVariable,     // a user function's name already used by a variable
  kExprTooComplex,         // too many terms or too deep a nesting to parse
  kExprRoutineRunning,     // ExprCompile while a routine runs (see ExprRunStarted)
  kExprResultCount
};

// A variable: its name, then its value, which generated code reads at run
// time through the address of the value field.
struct ExprVariable {
  char name[kExprVariableNameSize];
  double value;
};
static_assert(sizeof(ExprVariable) == 32, "ExprVariable is 32 bytes");
static_assert(offsetof(ExprVariable, value) == 24, "value lies at offset 24");

// A user function: its name, then the 32-bit address of its entry, the cell
// through which generated code calls it.
struct ExprUserFunction {
  char name[kExprFunctionNameSize];
  uint32_t address;
};
static_assert(sizeof(ExprUserFunction) == 24, "ExprUserFunction is 24 bytes");
static_assert(offsetof(ExprUserFunction, address) == 20, "address lies at offset 20");

// One instruction of a compiled routine and the part of the expression text
// that it computes (see ExprSourceMap).
struct ExprSourceSpan {
  int32_t offset;  // the instruction's first byte in the code buffer: 1 for the first
  int32_t start;   // characters of the text before the part
  int32_t length;  // characters of the part, at least 1
};

extern "C" {

// Compiles text into code (kExprCodeBufferSize bytes). result is the cell the
// routine stores into. Returns 0, or an ExprResult with *errorPosition set to
// the number of characters before the offending token (the text's length for
// something missing at the end). Never writes beyond the code buffer.
int32_t ExprCompile(const char* text, uint8_t* code, double* result,
                    int32_t* errorPosition);

// Defines the variable or updates its value; the name is copied, and the
// spelling first given is kept. Names are [A-Za-z_][A-Za-z0-9_]*, matched
// without regard to ASCII case; refused (non-zero) are invalid names, names
// longer than the record holds, the names of the constants pi and e and of the
// built-ins, a name already used by a user function and a full table.
int32_t ExprSetVariable(const char* name, double value);

// Registers a user function or changes its entry; the name is copied. Generated
// code passes the arguments as doubles on the machine stack, the first at the
// lowest address, removes them itself after the return and takes the result
// from ST(0). A call passes as many arguments as it writes, unless
// ExprSetFunctionArguments fixes the count. The function finds
// kExprUserFunctionRegisters x87 registers free (its result included) and
// must leave the registers below them as they were. Names follow the rules of
// ExprSetVariable; a null entry or one at or above 2 GiB is refused. Changing
// the entry of a registered name keeps its argument count.
int32_t ExprAddFunction(const char* name, const void* function);

// Fixes the number of arguments of a registered user function: from then on a
// call with another count is refused by ExprCompile with kExprArgumentCount
// at the function's name, so that a function never reads arguments no caller
// wrote. count is 0 to kExprMaxArguments, or kExprArgumentsAsWritten to take
// as many as each call writes again (what ExprAddFunction starts with).
// Returns kExprUnknownName for a name that is no user function and
// kExprArgumentCount for a count outside that range.
int32_t ExprSetFunctionArguments(const char* name, int32_t count);

// The map from the instructions of the routine of the last successful
// ExprCompile to its text: one entry per instruction from offset 1 to the
// closing return, in the order of their offsets. An instruction's part is the
// smallest piece of the text whose value it computes or uses: a load, the
// number or variable it loads; an operation, the operation with its operands
// (an operand in memory belongs to the operation that reads it); a call, the
// call with its arguments; the pushes of a user function's argument, that
// argument; the store of the result and the return, the whole expression
// without the blanks around it. Parts nest as the expression does: two parts
// are disjoint or one holds the other. Parentheses and signs belong to what
// they enclose; folded constants span what was folded. Writes at most
// capacity entries into spans (none for a null spans) and returns the number
// of instructions, which is at most kExprMaxSourceSpans; 0 before the first
// successful compile. A failed compile leaves the map as it was, with the
// routine and the constants.
int32_t ExprSourceMap(ExprSourceSpan* spans, int32_t capacity);

// Whoever runs generated routines brackets each run with these two calls (the
// bench's guarded call does), and they nest. While a run is under way, for
// instance inside a user function that compiles an expression of its own,
// ExprCompile refuses with kExprRoutineRunning and writes nothing: a compile
// would replace the constants that the running routine reads.
void ExprRunStarted(void);
void ExprRunEnded(void);

// Element n is the text for result n; kExprResultCount entries.
extern const char* const ExprErrorTexts[];

// Element n is built-in n's name; an empty text ends the table.
extern const char* const ExprFunctionNames[];

// Element n is the 32-bit entry address of built-in n; 0 ends the table.
// Generated code calls through these slots by address (sqrt, sqr, abs, round
// and neg, each one x87 instruction, are written in line instead). A built-in
// takes its operand(s) on the x87 stack, the first of two in ST(1), and leaves
// its result in ST(0). It may change eax, ecx, edx and xmm0 to xmm7, as any
// callee may (the 32-bit conventions and the x86-64 System V convention
// both leave all eight SSE registers to the callee), and keeps every other
// register; a routine that calls one is such a callee too. Generated
// routines keep nothing in the SSE registers, and neither the runner's
// guarded call (plain C++ calls) nor the bench's user functions hold a value
// there across a call.
extern const uint32_t ExprFunctionTable[];

// Records in definition order; a record with an empty name ends each table.
extern ExprVariable ExprVariables[kExprMaxVariables + 1];
extern ExprUserFunction ExprUserFunctions[kExprMaxUserFunctions + 1];

// The doubles that generated code reads besides variables: the constants of
// the last successful compile, in place until the next successful one.
// Routines only read them. A failed compile leaves both the code buffer and
// the pool as they were.
extern double ExprConstants[kExprConstantPoolSize];

}  // extern "C"
