// Routines the library compiles are listed completely: every byte belongs to
// a known form, and without user-function calls the depth estimate comes back
// to 0 at the store of the result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/vorn.h"
#include "readout/listing.h"

namespace {

uint8_t Code[kExprCodeBufferSize];
double Result;

extern "C" void FakeOne() {}
extern "C" void FakeThree() {}

struct Expression {
  const char* text;
  bool callsUserFunctions;
};

const Expression kExpressions[] = {
    {"x+2.5", false},
    {"x-y*3", false},
    {"(x+1)/(y-4)", false},
    {"-x", false},
    {"2.5", false},
    {"x*x+y*y", false},
    {"sqrt(x*x+y*y)", false},
    {"sin(2*x)+cos(y)", false},
    {"exp(x)-abs(y)", false},
    {"pow(x,y)", false},
    {"atan2(y,x)+1", false},
    {"min(x,y)*max(x,y)", false},
    {"pow(min(x,2),max(y,3))", false},
    {"1/(1+x*(2+y*(3+x*(4+y))))", false},
    {"Lorz(x)", true},
    {"Lorz(y)/3", true},
    {"Sum(x,y,3)", true},
    {"sin(2*x)+Lorz(y)/3", true},
    {"Sum(Lorz(x),2*y,pow(x,2))", true},
};

// The number in the "FPU stack" column of a line, or false for a line
// without one.
bool Column(const std::string& line, int& column) {
  if (line.size() < 30 || line[28] != ' ') return false;
  column = std::stoi(line.substr(29));
  return true;
}

TEST(CompiledListingTest, EveryByteIsAKnownForm) {
  ExprSetVariable("x", 1.0);
  ExprSetVariable("y", 2.0);
  ExprAddFunction("Lorz", reinterpret_cast<const void*>(&FakeOne));
  ExprAddFunction("Sum", reinterpret_cast<const void*>(&FakeThree));
  AddReadableRange(Code, sizeof Code);
  AddReadableRange(&Result, sizeof Result);
  for (const Expression& e : kExpressions) {
    int32_t position = 0;
    ASSERT_EQ(ExprCompile(e.text, Code, &Result, &position), kExprOk) << e.text;
    char text[kListingTextSize];
    ListCompiledCode(Code + 1, kListedCodeLength, text);
    std::string listing = text;
    EXPECT_EQ(listing.find("???"), std::string::npos) << e.text << "\n" << listing;
    EXPECT_EQ(listing.find(" 0x"), std::string::npos) << "unnamed operand\n" << listing;
    ASSERT_GE(listing.size(), 4u);
    EXPECT_EQ(listing.substr(listing.size() - 4), "ret\n") << listing;
    if (e.callsUserFunctions) continue;
    size_t retStart = listing.size() - 4;
    size_t lineStart = listing.rfind('\n', retStart - 2) + 1;
    int column = 99;
    ASSERT_TRUE(Column(listing.substr(lineStart, retStart - lineStart), column)) << listing;
    EXPECT_EQ(column, 0) << e.text << "\n" << listing;
  }
}

}  // namespace
