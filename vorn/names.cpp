// ExprSetVariable and ExprAddFunction, and the name lookups the parser uses.
#include "vorn/names.h"

#include <cstring>

#include "compiler/vorn.h"
#include "vorn/builtins.h"

namespace vorn {

const NamedConstant kNamedConstants[] = {
    {"pi", 3.14159265358979323846},
    {"e", 2.71828182845904523536},
};
enum : int { kNamedConstantCount = sizeof(kNamedConstants) / sizeof(kNamedConstants[0]) };

bool NameEquals(const char* text, int length, const char* name) {
  for (int i = 0; i < length; ++i) {
    if (LowerAscii(text[i]) != LowerAscii(name[i])) return false;  // also stops at name's end
  }
  return name[length] == 0;
}

int FindBuiltin(const char* text, int length) {
  for (int i = 0; i < kBuiltinCount; ++i) {
    if (NameEquals(text, length, kBuiltins[i].name)) return i;
  }
  return -1;
}

int FindVariable(const char* text, int length) {
  for (int i = 0; ExprVariables[i].name[0] != 0; ++i) {
    if (NameEquals(text, length, ExprVariables[i].name)) return i;
  }
  return -1;
}

int FindUserFunction(const char* text, int length) {
  for (int i = 0; ExprUserFunctions[i].name[0] != 0; ++i) {
    if (NameEquals(text, length, ExprUserFunctions[i].name)) return i;
  }
  return -1;
}

int FindNamedConstant(const char* text, int length) {
  for (int i = 0; i < kNamedConstantCount; ++i) {
    if (NameEquals(text, length, kNamedConstants[i].name)) return i;
  }
  return -1;
}

namespace {

// Checks a name given to ExprSetVariable or ExprAddFunction; sets *length.
int32_t CheckNewName(const char* name, int maxLength, int* length) {
  if (name == nullptr || !IsNameStart(name[0])) return kExprInvalidName;
  int n = 1;
  while (name[n] != 0) {
    if (!IsNameChar(name[n])) return kExprInvalidName;
    if (n == maxLength) return kExprNameTooLong;
    ++n;
  }
  if (FindNamedConstant(name, n) >= 0 || FindBuiltin(name, n) >= 0) return kExprNameReserved;
  *length = n;
  return kExprOk;
}

template <typename Record, int kCapacity>
int FreeRecord(Record (&table)[kCapacity]) {
  int i = 0;
  while (table[i].name[0] != 0) ++i;
  return i < kCapacity - 1 ? i : -1;  // the last record stays empty: it ends the table
}

}  // namespace
}  // namespace vorn

using namespace vorn;

extern "C" int32_t ExprSetVariable(const char* name, double value) {
  int length = 0;
  int32_t result = CheckNewName(name, kExprVariableNameSize - 1, &length);
  if (result != kExprOk) return result;
  if (FindUserFunction(name, length) >= 0) return kExprNameIsFunction;
  int i = FindVariable(name, length);
  if (i < 0) {
    i = FreeRecord(ExprVariables);
    if (i < 0) return kExprTableFull;
    memcpy(ExprVariables[i].name, name, length + 1);
  }
  ExprVariables[i].value = value;
  return kExprOk;
}

extern "C" int32_t ExprAddFunction(const char* name, const void* function) {
  int length = 0;
  int32_t result = CheckNewName(name, kExprFunctionNameSize - 1, &length);
  if (result != kExprOk) return result;
  if (function == nullptr || !Below2GiB(function)) return kExprAddressOutOfReach;
  if (FindVariable(name, length) >= 0) return kExprNameIsVariable;
  int i = FindUserFunction(name, length);
  if (i < 0) {
    i = FreeRecord(ExprUserFunctions);
    if (i < 0) return kExprTableFull;
    memcpy(ExprUserFunctions[i].name, name, length + 1);
  }
  ExprUserFunctions[i].address = uint32_t(reinterpret_cast<uintptr_t>(function));
  return kExprOk;
}
