// The built-in functions as the compiler consults them, made from the one
// list in builtins.def, which also makes ExprFunctionNames (tables.cpp) and
// ExprFunctionTable (builtins/data.S). The x87 routines themselves are in
// builtins/, a file per family.
#pragma once

#include <cstdint>

#include "compiler/vorn.h"

namespace vorn {

// How generated code computes a built-in: through its ExprFunctionTable slot,
// or by the one x87 instruction the built-in consists of.
enum class BuiltinForm : uint8_t { kCall, kFsqrt, kFsqr, kFabs, kFrndint, kFchs };

struct BuiltinInfo {
  const char* name;
  uint8_t arity;           // operands taken from the x87 stack: 1 or 2
  uint8_t extraRegisters;  // x87 registers used beyond the operands
  BuiltinForm form;
};

// One row per line of builtins.def, in its order.
inline constexpr BuiltinInfo kBuiltins[] = {
#define BUILTIN(name, arity, extra, form, entry) {#name, arity, extra, BuiltinForm::form},
#include "vorn/builtins.def"
#undef BUILTIN
};

enum : int { kBuiltinCount = sizeof(kBuiltins) / sizeof(kBuiltins[0]) };

constexpr bool SameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// Whether the built-in at index takes two operands (its arity column in
// builtins.def); false for an index no built-in has.
constexpr bool TakesTwoOperands(int index) {
  return index >= 0 && index < kBuiltinCount && kBuiltins[index].arity == 2;
}

static_assert(int(kBuiltinCount) < int(kExprMaxBuiltins), "the listing names slots below 40 only");
static_assert(SameText(kBuiltins[kExprPowIndex].name, "pow"), "pow at its fixed position");
static_assert(SameText(kBuiltins[kExprAtan2Index].name, "atan2"), "atan2 at its fixed position");
static_assert(SameText(kBuiltins[kExprMinIndex].name, "min"), "min at its fixed position");
static_assert(SameText(kBuiltins[kExprMaxIndex].name, "max"), "max at its fixed position");
static_assert(TakesTwoOperands(kExprPowIndex), "x^y is compiled as pow of two operands");

}  // namespace vorn
