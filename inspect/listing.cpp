#include "inspect/listing.h"

#include <cstdio>
#include <cstring>

#include "compiler/vorn.h"
#include "forms/forms.h"

namespace {

enum : size_t { kWorkTextSize = 80 };  // one instruction text or one line, with its zero
enum : int {
  kInternalFunctionBound = 40,  // slots from here on are not named as internal functions
  kOperandOffset = 2,           // the 32-bit operand follows the form's two bytes
  kImmediateOffset = 1,         // the load form's index is the byte after B8
  kAddEspValueOffset = 2,       // the signed byte of "add esp,"
  kStackUnit = 8,               // bytes of one double on the machine stack
  kPushLabelCount = 2,
};

// Naming one of these internal functions takes one value off the running
// depth at the next table match: they pop their second operand.
const int kDeferredPopIndices[] = {kExprPowIndex, kExprAtan2Index, kExprMinIndex,
                                   kExprMaxIndex};

const char* const kPushLabels[kPushLabelCount] = {"(hi)", "(lo)"};

const char kHeaderName[] = "Instruction";
const char kHeaderRule[] = "----------------------------------\n";
const char kSkippedLine[] = "???\n";
const char kRetLine[] = "ret\n";
const char kNoRetLine[] = "(code ends here without ret)\n";
const char kLeftOutFormat[] = "(instructions left out: %d)\n";
const char kUnknownName[] = "?";

// The program's own memory that the listing may read, added at start-up.
struct Range {
  uintptr_t start;
  size_t size;
};
Range ReadableRanges[kReadableRangeSlots];
size_t ReadableRangeCount = 0;

bool RangeHolds(uintptr_t start, size_t rangeSize, uintptr_t address, size_t size) {
  return address >= start && size <= rangeSize && address - start <= rangeSize - size;
}

size_t FunctionSlotCount() {
  size_t count = 0;
  while (ExprFunctionTable[count] != 0) ++count;
  return count;
}

int FunctionNameCount() {
  int count = 0;
  while (ExprFunctionNames[count][0] != '\0') ++count;
  return count;
}

// True when size bytes at address lie inside memory the listing knows: the
// library's tables and constants, the listed code and the added ranges.
bool IsReadable(uintptr_t address, size_t size, const uint8_t* code, size_t length) {
  const Range known[] = {
      {reinterpret_cast<uintptr_t>(ExprVariables), sizeof ExprVariables},
      {reinterpret_cast<uintptr_t>(ExprUserFunctions), sizeof ExprUserFunctions},
      {reinterpret_cast<uintptr_t>(ExprConstants), sizeof ExprConstants},
      {reinterpret_cast<uintptr_t>(ExprFunctionTable),
       (FunctionSlotCount() + 1) * sizeof ExprFunctionTable[0]},
      {reinterpret_cast<uintptr_t>(code), length},
  };
  for (const Range& r : known) {
    if (RangeHolds(r.start, r.size, address, size)) return true;
  }
  for (size_t i = 0; i < ReadableRangeCount; ++i) {
    if (RangeHolds(ReadableRanges[i].start, ReadableRanges[i].size, address, size)) return true;
  }
  return false;
}

uint32_t ReadOperand(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

const void* AsPointer(uint32_t address) {
  return reinterpret_cast<const void*>(uintptr_t(address));
}

bool IsDeferredPop(int index) {
  for (int popIndex : kDeferredPopIndices) {
    if (index == popIndex) return true;
  }
  return false;
}

// The record whose value field lies at address, or nullptr.
const ExprVariable* VariableAt(uint32_t address) {
  for (const ExprVariable& v : ExprVariables) {
    if (v.name[0] == '\0') break;
    if (reinterpret_cast<uintptr_t>(&v.value) == address) return &v;
  }
  return nullptr;
}

// The record whose function pointer is entry, or nullptr.
const ExprUserFunction* UserFunctionWithEntry(uint32_t entry) {
  for (const ExprUserFunction& f : ExprUserFunctions) {
    if (f.name[0] == '\0') break;
    if (f.address == entry) return &f;
  }
  return nullptr;
}

// The slot of ExprFunctionTable that lies at address, or -1.
int FunctionSlotAt(uint32_t address) {
  for (int k = 0; ExprFunctionTable[k] != 0; ++k) {
    if (reinterpret_cast<uintptr_t>(&ExprFunctionTable[k]) == address) return k;
  }
  return -1;
}

// The text under construction: lines are appended while they fit; the rest
// are counted, and the ending makes room for itself by taking back lines.
struct ListingWriter {
  char* text = nullptr;
  size_t used = 0;
  size_t headerEnd = 0;
  int leftOut = 0;

  void Start() {
    used = size_t(snprintf(text, kListingTextSize, "%-24s FPU stack\n", kHeaderName));
    AppendLine(kHeaderRule);
    headerEnd = used;
    leftOut = 0;
  }

  void AppendLine(const char* line) {
    size_t length = strlen(line);
    if (leftOut == 0 && used + length < kListingTextSize) {
      memcpy(text + used, line, length + 1);
      used += length;
    } else {
      ++leftOut;
    }
  }

  // The start of the last listed line, which ends at used.
  size_t LastLineStart() const {
    size_t start = used - 1;
    while (start > headerEnd && text[start - 1] != '\n') --start;
    return start;
  }

  void Finish(bool reachedRet) {
    char ending[2 * kWorkTextSize];
    for (;;) {
      ending[0] = '\0';
      size_t length = 0;
      if (leftOut > 0) length = size_t(snprintf(ending, sizeof ending, kLeftOutFormat, leftOut));
      snprintf(ending + length, sizeof ending - length, "%s", reachedRet ? kRetLine : kNoRetLine);
      length = strlen(ending);
      if (used + length < kListingTextSize || used == headerEnd) break;
      used = LastLineStart();
      ++leftOut;
    }
    snprintf(text + used, kListingTextSize - used, "%s", ending);
  }
};

// Composes "%-28s %d\n" (or with " (+)") in the working text. A line too long
// for it is cut and still ends with its line feed.
void AppendInstruction(ListingWriter& out, const char* instruction, int column, bool call) {
  char line[kWorkTextSize];
  int n = snprintf(line, sizeof line, call ? "%-28s %d (+)\n" : "%-28s %d\n", instruction, column);
  if (n < 0 || size_t(n) >= sizeof line) line[sizeof line - 2] = '\n';
  out.AppendLine(line);
}

// The running state of one listing.
struct Walk {
  const uint8_t* code;
  size_t length;
  int nameCount;
  int depth = 0;
  int pending = 0;
  int toggle = 0;
  ListingWriter out{};

  const char* FunctionName(int index) const {
    return index >= 0 && index < nameCount ? ExprFunctionNames[index] : kUnknownName;
  }

  void ListLoadForm(const uint8_t* at) {
    int n = at[kImmediateOffset];
    char instruction[kWorkTextSize];
    snprintf(instruction, sizeof instruction, "mov eax, %d (%s)", n, FunctionName(n));
    if (IsDeferredPop(n)) pending = -1;
    AppendInstruction(out, instruction, depth, false);
  }

  void ListPush(char* instruction) {
    snprintf(instruction, kWorkTextSize, "%s %s ", OpcodeTable[kOpPushMem].mnemonic,
             kPushLabels[toggle]);
    toggle = (toggle + 1) % kPushLabelCount;
  }

  void ListCallThroughCell(const uint8_t* at, char* instruction) {
    const char* mnemonic = OpcodeTable[kOpCallMem].mnemonic;
    uint32_t operand = ReadOperand(at + kOperandOffset);
    int slot = FunctionSlotAt(operand);
    if (slot >= 0 && slot < kInternalFunctionBound) {
      snprintf(instruction, kWorkTextSize, "%s %s", mnemonic, FunctionName(slot));
      if (IsDeferredPop(slot)) pending = -1;
      return;
    }
    const ExprUserFunction* function = nullptr;
    if (IsReadable(operand, sizeof(uint32_t), code, length)) {
      uint32_t entry;
      memcpy(&entry, AsPointer(operand), sizeof entry);
      function = UserFunctionWithEntry(entry);
    }
    if (function != nullptr) {
      snprintf(instruction, kWorkTextSize, "%s %.*s", mnemonic, int(sizeof function->name),
               function->name);
    } else {
      snprintf(instruction, kWorkTextSize, "%s %p", mnemonic, AsPointer(operand));
    }
  }

  void ApplyAddEsp(const uint8_t* at, char* instruction) {
    int v = int8_t(at[kAddEspValueOffset]);
    snprintf(instruction, kWorkTextSize, "%s %d", OpcodeTable[kOpAddEsp].mnemonic, v);
    if (v < 0) depth -= v / kStackUnit;
    if (v > kStackUnit) depth -= v / kStackUnit - 1;
    if (depth < 1) {
      depth = 1;
    } else {
      depth += 1;
    }
  }

  void ListMemoryOperand(const uint8_t* at, const char* mnemonic, char* instruction) {
    uint32_t address = ReadOperand(at + kOperandOffset);
    if (!IsReadable(address, sizeof(double), code, length)) {
      snprintf(instruction, kWorkTextSize, "%s [%p]", mnemonic, AsPointer(address));
      return;
    }
    double value;
    memcpy(&value, AsPointer(address), sizeof value);
    const ExprVariable* variable = VariableAt(address);
    if (variable != nullptr) {
      snprintf(instruction, kWorkTextSize, "%s %.*s (%lg)", mnemonic, int(sizeof variable->name),
               variable->name, value);
    } else {
      snprintf(instruction, kWorkTextSize, "%s %lg", mnemonic, value);
    }
  }

  void ListTableRow(const uint8_t* at, int row) {
    const OpcodeRow& form = OpcodeTable[row];
    depth += form.stackDelta + pending;
    pending = 0;
    char instruction[kWorkTextSize];
    int column = depth;
    bool call = false;
    if (row == kOpPushMem) {
      ListPush(instruction);
    } else if (row == kOpCallMem) {
      ListCallThroughCell(at, instruction);
      call = true;
    } else if (row == kOpAddEsp) {
      ApplyAddEsp(at, instruction);
      column = depth;
    } else if (form.length == 6) {
      ListMemoryOperand(at, form.mnemonic, instruction);
    } else {
      snprintf(instruction, sizeof instruction, "%s", form.mnemonic);
      if (row == kOpCallIndexed) column = depth + 1;
    }
    AppendInstruction(out, instruction, column, call);
  }

  // Lists the instruction at pos and returns its length.
  size_t ListOne(size_t pos) {
    const uint8_t* at = code + pos;
    size_t remaining = length - pos;
    if (at[0] == kOpMovEaxImm && remaining >= size_t(kMovEaxImmLength)) {
      ListLoadForm(at);
      return kMovEaxImmLength;
    }
    if (at[0] == kOpNop) {
      AppendInstruction(out, "nop", depth, false);
      return 1;
    }
    int row = remaining >= 2 ? FindOpcodeRow(at) : -1;
    if (row < 0 || size_t(OpcodeTable[row].length) > remaining) {
      out.AppendLine(kSkippedLine);
      return 1;
    }
    ListTableRow(at, row);
    return size_t(OpcodeTable[row].length);
  }
};

}  // namespace

bool AddReadableRange(const void* start, size_t size) {
  uintptr_t address = reinterpret_cast<uintptr_t>(start);
  for (size_t i = 0; i < ReadableRangeCount; ++i) {
    if (ReadableRanges[i].start == address && ReadableRanges[i].size == size) return true;
  }
  if (ReadableRangeCount == kReadableRangeSlots) return false;
  ReadableRanges[ReadableRangeCount++] = {address, size};
  return true;
}

void ListCompiledCode(const uint8_t* code, size_t length, char* text) {
  Walk walk{code, length, FunctionNameCount()};
  walk.out.text = text;
  walk.out.Start();
  size_t pos = 0;
  while (pos < length && code[pos] != kOpRet) pos += walk.ListOne(pos);
  walk.out.Finish(pos < length);
}
