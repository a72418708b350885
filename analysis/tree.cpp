/*
 * Parses an expression into a Tree by recursive descent over the tokens that exact::Scan yields,
 * one method per grammar rule. Nodes are appended as they are finished, so a node's operands
 * always have lower indices, which the evaluation loops rely on. Each node records the span of
 * text it covers; NodeOfPart uses these spans to map a part of the text back to a node. Constant
 * subtrees are folded in doubles, but only so that a power's exponent can be recognised as a small
 * integer.
 */
#include "analysis/tree.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analysis/operations.h"
#include "compiler/vorn.h"
#include "exact/mpfr_support.h"
#include "exact/scan.h"

namespace analysis {

namespace {

using exact::Token;
using exact::TokenKind;

// The value of a constant node, in doubles: only whether an exponent is a
// small integer is read of it, and the compiler folds only what is exact.
// SSE arithmetic, whose faults do not trap, since the x87's are unmasked.
double ConstantValue(Kind kind, const Node* a, const Node* b, int power) {
  switch (kind) {
    // Operator folds a power only when its exponent is a small integer, and it uses the same
    // squaring chain as the double evaluation.
    case Kind::kPower: return SmallPowerInDouble(a->constantValue, power);
    case Kind::kNegate: return -a->constantValue;
    case Kind::kAdd: return a->constantValue + b->constantValue;
    case Kind::kSubtract: return a->constantValue - b->constantValue;
    case Kind::kMultiply: return a->constantValue * b->constantValue;
    case Kind::kDivide: return a->constantValue / b->constantValue;
    // The leaf kinds and calls are never folded here.
    default: return NAN;
  }
}

class Reader {
 public:
  // The first token is scanned here, so token_ always holds the next unread token.
  Reader(const char* text, Tree& tree) : text_(text), tree_(tree), token_(exact::Scan(text, 0)) {}

  // The end token must follow, so trailing text such as "1 2" fails the parse.
  bool Whole() { return Expr() >= 0 && token_.kind == TokenKind::kEnd; }

 private:
  const char* text_;
  Tree& tree_;
  Token token_;
  size_t consumedEnd_ = 0;
  int depth_ = 0;

  void Advance() {
    // The end of the token just consumed, which Cover uses to extend spans.
    consumedEnd_ = token_.start + token_.length;
    token_ = exact::Scan(text_, consumedEnd_);
  }
  // A symbol token is compared by its first character only.
  bool At(char symbol) const { return token_.kind == TokenKind::kSymbol && text_[token_.start] == symbol; }

  // The part of node runs from start to the end of the last token read.
  int Cover(int node, size_t start) {
    // A failed child passes -1 up unchanged.
    if (node < 0) return -1;
    Node& n = tree_.nodes[node];
    // Spans only widen. In "(a+b)*c" the + node comes to cover "(a+b)", parentheses included.
    if (start < n.start) n.start = start;
    if (consumedEnd_ > n.end) n.end = consumedEnd_;
    return node;
  }

  int NewNode(Kind kind, size_t start) {
    // A full node array fails the whole parse.
    if (tree_.count == kMaxNodes) return -1;
    Node& n = tree_.nodes[tree_.count];
    n = Node();
    n.kind = kind;
    n.start = n.end = start;
    return tree_.count++;
  }

  int Leaf(Kind kind, double value, int variable, size_t start) {
    const int node = NewNode(kind, start);
    if (node < 0) return -1;
    Node& n = tree_.nodes[node];
    n.value = value;
    n.variable = variable;
    // Number literals and named constants are constant; variables are not.
    n.constant = kind == Kind::kNumber;
    n.constantValue = value;
    return node;
  }

  int Operator(Kind kind, int a, int b, size_t start) {
    // Only negate comes without a right operand, passed as -1.
    if (a < 0 || (b < 0 && kind != Kind::kNegate)) return -1;
    const int node = NewNode(kind, start);
    if (node < 0) return -1;
    Node& n = tree_.nodes[node];
    const Node& left = tree_.nodes[a];
    const Node* right = b >= 0 ? &tree_.nodes[b] : nullptr;
    n.count = right ? 2 : 1;
    n.operands[0] = int16_t(a);
    if (right) n.operands[1] = int16_t(b);
    // right is non-null here, since a power always has two operands.
    if (kind == Kind::kPower && right->constant) {
      const double e = right->constantValue;
      // x^3 and x^-2 get smallPower. x^2.5, or an exponent beyond kMaxSmallPower, goes through
      // pow.
      n.smallPower = std::nearbyint(e) == e && std::fabs(e) <= kMaxSmallPower;
      if (n.smallPower) n.power = int(e);
    }
    // A power folds only with a small exponent, so ConstantValue never needs pow.
    n.constant = left.constant && (!right || right->constant) && (kind != Kind::kPower || n.smallPower);
    if (n.constant) n.constantValue = ConstantValue(kind, &left, right, n.power);
    return node;
  }

  // expr = mul (("+" | "-") mul)*
  int Expr() {
    // Each new node covers from the first operand's start, and the loop builds left-associative
    // trees: a-b-c becomes (a-b)-c.
    const size_t start = token_.start;
    int node = Mul();
    while (node >= 0 && (At('+') || At('-'))) {
      const Kind kind = At('+') ? Kind::kAdd : Kind::kSubtract;
      Advance();
      // When Mul fails, Operator returns -1, which ends the loop with the failure.
      node = Cover(Operator(kind, node, Mul(), start), start);
    }
    return node;
  }

  // mul = unary (("*" | "/") unary)*
  int Mul() {
    const size_t start = token_.start;
    int node = Unary();
    while (node >= 0 && (At('*') || At('/'))) {
      const Kind kind = At('*') ? Kind::kMultiply : Kind::kDivide;
      Advance();
      node = Cover(Operator(kind, node, Unary(), start), start);
    }
    return node;
  }

  // unary = ("+" | "-") unary | power; exponent has the same form.
  int Unary() {
    // Limits the recursion depth; parentheses recurse back through Unary, so they count toward the
    // limit too.
    if (++depth_ > kMaxNesting) return -1;
    int node;
    if (At('+') || At('-')) {
      const size_t start = token_.start;
      const bool negated = At('-');
      Advance();
      const int operand = Unary();
      // A unary plus adds no node; the operand's span is only widened to take in the sign.
      node = Cover(negated ? Operator(Kind::kNegate, operand, -1, start) : operand, start);
    } else {
      node = Power();
    }
    --depth_;
    return node;
  }

  // power = primary ("^" exponent)?
  int Power() {
    const size_t start = token_.start;
    const int base = Primary();
    // The exponent is read by Unary, so 2^-3 parses and 2^3^2 is 2^(3^2).
    if (base < 0 || !At('^')) return base;
    Advance();
    return Cover(Operator(Kind::kPower, base, Unary(), start), start);
  }

  // primary = number | "(" expr ")" | name | name "(" (expr ("," expr)*)? ")"
  int Primary() {
    const size_t start = token_.start;
    switch (token_.kind) {
      case TokenKind::kNumber: {
        const double value = exact::NumberValue(text_ + start, token_.length);
        // A literal that overflows a double is rejected.
        if (!std::isfinite(value)) return -1;
        Advance();
        return Cover(Leaf(Kind::kNumber, value, -1, start), start);
      }
      case TokenKind::kName:
        return Name();
      case TokenKind::kSymbol: {
        // Only "(" can begin a primary among the symbols.
        if (!At('(')) return -1;
        Advance();
        const int node = Expr();
        if (node < 0 || !At(')')) return -1;
        Advance();
        return Cover(node, start);
      }
      case TokenKind::kEnd:
      case TokenKind::kInvalid:
        break;
    }
    return -1;
  }

  // Constants first, then built-ins, variables and user functions, as the
  // exact reference looks them up.
  int Name() {
    const char* name = text_ + token_.start;
    const size_t length = token_.length;
    const size_t start = token_.start;
    // Constants come before built-ins, so a constant's name shadows any built-in of the same name.
    if (const exact::Constant* c = exact::FindConstant(name, length)) {
      Advance();
      return Cover(Leaf(Kind::kNumber, c->value, -1, start), start);
    }
    if (const exact::Function* builtin = exact::FindBuiltin(name, length)) return Call(*builtin, false);
    if (const ExprVariable* variable = exact::FindVariable(name, length)) {
      Advance();
      // The node stores the variable's index into ExprVariables; its value is read at evaluation
      // time.
      return Cover(Leaf(Kind::kVariable, 0, int(variable - ExprVariables), start), start);
    }
    const exact::Function* user = exact::FindUserFunction(name, length);
    // The name must be both found as a user function and registered, or the parse fails.
    if (user && exact::IsRegistered(name, length)) return Call(*user, true);
    return -1;
  }

  int Call(const exact::Function& function, bool userFunction) {
    const size_t start = token_.start;
    const Operation* operation = FindOperation(function);
    // A function with no Operation in the table fails the parse.
    if (!operation) return -1;
    Advance();
    // A function name must be followed by "(".
    if (!At('(')) return -1;
    Advance();
    int16_t operands[exact::kMaxArity];
    int count = 0;
    if (!At(')')) {
      for (;; Advance()) {
        const int argument = Expr();
        // More than kMaxArity arguments fail the parse.
        if (argument < 0 || count == exact::kMaxArity) return -1;
        operands[count++] = int16_t(argument);
        if (!At(',')) break;
      }
      if (!At(')')) return -1;
    }
    Advance();
    // The argument count must match the arity exactly: sin(1, 2) fails.
    if (count != operation->arity) return -1;
    const int node = NewNode(Kind::kCall, start);
    if (node < 0) return -1;
    Node& n = tree_.nodes[node];
    n.operation = operation;
    n.userFunction = userFunction;
    n.count = uint8_t(count);
    for (int i = 0; i < count; ++i) n.operands[i] = operands[i];
    return Cover(node, start);
  }
};

}  // namespace

bool Parse(const char* text, Tree& tree) {
  tree.count = 0;
  tree.text = text;
  Reader reader(text, tree);
  if (reader.Whole()) return true;
  // The count is reset on failure, so no half-built tree is evaluated; EvaluateInDouble gives NaN
  // for a count of 0.
  tree.count = 0;
  return false;
}

int NodeOfPart(const Tree& tree, size_t start, size_t length) {
  // Spans must match exactly, so a part such as "a+" in "a+b" finds no node and gives -1.
  for (int i = tree.count - 1; i >= 0; --i)
    if (tree.nodes[i].start == start && tree.nodes[i].end == start + length) return i;
  return -1;
}

}  // namespace analysis
