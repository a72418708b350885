// Every operation of the grammar in three arithmetics: in doubles as a C
// program compiled for SSE2 computes it, as an interval that holds the exact
// result, and (through the exact reference's own table) rounded once to a
// given precision, for the local error.
#pragma once

#include <mpfi.h>
#include <mpfr.h>

#include <cstddef>

#include "analysis/tree.h"
#include "exact/functions.h"

namespace analysis {

using DoubleCompute = double (*)(const double* operands);

// Computes out from the operands, each an interval of finite bounds, and
// returns true when out is sure to hold the exact result and the exact
// reference would find it defined: false at a domain edge, a pole, a jump or
// a signed zero that decides the result. out may then hold anything.
using IntervalCompute = bool (*)(mpfi_ptr out, mpfi_srcptr const* operands);

struct Operation {
  const char* name;        // as the exact reference spells it
  int arity;
  DoubleCompute inDouble;
  IntervalCompute inInterval;
  const exact::Function* rounded;  // the exact reference's, rounded to its result's precision
};

// The built-in or user function of the exact reference's table under that
// name, or nullptr.
const Operation* FindOperation(const exact::Function& function);

// The operators as operations (a + b and so on); Power is also pow(a, b).
extern const Operation kAddOperation, kSubtractOperation, kMultiplyOperation, kDivideOperation,
    kPowerOperation, kNegateOperation;

// The operation of an operator or call node (a sign change included).
const Operation& OperationOf(const Node& node);

// base ^ n as the routine computes a small integer power: squarings from the
// top bit of |n| down and a multiplication by the base for each further set
// bit, from 1 / base for a negative n; 1 for n = 0.
double SmallPowerInDouble(double base, int n);
// The same chain rounded to result's precision after every step (the x87's
// 64 bits for the local error); base is taken as it is.
void SmallPowerRounded(mpfr_ptr result, mpfr_srcptr base, int n);

}  // namespace analysis
