// Capstone as judge of the bytes. Every routine the library compiles is
// decoded in 32-bit mode: each instruction must decode, with the length the
// listing's walk gives it, to the instruction the processor manual names for
// that encoding, and the walk and the decoder must agree on every boundary up
// to the C3. The built-ins are decoded in 32-bit and in 64-bit mode: the same
// bytes must be the same instructions in both, which is what lets them run
// unchanged on this host and in a 32-bit process.
#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/program_cells.h"
#include "compiler/vorn.h"
#include "readout/listing.h"
#include "forms/forms.h"
#include "tests/support/routine_expressions.h"
#include "vorn/emit.h"

namespace {

// The instruction the manual names for each form the walk knows, keyed by
// its leading bytes, in the canonical text of Canonical() below. In the
// operand texts {d32} stands for the 32-bit address at the form's end, {ib}
// for the signed 8-bit immediate (third byte) and {id} for the 32-bit
// immediate after B8.
struct IntelForm {
  uint8_t bytes[2];
  int leading;  // 1: known by its first byte alone, 2: by both
  int length;
  const char* mnemonic;
  const char* operands;
};

// clang-format off
const IntelForm kIntelForms[] = {
    {{0xDE, 0xC1}, 2, 2, "faddp",   "st(1), st(0)"},
    {{0xDC, 0x05}, 2, 6, "fadd",    "qword ptr [{d32}]"},
    {{0xDE, 0xE9}, 2, 2, "fsubp",   "st(1), st(0)"},
    {{0xDC, 0x25}, 2, 6, "fsub",    "qword ptr [{d32}]"},
    {{0xDE, 0xE1}, 2, 2, "fsubrp",  "st(1), st(0)"},
    {{0xDC, 0x2D}, 2, 6, "fsubr",   "qword ptr [{d32}]"},
    {{0xDE, 0xC9}, 2, 2, "fmulp",   "st(1), st(0)"},
    {{0xDC, 0x0D}, 2, 6, "fmul",    "qword ptr [{d32}]"},
    {{0xDE, 0xF9}, 2, 2, "fdivp",   "st(1), st(0)"},
    {{0xDC, 0x35}, 2, 6, "fdiv",    "qword ptr [{d32}]"},
    {{0xDE, 0xF1}, 2, 2, "fdivrp",  "st(1), st(0)"},
    {{0xDC, 0x3D}, 2, 6, "fdivr",   "qword ptr [{d32}]"},
    {{0xFF, 0x24}, 2, 7, "jmp",     "dword ptr [eax*4 + {d32}]"},
    {{0xFF, 0x14}, 2, 7, "call",    "dword ptr [eax*4 + {d32}]"},
    {{0xDD, 0x05}, 2, 6, "fld",     "qword ptr [{d32}]"},
    {{0xDD, 0x1D}, 2, 6, "fstp",    "qword ptr [{d32}]"},
    {{0xFF, 0x35}, 2, 6, "push",    "dword ptr [{d32}]"},
    {{0xFF, 0x15}, 2, 6, "call",    "dword ptr [{d32}]"},
    {{0xD9, 0xFE}, 2, 2, "fsin",    ""},
    {{0xD9, 0xFF}, 2, 2, "fcos",    ""},
    {{0xD9, 0xFA}, 2, 2, "fsqrt",   ""},
    {{0xD9, 0xE1}, 2, 2, "fabs",    ""},
    {{0xD9, 0xE0}, 2, 2, "fchs",    ""},
    {{0xD9, 0xFC}, 2, 2, "frndint", ""},
    {{0x83, 0xC4}, 2, 3, "add",     "esp, {ib}"},
    {{0xDD, 0x1C}, 2, 3, "fstp",    "qword ptr [esp]"},
    {{0xD8, 0xC8}, 2, 2, "fmul",    "st(0), st(0)"},
    {{0xD9, 0xE8}, 2, 2, "fld1",    ""},
    {{0xDD, 0xD8}, 2, 2, "fstp",    "st(0)"},
    {{0xB8, 0x00}, 1, 5, "mov",     "eax, {id}"},
    {{0x90, 0x00}, 1, 1, "nop",     ""},
    {{0xC3, 0x00}, 1, 1, "ret",     ""},
};
// clang-format on

uint32_t Read32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

const IntelForm* FindIntelForm(const IntelForm* forms, size_t count, const uint8_t* code) {
  for (size_t i = 0; i < count; ++i) {
    const IntelForm& f = forms[i];
    if (f.bytes[0] == code[0] && (f.leading == 1 || f.bytes[1] == code[1])) return &forms[i];
  }
  return nullptr;
}

// The form's operand text with its placeholders filled from the bytes.
std::string ExpectedText(const IntelForm& form, const uint8_t* code) {
  std::string text = form.operands;
  char value[24];
  struct Fill {
    const char* placeholder;
    const char* format;
    long long value;
  };
  const Fill fills[] = {
      {"{d32}", "0x%llx", form.length >= 6 ? (long long)Read32(code + form.length - 4) : 0},
      {"{ib}", "%lld", form.length >= 3 ? (long long)int8_t(code[2]) : 0},
      {"{id}", "%lld", form.length >= 5 ? (long long)int32_t(Read32(code + 1)) : 0},
  };
  for (const Fill& f : fills) {
    size_t at = text.find(f.placeholder);
    if (at == std::string::npos) continue;
    std::snprintf(value, sizeof value, f.format, f.value);
    text.replace(at, std::strlen(f.placeholder), value);
  }
  return std::string(form.mnemonic) + (text.empty() ? "" : " ") + text;
}

// A 64-bit register by the name of its low 32 bits, so that the two modes'
// decodings of the same bytes compare equal.
std::string RegisterName(csh cs, unsigned reg) {
  std::string name = cs_reg_name(cs, reg);
  if (name.size() == 3 && name[0] == 'r' && std::isalpha(static_cast<unsigned char>(name[1])))
    name[0] = 'e';
  return name;
}

const char* SizeName(int size) {
  switch (size) {
    case 1:
      return "byte ptr ";
    case 2:
      return "word ptr ";
    case 4:
      return "dword ptr ";
    case 8:
      return "qword ptr ";
    case 10:
      return "xword ptr ";
    default:
      return "";
  }
}

// The decoded instruction in our canonical text, built from Capstone's
// operand details. Capstone lists only the ST(i) operand of the x87
// register-register forms; the manual's other operand, ST(0), follows from
// the opcode byte: DE forms are "ST(i), ST(0)", D8 forms "ST(0), ST(i)".
std::string Canonical(csh cs, const cs_insn& insn) {
  const cs_x86& x86 = insn.detail->x86;
  std::string text = insn.mnemonic;
  std::vector<std::string> ops;
  char buffer[64];
  for (int i = 0; i < x86.op_count; ++i) {
    const cs_x86_op& op = x86.operands[i];
    switch (op.type) {
      case X86_OP_REG:
        ops.push_back(RegisterName(cs, op.reg));
        break;
      case X86_OP_IMM:
        std::snprintf(buffer, sizeof buffer, "%lld", (long long)op.imm);
        ops.push_back(buffer);
        break;
      case X86_OP_MEM: {
        std::string m = SizeName(op.size);
        m += "[";
        std::string inner;
        if (op.mem.base != X86_REG_INVALID) inner += RegisterName(cs, op.mem.base);
        if (op.mem.index != X86_REG_INVALID) {
          if (!inner.empty()) inner += " + ";
          std::snprintf(buffer, sizeof buffer, "%s*%d", RegisterName(cs, op.mem.index).c_str(),
                        op.mem.scale);
          inner += buffer;
        }
        if (op.mem.disp != 0 || inner.empty()) {
          if (!inner.empty()) inner += op.mem.disp < 0 ? " - " : " + ";
          long long d = op.mem.disp;
          if (!inner.empty() && d < 0) d = -d;
          std::snprintf(buffer, sizeof buffer, "0x%llx",
                        inner.empty() ? (long long)uint32_t(d) : d);
          inner += buffer;
        }
        ops.push_back(m + inner + "]");
        break;
      }
      default:
        ops.push_back("?");
    }
  }
  bool x87Pair = ops.size() == 1 && ops[0].rfind("st(", 0) == 0 && text != "fstp" &&
                 text != "fld" && text != "fxch";
  if (x87Pair && insn.bytes[0] == 0xDE) ops.push_back("st(0)");
  if (x87Pair && insn.bytes[0] == 0xD8) ops.insert(ops.begin(), "st(0)");
  for (size_t i = 0; i < ops.size(); ++i) text += (i == 0 ? " " : ", ") + ops[i];
  return text;
}

class Decoder {
 public:
  explicit Decoder(cs_mode mode) {
    ok_ = cs_open(CS_ARCH_X86, mode, &cs_) == CS_ERR_OK;
    if (ok_) cs_option(cs_, CS_OPT_DETAIL, CS_OPT_ON);
    if (ok_) insn_ = cs_malloc(cs_);
  }
  ~Decoder() {
    if (insn_) cs_free(insn_, 1);
    if (ok_) cs_close(&cs_);
  }
  bool Ok() const { return ok_; }
  // Decodes the one instruction at code (at most size bytes) as if it stood
  // at address; false when the bytes form none.
  bool Decode(const uint8_t* code, size_t size, uint64_t address) {
    const uint8_t* at = code;
    return cs_disasm_iter(cs_, &at, &size, &address, insn_);
  }
  const cs_insn& Insn() const { return *insn_; }
  std::string Text() const { return Canonical(cs_, *insn_); }
  csh Handle() const { return cs_; }

 private:
  csh cs_ = 0;
  cs_insn* insn_ = nullptr;
  bool ok_ = false;
};

// The one decoder's walk: the length of the instruction at code (at most
// remaining bytes), 0 at the C3 that ends the routine, -1 for a byte that
// starts no known form.
int WalkLength(const uint8_t* code, size_t remaining) {
  const DecodedForm form = DecodeForm(code, remaining);
  if (!form.Known()) return -1;
  return form.row == kOpRet ? 0 : int(form.Length());
}

struct RoutineCheck {
  std::string fault;  // empty when walk, decoder and manual agree
  int instructions = 0;
  std::vector<uint32_t> addresses;  // the memory operands, in order
};

// Walks the routine at code (at most limit bytes) and decodes it alongside.
RoutineCheck CheckRoutine(Decoder& d, const uint8_t* code, size_t limit, const IntelForm* forms,
                          size_t formCount) {
  RoutineCheck check;
  char where[48];
  for (size_t offset = 0;;) {
    std::snprintf(where, sizeof where, "at offset %zu: ", offset);
    if (offset >= limit) {
      check.fault = std::string(where) + "no C3 within the routine's limit";
      return check;
    }
    const int walked = WalkLength(code + offset, limit - offset);
    if (walked < 0) {
      check.fault = std::string(where) + "the walk knows no form for this byte";
      return check;
    }
    if (!d.Decode(code + offset, limit - offset, uintptr_t(code + offset))) {
      check.fault = std::string(where) + "Capstone decodes no instruction";
      return check;
    }
    const int decoded = d.Insn().size;
    const int walkedLength = walked == 0 ? 1 : walked;
    if (decoded != walkedLength) {
      check.fault = std::string(where) + "walk length " + std::to_string(walkedLength) +
                    ", decoded length " + std::to_string(decoded) + " (" + d.Text() + ")";
      return check;
    }
    const IntelForm* form = FindIntelForm(forms, formCount, code + offset);
    if (form == nullptr || form->length != decoded) {
      check.fault = std::string(where) + "no manual form of this length for " + d.Text();
      return check;
    }
    const std::string expected = ExpectedText(*form, code + offset);
    if (d.Text() != expected) {
      check.fault = std::string(where) + "decoded \"" + d.Text() + "\", the manual names \"" +
                    expected + "\"";
      return check;
    }
    if (walked == 0) return check;
    if (form->length == 6 || form->length == 7)
      check.addresses.push_back(Read32(code + offset + form->length - 4));
    ++check.instructions;
    offset += static_cast<size_t>(walked);
  }
}

int ListedInstructions(const uint8_t* code) {
  char text[kListingTextSize];
  ListCompiledCode(code, kListedCodeLength, text);
  int lines = 0;
  for (const char* p = text; *p; ++p) lines += *p == '\n';
  return lines - 3;  // the two header lines and "ret"
}

template <typename T, size_t n>
bool Within(uint32_t address, const T (&array)[n]) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(&array[0]);
  return address >= start && address < start + sizeof array;
}

// What a routine's memory operand may name: a variable's value field (or its
// upper half, pushed first), a constant, the result cell, a built-in's slot
// or a user function's address cell.
bool NamesKnownCell(uint32_t address) {
  for (int i = 0; ExprVariables[i].name[0] != 0; ++i) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(&ExprVariables[i].value);
    if (address == value || address == value + 4) return true;
  }
  for (int i = 0; ExprUserFunctions[i].name[0] != 0; ++i) {
    if (address == reinterpret_cast<uintptr_t>(&ExprUserFunctions[i].address)) return true;
  }
  const uintptr_t slots = reinterpret_cast<uintptr_t>(ExprFunctionTable);
  if (address >= slots && address < slots + 4 * kExprMaxBuiltins && (address - slots) % 4 == 0)
    return true;
  if (address == reinterpret_cast<uintptr_t>(&ResultValue)) return true;
  if (Within(address, ExprConstants))
    return (address - reinterpret_cast<uintptr_t>(ExprConstants)) % 8 == 0 ||
           (address - reinterpret_cast<uintptr_t>(ExprConstants)) % 8 == 4;
  return false;
}

class CapstoneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartBench(); }
  Decoder decoder32_{CS_MODE_32};
  Decoder decoder64_{CS_MODE_64};
};

// Every row of the form table is a form the manual knows, of the length the
// table gives, with its operand where the table says: decoded with sample
// operand bytes.
TEST_F(CapstoneTest, EveryTableRowDecodesAsTheManualSays) {
  ASSERT_TRUE(decoder32_.Ok());
  const uint8_t kSampleAddress[] = {0x38, 0x51, 0x40, 0x00};  // 0x00405138
  for (int row = 0; row < kOpcodeRows; ++row) {
    const OpcodeRow& r = OpcodeTable[row];
    // Sample bytes: the row's leading bytes, its SIB byte where it has one,
    // an operand (the sample address, or -16 for a signed byte), then C3.
    uint8_t code[16];
    std::memset(code, kRetByte, sizeof code);
    std::memcpy(code, r.bytes, r.matched);
    if (r.sib != 0) code[2] = r.sib;
    if (r.operandSize == 4) std::memcpy(code + r.operandAt, kSampleAddress, 4);
    if (r.operandSize == 1) code[r.operandAt] = 0xF0;
    RoutineCheck check = CheckRoutine(decoder32_, code, sizeof code, kIntelForms,
                                      sizeof kIntelForms / sizeof kIntelForms[0]);
    EXPECT_EQ(check.fault, "") << "row " << row << " (" << r.mnemonic << ")";
    EXPECT_EQ(check.instructions, row == kOpRet ? 0 : 1) << "row " << row;
    if (r.operandSize == 4 && row != kOpMovEaxImm) {
      EXPECT_EQ(DecodeForm(code, sizeof code).operand, 0x00405138u) << "row " << row;
    }
  }
}

// Every row as the emitter writes it, followed by a return, decodes back to
// the row that names it, whole, with the operand it was given; and Capstone
// decodes the same bytes to the instruction the manual names for them.
TEST_F(CapstoneTest, EveryEmittedRowDecodesBackToItsRow) {
  ASSERT_TRUE(decoder32_.Ok());
  for (int row = 0; row < kOpcodeRows; ++row) {
    const OpcodeRow& r = OpcodeTable[row];
    const uint32_t operand = r.operandSize == 1 ? uint32_t(-16) : r.operandSize == 4 ? 0x00405138u : 0;
    vorn::Assembler a;
    a.Emit(OpcodeIndex(row), operand);
    a.Emit(kOpRet);
    ASSERT_FALSE(a.Failed()) << r.mnemonic;
    ASSERT_EQ(a.Size(), r.length + 1) << r.mnemonic;
    const DecodedForm form = DecodeForm(a.Bytes(), size_t(a.Size()));
    EXPECT_EQ(form.row, row) << r.mnemonic;
    EXPECT_TRUE(form.complete) << r.mnemonic;
    EXPECT_EQ(form.operand, operand) << r.mnemonic;
    RoutineCheck check = CheckRoutine(decoder32_, a.Bytes(), size_t(a.Size()), kIntelForms,
                                      sizeof kIntelForms / sizeof kIntelForms[0]);
    EXPECT_EQ(check.fault, "") << r.mnemonic;
    EXPECT_EQ(check.instructions, row == kOpRet ? 0 : 1) << r.mnemonic;
  }
}

// The checker itself reports a wrong row, a length the decoder does not
// share and a byte the walk does not know.
TEST_F(CapstoneTest, DisagreementsAreReported) {
  ASSERT_TRUE(decoder32_.Ok());
  IntelForm wrong[sizeof kIntelForms / sizeof kIntelForms[0]];
  std::memcpy(wrong, kIntelForms, sizeof wrong);
  wrong[0].mnemonic = "fmulp";  // DE C1 named as FMULP
  const uint8_t fadd[] = {0xDE, 0xC1, 0xC3};
  EXPECT_NE(
      CheckRoutine(decoder32_, fadd, sizeof fadd, wrong, sizeof wrong / sizeof wrong[0]).fault, "");
  wrong[0].mnemonic = "faddp";
  wrong[1].length = 5;  // FADD m64 said to be 5 bytes
  const uint8_t faddMem[] = {0xDC, 0x05, 0x38, 0x51, 0x40, 0x00, 0xC3};
  EXPECT_NE(CheckRoutine(decoder32_, faddMem, sizeof faddMem, wrong, sizeof wrong / sizeof wrong[0])
                .fault,
            "");
  const uint8_t unknown[] = {0xD9, 0xE8, 0xCC, 0xC3};
  EXPECT_NE(CheckRoutine(decoder32_, unknown, sizeof unknown, kIntelForms,
                         sizeof kIntelForms / sizeof kIntelForms[0])
                .fault,
            "");
  const uint8_t unterminated[] = {0xD9, 0xE8, 0xDD, 0xD8};
  EXPECT_NE(CheckRoutine(decoder32_, unterminated, sizeof unterminated, kIntelForms,
                         sizeof kIntelForms / sizeof kIntelForms[0])
                .fault,
            "");
}

TEST_F(CapstoneTest, CompiledRoutinesDecodeAsTheirWalk) {
  ASSERT_TRUE(decoder32_.Ok());
  for (const RoutineExpression& e : kRoutineExpressions) {
    int32_t position = 0;
    ASSERT_EQ(ExprCompile(e.text, CodeBuffer, &ResultValue, &position), kExprOk) << e.text;
    EXPECT_EQ(CodeBuffer[0], kNopByte) << e.text;
    RoutineCheck check = CheckRoutine(decoder32_, CodeBuffer + 1, kExprRoutineLimit, kIntelForms,
                                      sizeof kIntelForms / sizeof kIntelForms[0]);
    EXPECT_EQ(check.fault, "") << e.text;
    EXPECT_EQ(check.instructions, ListedInstructions(CodeBuffer + 1)) << e.text;
    for (uint32_t address : check.addresses)
      EXPECT_TRUE(NamesKnownCell(address)) << e.text << ": operand 0x" << std::hex << address;
  }
}

// The built-ins' code, followed from every entry of ExprFunctionTable through
// every branch and call, decodes to the same instructions in both modes and
// reads no data relative to the instruction pointer.
TEST_F(CapstoneTest, BuiltinsAreTheSameInstructionsInBothModes) {
  ASSERT_TRUE(decoder32_.Ok());
  ASSERT_TRUE(decoder64_.Ok());
  enum : size_t { kMaxInstruction = 15, kMaxVisited = 4000 };
  std::vector<uintptr_t> pending;
  std::set<uintptr_t> visited;
  for (int i = 0; ExprFunctionTable[i] != 0; ++i) pending.push_back(ExprFunctionTable[i]);
  ASSERT_GT(pending.size(), 0u);
  while (!pending.empty() && visited.size() < kMaxVisited) {
    uintptr_t at = pending.back();
    pending.pop_back();
    while (visited.insert(at).second) {
      const uint8_t* code = reinterpret_cast<const uint8_t*>(at);
      ASSERT_TRUE(decoder64_.Decode(code, kMaxInstruction, at)) << std::hex << at;
      ASSERT_TRUE(decoder32_.Decode(code, kMaxInstruction, at)) << std::hex << at;
      const cs_insn& i64 = decoder64_.Insn();
      EXPECT_EQ(decoder32_.Insn().size, i64.size) << std::hex << at << ": " << decoder64_.Text();
      EXPECT_EQ(decoder32_.Text(), decoder64_.Text()) << std::hex << at;
      const cs_x86& x86 = i64.detail->x86;
      bool branch = false, ends = false;
      for (int g = 0; g < i64.detail->groups_count; ++g) {
        const uint8_t group = i64.detail->groups[g];
        branch |= group == CS_GRP_JUMP || group == CS_GRP_CALL;
        ends |= group == CS_GRP_RET;
      }
      for (int k = 0; k < x86.op_count; ++k) {
        EXPECT_FALSE(x86.operands[k].type == X86_OP_MEM && x86.operands[k].mem.base == X86_REG_RIP)
            << std::hex << at << ": RIP-relative data in " << decoder64_.Text();
        if (branch && x86.operands[k].type == X86_OP_IMM)
          pending.push_back(static_cast<uintptr_t>(x86.operands[k].imm));
        if (branch && x86.operands[k].type != X86_OP_IMM)
          ADD_FAILURE() << std::hex << at << ": indirect branch " << decoder64_.Text();
      }
      if (ends || i64.id == X86_INS_JMP) break;
      at += i64.size;
    }
  }
  EXPECT_TRUE(pending.empty()) << "more than " << kMaxVisited << " instructions reached";
}

}  // namespace
