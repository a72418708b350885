// The listing of hand-built routines whose operands are real addresses of the
// library's tables and of cells of this test program.
#include "readout/listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/vorn.h"

namespace {

// Cells of this program that the code below names, as the bench's result cell
// and constant would be.
double ResultCell;
// The listing prints this cell's value, as "2.5" in LoadAddStore, because SetUp adds it to the
// readable ranges. It has no entry in the variable table, so no name is shown for it.
double ConstantCell = 2.5;
uint32_t EmptyCell;  // a call cell that holds no user function
// A double that is never made known to the listing.
double UnknownCell = 7.0;
// This cell is never added to a readable range, so a call through it is listed with its address as
// PointerText formats it.
uint32_t UnknownCallCell;

// Only its address is used: SetUp stores it as the user function Lorz, and no test calls it.
extern "C" void FakeLorz() {}

// Each of the two lines is 35 bytes, 70 in all, and TextLimit's arithmetic starts from that
// figure. Every expected listing begins with it, even one that is only a return.
const char kHeader[] =
    "Instruction              FPU stack\n"
    "----------------------------------\n";

// Keeps the low 32 bits of a pointer, the width of the address operand in each memory form.
uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// Bytes of a routine, with 32-bit little-endian addresses where forms take them.
struct Code {
  std::vector<uint8_t> bytes;
  // Appends raw bytes and returns the same object, so bytes and addresses chain in one expression
  // in the order they run.
  Code& operator()(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
  // Writes the address low byte first, so an address of 0x00405138 appends 38 51 40 00.
  Code& at(const void* p) {
    uint32_t a = Address(p);
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(a >> (8 * i)));
    return *this;
  }
};

// A length of 0 lists every byte. Filling the buffer with 'Z' first means the string ends only
// where ListCompiledCode writes its terminator, not at a zero already lying in the buffer.
std::string Listing(const Code& code, size_t length = 0) {
  char text[kListingTextSize];
  memset(text, 'Z', sizeof text);
  ListCompiledCode(code.bytes.data(), length ? length : code.bytes.size(), text);
  return text;
}

// One line as the listing formats it, "%-28s %d\n" in the C library's hands.
std::string Line(const std::string& instruction, int column, bool call = false) {
  char line[160];
  // Text shorter than 28 characters is padded, so "fsin" at depth 0 gives a 31-byte line. Longer
  // text is not cut, and the depth then follows a single space. A call line adds " (+)" after the
  // depth.
  snprintf(line, sizeof line, call ? "%-28s %d (+)\n" : "%-28s %d\n", instruction.c_str(), column);
  return line;
}

std::string PointerText(const void* p) {
  char text[32];
  // Uses the same %p conversion the tests expect for addresses the listing cannot name.
  snprintf(text, sizeof text, "%p", p);
  return text;
}

// Stops at the first entry with an empty name and returns null when no name matches. The tests
// dereference the result, so the variable must be set before this is called.
const ExprVariable* Variable(const char* name) {
  for (const ExprVariable& v : ExprVariables) {
    if (v.name[0] == '\0') break;
    if (strcmp(v.name, name) == 0) return &v;
  }
  return nullptr;
}

// Runs the same scan over the user-function table; Lorz is found because SetUp adds it.
const ExprUserFunction* UserFunction(const char* name) {
  for (const ExprUserFunction& f : ExprUserFunctions) {
    if (f.name[0] == '\0') break;
    if (strcmp(f.name, name) == 0) return &f;
  }
  return nullptr;
}

// Counts slots up to the first zero entry, so any slot below the count is known to be nonzero.
int FunctionSlots() {
  int n = 0;
  while (ExprFunctionTable[n] != 0) ++n;
  return n;
}

class ListingTest : public ::testing::Test {
 protected:
  // Runs before each test. x and y point into the library's own variable storage, so a form whose
  // operand is that address is listed with the variable's name and value, as "x (1)".
  void SetUp() override {
    ExprSetVariable("x", 1.0);
    ExprSetVariable("y", 2.0);
    ExprAddFunction("Lorz", reinterpret_cast<const void*>(&FakeLorz));
    AddReadableRange(&ResultCell, sizeof ResultCell);
    AddReadableRange(&ConstantCell, sizeof ConstantCell);
    AddReadableRange(&EmptyCell, sizeof EmptyCell);
    x = &Variable("x")->value;
    y = &Variable("y")->value;
  }
  const double* x = nullptr;
  const double* y = nullptr;
};

TEST_F(ListingTest, LoadAddStore) {
  ResultCell = 3.5;
  Code code;
  // fld, fadd and fstp each take a 32-bit address after their two identifying bytes. The fstp line
  // shows 3.5, the value the result cell holds when the listing is made, and the depth returns to
  // 0.
  code({0xDD, 0x05}).at(x)({0xDC, 0x05}).at(&ConstantCell)({0xDD, 0x1D}).at(&ResultCell)({0xC3});
  EXPECT_EQ(Listing(code), std::string(kHeader) +
                               "fld qword ptr x (1)          1\n"
                               "fadd qword ptr 2.5           1\n"
                               "fstp qword ptr 3.5           0\n"
                               "ret\n");
}

TEST_F(ListingTest, MemoryForms) {
  ResultCell = -4;
  Code code;
  // Each memory form combines the top value with memory, so the depth stays 1 until the store.
  code({0xDD, 0x05}).at(x)({0xDC, 0x25}).at(y)({0xDC, 0x2D}).at(&ConstantCell);
  code({0xDC, 0x0D}).at(x)({0xDC, 0x35}).at(y)({0xDC, 0x3D}).at(&ConstantCell);
  code({0xDD, 0x1D}).at(&ResultCell)({0xC3});
  EXPECT_EQ(Listing(code), std::string(kHeader) +
                               "fld qword ptr x (1)          1\n"
                               "fsub qword ptr y (2)         1\n"
                               "fsubr qword ptr 2.5          1\n"
                               "fmul qword ptr x (1)         1\n"
                               "fdiv qword ptr y (2)         1\n"
                               "fdivr qword ptr 2.5          1\n"
                               "fstp qword ptr -4            0\n"
                               "ret\n");
}

TEST_F(ListingTest, UserFunctionCall) {
  ResultCell = 0.5;
  Code code;
  // A double is pushed as two dwords, the high half at x+4 first. The pushes leave the depth at 0
  // and the call is marked (+). Only the add esp, 8 after the call shows 1, the call's result.
  code({0xFF, 0x35}).at(reinterpret_cast<const char*>(x) + 4)({0xFF, 0x35}).at(x);
  code({0xFF, 0x15}).at(&UserFunction("Lorz")->address)({0x83, 0xC4, 0x08});
  code({0xDD, 0x1D}).at(&ResultCell)({0xC3});
  EXPECT_EQ(Listing(code), std::string(kHeader) +
                               "push (hi)                    0\n"
                               "push (lo)                    0\n"
                               "call Lorz                    0 (+)\n"
                               "add esp, 8                   1\n"
                               "fstp qword ptr 0.5           0\n"
                               "ret\n");
}

TEST_F(ListingTest, DeferredPopAndIndexedCall) {
  Code code;
  code({0xD9, 0xE8, 0xDD, 0x05}).at(y)({0xB8, 0x20, 0x00, 0x00, 0x00});
  code({0xFF, 0x14, 0x85, 0x11, 0x22, 0x33, 0x44, 0xD9, 0xFA, 0x90, 0xCC, 0xC3});
  EXPECT_EQ(Listing(code), std::string(kHeader) + Line("fld1", 1) + Line("fld qword ptr y (2)", 2) +
                               Line(std::string("mov eax, 32 (") + ExprFunctionNames[32] + ")", 2) +
                               Line("call [eax*4]", 2) + Line("fsqrt", 1) + Line("nop", 1) +
                               "???\n" + "ret\n");
}

// Short runs of bytes that need no addresses, and the lines they give between
// the header and the last line.
struct BytesCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::string body;
};

TEST_F(ListingTest, ByteRuns) {
  const BytesCase cases[] = {
      {"return at once", {0xC3}, ""},
      {"C3 inside a form", {0x83, 0xC4, 0xC3, 0xC3}, Line("add esp, -61", 8)},
      {"depth below zero", {0xDE, 0xC1, 0xC3}, Line("fadd", -1)},
      {"only the first immediate byte",
       {0xB8, 0x05, 0x01, 0x00, 0x00, 0xD9, 0xE8, 0xC3},
       Line(std::string("mov eax, 5 (") + ExprFunctionNames[5] + ")", 0) + Line("fld1", 1)},
      {"index beyond the names", {0xB8, 0xFF, 0, 0, 0, 0xC3}, Line("mov eax, 255 (?)", 0)},
      {"pending adjustment once",
       {0xB8, 0x20, 0, 0, 0, 0xB8, 0x21, 0, 0, 0, 0x90, 0xCC, 0xD9, 0xE8, 0xD9, 0xE8, 0xC3},
       Line(std::string("mov eax, 32 (") + ExprFunctionNames[32] + ")", 0) +
           Line(std::string("mov eax, 33 (") + ExprFunctionNames[33] + ")", 0) + Line("nop", 0) +
           "???\n" + Line("fld1", 0) + Line("fld1", 1)},
      {"no pending adjustment for other indices",
       {0xB8, 0x22, 0, 0, 0, 0xD9, 0xE8, 0xC3},
       Line(std::string("mov eax, 34 (") + ExprFunctionNames[34] + ")", 0) + Line("fld1", 1)},
      {"register forms",
       {0xD9, 0xE8, 0xD8, 0xC8, 0xD9, 0xFE, 0xD9, 0xFF, 0xD9, 0xE1, 0xD9, 0xE0, 0xD9, 0xFC,
        0xDD, 0xD8, 0xC3},
       Line("fld1", 1) + Line("fsqr", 1) + Line("fsin", 1) + Line("fcos", 1) + Line("fabs", 1) +
           Line("fchs", 1) + Line("frndint", 1) + Line("fpop", 0)},
      {"pops and the stack store",
       {0xD9, 0xE8, 0xD9, 0xE8, 0xD9, 0xE8, 0xD9, 0xE8, 0xD9, 0xE8, 0xDE, 0xE9, 0xDE, 0xE1,
        0xDE, 0xC9, 0xDE, 0xF9, 0xDD, 0x1C, 0x24, 0xDE, 0xF1, 0xC3},
       Line("fld1", 1) + Line("fld1", 2) + Line("fld1", 3) + Line("fld1", 4) + Line("fld1", 5) +
           Line("fsub", 4) + Line("fsubr", 3) + Line("fmul", 2) + Line("fdiv", 1) +
           Line("fstp [esp]", 1) + Line("fdivr", 0)},
      {"indexed jump", {0xFF, 0x24, 0x85, 1, 2, 3, 4, 0xC3}, Line("jmp addr[eax*4]", 0)},
      {"unknown bytes", {0x00, 0xDE, 0xC3}, "???\n???\n"},
  };
  // Each run is expected as the header, then its body, then "ret".
  for (const BytesCase& c : cases) {
    Code code;
    code.bytes = c.bytes;
    EXPECT_EQ(Listing(code), kHeader + c.body + "ret\n") << c.what;
  }
}

TEST_F(ListingTest, PushLabelsAlternateThroughTheListing) {
  Code code;
  code({0xFF, 0x35}).at(x)({0xFF, 0x35}).at(x)({0xFF, 0x35}).at(x);
  code({0xD9, 0xE8, 0xFF, 0x35}).at(x)({0xC3});
  // The labels alternate hi, lo across the whole listing even with fld1 between pushes, so the
  // fourth push is "(lo)". The trailing space in "push (hi) " disappears in the 28-column padding.
  EXPECT_EQ(Listing(code), kHeader + Line("push (hi) ", 0) + Line("push (lo) ", 0) +
                               Line("push (hi) ", 0) + Line("fld1", 1) + Line("push (lo) ", 1) +
                               "ret\n");
}

TEST_F(ListingTest, AddEspFromDepthZeroAndThree) {
  struct Row {
    int8_t v;
    int fromZero;
    int fromThree;
  };
  // From depth 3, the rows expect -4 to 12 bytes to give 4: one value for the call's result. Each
  // further 8 bytes gives one value fewer, down to 1 at 32. A negative amount adds one per 8
  // bytes, so -16 gives 6. From depth 0 the result never falls below 1.
  const Row rows[] = {{-16, 3, 6}, {-8, 2, 5}, {-4, 1, 4}, {0, 1, 4},  {8, 1, 4},
                      {12, 1, 4},  {16, 1, 3}, {24, 1, 2}, {32, 1, 1}};
  for (const Row& r : rows) {
    char instruction[32];
    snprintf(instruction, sizeof instruction, "add esp, %d", r.v);
    Code fromZero;
    // uint8_t(r.v) writes the signed amount as its two's-complement imm8 byte, so -16 becomes
    // 0xF0.
    fromZero({0x83, 0xC4, uint8_t(r.v), 0xC3});
    EXPECT_EQ(Listing(fromZero), kHeader + Line(instruction, r.fromZero) + "ret\n") << int(r.v);
    Code fromThree;
    fromThree({0xD9, 0xE8, 0xD9, 0xE8, 0xD9, 0xE8, 0x83, 0xC4, uint8_t(r.v), 0xC3});
    EXPECT_EQ(Listing(fromThree), kHeader + Line("fld1", 1) + Line("fld1", 2) + Line("fld1", 3) +
                                      Line(instruction, r.fromThree) + "ret\n")
        << int(r.v);
  }
}

TEST_F(ListingTest, CallsThroughFunctionSlots) {
  // Slot 32 is named and, like the load form, pops one value at the next match.
  Code named;
  // The operand is the address of slot 32 itself, which the listing names from ExprFunctionNames.
  named({0xD9, 0xE8, 0xD9, 0xE8, 0xFF, 0x15}).at(&ExprFunctionTable[32])({0xD9, 0xFA, 0xC3});
  EXPECT_EQ(Listing(named), kHeader + Line("fld1", 1) + Line("fld1", 2) +
                                Line(std::string("call ") + ExprFunctionNames[32], 2, true) +
                                Line("fsqrt", 1) + "ret\n");

  // A slot at index 40 or more is no internal function; it holds no user
  // function either, so the cell's address is shown.
  if (FunctionSlots() > 40) {
    Code high;
    // The guard ensures slot 40 lies before the first zero entry, so the cell exists and holds a
    // nonzero value.
    high({0xFF, 0x15}).at(&ExprFunctionTable[40])({0xC3});
    EXPECT_EQ(Listing(high),
              kHeader + Line("call " + PointerText(&ExprFunctionTable[40]), 0, true) + "ret\n");
  }
}

TEST_F(ListingTest, OperandsOutsideKnownMemoryAreNotRead) {
  Code code;
  // UnknownCell and UnknownCallCell were never made readable, and EmptyCell is readable but holds
  // zero as a static. None of them is named, so each shows its address, in brackets for the memory
  // forms.
  code({0xDD, 0x05}).at(&UnknownCell)({0xFF, 0x15}).at(&UnknownCallCell);
  code({0xFF, 0x15}).at(&EmptyCell)({0xDD, 0x1D}).at(&UnknownCell)({0xC3});
  EXPECT_EQ(Listing(code),
            kHeader + Line("fld qword ptr [" + PointerText(&UnknownCell) + "]", 1) +
                Line("call " + PointerText(&UnknownCallCell), 1, true) +
                Line("call " + PointerText(&EmptyCell), 1, true) +
                Line("fstp qword ptr [" + PointerText(&UnknownCell) + "]", 0) + "ret\n");
}

TEST_F(ListingTest, LongInstructionTextMovesTheColumn) {
  ExprSetVariable("a_rather_long_name_23ch", -0.25);
  Code code;
  // The instruction text is 45 characters, past the 28-column padding, so the depth follows after
  // one space.
  code({0xDD, 0x05}).at(&Variable("a_rather_long_name_23ch")->value)({0xC3});
  EXPECT_EQ(Listing(code), std::string(kHeader) +
                               "fld qword ptr a_rather_long_name_23ch (-0.25) 1\n" + "ret\n");
}

TEST_F(ListingTest, CodeEndingWithoutReturn) {
  const char kNoRet[] = "(code ends here without ret)\n";
  Code fld1;
  fld1({0xD9, 0xE8});
  EXPECT_EQ(Listing(fld1), kHeader + Line("fld1", 1) + kNoRet);
  // A form cut by the bound is no form: its bytes are skipped one by one.
  Code cut;
  cut({0xDD, 0x05, 0x00, 0xC3});
  EXPECT_EQ(Listing(cut, 3), std::string(kHeader) + "???\n???\n???\n" + kNoRet);
}

TEST_F(ListingTest, TextLimit) {
  // Header 70 bytes, each "fsin" line 31: 62 lines and "ret\n" take 1996 bytes
  // and fit; a 63rd line leaves room for 61 lines and the note.
  std::string fsin = Line("fsin", 0);
  std::string lines62;
  for (int i = 0; i < 62; ++i) lines62 += fsin;
  Code fits, over;
  for (int i = 0; i < 62; ++i) fits({0xD9, 0xFE});
  fits({0xC3});
  EXPECT_EQ(Listing(fits), kHeader + lines62 + "ret\n");

  for (int i = 0; i < 63; ++i) over({0xD9, 0xFE});
  over({0xC3});
  // The 62nd fsin line is dropped to make room for the note, so the note counts it and the 63rd:
  // 70 + 61×31 + 27 + 4 = 1992.
  std::string expected = kHeader + lines62.substr(fsin.size()) + "(instructions left out: 2)\n" + "ret\n";
  EXPECT_EQ(Listing(over), expected);
  EXPECT_EQ(expected.size(), 1992u);

  // Once a line is left out, no later line is listed, however short.
  ExprSetVariable("a_rather_long_name_23ch", -0.25);
  Code gap;
  for (int i = 0; i < 60; ++i) gap({0xD9, 0xFE});
  gap({0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xDD, 0x05});
  gap.at(&Variable("a_rather_long_name_23ch")->value)({0xCC, 0xC3});
  EXPECT_EQ(Listing(gap), kHeader + lines62.substr(2 * fsin.size()) + "???\n???\n???\n???\n???\n???\n" +
                              "(instructions left out: 2)\n" + "ret\n");

  // A long run never passes the buffer, and every instruction is accounted for.
  Code longRun;
  for (int i = 0; i < 300; ++i) longRun({0xD9, 0xFE});
  std::string text = Listing(longRun, 399);  // ends inside the run, without C3
  EXPECT_LT(text.size(), size_t(kListingTextSize));
  int listed = 0;
  // Each fsin line is counted once, since each search resumes one byte after the last match.
  for (size_t p = text.find(fsin); p != std::string::npos; p = text.find(fsin, p + 1)) ++listed;
  int leftOut = 0;
  ASSERT_EQ(sscanf(text.c_str() + text.find("(instructions left out: "),
                   "(instructions left out: %d)", &leftOut),
            1);
  EXPECT_EQ(listed + leftOut, 200);  // 199 fsin and the single byte D9
  // The note for a missing return stays the last line, after the count of instructions left out;
  // 29 is its length.
  EXPECT_EQ(text.substr(text.size() - 29), "(code ends here without ret)\n");
}

}  // namespace
