/*
 * Measures the error that a single operation adds at a point, and the error of storing the root.
 * LocalError rounds each operand's exact midpoint from the Evaluator to kMachineBits and applies
 * the operation once, through the reference's rounded function or the squaring chain for small
 * powers. Ulps then compares that result with the node's own exact midpoint. Evaluator::Exact must
 * have run for the point first, because both functions read only its Known and Value.
 */
#include "analysis/local_error.h"

#include <cmath>

#include "analysis/operations.h"
#include "exact/mpfr_support.h"

namespace analysis {

namespace {

// |routine - exact| in ulps of the double nearest exact.
double Ulps(mpfr_srcptr routine, mpfr_srcptr exact) {
  // A NaN or infinite value has no distance in ulps.
  if (!mpfr_number_p(routine) || !mpfr_number_p(exact)) return NAN;
  const double nearest = mpfr_get_d(exact, MPFR_RNDN);
  long ulpExponent;
  // For an exact value beyond the double range, the ulp comes from its own MPFR exponent less
  // kDoubleBits.
  if (!std::isfinite(nearest)) ulpExponent = long(mpfr_get_exp(exact)) - exact::kDoubleBits;
  else if (std::fabs(nearest) < 0x1p-1022) ulpExponent = -1074;
  else ulpExponent = long(std::ilogb(nearest)) - 52;
  exact::Number difference{int(exact::ExactSumPrecision(routine, exact))};
  mpfr_sub(difference.value, routine, exact, MPFR_RNDN);
  mpfr_abs(difference.value, difference.value, MPFR_RNDN);
  // Scaling turns the difference into ulps. Example: exact 1 and routine 1+2^-63 give 2^-63·2^52 =
  // 2^-11 ulp.
  mpfr_mul_2si(difference.value, difference.value, -ulpExponent, MPFR_RNDN);
  return mpfr_get_d(difference.value, MPFR_RNDN);
}

}  // namespace

bool Rounds(const Node& node) {
  return node.kind != Kind::kNumber && node.kind != Kind::kVariable && node.kind != Kind::kNegate;
}

double LocalError(const Tree& tree, const Evaluator& evaluator, int node) {
  const Node& n = tree.nodes[node];
  // A node that does not round, or has no exact value, yields NaN.
  if (!Rounds(n) || !evaluator.Known(node)) return NAN;
  exact::WideRange range;
  const mpfr_flags_t callersFlags = mpfr_flags_save();
  exact::Number operands[exact::kMaxArity] = {exact::Number(exact::kMachineBits), exact::Number(exact::kMachineBits),
                                               exact::Number(exact::kMachineBits)};
  mpfr_t held[exact::kMaxArity];
  for (int k = 0; k < n.count; ++k) {
    // The comma operator restores the caller's flags before returning NaN.
    if (!evaluator.Known(n.operands[k])) return mpfr_flags_restore(callersFlags, MPFR_FLAGS_ALL), NAN;
    mpfr_set(operands[k].value, evaluator.Value(n.operands[k]), MPFR_RNDN);
    // A user function's argument is rounded once more, to a double, as it is passed.
    if (n.userFunction) mpfr_set_d(operands[k].value, mpfr_get_d(operands[k].value, MPFR_RNDN), MPFR_RNDN);
    // A shallow struct copy that shares operands[k]'s limbs, giving the rounded function its array
    // of mpfr_t.
    held[k][0] = operands[k].value[0];
  }
  exact::Number routine(exact::kMachineBits);
  if (n.kind == Kind::kPower && n.smallPower) SmallPowerRounded(routine.value, operands[0].value, n.power);
  else OperationOf(n).rounded->compute(routine.value, held);
  const double error = Ulps(routine.value, evaluator.Value(node));
  mpfr_flags_restore(callersFlags, MPFR_FLAGS_ALL);
  return error;
}

double StoreError(const Tree& tree, const Evaluator& evaluator) {
  const int root = tree.Root();
  if (root < 0 || !evaluator.Known(root)) return NAN;
  exact::WideRange range;
  exact::Number held(exact::kMachineBits), stored(exact::kDoubleBits);
  mpfr_set(held.value, evaluator.Value(root), MPFR_RNDN);
  // Rounds twice, first to kMachineBits and then to kDoubleBits, as a register value stored to
  // memory.
  mpfr_set(stored.value, held.value, MPFR_RNDN);
  return Ulps(stored.value, evaluator.Value(root));
}

}  // namespace analysis
