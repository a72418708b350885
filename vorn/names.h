// Names: the spelling rules and the case-insensitive lookups of variables,
// user functions, built-ins and constants.
#pragma once

#include <cstdint>

namespace vorn {

enum : uint64_t { kAddressLimit = 0x80000000u };  // generated code names 31-bit addresses

inline bool Below2GiB(const void* address) {
  return reinterpret_cast<uintptr_t>(address) < kAddressLimit;
}

inline bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// The case fold of a name character: setting bit 5 turns A-Z into a-z and
// leaves a-z, digits and "_" apart from one another and from a name's
// terminating zero (which becomes a space).
inline char FoldNameChar(char c) { return char(c | 0x20); }

// Whether text[0..length), a run of name characters, spells name, ignoring
// ASCII case.
inline bool NameEquals(const char* text, int length, const char* name) {
  for (int i = 0; i < length; ++i) {
    if (FoldNameChar(text[i]) != FoldNameChar(name[i])) return false;  // also stops at name's end
  }
  return name[length] == 0;
}

// Index of the record so named, or -1.
int FindVariable(const char* text, int length);
int FindUserFunction(const char* text, int length);

// The named constants pi and e.
struct NamedConstant {
  const char* name;
  double value;
};
extern const NamedConstant kNamedConstants[];

// What a name in an expression stands for. The library keeps the four kinds
// apart (a new variable or user function may not take a name already used
// by another kind), so one lookup answers for all of them.
enum class NameKind : uint8_t { kUnknown, kVariable, kConstant, kBuiltin, kUserFunction };
struct NameMeaning {
  NameKind kind;
  int index;  // into ExprVariables, kNamedConstants, kBuiltins or ExprUserFunctions
};
NameMeaning LookUpName(const char* text, int length);

}  // namespace vorn
