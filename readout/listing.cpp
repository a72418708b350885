#include "readout/listing.h"

#include <cstdio>
#include <cstring>

#include "compiler/vorn.h"
#include "forms/forms.h"
#include "vorn/builtins.h"

namespace {

enum : size_t { kWorkTextSize = 80 };  // one instruction text or one line, with its zero
enum : int {
  kStackUnit = 8,  // bytes of one double on the machine stack
  kPushLabelCount = 2,
};
enum : uint32_t { kLoadIndexMask = 0xFF };  // the load form names a built-in by its first byte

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

const void* AsPointer(uint32_t address) {
  return reinterpret_cast<const void*>(uintptr_t(address));
}

// Naming a built-in of two operands takes one value off the running depth at
// the next table match: it pops its second operand.
bool IsDeferredPop(int index) { return vorn::TakesTwoOperands(index); }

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

  void ListLoadForm(const DecodedForm& form) {
    int n = int(form.operand & kLoadIndexMask);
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

  void ListCallThroughCell(uint32_t operand, char* instruction) {
    const char* mnemonic = OpcodeTable[kOpCallMem].mnemonic;
    int slot = FunctionSlotAt(operand);
    if (slot >= 0 && slot < kExprMaxBuiltins) {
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

  void ApplyAddEsp(uint32_t operand, char* instruction) {
    int v = int32_t(operand);
    snprintf(instruction, kWorkTextSize, "%s %d", OpcodeTable[kOpAddEsp].mnemonic, v);
    if (v < 0) depth -= v / kStackUnit;
    if (v > kStackUnit) depth -= v / kStackUnit - 1;
    if (depth < 1) {
      depth = 1;
    } else {
      depth += 1;
    }
  }

  void ListMemoryOperand(uint32_t address, const char* mnemonic, char* instruction) {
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

  void ListTableRow(const DecodedForm& decoded) {
    const int row = decoded.row;
    const OpcodeRow& form = decoded.Row();
    depth += form.stackDelta + pending;
    pending = 0;
    char instruction[kWorkTextSize];
    int column = depth;
    bool call = false;
    if (row == kOpPushMem) {
      ListPush(instruction);
    } else if (row == kOpCallMem) {
      ListCallThroughCell(decoded.operand, instruction);
      call = true;
    } else if (row == kOpAddEsp) {
      ApplyAddEsp(decoded.operand, instruction);
      column = depth;
    } else if (form.rewrite == Rewrite::kMemory64) {
      ListMemoryOperand(decoded.operand, form.mnemonic, instruction);
    } else {
      snprintf(instruction, sizeof instruction, "%s", form.mnemonic);
      if (row == kOpCallIndexed) column = depth + 1;
    }
    AppendInstruction(out, instruction, column, call);
  }

  // Lists the form decoded at a position and returns how far to advance: a
  // byte of no known form is listed as "???" and passed over alone.
  size_t ListOne(const DecodedForm& form) {
    if (!form.Known()) {
      out.AppendLine(kSkippedLine);
      return 1;
    }
    if (form.row == kOpMovEaxImm) {
      ListLoadForm(form);
    } else if (form.row == kOpNop) {
      AppendInstruction(out, form.Row().mnemonic, depth, false);
    } else {
      ListTableRow(form);
    }
    return form.Length();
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
  for (size_t pos = 0; pos < length;) {
    const DecodedForm form = DecodeForm(code + pos, length - pos);
    if (form.row == kOpRet) {
      walk.out.Finish(true);
      return;
    }
    pos += walk.ListOne(form);
  }
  walk.out.Finish(false);
}
