// The code generator: walks the parsed tree and emits the routine into an
// Assembler, with the constants it reads in a pool of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/vorn.h"
#include "vorn/emit.h"
#include "vorn/parse.h"

namespace vorn {

// The constants of one routine, copied into ExprConstants only when the
// routine is complete, so that a failed compile leaves the last routine whole.
struct ConstantPool {
  double values[kExprConstantPoolSize];
  int count = 0;
};

struct CodegenResult {
  int32_t result;
  size_t position;
};

// Emits offset 0 (a nop) and the routine for the tree at root, ending with the
// store into result and the return.
CodegenResult GenerateRoutine(const Parser& tree, int root, const double* result,
                              Assembler& out, ConstantPool& pool);

}  // namespace vorn
