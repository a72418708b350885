// Names: the spelling rules and the case-insensitive lookups of variables,
// user functions, built-ins and constants.
#pragma once

#include <cstdint>

#include "compiler/vorn.h"

namespace vorn {


inline bool Below2GiB(const void* address) {
  return reinterpret_cast<uintptr_t>(address) < kExprAddressReach;
}

inline bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

// The case fold of a name character: setting bit 5 turns A-Z into a-z and
// leaves a-z, digits and "_" apart from one another and from a name's
// terminating zero (which becomes a space).
constexpr char FoldNameChar(char c) { return char(c | 0x20); }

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

// The argument count fixed for each user function record, by index; a call
// of one not fixed passes as many arguments as it writes.
struct UserFunctionArguments {
  bool fixed;
  uint8_t count;
};
extern UserFunctionArguments gUserFunctionArguments[kExprMaxUserFunctions];

inline bool TakesArguments(int userFunction, int count) {
  const UserFunctionArguments& a = gUserFunctionArguments[userFunction];
  return !a.fixed || a.count == count;
}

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

// The key of a name: its first kNameKeyChars characters folded to lower
// case, packed into one integer, the first in the lowest byte; zero bytes
// follow a shorter name. Names of up to that length are equal, regardless of
// ASCII case, exactly when their keys and lengths are equal.
enum : int { kNameKeyChars = 8 };
constexpr uint64_t NameKeyByte(char c, int i) { return uint64_t(uint8_t(FoldNameChar(c))) << (8 * i); }
constexpr uint64_t NameKey(const char* text, int length) {
  uint64_t key = 0;
  for (int i = 0; i < length && i < kNameKeyChars; ++i) key |= NameKeyByte(text[i], i);
  return key;
}

// An index of every name the library knows: the built-ins and the named
// constants from the start, each variable and user function as
// ExprSetVariable or ExprAddFunction creates its record (records are made
// nowhere else, and never removed or renamed). It is derived from those
// tables and holds nothing of its own but where each name is. Slots are
// found by a hash of the key, with linear probing; there are more slots than
// names, so a probe always ends at an empty slot.
struct NameSlot {
  uint64_t key;
  const char* name;  // the record's or the built-in's own spelling
  uint8_t length;
  NameKind kind;     // kUnknown: an empty slot
  int16_t index;
};

enum : int { kNameSlotBits = 8, kNameSlots = 1 << kNameSlotBits, kNameSlotMask = kNameSlots - 1 };

// Fibonacci hashing: the top bits of the key times 2^64 / golden ratio.
constexpr unsigned NameSlotOf(uint64_t key, int length) {
  return unsigned(((key + uint64_t(length)) * 0x9E3779B97F4A7C15u) >> (64 - kNameSlotBits));
}

struct NameIndex {
  NameSlot slots[kNameSlots];
  constexpr NameIndex();
  // Enters a name that is not yet in the index.
  constexpr void Add(const char* name, int length, NameKind kind, int index) {
    uint64_t key = NameKey(name, length);
    unsigned s = NameSlotOf(key, length);
    while (slots[s].kind != NameKind::kUnknown) s = (s + 1) & kNameSlotMask;
    slots[s] = {key, name, uint8_t(length), kind, int16_t(index)};
  }
};
extern NameIndex gNameIndex;

// key is NameKey(text, length); a name longer than any record may have its
// length shortened, as no slot has such a length.
inline NameMeaning LookUpName(const char* text, int length, uint64_t key) {
  for (unsigned s = NameSlotOf(key, length); gNameIndex.slots[s].kind != NameKind::kUnknown;
       s = (s + 1) & kNameSlotMask) {
    const NameSlot& slot = gNameIndex.slots[s];
    if (slot.key == key && slot.length == length &&
        (length <= kNameKeyChars ||
         NameEquals(text + kNameKeyChars, length - kNameKeyChars, slot.name + kNameKeyChars))) {
      return {slot.kind, slot.index};
    }
  }
  return {NameKind::kUnknown, -1};
}

}  // namespace vorn
