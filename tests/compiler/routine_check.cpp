/*
 * Walks a compiled routine form by form from offset 1 up to its C3 and returns a gtest failure
 * naming the first rule it breaks, or success. While walking it tracks the x87 register depth and
 * its peak, the bytes pushed on the machine stack, and the offset of the latest store into the
 * result. Memory operands are checked against the 32-bit addresses of ExprConstants, the
 * variables' value fields, the built-in function table and the user function cells, using the
 * helpers in the anonymous namespace.
 */
#include "tests/compiler/routine_check.h"

#include <cstring>

#include "compiler/vorn.h"
#include "forms/forms.h"
#include "vorn/builtins.h"

namespace {

// Decoded operands are 32-bit, so table addresses are cut to their low 32 bits before being
// compared with them.
uint32_t AddressOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

bool InPool(uint32_t a, int offset) {
  uint32_t first = AddressOf(ExprConstants) + offset;
  // Only the start of a double in the pool passes: with offset 0, first+8 is accepted and first+4
  // is not.
  return a >= first && a < first + sizeof ExprConstants && (a - first) % 8 == 0;
}

bool IsVariableField(uint32_t a, int offset) {
  // The list ends at an entry whose name starts with NUL; only the exact address of a value field
  // matches.
  for (int i = 0; ExprVariables[i].name[0] != 0; ++i) {
    if (a == AddressOf(&ExprVariables[i].value) + offset) return true;
  }
  return false;
}

int BuiltinSlot(uint32_t a) {
  // The table ends at a zero entry; the index found here is then used to index vorn::kBuiltins.
  for (int k = 0; ExprFunctionTable[k] != 0; ++k) {
    if (a == AddressOf(&ExprFunctionTable[k])) return k;
  }
  return -1;
}

bool IsUserFunctionCell(uint32_t a) {
  for (int i = 0; ExprUserFunctions[i].name[0] != 0; ++i) {
    if (a == AddressOf(&ExprUserFunctions[i].address)) return true;
  }
  return false;
}

}  // namespace

int RoutineLength(const uint8_t* code) {
  // Starts past the nop at offset 0, so the count runs from offset 1.
  return int(::RoutineLength(code + 1, kExprRoutineLimit));
}

::testing::AssertionResult IsSoundRoutine(const uint8_t* code, const double* result) {
  using ::testing::AssertionFailure;
  if (code[0] != kNopByte) return AssertionFailure() << "offset 0 is not the nop";
  // depth counts registers pushed since entry and peak is its maximum; machineStack counts bytes
  // pushed by push; lastStore is -1 unless the latest store went into the result.
  int depth = 0, peak = 0, machineStack = 0, lastStore = -1;
  int at = 1;
  for (;;) {
    if (at > kExprRoutineLimit) return AssertionFailure() << "no C3 within 200 bytes";
    // The size shrinks as at grows, so a form reaching past offset kExprRoutineLimit decodes as
    // incomplete instead of being read past the limit.
    const DecodedForm form = DecodeForm(code + at, size_t(kExprRoutineLimit + 1 - at));
    if (form.row < 0) return AssertionFailure() << "unknown form at offset " << at;
    if (!form.complete) return AssertionFailure() << "form crosses the limit";
    const int row = form.row;
    if (row == kOpRet) break;
    const int length = int(form.Length());
    const uint32_t operand = form.operand;
    // before keeps the depth the form found, so the check after the switch compares need with that
    // depth, not with the depth the form leaves.
    int before = depth;
    int need = 1;  // operands the form reads from the x87 stack
    switch (row) {
      case kOpFaddp: case kOpFsubp: case kOpFsubrp: case kOpFmulp: case kOpFdivp:
      case kOpFdivrp:
        need = 2, depth -= 1;
        break;
      case kOpFaddMem: case kOpFsubMem: case kOpFsubrMem: case kOpFmulMem: case kOpFdivMem:
      case kOpFdivrMem: case kOpFldMem:
        if (!InPool(operand, 0) && !IsVariableField(operand, 0)) {
          return AssertionFailure() << "operand at offset " << at << " is no constant or variable";
        }
        if (row == kOpFldMem) need = 0, depth += 1;
        break;
      case kOpFstpMem:
        if (!InPool(operand, 0) && operand != AddressOf(result)) {
          return AssertionFailure() << "store at offset " << at << " outside pool and result";
        }
        depth -= 1;
        // A later store into the pool clears lastStore, so the final check holds only if the
        // result store is the last store.
        lastStore = operand == AddressOf(result) ? at : -1;
        break;
      case kOpFld1: need = 0, depth += 1; break;
      case kOpFpop: depth -= 1; break;
      case kOpFstpEsp:
        if (code[at + 2] != form.Row().sib) return AssertionFailure() << "fstp [esp] without its SIB byte";
        if (machineStack < 8) return AssertionFailure() << "fstp [esp] into no reserved cell";
        depth -= 1;
        break;
      case kOpPushMem:
        // A push moves 4 bytes; clearing bit 2 maps the upper half of a double onto its start, so
        // first+12 is checked as first+8.
        if (!InPool(operand & ~4u, 0) && !IsVariableField(operand & ~4u, 0)) {
          return AssertionFailure() << "push at offset " << at << " of no constant or variable";
        }
        need = 0, machineStack += 4;
        break;
      case kOpAddEsp:
        // A release greater than what was pushed drives the count below zero.
        need = 0, machineStack -= int32_t(operand);
        if (machineStack < 0) return AssertionFailure() << "add esp below the entry";
        break;
      case kOpCallMem:
        if (int k = BuiltinSlot(operand); k >= 0) {
          const vorn::BuiltinInfo& info = vorn::kBuiltins[k];
          need = info.arity;
          // The call needs extraRegisters free on top of the current depth, and it leaves one
          // result for arity operands: arity 2 at depth 3 leaves depth 2.
          if (depth + info.extraRegisters > kExprFpuRegisters) {
            return AssertionFailure() << "call of " << info.name << " with too few registers free";
          }
          depth -= info.arity - 1;
        } else if (IsUserFunctionCell(operand)) {
          // The argument travels through the pushes, so no x87 operand is read; the call adds one
          // register for its result.
          need = 0;
          if (depth + kExprUserFunctionRegisters > kExprFpuRegisters) {
            return AssertionFailure() << "user call with too few registers free";
          }
          depth += 1;
        } else {
          return AssertionFailure() << "call at offset " << at << " through an unknown cell";
        }
        break;
      // These forms replace the top register, so depth is unchanged, but need stays 1.
      case kOpFsin: case kOpFcos: case kOpFsqrt: case kOpFabs: case kOpFchs: case kOpFrndint:
      case kOpFsqr:
        break;
      default:
        return AssertionFailure() << "form " << OpcodeTable[row].mnemonic << " not expected";
    }
    if (before < need) return AssertionFailure() << "form at offset " << at << " finds too few operands";
    if (depth < 0) return AssertionFailure() << "x87 stack below its entry depth at " << at;
    if (depth > peak) peak = depth;
    if (peak > kExprFpuRegisters) return AssertionFailure() << "more than 8 registers";
    at += length;
  }
  if (depth != 0) return AssertionFailure() << "x87 depth " << depth << " at the return";
  if (machineStack != 0) return AssertionFailure() << "machine stack off by " << machineStack;
  // lastStore + 6 == at means the 6-byte store into the result is the form directly before the
  // return.
  if (lastStore < 0 || lastStore + 6 != at) {
    return AssertionFailure() << "the routine does not end with the store into the result";
  }
  return ::testing::AssertionSuccess();
}
