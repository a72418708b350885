// ExprCompile: text, then tokens and tree, then the routine.
#include <cstring>

#include "compiler/vorn.h"
#include "vorn/codegen.h"
#include "vorn/emit.h"
#include "vorn/names.h"
#include "vorn/parse.h"

using namespace vorn;

namespace {

int32_t Report(int32_t result, size_t position, int32_t* errorPosition) {
  if (errorPosition != nullptr) {
    *errorPosition = position > size_t(INT32_MAX) ? INT32_MAX : int32_t(position);
  }
  return result;
}

// Everything a routine may name must lie below 2 GiB: the library's own
// tables (they do when the program is linked without PIE) and the result cell.
bool AddressesReachable(const double* result) {
  return result != nullptr && Below2GiB(result + 1) && Below2GiB(ExprConstants + kExprConstantPoolSize) &&
         Below2GiB(ExprVariables + kExprMaxVariables + 1) &&
         Below2GiB(ExprUserFunctions + kExprMaxUserFunctions + 1) && Below2GiB(ExprFunctionTable);
}

// Runs under way (ExprRunStarted less ExprRunEnded).
int gRunsUnderWay = 0;

// The source map of the last complete routine (ExprSourceMap).
ExprSourceSpan gSourceMap[kExprMaxSourceSpans];
int32_t gSourceMapCount = 0;

int32_t Clamped(size_t n) { return n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n); }

// Keeps the spans of the routine's instructions, offset 0 left out.
void KeepSourceMap(const Assembler& out) {
  gSourceMapCount = 0;
  const InstructionSpan* spans = out.Instructions();
  for (int i = 0; i < out.InstructionCount() && gSourceMapCount < kExprMaxSourceSpans; ++i) {
    if (spans[i].offset == 0) continue;
    const int32_t start = Clamped(spans[i].start);
    gSourceMap[gSourceMapCount++] = {spans[i].offset, start, Clamped(spans[i].end) - start};
  }
}

}  // namespace

extern "C" void ExprRunStarted() { ++gRunsUnderWay; }
extern "C" void ExprRunEnded() {
  if (gRunsUnderWay > 0) --gRunsUnderWay;
}

extern "C" int32_t ExprCompile(const char* text, uint8_t* code, double* result,
                               int32_t* errorPosition) {
  if (gRunsUnderWay > 0) return Report(kExprRoutineRunning, 0, errorPosition);
  if (text == nullptr) text = "";
  Parser parser(text);
  ParseResult tree = parser.Parse();
  if (tree.result != kExprOk) return Report(tree.result, tree.position, errorPosition);
  if (code == nullptr || !AddressesReachable(result)) {
    return Report(kExprAddressOutOfReach, 0, errorPosition);
  }

  Assembler out;
  ConstantPool pool;
  CodegenResult generated = GenerateRoutine(parser, tree.root, result, out, pool);
  if (generated.result != kExprOk) {
    return Report(generated.result, generated.position, errorPosition);
  }
  // Only a complete routine is written, with the constants it reads.
  memcpy(ExprConstants, pool.values, sizeof(double) * pool.count);
  memcpy(code, out.Bytes(), out.Size());
  KeepSourceMap(out);
  return kExprOk;
}

extern "C" int32_t ExprSourceMap(ExprSourceSpan* spans, int32_t capacity) {
  if (spans != nullptr)
    for (int32_t i = 0; i < gSourceMapCount && i < capacity; ++i) spans[i] = gSourceMap[i];
  return gSourceMapCount;
}
