// The built-in functions: one row per entry of ExprFunctionNames and
// ExprFunctionTable, in the same order. The x87 routines themselves are in
// builtins.S.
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

// clang-format off
inline constexpr BuiltinInfo kBuiltins[] = {
    {"sin",   1, 2, BuiltinForm::kCall},     //  0
    {"cos",   1, 2, BuiltinForm::kCall},     //  1
    {"tan",   1, 2, BuiltinForm::kCall},     //  2
    {"asin",  1, 2, BuiltinForm::kCall},     //  3
    {"acos",  1, 2, BuiltinForm::kCall},     //  4
    {"atan",  1, 1, BuiltinForm::kCall},     //  5
    {"sinh",  1, 2, BuiltinForm::kCall},     //  6
    {"cosh",  1, 2, BuiltinForm::kCall},     //  7
    {"tanh",  1, 2, BuiltinForm::kCall},     //  8
    {"exp",   1, 2, BuiltinForm::kCall},     //  9
    {"ln",    1, 1, BuiltinForm::kCall},     // 10
    {"log10", 1, 1, BuiltinForm::kCall},     // 11
    {"log2",  1, 1, BuiltinForm::kCall},     // 12
    {"sqrt",  1, 0, BuiltinForm::kFsqrt},    // 13
    {"sqr",   1, 0, BuiltinForm::kFsqr},     // 14
    {"abs",   1, 0, BuiltinForm::kFabs},     // 15
    {"sign",  1, 1, BuiltinForm::kCall},     // 16
    {"round", 1, 0, BuiltinForm::kFrndint},  // 17
    {"trunc", 1, 0, BuiltinForm::kCall},     // 18
    {"floor", 1, 0, BuiltinForm::kCall},     // 19
    {"ceil",  1, 0, BuiltinForm::kCall},     // 20
    {"frac",  1, 1, BuiltinForm::kCall},     // 21
    {"cot",   1, 2, BuiltinForm::kCall},     // 22
    {"asinh", 1, 3, BuiltinForm::kCall},     // 23
    {"acosh", 1, 2, BuiltinForm::kCall},     // 24
    {"atanh", 1, 2, BuiltinForm::kCall},     // 25
    {"exp2",  1, 2, BuiltinForm::kCall},     // 26
    {"exp10", 1, 3, BuiltinForm::kCall},     // 27
    {"cbrt",  1, 2, BuiltinForm::kCall},     // 28
    {"recip", 1, 1, BuiltinForm::kCall},     // 29
    {"neg",   1, 0, BuiltinForm::kFchs},     // 30
    {"deg",   1, 1, BuiltinForm::kCall},     // 31
    {"pow",   2, 2, BuiltinForm::kCall},     // 32
    {"atan2", 2, 0, BuiltinForm::kCall},     // 33
    {"rad",   1, 1, BuiltinForm::kCall},     // 34
    {"min",   2, 0, BuiltinForm::kCall},     // 35
    {"max",   2, 0, BuiltinForm::kCall},     // 36
};
// clang-format on

enum : int { kBuiltinCount = sizeof(kBuiltins) / sizeof(kBuiltins[0]) };

constexpr bool SameText(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// Two operands exactly at the positions the listing counts as popping one.
constexpr bool OnlyFixedPositionsTakeTwo() {
  for (int i = 0; i < kBuiltinCount; ++i) {
    bool fixed = i == kExprPowIndex || i == kExprAtan2Index || i == kExprMinIndex ||
                 i == kExprMaxIndex;
    if ((kBuiltins[i].arity == 2) != fixed) return false;
  }
  return true;
}

static_assert(int(kBuiltinCount) < int(kExprMaxBuiltins), "the listing names slots below 40 only");
static_assert(SameText(kBuiltins[kExprPowIndex].name, "pow"), "pow at its fixed position");
static_assert(SameText(kBuiltins[kExprAtan2Index].name, "atan2"), "atan2 at its fixed position");
static_assert(SameText(kBuiltins[kExprMinIndex].name, "min"), "min at its fixed position");
static_assert(SameText(kBuiltins[kExprMaxIndex].name, "max"), "max at its fixed position");
static_assert(OnlyFixedPositionsTakeTwo(), "no other built-in takes two operands");

}  // namespace vorn
