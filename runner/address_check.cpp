/*
 * Checks that every cell and function generated 32-bit code may name lies wholly below
 * kExprAddressReach. CheckAddressReach checks, in order, the library's tables, the host's code
 * area, each built-in's entry, each user function's entry and the program's own items. It stops at
 * the first one out of reach, whose name goes into message through Refuse, which always returns
 * false.
 */
#include "runner/address_check.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "compiler/vorn.h"
#include "runner/host_code.h"
#include "runner/run_routine.h"

namespace {

bool InReach(const void* address, size_t size) {
  const uint64_t start = reinterpret_cast<uintptr_t>(address);
  // Subtracting instead of adding keeps a huge size from wrapping: with start at reach-4, size 4
  // passes and size 5 fails.
  return start < kExprAddressReach && size <= kExprAddressReach - start;
}

bool Refuse(const char* name, uint64_t address, char* message) {
  std::snprintf(message, kReachMessageSize,
                "Cannot run: %s lies at %08" PRIX64
                ", beyond the 2 GiB that generated 32-bit code can address "
                "(the program must be linked -no-pie)",
                name, address);
  return false;
}

bool CheckItem(const ReachItem& item, char* message) {
  return InReach(item.address, item.size) ||
         Refuse(item.name, reinterpret_cast<uintptr_t>(item.address), message);
}

size_t FunctionTableBytes() {
  size_t slots = 0;
  while (ExprFunctionTable[slots] != 0) ++slots;
  // Counts the entries before the terminating zero and includes that zero's slot too.
  return (slots + 1) * sizeof ExprFunctionTable[0];
}

}  // namespace

bool CheckAddressReach(const ReachItem* program, size_t count, char* message) {
  const ReachItem own[] = {
      {"ExprVariables", ExprVariables, sizeof ExprVariables},
      {"ExprUserFunctions", ExprUserFunctions, sizeof ExprUserFunctions},
      {"ExprFunctionTable", ExprFunctionTable, FunctionTableBytes()},
      {"ExprConstants", ExprConstants, sizeof ExprConstants},
      {"the host's code area", HostCodeArea(), HostCodeAreaSize()},
  };
  for (const ReachItem& item : own)
    if (!CheckItem(item, message)) return false;
  for (size_t i = 0; ExprFunctionTable[i] != 0; ++i)
    if (ExprFunctionTable[i] >= kExprAddressReach)
      return Refuse(ExprFunctionNames[i], ExprFunctionTable[i], message);
  // The list of user functions ends at the first entry whose name is empty.
  for (const ExprUserFunction* f = ExprUserFunctions; f->name[0]; ++f)
    if (f->address >= kExprAddressReach) return Refuse(f->name, f->address, message);
  for (size_t i = 0; i < count; ++i)
    if (!CheckItem(program[i], message)) return false;
  return true;
}
