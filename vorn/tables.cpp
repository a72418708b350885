// The library's data tables: error texts, built-in names, the variable and
// user-function records and the constant pool.
#include "compiler/vorn.h"
#include "vorn/builtins.h"

using vorn::kBuiltinCount;
using vorn::kBuiltins;

extern "C" {

// Indexed by an ExprResult value, so the texts must follow the order of the results; the comment
// on each line names the result it belongs to.
const char* const ExprErrorTexts[] = {
    "no error",                                      // kExprOk
    "empty expression",                              // kExprEmptyText
    "unexpected character",                          // kExprUnexpectedChar
    "unexpected token",                              // kExprUnexpectedToken
    "operand missing at the end",                    // kExprMissingOperand
    "unknown name",                                  // kExprUnknownName
    "missing \")\"",                                 // kExprMissingParen
    "wrong number of arguments",                     // kExprArgumentCount
    "number out of range",                           // kExprNumberRange
    "routine too long (more than 200 bytes)",        // kExprRoutineTooLong
    "expression too deep for the FPU stack",         // kExprTooDeep
    "too many constants",                            // kExprTooManyConstants
    "invalid name",                                  // kExprInvalidName
    "name too long",                                 // kExprNameTooLong
    "name reserved for a constant or built-in",      // kExprNameReserved
    "table full",                                    // kExprTableFull
    "address null or not below 2 GiB",               // kExprAddressOutOfReach
    "\"(\" expected after a function name",          // kExprMissingOpenParen
    "name already used by a user function",          // kExprNameIsFunction
    "name already used by a variable",               // kExprNameIsVariable
    "expression too complex",                        // kExprTooComplex
    "compile refused while a routine runs",          // kExprRoutineRunning
};
// This checks only the count, so a text placed out of order would still pass.
static_assert(sizeof(ExprErrorTexts) / sizeof(ExprErrorTexts[0]) == kExprResultCount,
              "one error text per ExprResult");

// Each BUILTIN entry in builtins.def becomes its own name as a string, in the order of that file,
// so a name's position matches its built-in index; the empty string after them ends the list.
const char* const ExprFunctionNames[] = {
#define BUILTIN(name, arity, extra, form, entry) #name,
#include "vorn/builtins.def"
#undef BUILTIN
    "",
};
// The extra element is that empty end string.
static_assert(sizeof(ExprFunctionNames) / sizeof(ExprFunctionNames[0]) == kBuiltinCount + 1,
              "every built-in named, then the empty end");

// One record more than the limit: FreeRecord never hands out the last one, so its empty name
// always ends FindRecord's scan. As static storage, every name starts empty.
ExprVariable ExprVariables[kExprMaxVariables + 1];
// Sized the same way for the same reason; gUserFunctionArguments covers only the usable records.
ExprUserFunction ExprUserFunctions[kExprMaxUserFunctions + 1];
// As static storage, the pool starts zeroed.
double ExprConstants[kExprConstantPoolSize];

}  // extern "C"
