// Names: the spelling rules and the case-insensitive lookups of variables,
// user functions, built-ins and constants.
#pragma once

#include <cstdint>

namespace vorn {

enum : uint64_t { kAddressLimit = 0x80000000u };  // generated code names 31-bit addresses

inline bool Below2GiB(const void* address) {
  return reinterpret_cast<uintptr_t>(address) < kAddressLimit;
}

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
inline bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// Whether text[0..length) spells name, ignoring ASCII case.
inline bool NameEquals(const char* text, int length, const char* name) {
  for (int i = 0; i < length; ++i) {
    if (LowerAscii(text[i]) != LowerAscii(name[i])) return false;  // also stops at name's end
  }
  return name[length] == 0;
}

// Index of the record or built-in so named, or -1.
int FindBuiltin(const char* text, int length);
int FindVariable(const char* text, int length);
int FindUserFunction(const char* text, int length);

// The named constants pi and e: index into kNamedConstants, or -1.
struct NamedConstant {
  const char* name;
  double value;
};
extern const NamedConstant kNamedConstants[];
int FindNamedConstant(const char* text, int length);

}  // namespace vorn
