#include "vorn/codegen.h"

#include <cmath>
#include <cstring>

#include "vorn/builtins.h"
#include "vorn/fold.h"

namespace vorn {

namespace {

uint32_t AddressOf(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// The text of node n as the span of the instructions written while it lives,
// and the span before it again afterwards: an instruction written after an
// operand's code belongs to the operation again.
class SpanScope {
 public:
  SpanScope(Assembler& out, const Node& n) : out_(out), start_(out.SpanStart()), end_(out.SpanEnd()) {
    out.SetSpan(n.start, n.end);
  }
  ~SpanScope() { out_.SetSpan(start_, end_); }
  SpanScope(const SpanScope&) = delete;
  SpanScope& operator=(const SpanScope&) = delete;

 private:
  Assembler& out_;
  size_t start_, end_;
};

class Generator {
 public:
  Generator(const Parser& tree, Assembler& out, ConstantPool& pool)
      : tree_(tree), out_(out), pool_(pool) {}

  CodegenResult Run(int root, const double* result) {
    // Offset 0, the store of the result and the return belong to the whole text.
    const SpanScope whole(out_, tree_.At(root));
    out_.Emit(kOpNop);
    Gen(root);
    out_.Emit(kOpFstpMem, AddressOf(result));
    out_.Emit(kOpRet);
    if (error_ == 0 && out_.Failed()) return {kExprRoutineTooLong, 0};
    return {error_, errorPosition_};
  }

 private:
  bool IsLeaf(int i) const {
    NodeKind k = tree_.At(i).kind;
    return k == NodeKind::kConst || k == NodeKind::kVar;
  }

  bool IsOne(const Node& n) const {
    return n.kind == NodeKind::kConst && n.value == 1.0 && !std::signbit(n.value);
  }

  // The address of a leaf's double: a variable's value field or a pool cell.
  uint32_t LeafAddress(int i) {
    const Node& n = tree_.At(i);
    if (n.kind == NodeKind::kVar) return AddressOf(&ExprVariables[n.index].value);
    return ConstantAddress(n.value, n.position);
  }

  // A constant's cell, shared by every read of the same bits. Routines write
  // no cell of the pool, so every cell holds its constant while they run.
  uint32_t ConstantAddress(double value, size_t position) {
    for (int k = 0; k < pool_.count; ++k) {
      if (memcmp(&pool_.values[k], &value, sizeof value) == 0) return AddressOf(&ExprConstants[k]);
    }
    if (pool_.count == kExprConstantPoolSize) {
      Fail(kExprTooManyConstants, position);
      return 0;
    }
    pool_.values[pool_.count] = value;
    return AddressOf(&ExprConstants[pool_.count++]);
  }

  void Fail(int32_t result, size_t position) {
    if (error_ == 0) error_ = result, errorPosition_ = position;
  }

  // The rarer kinds (integer powers, user calls) are generated out of line,
  // which keeps the frame of this recursion small.
  void Gen(int i) {
    if (error_ != 0 || out_.Failed()) return;
    const Node& n = tree_.At(i);
    const SpanScope span(out_, n);
    switch (n.kind) {
      case NodeKind::kConst:
        if (IsOne(n)) out_.Emit(kOpFld1);
        else out_.Emit(kOpFldMem, LeafAddress(i));
        return;
      case NodeKind::kVar:
        out_.Emit(kOpFldMem, LeafAddress(i));
        return;
      case NodeKind::kNeg:
        Gen(n.lhs);
        out_.Emit(kOpFchs);
        return;
      case NodeKind::kAdd:
      case NodeKind::kSub:
      case NodeKind::kMul:
      case NodeKind::kDiv:
        GenBinary(n);
        return;
      case NodeKind::kPowInt:
        GenIntegerPower(n);
        return;
      case NodeKind::kBuiltin:
        GenBuiltin(n);
        return;
      case NodeKind::kUserCall:
        GenUserCall(n);
        return;
    }
  }

  // One arithmetic operation in each of its four forms, as rows of the table.
  struct OpForms {
    OpcodeIndex mem;         // ST0 = ST0 op m64
    OpcodeIndex reverseMem;  // ST0 = m64 op ST0
    OpcodeIndex pop;         // ST1 = ST1 op ST0, pop
    OpcodeIndex reversePop;  // ST1 = ST0 op ST1, pop
  };

  static const OpForms& FormsOf(NodeKind kind) {
    static const OpForms kForms[] = {
        {kOpFaddMem, kOpFaddMem, kOpFaddp, kOpFaddp},    // kAdd
        {kOpFsubMem, kOpFsubrMem, kOpFsubp, kOpFsubrp},  // kSub
        {kOpFmulMem, kOpFmulMem, kOpFmulp, kOpFmulp},    // kMul
        {kOpFdivMem, kOpFdivrMem, kOpFdivp, kOpFdivrp},  // kDiv
    };
    return kForms[int(kind) - int(NodeKind::kAdd)];
  }

  // Operands that are leaves become memory operands; of two computed
  // operands the one needing more registers is computed first, so that the
  // other is computed with one register fewer free.
  void GenBinary(const Node& n) {
    const OpForms& f = FormsOf(n.kind);
    if (IsLeaf(n.rhs)) {
      Gen(n.lhs);
      out_.Emit(f.mem, LeafAddress(n.rhs));
    } else if (IsLeaf(n.lhs)) {
      Gen(n.rhs);
      out_.Emit(f.reverseMem, LeafAddress(n.lhs));
    } else if (tree_.At(n.lhs).need >= tree_.At(n.rhs).need) {
      Gen(n.lhs);
      Gen(n.rhs);
      out_.Emit(f.pop);
    } else {
      Gen(n.rhs);
      Gen(n.lhs);
      out_.Emit(f.reversePop);
    }
  }

  // base ^ n by the chain of squarings and multiplications that the fold
  // follows too (WalkPowerChain), the base for each further set bit of |n|
  // a leaf from its cell, a computed base computed again (the parser sends
  // dearer ones to pow), so the unit keeps every bit and its whole range. A negative n starts from 1 / base and
  // divides by the base where a positive one multiplies: every partial
  // result then lies between 1 / base and the result, so the chain
  // overflows the x87's range only where the result itself does, and a
  // result too small for a double comes out as 0 (underflow is masked).
  [[gnu::noinline]] void GenIntegerPower(const Node& n) {
    if (n.exponent == 0) {
      if (!IsLeaf(n.lhs)) {
        Gen(n.lhs);  // its faults still arise
        out_.Emit(kOpFpop);
      }
      out_.Emit(kOpFld1);
      return;
    }
    const bool negative = n.exponent < 0;
    const bool leaf = IsLeaf(n.lhs);
    const uint32_t base = leaf ? LeafAddress(n.lhs) : 0;
    if (leaf && negative) {
      out_.Emit(kOpFld1);
      out_.Emit(kOpFdivMem, base);  // 1 / base
    } else {
      Gen(n.lhs);
      if (negative) out_.Emit(kOpFdivrMem, ConstantAddress(1.0, n.position));  // 1 / base
    }
    WalkPowerChain(n.exponent, [this] { out_.Emit(kOpFsqr); }, [this, &n, leaf, negative, base] {
      if (leaf) {
        if (negative) out_.Emit(kOpFdivMem, base);
        else out_.Emit(kOpFmulMem, base);
      } else {
        Gen(n.lhs);
        if (negative) out_.Emit(FormsOf(NodeKind::kDiv).pop);
        else out_.Emit(FormsOf(NodeKind::kMul).pop);
      }
    });
  }

  void GenBuiltin(const Node& n) {
    Gen(n.lhs);
    if (n.rhs >= 0) Gen(n.rhs);
    switch (kBuiltins[n.index].form) {
      case BuiltinForm::kFsqrt: out_.Emit(kOpFsqrt); return;
      case BuiltinForm::kFsqr: out_.Emit(kOpFsqr); return;
      case BuiltinForm::kFabs: out_.Emit(kOpFabs); return;
      case BuiltinForm::kFrndint: out_.Emit(kOpFrndint); return;
      case BuiltinForm::kFchs: out_.Emit(kOpFchs); return;
      case BuiltinForm::kCall: out_.Emit(kOpCallMem, AddressOf(&ExprFunctionTable[n.index])); return;
    }
  }

  // cdecl: the arguments pushed last first, the first ending at the lowest
  // address; a leaf's double as two halves, high half first; a computed one
  // stored into 8 bytes made below the stack pointer.
  [[gnu::noinline]] void GenUserCall(const Node& n) {
    int args[kMaxNodes];
    int count = 0;
    for (int a = n.lhs; a >= 0; a = tree_.At(a).next) args[count++] = a;
    for (int k = count - 1; k >= 0; --k) {
      if (IsLeaf(args[k])) {
        const SpanScope argument(out_, tree_.At(args[k]));  // the pushes load the argument
        uint32_t a = LeafAddress(args[k]);
        out_.Emit(kOpPushMem, a + 4);
        out_.Emit(kOpPushMem, a);
      } else {
        Gen(args[k]);
        out_.Emit(kOpAddEsp, uint32_t(-8));
        out_.Emit(kOpFstpEsp);
      }
    }
    out_.Emit(kOpCallMem, AddressOf(&ExprUserFunctions[n.index].address));
    for (int bytes = 8 * count; bytes > 0; bytes -= kMaxAddEspImmediate) {
      out_.Emit(kOpAddEsp, uint32_t(bytes < kMaxAddEspImmediate ? bytes : kMaxAddEspImmediate));
    }
  }

  const Parser& tree_;
  Assembler& out_;
  ConstantPool& pool_;
  int32_t error_ = 0;
  size_t errorPosition_ = 0;
};

}  // namespace

CodegenResult GenerateRoutine(const Parser& tree, int root, const double* result,
                              Assembler& out, ConstantPool& pool) {
  return Generator(tree, out, pool).Run(root, result);
}

}  // namespace vorn
