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

// The built-ins and the named constants, grouped by first letter, with their
// lengths: a name is compared only with the reserved names that begin like it
// and have its length.
struct ReservedName {
  const char* name;
  int8_t length;
  NameKind kind;
  int8_t index;
};

constexpr int8_t LengthOf(const char* name) {
  int8_t n = 0;
  while (name[n] != 0) ++n;
  return n;
}

enum : int { kReservedCount = kBuiltinCount + kNamedConstantCount };

struct ReservedByLetter {
  int8_t start[27];  // group of letter c: names[start[c] .. start[c+1])
  ReservedName names[kReservedCount];
  constexpr ReservedByLetter() : start(), names() {
    int k = 0;
    for (int c = 0; c < 26; ++c) {
      start[c] = int8_t(k);
      for (int i = 0; i < kBuiltinCount; ++i) {
        const char* name = kBuiltins[i].name;
        if (name[0] == 'a' + c) names[k++] = {name, LengthOf(name), NameKind::kBuiltin, int8_t(i)};
      }
      for (int i = 0; i < kNamedConstantCount; ++i) {
        const char* name = kNamedConstantNames[i];
        if (name[0] == 'a' + c) names[k++] = {name, LengthOf(name), NameKind::kConstant, int8_t(i)};
      }
    }
    start[26] = int8_t(k);
  }
};
constexpr ReservedByLetter kReserved;
static_assert(kReserved.start[26] == kReservedCount, "every reserved name begins with a-z");

// The built-in or named constant so named, or nullptr.
inline const ReservedName* FindReserved(const char* text, int length) {
  unsigned letter = unsigned(FoldNameChar(text[0]) - 'a');
  if (letter >= 26) return nullptr;
  for (int k = kReserved.start[letter]; k < kReserved.start[letter + 1]; ++k) {
    const ReservedName& r = kReserved.names[k];
    if (r.length == length && NameEquals(text, length, r.name)) return &r;
  }
  return nullptr;
}

}  // namespace

int FindVariable(const char* text, int length) {
  return FindRecord<ExprVariable, kExprVariableNameSize>(ExprVariables, text, length);
}

int FindUserFunction(const char* text, int length) {
  return FindRecord<ExprUserFunction, kExprFunctionNameSize>(ExprUserFunctions, text, length);
}

NameMeaning LookUpName(const char* text, int length) {
  if (const ReservedName* r = FindReserved(text, length)) return {r->kind, r->index};
  int v = FindRecord<ExprVariable, kExprVariableNameSize>(ExprVariables, text, length);
  if (v >= 0) return {NameKind::kVariable, v};
  int f = FindRecord<ExprUserFunction, kExprFunctionNameSize>(ExprUserFunctions, text, length);
  if (f >= 0) return {NameKind::kUserFunction, f};
  return {NameKind::kUnknown, -1};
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
  if (FindReserved(name, n) != nullptr) return kExprNameReserved;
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
