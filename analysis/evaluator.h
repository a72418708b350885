// A tree evaluated at the variables' current values: in doubles, and exactly,
// in intervals at the precision the point needs (Ziv's way: start low and
// raise the precision only where the interval does not yet pin the value
// down), with the exact reference itself where intervals cannot decide. Made
// once per tree and used for every point of a sweep: its numbers are set up
// once, not per point.
#pragma once

#include <mpfi.h>
#include <mpfr.h>

#include "analysis/tree.h"
#include "exact/reference.h"

namespace analysis {

enum : int {
  kFirstBits = 128,  // the first precision tried: two limbs, as cheap as 64 bits
  kLastBits = 2048,  // the last before the exact reference decides instead
  // An interval is narrow enough when its width is at most 2^-kSettledBits
  // of an ulp of the double nearest it: then an error in ulps is known to
  // far better than the tenth it is shown to.
  kSettledBits = 24,
};

// The tree in doubles: every operation rounded to a double, the C library's
// functions, x^n for a constant integer n up to kMaxSmallPower by squarings
// as the routine computes it, other powers with pow.
double EvaluateInDouble(const Tree& tree);

// How the exact value of a point was found.
enum class Decided : uint8_t {
  kIntervals,  // by intervals at bits
  kReference,  // by the exact reference (exact::EvaluateReference): its verdict holds
};

class Evaluator {
 public:
  explicit Evaluator(const Tree& tree);
  ~Evaluator();
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  // The exact value of the tree as the exact reference defines it, at the
  // variables' current values: out.verdict and, for kValue, out.value. The
  // node values below then hold for this point.
  Decided Exact(exact::Outcome& out);
  int Bits() const { return bits_; }

  // After Exact: whether node i's value is known (its interval at the last
  // precision tried was finite), and its value (the interval's midpoint).
  bool Known(int node) const { return known_[node]; }
  mpfr_srcptr Value(int node) const { return &middles_[node]; }

 private:
  // Evaluates every node at bits; true when every operation was sure.
  bool Intervals(int bits);
  bool Settled() const;
  void KeepMiddles();

  const Tree& tree_;
  int bits_ = kFirstBits;
  mpfi_t values_[kMaxNodes];
  __mpfr_struct middles_[kMaxNodes];
  bool known_[kMaxNodes];
};

}  // namespace analysis
