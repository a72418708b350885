/*
 * Evaluates a parsed tree at the variables' current values, once in doubles and once exactly.
 * EvaluateInDouble walks the nodes in index order and reads each operand from an entry already
 * filled, under a QuietX87 guard so that library functions cannot trap. Evaluator keeps one
 * interval, one midpoint and one known flag per node. Exact doubles the precision through
 * Intervals and Settled until the root interval is narrow enough, then KeepMiddles records the
 * midpoints that Known and Value report; it falls back to the exact reference when the intervals
 * never settle or give no finite double.
 */
#include "analysis/evaluator.h"

#include <cmath>

#include "analysis/operations.h"
#include "compiler/vorn.h"
#include "exact/mpfr_support.h"

namespace analysis {

namespace {

// The C library's functions may compute with the x87 inside; its exceptions
// are unmasked in this process. While this lives they are all masked, as a C
// program has them, and the flags they raise are cleared afterwards.
class QuietX87 {
 public:
  // Stores the caller's control word in saved_ before loading the masked one, so the destructor
  // puts back exactly what the caller had.
  QuietX87() {
    static const uint16_t kAllMasked = 0x037F;
    asm volatile("fnstcw %0\n\tfldcw %1" : "=m"(saved_) : "m"(kAllMasked) : "memory");
  }
  // Clears the flags before reloading the saved, unmasked control word, so that no flag raised
  // under the mask is still pending once the exceptions are unmasked again.
  ~QuietX87() { asm volatile("fnclex\n\tfldcw %0" : : "m"(saved_) : "memory"); }
  QuietX87(const QuietX87&) = delete;
  QuietX87& operator=(const QuietX87&) = delete;

 private:
  uint16_t saved_;
};

}  // namespace

double EvaluateInDouble(const Tree& tree) {
  const QuietX87 quiet;
  // Indexed like tree.nodes. A node's operands have lower indices than the node, so their entries
  // are filled before it reads them.
  double values[kMaxNodes];
  for (int i = 0; i < tree.count; ++i) {
    const Node& n = tree.nodes[i];
    double operands[exact::kMaxArity];
    for (int k = 0; k < n.count; ++k) operands[k] = values[n.operands[k]];
    switch (n.kind) {
      case Kind::kNumber: values[i] = n.value; break;
      case Kind::kVariable: values[i] = ExprVariables[n.variable].value; break;
      case Kind::kPower:
        values[i] = n.smallPower ? SmallPowerInDouble(operands[0], n.power) : std::pow(operands[0], operands[1]);
        break;
      default: values[i] = OperationOf(n).inDouble(operands); break;
    }
  }
  // An empty tree has no root and yields NaN.
  return tree.count > 0 ? values[tree.Root()] : NAN;
}

// Each node's interval and midpoint is initialised once per tree, at kFirstBits; later points only
// change their precision.
Evaluator::Evaluator(const Tree& tree) : tree_(tree) {
  for (int i = 0; i < tree_.count; ++i) {
    mpfi_init2(values_[i], kFirstBits);
    mpfr_init2(&middles_[i], kFirstBits);
    known_[i] = false;
  }
}

Evaluator::~Evaluator() {
  for (int i = 0; i < tree_.count; ++i) {
    mpfi_clear(values_[i]);
    mpfr_clear(&middles_[i]);
  }
}

bool Evaluator::Intervals(int bits) {
  // Precision is reset only when it changes, and every node is recomputed below, so losing the old
  // values does no harm.
  if (bits != bits_ || mpfi_get_prec(values_[0]) != bits) {
    for (int i = 0; i < tree_.count; ++i) mpfi_set_prec(values_[i], bits);
    bits_ = bits;
  }
  bool sure = true;
  for (int i = 0; i < tree_.count; ++i) {
    const Node& n = tree_.nodes[i];
    mpfi_srcptr operands[exact::kMaxArity];
    bool finite = true;
    for (int k = 0; k < n.count; ++k) {
      operands[k] = values_[n.operands[k]];
      // A node with an unknown operand is set to NaN and is unknown itself, so unknown values
      // propagate up to the root.
      finite = finite && known_[n.operands[k]];
    }
    bool computed = finite;
    if (!finite) {
      mpfi_set_d(values_[i], NAN);
    } else if (n.kind == Kind::kNumber) {
      mpfi_set_d(values_[i], n.value);
    } else if (n.kind == Kind::kVariable) {
      mpfi_set_d(values_[i], ExprVariables[n.variable].value);
    } else {
      computed = OperationOf(n).inInterval(values_[i], operands);
    }
    // A sure operation is not enough: an infinite bound from overflow, or a NaN, also makes the
    // node unknown.
    known_[i] = computed && mpfi_bounded_p(values_[i]) && !mpfi_nan_p(values_[i]);
    sure = sure && known_[i];
  }
  return sure;
}

bool Evaluator::Settled() const {
  mpfi_srcptr root = values_[tree_.Root()];
  if (mpfr_equal_p(&root->left, &root->right)) return true;
  const double nearest = mpfr_get_d(&root->left, MPFR_RNDN);
  // A root beyond the double range has no double ulp to measure against, so it never settles here.
  if (!std::isfinite(nearest)) return false;
  // ulp of the double nearest the value; 2^-1074 at 0 and the subnormals
  const long ulpExponent = std::fabs(nearest) < 0x1p-1022 ? -1074 : long(std::ilogb(nearest)) - 52;
  exact::Number width{int(bits_)};
  mpfr_sub(width.value, &root->right, &root->left, MPFR_RNDU);
  // Example: nearest 1.0 gives ulpExponent -52, so the width may be at most 2^(-52-24) = 2^-76.
  return mpfr_cmp_ui_2exp(width.value, 1, ulpExponent - kSettledBits) <= 0;
}

void Evaluator::KeepMiddles() {
  for (int i = 0; i < tree_.count; ++i) {
    mpfr_set_prec(&middles_[i], bits_);
    // An unknown node keeps its old midpoint, so callers must check Known before Value.
    if (known_[i]) mpfi_mid(&middles_[i], values_[i]);
  }
}

Decided Evaluator::Exact(exact::Outcome& out) {
  exact::WideRange range;
  // The caller's MPFR flags are saved and restored, so this evaluation leaves the caller's flag
  // state unchanged.
  const mpfr_flags_t callersFlags = mpfr_flags_save();
  bool settled = false;
  // Not sure at an operation (next to a jump, say) or not yet narrow
  // enough: more bits may settle it.
  for (int bits = kFirstBits; tree_.count > 0 && bits <= kLastBits && !settled; bits *= 2)
    settled = Intervals(bits) && Settled();
  // Precisions tried are 128, 256, 512, 1024 and 2048; bits_ is the last one tried.
  KeepMiddles();
  Decided decided = Decided::kIntervals;
  // An unsettled root, or one whose nearest double is not finite, goes to the reference.
  const double nearest = settled ? mpfr_get_d(&middles_[tree_.Root()], MPFR_RNDN) : NAN;
  if (settled && std::isfinite(nearest)) {
    out.verdict = exact::Verdict::kValue;
    out.faults = 0;
    out.errorPosition = 0;
    mpfr_set_prec(out.value.value, bits_);
    mpfr_set(out.value.value, &middles_[tree_.Root()], MPFR_RNDN);
  } else {
    // The reference works from the text again and sets the verdict, the faults and the value
    // itself.
    exact::EvaluateReference(tree_.text, exact::Options(), out);
    decided = Decided::kReference;
  }
  mpfr_flags_restore(callersFlags, MPFR_FLAGS_ALL);
  return decided;
}

}  // namespace analysis
