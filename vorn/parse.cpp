#include "vorn/parse.h"

#include <cmath>

#include "compiler/vorn.h"
#include "vorn/builtins.h"
#include "vorn/fold.h"
#include "vorn/names.h"

namespace vorn {

namespace {

int Max(int a, int b) { return a > b ? a : b; }

}  // namespace

ParseResult Parser::Parse() {
  ReadToken(text_, 0, token_);
  if (token_.kind == TokenKind::kEnd) return {kExprEmptyText, token_.start, -1};
  int root = Expr();
  if (root >= 0 && token_.kind != TokenKind::kEnd) root = Fail(kExprUnexpectedToken, 0);
  if (root < 0) return {error_, errorPosition_, -1};
  return {kExprOk, 0, root};
}

namespace {

// The binary operators by their character: the level each belongs to (0 for
// a character that is none) and the node it makes. All are left-associative.
struct BinaryOperator {
  uint8_t level = 0;
  NodeKind kind = NodeKind::kConst;
};

struct BinaryOperators {
  BinaryOperator of[256];
  constexpr BinaryOperators() : of() {
    of[uint8_t('+')] = {kAddLevel, NodeKind::kAdd};
    of[uint8_t('-')] = {kAddLevel, NodeKind::kSub};
    of[uint8_t('*')] = {kMulLevel, NodeKind::kMul};
    of[uint8_t('/')] = {kMulLevel, NodeKind::kDiv};
  }
};
constexpr BinaryOperators kBinaryOperators;

}  // namespace

// expr = add
// add  = mul (("+" | "-") mul)*
// mul  = unary (("*" | "/") unary)*
inline int Parser::Expr() { return Binary<kAddLevel>(); }

// One level of the table above: operands of the next tighter level (unary
// past the tightest), joined by this level's operators from the left. The
// loop reads its operands at one place, so that they are parsed in this
// frame; each level's instance inlines into the one below it.
template <uint8_t kLevel>
inline int Parser::Binary() {
  int node = -1;
  const BinaryOperator* op = nullptr;
  size_t position = 0;
  const size_t start = token_.start;
  for (;;) {
    int operand = Operand<kLevel>();
    if (operand < 0) return -1;
    node = op == nullptr ? operand : Cover(MakeBinary(op->kind, node, operand, position), start);
    if (node < 0) return -1;
    op = &kBinaryOperators.of[uint8_t(token_.punct)];
    if (op->level != kLevel) return node;  // also a token that is no operator
    position = token_.start;
    Advance();
  }
}

template <uint8_t kLevel>
inline int Parser::Operand() {
  if constexpr (kLevel == kTightestLevel) return Unary();
  else return Binary<kLevel + 1>();
}

// unary = ("+" | "-") unary | power
inline int Parser::Unary() {
  if (!IsPunct('+') && !IsPunct('-')) return Power();
  return SignedUnary();
}

int Parser::SignedUnary() {
  bool negate = token_.punct == '-';
  size_t position = token_.start;
  if (!Enter()) return -1;
  Advance();
  int operand = Unary();
  Leave();
  if (operand < 0) return -1;
  return Cover(negate ? MakeNeg(operand, position) : operand, position);
}

// power = primary ("^" exponent)?
inline int Parser::Power() {
  const size_t start = token_.start;
  int base = Primary();
  if (base < 0 || !IsPunct('^')) return base;
  size_t position = token_.start;
  Advance();
  int exponent = Exponent();
  return exponent < 0 ? -1 : Cover(MakePower(base, exponent, position), start);
}

// exponent = ("+" | "-") exponent | power
int Parser::Exponent() {
  if (!IsPunct('+') && !IsPunct('-')) {
    if (!Enter()) return -1;
    int node = Power();
    Leave();
    return node;
  }
  bool negate = token_.punct == '-';
  size_t position = token_.start;
  if (!Enter()) return -1;
  Advance();
  int operand = Exponent();
  Leave();
  if (operand < 0) return -1;
  return Cover(negate ? MakeNeg(operand, position) : operand, position);
}

// primary = number | "(" expr ")" | name
inline int Parser::Primary() {
  switch (token_.kind) {
    case TokenKind::kNumber: {
      const size_t start = token_.start;
      int node = MakeConst(token_.value, start);
      Advance();
      return Cover(node, start);
    }
    case TokenKind::kName:
      return Name();
    case TokenKind::kPunct:
      if (token_.punct == '(') {
        const size_t start = token_.start;
        if (!Enter()) return -1;
        Advance();
        int node = Expr();
        Leave();
        if (node < 0) return -1;
        if (!IsPunct(')')) return Fail(kExprMissingParen, kExprMissingParen);
        Advance();
        return Cover(node, start);
      }
      return Fail(kExprUnexpectedToken, kExprMissingOperand);
    default:
      return Fail(kExprUnexpectedToken, kExprMissingOperand);
  }
}

// name = variable | constant | function "(" args? ")"
inline int Parser::Name() {
  int length = token_.length > 64 ? 65 : int(token_.length);  // no record holds a longer name
  size_t position = token_.start;
  NameMeaning meaning = LookUpName(text_ + position, length, token_.key);
  switch (meaning.kind) {
    case NameKind::kVariable: {
      int node = NewNode(NodeKind::kVar, position);
      if (node >= 0) nodes_[node].index = int16_t(meaning.index);
      Advance();
      return Cover(node, position);
    }
    case NameKind::kConstant:
      Advance();
      return Cover(MakeConst(kNamedConstants[meaning.index].value, position), position);
    case NameKind::kUnknown:
      return FailAt(kExprUnknownName, position);
    default:
      break;
  }
  Advance();
  if (!IsPunct('(')) return Fail(kExprMissingOpenParen, kExprMissingOpenParen);
  bool builtin = meaning.kind == NameKind::kBuiltin;
  return Call(builtin ? meaning.index : -1, builtin ? -1 : meaning.index, position);
}

// call = "(" (expr ("," expr)*)? ")"
int Parser::Call(int builtin, int userFunction, size_t position) {
  if (!Enter()) return -1;
  Advance();  // "("
  int first = -1, last = -1, count = 0;
  if (!IsPunct(')')) {
    for (;;) {
      int arg = Expr();
      if (arg < 0) return -1;
      if (last >= 0) nodes_[last].next = int16_t(arg);
      else first = arg;
      last = arg;
      ++count;
      if (!IsPunct(',')) break;
      Advance();
    }
  }
  Leave();
  if (!IsPunct(')')) return Fail(kExprMissingParen, kExprMissingParen);
  Advance();
  if (builtin >= 0) {
    if (count != kBuiltins[builtin].arity) return FailAt(kExprArgumentCount, position);
    return Cover(MakeBuiltin(builtin, first, count == 2 ? nodes_[first].next : -1, position), position);
  }
  if (!TakesArguments(userFunction, count)) return FailAt(kExprArgumentCount, position);
  int node = NewNode(NodeKind::kUserCall, position);
  if (node < 0) return -1;
  Node& call = nodes_[node];
  call.index = int16_t(userFunction);
  call.lhs = int16_t(first);
  call.argCount = int16_t(count);
  int need = kExprUserFunctionRegisters;
  for (int a = first; a >= 0; a = nodes_[a].next) need = Max(need, nodes_[a].need);
  call.need = uint8_t(need);
  return CheckNeed(node) ? Cover(node, position) : -1;
}

inline int Parser::NewNode(NodeKind kind, size_t position) {
  if (count_ == kMaxNodes) return FailAt(kExprTooComplex, position);
  Node& n = nodes_[count_];
  n.kind = kind;
  n.need = 1;
  n.lhs = n.rhs = n.next = -1;
  n.position = position;
  n.start = n.end = position;
  return count_++;
}

int Parser::Cover(int node, size_t start) {
  if (node < 0) return -1;
  Node& n = nodes_[node];
  if (start < n.start) n.start = start;
  if (consumedEnd_ > n.end) n.end = consumedEnd_;
  return node;
}

inline int Parser::MakeConst(double value, size_t position) {
  int node = NewNode(NodeKind::kConst, position);
  if (node >= 0) nodes_[node].value = value;
  return node;
}

int Parser::MakeNeg(int operand, size_t position) {
  Node& o = nodes_[operand];
  if (o.kind == NodeKind::kConst) {
    o.value = -o.value;  // exact
    return operand;
  }
  if (o.kind == NodeKind::kNeg) return o.lhs;  // fchs twice changes nothing
  int node = NewNode(NodeKind::kNeg, position);
  if (node < 0) return -1;
  nodes_[node].lhs = int16_t(operand);
  nodes_[node].need = nodes_[operand].need;
  return node;
}

inline bool Parser::IsLeaf(int i) const {
  return nodes_[i].kind == NodeKind::kConst || nodes_[i].kind == NodeKind::kVar;
}

// A constant right operand may fold with a constant left one, or turn a
// division into a multiplication; those rarer cases are out of line.
inline int Parser::MakeBinary(NodeKind kind, int lhs, int rhs, size_t position) {
  if (nodes_[rhs].kind == NodeKind::kConst) return MakeBinaryByConstant(kind, lhs, rhs, position);
  return MakeOperation(kind, lhs, rhs, position);
}

int Parser::MakeBinaryByConstant(NodeKind kind, int lhs, int rhs, size_t position) {
  if (nodes_[lhs].kind == NodeKind::kConst) {
    double folded;
    if (FoldArithmetic(kind, nodes_[lhs].value, nodes_[rhs].value, &folded)) {
      nodes_[lhs].value = folded;
      if (rhs == count_ - 1) --count_;  // the right operand's node is free again
      return lhs;
    }
  }
  if (kind == NodeKind::kDiv && ExactReciprocal(nodes_[rhs].value, &nodes_[rhs].value)) {
    kind = NodeKind::kMul;
  }
  return MakeOperation(kind, lhs, rhs, position);
}

inline int Parser::MakeOperation(NodeKind kind, int lhs, int rhs, size_t position) {
  int node = NewNode(kind, position);
  if (node < 0) return -1;
  Node& n = nodes_[node];
  n.lhs = int16_t(lhs);
  n.rhs = int16_t(rhs);
  int l = nodes_[lhs].need, r = nodes_[rhs].need;
  // A leaf on either side is a memory operand (the reverse forms serve the
  // left side); otherwise the needier side goes first.
  if (IsLeaf(rhs)) n.need = uint8_t(l);
  else if (IsLeaf(lhs)) n.need = uint8_t(r);
  else n.need = uint8_t(l == r ? l + 1 : Max(l, r));
  return CheckNeed(node) ? node : -1;
}

int Parser::MakePower(int base, int exponent, size_t position) {
  const Node& e = nodes_[exponent];
  bool integral = e.kind == NodeKind::kConst && std::nearbyint(e.value) == e.value &&
                  fabs(e.value) <= kMaxIntegerExponent;
  if (!integral) return MakeBuiltin(kExprPowIndex, base, exponent, position);
  int n = int(e.value);
  if (nodes_[base].kind == NodeKind::kConst) {
    double folded;
    if (FoldIntegerPower(nodes_[base].value, n, &folded)) {
      nodes_[base].value = folded;
      if (exponent == count_ - 1) --count_;
      return base;
    }
  }
  // A computed base that the chain multiplies by again is computed again
  // each time, one register above the partial result: kept in a double cell
  // it would lose its extra bits and its range. A base too dear to compute
  // again goes to pow, which keeps it in a register.
  const bool reused = !IsLeaf(base) && RecomputedBases(n) > 0;
  if (reused && (!IsCheapBase(base) || RecomputedBases(n) > kMaxRecomputedBases)) {
    return MakeBuiltin(kExprPowIndex, base, exponent, position);
  }
  int node = NewNode(NodeKind::kPowInt, position);
  if (node < 0) return -1;
  nodes_[node].lhs = int16_t(base);
  nodes_[node].exponent = n;
  nodes_[node].need = uint8_t(nodes_[base].need + (reused ? 1 : 0));
  return CheckNeed(node) ? node : -1;
}

// A base of one operation on two leaves, or a negated leaf: a few bytes.
bool Parser::IsCheapBase(int i) const {
  const Node& n = nodes_[i];
  switch (n.kind) {
    case NodeKind::kNeg: return IsLeaf(n.lhs);
    case NodeKind::kAdd:
    case NodeKind::kSub:
    case NodeKind::kMul:
    case NodeKind::kDiv: return IsLeaf(n.lhs) && IsLeaf(n.rhs);
    default: return false;
  }
}

inline int Parser::MakeBuiltin(int index, int lhs, int rhs, size_t position) {
  int node = NewNode(NodeKind::kBuiltin, position);
  if (node < 0) return -1;
  Node& n = nodes_[node];
  n.index = int16_t(index);
  n.lhs = int16_t(lhs);
  n.rhs = int16_t(rhs);
  n.next = -1;
  nodes_[lhs].next = -1;
  const BuiltinInfo& info = kBuiltins[index];
  int need = Max(nodes_[lhs].need, info.arity + info.extraRegisters);
  if (rhs >= 0) need = Max(need, 1 + nodes_[rhs].need);
  n.need = uint8_t(need);
  return CheckNeed(node) ? node : -1;
}

inline bool Parser::CheckNeed(int node) {
  if (nodes_[node].need <= kExprFpuRegisters) return true;
  FailAt(kExprTooDeep, nodes_[node].position);
  return false;
}

inline bool Parser::Enter() {
  if (nesting_ < kMaxNesting) {
    ++nesting_;
    return true;
  }
  FailAt(kExprTooComplex, token_.start);
  return false;
}

int Parser::Fail(int32_t result, int32_t atEnd) {
  switch (token_.kind) {
    case TokenKind::kBadChar: return FailAt(kExprUnexpectedChar, token_.start);
    case TokenKind::kBadNumber: return FailAt(kExprNumberRange, token_.start);
    case TokenKind::kEnd: return FailAt(atEnd ? atEnd : result, token_.start);
    default: return FailAt(result, token_.start);
  }
}

int Parser::FailAt(int32_t result, size_t position) {
  if (error_ == 0) {
    error_ = result;
    errorPosition_ = position;
  }
  return -1;
}

}  // namespace vorn
