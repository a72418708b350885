// ExprSetVariable and ExprAddFunction: definition, update, spelling, refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/vorn.h"

namespace {

// Their addresses are what ExprAddFunction records, and the update test checks that the entry ends
// up holding kOther's rather than kSome's.
extern "C" void SomeFunction() {}
extern "C" void OtherFunction() {}
const void* const kSome = reinterpret_cast<const void*>(&SomeFunction);
const void* const kOther = reinterpret_cast<const void*>(&OtherFunction);

// Counts records by walking until the first name that starts with a zero byte, so the table must
// end with an empty-named record; with three variables defined it returns 3.
int VariableCount() {
  int n = 0;
  while (ExprVariables[n].name[0] != 0) ++n;
  return n;
}

int FunctionCount() {
  int n = 0;
  while (ExprUserFunctions[n].name[0] != 0) ++n;
  return n;
}

// Every compile in this file writes into this one buffer and names this one result cell,
// overwriting the previous routine.
uint8_t gCode[kExprCodeBufferSize];
double gResult;

// The tables are the process's: each test below holds whether it runs alone
// or after the others.
TEST(Names, DefineUpdateAndKeepTheFirstSpelling) {
  ASSERT_EQ(ExprSetVariable("Alpha_1", 1.5), 0);
  int n = VariableCount();
  // Lookup ignores case, so "ALPHA_1" updates the record "Alpha_1" made instead of adding one: the
  // count stays n, the first spelling stays, and the value becomes 2.5.
  EXPECT_EQ(ExprSetVariable("ALPHA_1", 2.5), 0);  // the same variable
  EXPECT_EQ(VariableCount(), n);
  EXPECT_STREQ(ExprVariables[n - 1].name, "Alpha_1");
  EXPECT_EQ(ExprVariables[n - 1].value, 2.5);
  int32_t position;
  // The lowercase spelling compiles too, so names are also matched without case at compile time.
  ASSERT_EQ(ExprCompile("alpha_1 * 2", gCode, &gResult, &position), 0);

  ASSERT_EQ(ExprAddFunction("Fn", kSome), 0);
  int m = FunctionCount();
  // The function record is reused the same way: the count stays m, the spelling "Fn" stays, and
  // only the address changes to kOther's, stored truncated to 32 bits.
  EXPECT_EQ(ExprAddFunction("FN", kOther), 0);  // a new entry for the same name
  EXPECT_EQ(FunctionCount(), m);
  EXPECT_STREQ(ExprUserFunctions[m - 1].name, "Fn");
  EXPECT_EQ(ExprUserFunctions[m - 1].address, uint32_t(reinterpret_cast<uintptr_t>(kOther)));
}

TEST(Names, TheNameIsCopied) {
  // The caller's array is overwritten after registration, yet "copied" still compiles, so the
  // table keeps its own copy of the name.
  char name[] = "copied";
  ASSERT_EQ(ExprSetVariable(name, 3), 0);
  strcpy(name, "zzzzzz");
  int32_t position;
  EXPECT_EQ(ExprCompile("copied", gCode, &gResult, &position), 0);
}

// The two expected results differ only for the 20-character name, which a variable accepts and a
// function refuses as too long.
struct Refusal {
  const char* name;
  int32_t variable;  // what ExprSetVariable returns
  int32_t function;  // what ExprAddFunction returns
};

// clang-format off
const Refusal kRefusals[] = {
    {"",                         kExprInvalidName,   kExprInvalidName},
    {"1abc",                     kExprInvalidName,   kExprInvalidName},
    {"a-b",                      kExprInvalidName,   kExprInvalidName},
    {"a b",                      kExprInvalidName,   kExprInvalidName},
    {"\xE9t\xE9",                kExprInvalidName,   kExprInvalidName},
    {"abcdefghijklmnopqrstuvwx", kExprNameTooLong,   kExprNameTooLong},   // 24 characters
    {"abcdefghijklmnopqrst",     kExprOk,            kExprNameTooLong},   // 20: a variable's fits
    {"pi",                       kExprNameReserved,  kExprNameReserved},
    {"E",                        kExprNameReserved,  kExprNameReserved},
    {"Sin",                      kExprNameReserved,  kExprNameReserved},
    {"atan2",                    kExprNameReserved,  kExprNameReserved},
};
// clang-format on

TEST(Names, InvalidTooLongAndReservedNamesAreRefused) {
  for (const Refusal& r : kRefusals) {
    // Counts taken before each call show that a refusal leaves both tables unchanged; the
    // comparison adds one only when the variable is accepted.
    int n = VariableCount(), m = FunctionCount();
    EXPECT_EQ(ExprSetVariable(r.name, 1), r.variable) << r.name;
    EXPECT_EQ(VariableCount(), n + (r.variable == kExprOk)) << r.name;
    // Once the name belongs to a variable, ExprAddFunction would refuse it for that reason
    // instead, so the function check is skipped.
    if (r.variable == kExprOk) continue;  // the name is now a variable's
    EXPECT_EQ(ExprAddFunction(r.name, kSome), r.function) << r.name;
    EXPECT_EQ(FunctionCount(), m) << r.name;
  }
  EXPECT_EQ(ExprSetVariable(nullptr, 1), kExprInvalidName);
  // 23 characters is the longest variable name accepted, since the 24-character name above is too
  // long.
  EXPECT_EQ(ExprSetVariable("abcdefghijklmnopqrstuvw", 1), kExprOk);  // 23 characters fit
}

TEST(Names, ANameServesOneKindOnly) {
  // The kinds share one namespace, checked without case: "SHARED" clashes with the variable
  // "shared", and "Callable" clashes with the function "callable".
  ASSERT_EQ(ExprSetVariable("shared", 1), 0);
  EXPECT_EQ(ExprAddFunction("SHARED", kSome), kExprNameIsVariable);
  ASSERT_EQ(ExprAddFunction("callable", kSome), 0);
  EXPECT_EQ(ExprSetVariable("Callable", 1), kExprNameIsFunction);
}

TEST(Names, FunctionAddressesMustBeReachable) {
  EXPECT_EQ(ExprAddFunction("nowhere", nullptr), kExprAddressOutOfReach);
  int onTheStack = 0;
  EXPECT_EQ(ExprAddFunction("high", &onTheStack), kExprAddressOutOfReach);
  EXPECT_EQ(ExprAddFunction("high", reinterpret_cast<const void*>(uintptr_t(0x80000000))),
            kExprAddressOutOfReach);
  // 0x7FFFFFF0 is accepted while 0x80000000 is refused, so an address must lie below 2^31.
  EXPECT_EQ(ExprAddFunction("low", reinterpret_cast<const void*>(uintptr_t(0x7FFFFFF0))), 0);
}

// The address a one-name routine loads: fld qword [address] at offset 1.
uint32_t LoadedAddress() {
  // A routine that loads one name begins at offset 1 with DD 05, fld qword with an absolute
  // address, so the 32-bit address follows at offset 3 in host byte order.
  EXPECT_EQ(gCode[1], 0xDD);
  EXPECT_EQ(gCode[2], 0x05);
  uint32_t address;
  memcpy(&address, gCode + 3, sizeof address);
  return address;
}

// Matches by exact spelling and returns the address of that record's value cell as 32 bits, or 0
// when no record has the spelling.
uint32_t ValueAddressOf(const char* name) {
  for (int i = 0; ExprVariables[i].name[0] != 0; ++i) {
    if (strcmp(ExprVariables[i].name, name) == 0) {
      return uint32_t(reinterpret_cast<uintptr_t>(&ExprVariables[i].value));
    }
  }
  return 0;
}

// Names alike in their first eight characters, or one the prefix of another,
// are told apart by the rest and by their lengths.
TEST(Names, NamesSharingALongPrefixAreToldApart) {
  // All six names start with "abcdefgh" in some case and differ only after it or in length.
  const char* const kDefined[] = {"Abcdefgh", "abcdefghX", "ABCDEFGHY1", "abcdefghy2",
                                  "abcdefghijklmnopqrstuv", "abcdefghijklmnopqrstuvw"};
  for (const char* name : kDefined) ASSERT_EQ(ExprSetVariable(name, 1), 0) << name;

  struct Use {
    const char* text;
    const char* variable;  // nullptr: no such name
  };
  // A nullptr entry is a prefix, an extension or a near miss of a defined name; it must fail with
  // kExprUnknownName at position 0.
  const Use kUses[] = {
      {"abcdefgh", "Abcdefgh"},
      {"ABCDEFGHx", "abcdefghX"},
      {"abcdefghy1", "ABCDEFGHY1"},
      {"ABCDEFGHY2", "abcdefghy2"},
      {"ABCDEFGHIJKLMNOPQRSTUV", "abcdefghijklmnopqrstuv"},
      {"abcdefghijklmnopqrstuvW", "abcdefghijklmnopqrstuvw"},
      {"abcdefg", nullptr},
      {"abcdefghy", nullptr},
      {"abcdefghy3", nullptr},
      {"abcdefghijklmnopqrstu", nullptr},
      {"abcdefghijklmnopqrstuvwx", nullptr},
  };
  for (const Use& u : kUses) {
    int32_t position = -1;
    int32_t result = ExprCompile(u.text, gCode, &gResult, &position);
    if (u.variable == nullptr) {
      EXPECT_EQ(result, kExprUnknownName) << u.text;
      EXPECT_EQ(position, 0) << u.text;
    } else {
      ASSERT_EQ(result, 0) << u.text;
      // Comparing the loaded address with the value cell shows which of the similar variables was
      // chosen, not just that some name matched.
      EXPECT_EQ(LoadedAddress(), ValueAddressOf(u.variable)) << u.text;
    }
  }
}

TEST(Names, FullTablesRefuseNewNamesButStillUpdate) {
  ASSERT_EQ(ExprSetVariable("kept", 1), 0);
  ASSERT_EQ(ExprAddFunction("keptFn", kSome), 0);
  // Filling starts at the current count, so the loop works whatever earlier tests defined.
  for (int i = VariableCount(); i < kExprMaxVariables; ++i) {
    ASSERT_EQ(ExprSetVariable(("v" + std::to_string(i)).c_str(), i), 0);
  }
  EXPECT_EQ(ExprSetVariable("oneTooMany", 1), kExprTableFull);
  // The table has one record past kExprMaxVariables, and it stays as the empty terminator that the
  // counting loops rely on.
  EXPECT_EQ(ExprVariables[kExprMaxVariables].name[0], 0);  // the end record stays
  // Even in a full table, an existing name given in another case still updates.
  EXPECT_EQ(ExprSetVariable("KEPT", 7), 0);
  for (int i = FunctionCount(); i < kExprMaxUserFunctions; ++i) {
    ASSERT_EQ(ExprAddFunction(("f" + std::to_string(i)).c_str(), kSome), 0);
  }
  EXPECT_EQ(ExprAddFunction("oneTooMany", kSome), kExprTableFull);
  EXPECT_EQ(ExprUserFunctions[kExprMaxUserFunctions].name[0], 0);
  EXPECT_EQ(ExprAddFunction("keptfn", kOther), 0);
}


TEST(Names, AFixedArgumentCountRefusesOtherCalls) {
  ASSERT_EQ(ExprAddFunction("Fn", kSome), 0);
  int32_t position = -1;
  // Without ExprSetFunctionArguments, calls with any number of arguments compile.
  EXPECT_EQ(ExprCompile("Fn(1) + Fn()", gCode, &gResult, &position), kExprOk)
      << "registered alone, a function takes what each call writes";
  ASSERT_EQ(ExprSetFunctionArguments("fn", 3), kExprOk);
  EXPECT_EQ(ExprCompile("Fn(1,2,3)", gCode, &gResult, &position), kExprOk);
  // The count set through "fn" applies to "Fn"; the two-argument call fails at position 4, where
  // "Fn" starts in "1 + Fn(1,2)".
  EXPECT_EQ(ExprCompile("1 + Fn(1,2)", gCode, &gResult, &position), kExprArgumentCount);
  EXPECT_EQ(position, 4);
  // Registering the function again changes its address but keeps the fixed count; only
  // kExprArgumentsAsWritten clears it.
  ASSERT_EQ(ExprAddFunction("Fn", kOther), 0);  // a new entry keeps the count
  EXPECT_EQ(ExprCompile("Fn()", gCode, &gResult, &position), kExprArgumentCount);
  ASSERT_EQ(ExprSetFunctionArguments("Fn", kExprArgumentsAsWritten), kExprOk);
  EXPECT_EQ(ExprCompile("Fn()", gCode, &gResult, &position), kExprOk);

  struct {
    const char* name;
    int32_t count;
    int32_t result;
  } const refusals[] = {
      {"NoSuchFunction", 1, kExprUnknownName}, {"x", 1, kExprUnknownName},
      {"sin", 1, kExprUnknownName},            {nullptr, 1, kExprUnknownName},
      {"Fn", -2, kExprArgumentCount},       {"Fn", kExprMaxArguments + 1, kExprArgumentCount},
  };
  // "x" is made a variable so that its refusal is tested as a variable's name, not an absent one;
  // "sin" is refused the same way, as unknown.
  ASSERT_EQ(ExprSetVariable("x", 1), 0);
  for (const auto& r : refusals) {
    EXPECT_EQ(ExprSetFunctionArguments(r.name, r.count), r.result) << (r.name ? r.name : "null");
  }
  // Zero is an accepted count, so a call with one argument is then refused.
  EXPECT_EQ(ExprSetFunctionArguments("Fn", 0), kExprOk);
  EXPECT_EQ(ExprCompile("Fn()", gCode, &gResult, &position), kExprOk);
  EXPECT_EQ(ExprCompile("Fn(1)", gCode, &gResult, &position), kExprArgumentCount);
  // Restores the open count so that other tests using "Fn" compile calls with any number of
  // arguments.
  ExprSetFunctionArguments("Fn", kExprArgumentsAsWritten);  // as the other tests know it
}

}  // namespace
