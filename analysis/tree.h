// The bench's expression grammar (the same as the exact reference reads) as a
// tree that can be evaluated again and again at other values of the
// variables: in doubles, in intervals at the precision a point needs, and
// operation by operation for the local error. Each node keeps the part of the
// text it computes, spelled as the compiler's source map spells it, so that
// an instruction and the operation it performs meet by their parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exact/functions.h"

namespace analysis {

enum : int {
  kMaxNodes = 256,          // more than a text of 199 characters can hold
  kMaxNesting = 256,        // signs, parentheses, powers and calls inside one another
  kMaxSmallPower = 64,      // x^n for a constant integer n up to this is squarings
};

enum class Kind : uint8_t {
  kNumber,    // value: a number, pi or e
  kVariable,  // variable: its record in ExprVariables, read at each evaluation
  kNegate,    // -a
  kAdd,       // a + b
  kSubtract,  // a - b
  kMultiply,  // a * b
  kDivide,    // a / b
  kPower,     // a ^ b
  kCall,      // a built-in or a user function: operation
};

struct Operation;  // analysis/operations.h

struct Node {
  Kind kind;
  uint8_t count;                        // operands
  int16_t operands[exact::kMaxArity];   // nodes before this one
  const Operation* operation;           // kCall
  bool userFunction;                    // kCall: arguments are passed as doubles
  bool constant;                        // no variable or call below: its value is fixed
  bool smallPower;                      // kPower whose exponent is a constant integer
  int power;                            //   of at most kMaxSmallPower in magnitude
  int variable;                         // kVariable
  double value;                         // kNumber
  double constantValue;                 // constant: its value in doubles (SSE: no fault traps)
  size_t start, end;                    // the part of the text: [start, end)
};

// The nodes in the order they were read: every operand comes before the node
// that uses it, so one pass in index order evaluates the whole tree, and the
// last node is the root.
struct Tree {
  Node nodes[kMaxNodes];
  int count = 0;
  const char* text = nullptr;  // as given to Parse, which does not copy it
  int Root() const { return count - 1; }
};

// Reads text (a plain expression, no "=") into tree. False for a text outside
// the grammar, a name it does not know, an argument count that does not fit,
// or more than kMaxNodes nodes or kMaxNesting levels.
bool Parse(const char* text, Tree& tree);

// The node whose part is [start, start + length), or -1. Of nodes with the
// same part (a sign that changes nothing, such as --x) the outermost.
int NodeOfPart(const Tree& tree, size_t start, size_t length);

}  // namespace analysis
