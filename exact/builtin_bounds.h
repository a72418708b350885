// How far each transcendental built-in's result may lie from the exact value
// of its argument, in units in the last place of the x87's 64 bits
// (2^(e-63) for 2^e <= |exact| < 2^(e+1); 2^-16445 at the smallest), for any
// argument the unit holds. The one table of these bounds: the value check's
// enclosure of what a routine may give widens each call by it, and
// bench/accuracy_bench measures every built-in at 64 bits against it (the
// ctest builtin_accuracy fails where a measured error exceeds its bound). A
// bound is raised only when the built-in is measured to need it, never to
// let a check pass. Each is the largest error accuracy_bench measured over
// 10^5 arguments per range (on an Intel Xeon), a third more, rounded up to
// half an ulp.
//
// pow's bound is that of 2^(b log2 a); an integral exponent up to 64, which
// pow squares, the enclosure follows operation by operation instead.
//
// exactWhereRepresentable: where the exact value is itself a 64-bit number
// (log2 of a power of two, exp2 of an integer, log10 of 10^n up to 10^27,
// exp10 of an integer up to 27, cbrt of a cube, each function's value at 0
// or 1), the built-in gives it exactly.
#pragma once

#include <strings.h>

namespace exact {

struct BuiltinBound {
  const char* name;
  double ulps;
  bool exactWhereRepresentable;
};

inline constexpr BuiltinBound kBuiltinBounds[] = {
    {"sin", 3.0, true},    {"cos", 3.0, true},    {"tan", 4.0, true},   {"cot", 4.0, true},
    {"asin", 3.5, true},   {"acos", 4.0, true},   {"atan", 1.0, true},  {"atan2", 2.0, true},
    {"sinh", 3.5, true},   {"cosh", 2.0, true},   {"tanh", 3.5, true},  {"asinh", 11.0, true},
    {"acosh", 12.0, true}, {"atanh", 11.0, true}, {"exp", 1.5, true},   {"exp2", 1.5, true},
    {"exp10", 1.5, true},  {"ln", 1.5, true},     {"log2", 1.5, true},  {"log10", 2.0, true},
    {"pow", 4.5, false},   {"cbrt", 1.5, true},
};

// The row of the built-in so named (any case), or nullptr.
inline const BuiltinBound* FindBuiltinBound(const char* name) {
  for (const BuiltinBound& row : kBuiltinBounds)
    if (strcasecmp(row.name, name) == 0) return &row;
  return nullptr;
}

}  // namespace exact
