// ExprSetVariable and ExprAddFunction, and the name lookups the parser uses.
#include "vorn/names.h"

#include <cstring>

#include "compiler/vorn.h"
#include "vorn/builtins.h"

namespace vorn {

namespace {
// Lower-case names, as the constant lookups below need them at compile time.
constexpr const char* kNamedConstantNames[] = {"pi", "e"};
}  // namespace

const NamedConstant kNamedConstants[] = {
    {kNamedConstantNames[0], 3.14159265358979323846},
    {kNamedConstantNames[1], 2.71828182845904523536},
};
enum : int {
  kNamedConstantCount = sizeof(kNamedConstantNames) / sizeof(kNamedConstantNames[0])
};

namespace {

// Records end at the first empty name; a name that cannot fit a record is
// in none.
template <typename Record, int kNameSize>
inline int FindRecord(const Record* table, const char* text, int length) {
  if (length >= kNameSize) return -1;
  char first = FoldNameChar(text[0]);
  for (const Record* r = table; r->name[0] != 0; ++r) {
    if (FoldNameChar(r->name[0]) != first || r->name[length] != 0) continue;
    int i = 1;  // the first characters are equal
    while (i < length && FoldNameChar(text[i]) == FoldNameChar(r->name[i])) ++i;
    if (i == length) return int(r - table);
  }
  return -1;
}

constexpr int LengthOf(const char* name) {
  int n = 0;
  while (name[n] != 0) ++n;
  return n;
}

}  // namespace

enum : int {
  kReservedCount = kBuiltinCount + kNamedConstantCount,
  kMaxNames = kReservedCount + kExprMaxVariables + kExprMaxUserFunctions,
};
static_assert(int(kMaxNames) < int(kNameSlots), "an empty slot ends every probe");

// The reserved names are in the index from the start: it is initialized as
// a constant, complete before any code of the program runs.
constexpr NameIndex::NameIndex() : slots() {
  for (int i = 0; i < kBuiltinCount; ++i) {
    Add(kBuiltins[i].name, LengthOf(kBuiltins[i].name), NameKind::kBuiltin, i);
  }
  for (int i = 0; i < kNamedConstantCount; ++i) {
    Add(kNamedConstantNames[i], LengthOf(kNamedConstantNames[i]), NameKind::kConstant, i);
  }
}

NameIndex gNameIndex;

namespace {

// Whether the name is that of a built-in or a named constant.
bool IsReserved(const char* text, int length) {
  NameKind kind = LookUpName(text, length, NameKey(text, length)).kind;
  return kind == NameKind::kBuiltin || kind == NameKind::kConstant;
}

}  // namespace

int FindVariable(const char* text, int length) {
  return FindRecord<ExprVariable, kExprVariableNameSize>(ExprVariables, text, length);
}

int FindUserFunction(const char* text, int length) {
  return FindRecord<ExprUserFunction, kExprFunctionNameSize>(ExprUserFunctions, text, length);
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
  if (IsReserved(name, n)) return kExprNameReserved;
  *length = n;
  return kExprOk;
}

template <typename Record, int kCapacity>
int FreeRecord(Record (&table)[kCapacity]) {
  int i = 0;
  while (table[i].name[0] != 0) ++i;
  return i < kCapacity - 1 ? i : -1;  // the last record stays empty: it ends the table
}

// The record of the checked name in table: the one kFind (the lookup of
// table's names) finds, or else the first free one, given the name and
// entered in the name index as kind. -1 when the name has none and the
// table is full.
template <int (*kFind)(const char*, int), typename Record, int kCapacity>
int RecordFor(Record (&table)[kCapacity], const char* name, int length, NameKind kind) {
  int i = kFind(name, length);
  if (i < 0) {
    i = FreeRecord(table);
    if (i < 0) return -1;
    memcpy(table[i].name, name, length + 1);
    gNameIndex.Add(table[i].name, length, kind, i);
  }
  return i;
}

}  // namespace
}  // namespace vorn

using namespace vorn;

extern "C" int32_t ExprSetVariable(const char* name, double value) {
  int length = 0;
  int32_t result = CheckNewName(name, kExprVariableNameSize - 1, &length);
  if (result != kExprOk) return result;
  if (FindUserFunction(name, length) >= 0) return kExprNameIsFunction;
  const int i = RecordFor<FindVariable>(ExprVariables, name, length, NameKind::kVariable);
  if (i < 0) return kExprTableFull;
  ExprVariables[i].value = value;
  return kExprOk;
}

extern "C" int32_t ExprAddFunction(const char* name, const void* function) {
  int length = 0;
  int32_t result = CheckNewName(name, kExprFunctionNameSize - 1, &length);
  if (result != kExprOk) return result;
  if (function == nullptr || !Below2GiB(function)) return kExprAddressOutOfReach;
  if (FindVariable(name, length) >= 0) return kExprNameIsVariable;
  const int i = RecordFor<FindUserFunction>(ExprUserFunctions, name, length, NameKind::kUserFunction);
  if (i < 0) return kExprTableFull;
  ExprUserFunctions[i].address = uint32_t(reinterpret_cast<uintptr_t>(function));
  return kExprOk;
}

namespace vorn {
UserFunctionArguments gUserFunctionArguments[kExprMaxUserFunctions];
}  // namespace vorn

extern "C" int32_t ExprSetFunctionArguments(const char* name, int32_t count) {
  const int i = name == nullptr ? -1 : FindUserFunction(name, int(strnlen(name, kExprFunctionNameSize)));
  if (i < 0) return kExprUnknownName;
  if (count == kExprArgumentsAsWritten) {
    gUserFunctionArguments[i] = {false, 0};
    return kExprOk;
  }
  if (count < 0 || count > kExprMaxArguments) return kExprArgumentCount;
  gUserFunctionArguments[i] = {true, uint8_t(count)};
  return kExprOk;
}
