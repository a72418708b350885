// The local error of an operation at a point: the operation applied to the
// exact values of its operands, each first rounded to the x87's 64 bits as
// the routine holds it in a register (a user function's to a double as well,
// as it is passed), and rounded to 64 bits itself as the routine rounds it;
// against the exact result of that operation on the exact operands. In ulps
// of the double nearest that exact result, so that the figures of every
// operation and of the result compare. Built-ins are taken as correctly
// rounded to 64 bits; an integer power as the routine's chain of squarings,
// each step rounded.
//
// An operation whose operands are exact loses a few 2^-11 ulps at most; one
// that cancels (a - b with a and b close) magnifies its operands' roundings
// into many ulps: that is the instruction that loses the digits.
#pragma once

#include "analysis/evaluator.h"
#include "analysis/tree.h"

namespace analysis {

// Whether node's operation rounds: the four operations, powers and calls (not
// numbers, variables or a sign change).
bool Rounds(const Node& node);

// The local error of node at the point evaluator last decided; NaN where an
// operand's or the result's value is not known or not finite.
double LocalError(const Tree& tree, const Evaluator& evaluator, int node);

// The store of the result: the root's exact value rounded to 64 bits and then
// to a double, against that exact value; NaN where it is not known.
double StoreError(const Tree& tree, const Evaluator& evaluator);

}  // namespace analysis
