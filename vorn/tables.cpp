// The library's data tables: error texts, built-in names, the variable and
// user-function records and the constant pool.
#include "compiler/vorn.h"
#include "vorn/builtins.h"

using vorn::kBuiltinCount;
using vorn::kBuiltins;

extern "C" {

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
static_assert(sizeof(ExprErrorTexts) / sizeof(ExprErrorTexts[0]) == kExprResultCount,
              "one error text per ExprResult");

#define NAME(i) kBuiltins[i].name
const char* const ExprFunctionNames[] = {
    NAME(0),  NAME(1),  NAME(2),  NAME(3),  NAME(4),  NAME(5),  NAME(6),  NAME(7),
    NAME(8),  NAME(9),  NAME(10), NAME(11), NAME(12), NAME(13), NAME(14), NAME(15),
    NAME(16), NAME(17), NAME(18), NAME(19), NAME(20), NAME(21), NAME(22), NAME(23),
    NAME(24), NAME(25), NAME(26), NAME(27), NAME(28), NAME(29), NAME(30), NAME(31),
    NAME(32), NAME(33), NAME(34), NAME(35), NAME(36), "",
};
#undef NAME
static_assert(sizeof(ExprFunctionNames) / sizeof(ExprFunctionNames[0]) == kBuiltinCount + 1,
              "every built-in named, then the empty end");

ExprVariable ExprVariables[kExprMaxVariables + 1];
ExprUserFunction ExprUserFunctions[kExprMaxUserFunctions + 1];
double ExprConstants[kExprConstantPoolSize];

}  // extern "C"
