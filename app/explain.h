// Which instruction of a routine loses the digits: the listing of the routine
// last compiled, each instruction with the part of the expression it computes
// (ExprSourceMap) and, where it rounds, its local error at the variables'
// current values (analysis/local_error.h); then the instruction that loses
// the most.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/evaluator.h"
#include "analysis/tree.h"
#include "compiler/vorn.h"

enum : size_t {
  kExplanationSize = 12000,  // the listing's lines with two more columns, and the last line
  kPartColumn = 24,          // characters of the part shown; a longer one is cut with "..."
};

// One instruction of the routine and what the explanation knows of it.
struct ExplainedInstruction {
  ExprSourceSpan span;
  int row;      // its row of OpcodeTable
  int node;     // the tree's node of the same part, or -1
  bool figure;  // it rounds and is the last of its part to: its local error is shown
  bool store;   // the store of the result
};

struct ExplainedRoutine {
  ExplainedInstruction instructions[kExprMaxSourceSpans];
  int count = 0;
};

// Matches the instructions of the routine last compiled (ExprSourceMap, from
// CodeBuffer) with the nodes of tree, the same expression read by the
// analysis. Of a chain of instructions with one part (the squarings of an
// integer power) only the last shows the operation's local error.
void MatchInstructions(const analysis::Tree& tree, ExplainedRoutine& routine);

// The local error of a figure instruction at the point evaluator last
// decided; NaN where unknown.
double InstructionError(const ExplainedInstruction& instruction, const analysis::Tree& tree,
                        const analysis::Evaluator& evaluator);

// The instruction's part of text, cut to kPartColumn characters, into part
// (kPartColumn + 1 bytes).
void PartText(const char* text, const ExprSourceSpan& span, char* part);

// The explanation of the routine last compiled from text (a plain
// expression), at the variables' current values, into explanation
// (kExplanationSize bytes).
void ExplainRoutine(const char* text, char* explanation);
