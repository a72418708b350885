// The parser: recursive descent over the tokens into a fixed array of nodes.
// Each node records how many x87 registers its evaluation needs, so that the
// code generator can order operands and the depth check happens as the tree
// grows. Constant subtrees are folded only where the result is bit for bit
// what the routine would compute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/tokenize.h"

namespace vorn {

enum : int {
  kMaxNodes = 256,   // more terms than a 200-byte routine can hold
  kMaxNesting = 64,  // parentheses, signs and exponents inside one another
  kMaxIntegerExponent = 64,  // larger integer exponents call pow
  kMaxRecomputedBases = 3,   // a cheap computed base is computed again at most this often
};

// How tightly the binary operators bind; 0 is no binary operator.
enum : uint8_t { kAddLevel = 1, kMulLevel = 2, kTightestLevel = kMulLevel };

enum class NodeKind : uint8_t {
  kConst,     // value
  kVar,       // index into ExprVariables
  kNeg,       // -lhs
  kAdd,       // lhs + rhs (the four arithmetic kinds in this order)
  kSub,       // lhs - rhs
  kMul,       // lhs * rhs
  kDiv,       // lhs / rhs
  kPowInt,    // lhs ^ exponent, |exponent| <= kMaxIntegerExponent
  kBuiltin,   // index into kBuiltins; operands lhs (and rhs)
  kUserCall,  // index into ExprUserFunctions; arguments from lhs, linked by next
};

struct Node {
  NodeKind kind;
  uint8_t need;      // x87 registers needed, the result included
  int16_t lhs;
  int16_t rhs;
  int16_t next;      // the next argument of a user call
  int16_t index;
  int16_t argCount;  // arguments of a user call
  int32_t exponent;  // kPowInt
  size_t position;   // characters before the node's token
  size_t start;      // the text the node computes: characters before it,
  size_t end;        // and before the character after it
  double value;      // kConst
};

struct ParseResult {
  int32_t result;   // kExprOk or an ExprResult
  size_t position;  // where the error is
  int root;
};

class Parser {
 public:
  explicit Parser(const char* text) : text_(text) {}
  ParseResult Parse();
  const Node& At(int i) const { return nodes_[i]; }

 private:
  int Expr();
  template <uint8_t kLevel>
  int Binary();  // the operators of one level
  template <uint8_t kLevel>
  int Operand();  // an operand of that level
  int Unary();
  int SignedUnary();  // unary after a sign
  int Power();
  int Exponent();
  int Primary();
  int Name();
  int Call(int builtin, int userFunction, size_t position);

  int NewNode(NodeKind kind, size_t position);
  int MakeConst(double value, size_t position);
  int MakeNeg(int operand, size_t position);
  int MakeBinary(NodeKind kind, int lhs, int rhs, size_t position);
  int MakeBinaryByConstant(NodeKind kind, int lhs, int rhs, size_t position);
  int MakeOperation(NodeKind kind, int lhs, int rhs, size_t position);
  int MakePower(int base, int exponent, size_t position);
  int MakeBuiltin(int index, int lhs, int rhs, size_t position);
  bool CheckNeed(int node);
  bool IsCheapBase(int i) const;

  bool Enter();  // one level deeper, or the nesting error
  void Leave() { --nesting_; }
  void Advance() {
    consumedEnd_ = token_.start + token_.length;
    ReadToken(text_, consumedEnd_, token_);
  }
  // Widens node's text to run from start to the end of the last token read:
  // every construct's node covers the text read for it, its parentheses,
  // signs and folded operands included.
  int Cover(int node, size_t start);
  bool IsPunct(char c) const { return token_.punct == c; }
  // Records an error at the current token; a bad character or number there
  // is reported as such, the end of the text as `atEnd`.
  int Fail(int32_t result, int32_t atEnd);
  int FailAt(int32_t result, size_t position);
  bool IsLeaf(int i) const;

  const char* text_;
  Token token_{};
  Node nodes_[kMaxNodes];
  int count_ = 0;
  size_t consumedEnd_ = 0;  // the end of the last token read
  int nesting_ = 0;
  int32_t error_ = 0;
  size_t errorPosition_ = 0;
};

}  // namespace vorn
