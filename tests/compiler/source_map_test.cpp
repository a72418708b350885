// ExprSourceMap: every instruction of every reference routine maps to a part
// of its text, the parts nest as the expression does, and a few routines map
// to the parts written out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_cells.h"
#include "app/startup.h"
#include "compiler/vorn.h"
#include "forms/forms.h"
#include "tests/support/routine_expressions.h"

namespace {

class SourceMap : public testing::Test {
 protected:
  static void SetUpTestSuite() { DefineStartValues(); }

  // Compiles text and returns its map, failing the test on a compile error.
  static std::vector<ExprSourceSpan> Map(const char* text) {
    int32_t position = 0;
    EXPECT_EQ(ExprCompile(text, CodeBuffer, &ResultValue, &position), kExprOk) << text;
    ExprSourceSpan spans[kExprMaxSourceSpans];
    const int32_t count = ExprSourceMap(spans, kExprMaxSourceSpans);
    return std::vector<ExprSourceSpan>(spans, spans + count);
  }

  static std::string Part(const char* text, const ExprSourceSpan& span) {
    return std::string(text + span.start, size_t(span.length));
  }
};

// The offset of every instruction from offset 1 to the closing C3.
std::vector<int32_t> InstructionOffsets() {
  std::vector<int32_t> offsets;
  for (size_t at = 1; at < kExprCodeBufferSize;) {
    const DecodedForm form = DecodeForm(CodeBuffer + at, kExprCodeBufferSize - at);
    if (!form.Known()) break;
    offsets.push_back(int32_t(at));
    if (form.row == kOpRet) break;
    at += form.Length();
  }
  return offsets;
}

bool Disjoint(const ExprSourceSpan& a, const ExprSourceSpan& b) {
  return a.start + a.length <= b.start || b.start + b.length <= a.start;
}
bool Holds(const ExprSourceSpan& outer, const ExprSourceSpan& inner) {
  return outer.start <= inner.start && inner.start + inner.length <= outer.start + outer.length;
}

TEST_F(SourceMap, EveryInstructionOfEveryReferenceRoutineHasANestedPart) {
  for (const RoutineExpression& e : kRoutineExpressions) {
    SCOPED_TRACE(e.text);
    const std::vector<ExprSourceSpan> map = Map(e.text);
    const std::vector<int32_t> offsets = InstructionOffsets();
    ASSERT_EQ(map.size(), offsets.size());
    const int32_t textLength = int32_t(std::char_traits<char>::length(e.text));
    for (size_t i = 0; i < map.size(); ++i) {
      EXPECT_EQ(map[i].offset, offsets[i]);
      EXPECT_GE(map[i].start, 0);
      EXPECT_GE(map[i].length, 1);
      EXPECT_LE(map[i].start + map[i].length, textLength);
    }
    // The store of the result and the return: the whole text.
    for (size_t last = map.size() - 2; last < map.size(); ++last) {
      EXPECT_EQ(map[last].start, 0);
      EXPECT_EQ(map[last].length, textLength);
    }
    for (size_t i = 0; i < map.size(); ++i)
      for (size_t j = 0; j < map.size(); ++j)
        EXPECT_TRUE(Disjoint(map[i], map[j]) || Holds(map[i], map[j]) || Holds(map[j], map[i]))
            << Part(e.text, map[i]) << " and " << Part(e.text, map[j]);
  }
}

struct MapCase {
  const char* text;
  std::vector<std::string> parts;  // one per instruction, in their order
};

TEST_F(SourceMap, PartsOfHandPickedRoutines) {
  const MapCase cases[] = {
      // a load, operations with operands in memory and on the stack
      {"sqrt(x^2+1)-x", {"x", "x^2", "x^2+1", "sqrt(x^2+1)", "sqrt(x^2+1)-x", "sqrt(x^2+1)-x", "sqrt(x^2+1)-x"}},
      // parentheses and a sign belong to what they enclose
      {" -(x+y) * 2 ", {"x", "(x+y)", "-(x+y)", "-(x+y) * 2", "-(x+y) * 2", "-(x+y) * 2"}},
      // both operands computed: each its own part, the operation both
      {"(x+1)*(y-4)", {"x", "(x+1)", "y", "(y-4)", "(x+1)*(y-4)", "(x+1)*(y-4)", "(x+1)*(y-4)"}},
      // folded constants span what was folded; an integer power is one chain
      {"x*(2*3)+y^3", {"x", "x*(2*3)", "y", "y^3", "y^3", "x*(2*3)+y^3", "x*(2*3)+y^3", "x*(2*3)+y^3"}},
      // a user function: the pushes load the argument, the rest is the call
      {"Lorz(x)", {"x", "x", "Lorz(x)", "Lorz(x)", "Lorz(x)", "Lorz(x)"}},
      {"Lorz(x+1)", {"x", "x+1", "Lorz(x+1)", "Lorz(x+1)", "Lorz(x+1)", "Lorz(x+1)", "Lorz(x+1)", "Lorz(x+1)"}},
      // a built-in call and its two operands
      {"atan2(y,x)", {"y", "x", "atan2(y,x)", "atan2(y,x)", "atan2(y,x)"}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<ExprSourceSpan> map = Map(c.text);
    std::vector<std::string> parts;
    for (const ExprSourceSpan& span : map) parts.push_back(Part(c.text, span));
    EXPECT_EQ(parts, c.parts);
  }
}

TEST_F(SourceMap, AFailedCompileKeepsTheMapOfTheLastRoutine) {
  const std::vector<ExprSourceSpan> before = Map("x+y");
  int32_t position = 0;
  ASSERT_NE(ExprCompile("x+", CodeBuffer, &ResultValue, &position), kExprOk);
  ExprSourceSpan spans[kExprMaxSourceSpans];
  ASSERT_EQ(ExprSourceMap(spans, kExprMaxSourceSpans), int32_t(before.size()));
  EXPECT_EQ(Part("x+y", spans[0]), "x");
  // Fewer entries than the map holds: only that many are written, the
  // count is still the whole.
  ExprSourceSpan one[2] = {{-1, -1, -1}, {-1, -1, -1}};
  EXPECT_EQ(ExprSourceMap(one, 1), int32_t(before.size()));
  EXPECT_EQ(one[1].offset, -1);
  EXPECT_EQ(ExprSourceMap(nullptr, 0), int32_t(before.size()));
}

}  // namespace
