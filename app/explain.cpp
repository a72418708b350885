#include "app/explain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/local_error.h"
#include "app/program_cells.h"
#include "forms/forms.h"
#include "readout/listing.h"

namespace {

// The instructions that round what they compute: the four operations in
// every form, the squaring and the square root written in line, frndint
// (the jump of round falls where its operand's rounding puts it) and calls.
bool RoundsItsResult(int row) {
  switch (row) {
    case kOpFaddp: case kOpFaddMem: case kOpFsubp: case kOpFsubMem: case kOpFsubrp: case kOpFsubrMem:
    case kOpFmulp: case kOpFmulMem: case kOpFdivp: case kOpFdivMem: case kOpFdivrp: case kOpFdivrMem:
    case kOpFsqr: case kOpFsqrt: case kOpFrndint: case kOpCallMem: case kOpCallIndexed:
      return true;
    default:
      return false;
  }
}

bool SamePart(const ExprSourceSpan& a, const ExprSourceSpan& b) { return a.start == b.start && a.length == b.length; }

// Appends to a text of a fixed size; what does not fit is left out.
class Text {
 public:
  Text(char* buffer, size_t size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }
  template <typename... Arguments>
  void Add(const char* format, Arguments... arguments) {
    if (used_ >= size_ - 1) return;
    const int n = std::snprintf(buffer_ + used_, size_ - used_, format, arguments...);
    if (n > 0) used_ = used_ + size_t(n) < size_ ? used_ + size_t(n) : size_ - 1;
  }

 private:
  char* buffer_;
  size_t size_;
  size_t used_ = 0;
};

// An error in ulps as the exact line writes it: one decimal, with an
// exponent from 1e9 on.
void ErrorText(double error, char* text, size_t size) {
  if (std::isnan(error)) std::snprintf(text, size, "unknown");
  else if (std::isinf(error)) std::snprintf(text, size, "more than 1e308 ulp");
  else std::snprintf(text, size, error >= 1e9 ? "%.1e ulp" : "%.1f ulp", error);
}

enum : size_t {
  kListingColumn = 36,  // the listing's line: instruction, depth and the call mark
  kLineSize = 160,
};

}  // namespace

void MatchInstructions(const analysis::Tree& tree, ExplainedRoutine& routine) {
  ExprSourceSpan spans[kExprMaxSourceSpans];
  const int32_t count = ExprSourceMap(spans, kExprMaxSourceSpans);
  routine.count = 0;
  for (int32_t i = 0; i < count && i < kExprMaxSourceSpans; ++i) {
    ExplainedInstruction& item = routine.instructions[routine.count++];
    item.span = spans[i];
    const DecodedForm form = DecodeForm(CodeBuffer + spans[i].offset, kExprCodeBufferSize - size_t(spans[i].offset));
    item.row = form.row;
    item.node = analysis::NodeOfPart(tree, size_t(spans[i].start), size_t(spans[i].length));
    item.store = form.row == kOpFstpMem && i + 2 == count;  // the store just before the return
    item.figure = item.store || (RoundsItsResult(form.row) && item.node >= 0);
  }
  // Of several rounding instructions of one part, the last shows the figure.
  for (int i = 0; i < routine.count; ++i) {
    ExplainedInstruction& item = routine.instructions[i];
    if (!item.figure || item.store) continue;
    for (int j = i + 1; j < routine.count; ++j) {
      const ExplainedInstruction& later = routine.instructions[j];
      if (!later.store && RoundsItsResult(later.row) && SamePart(later.span, item.span)) item.figure = false;
    }
  }
}

double InstructionError(const ExplainedInstruction& instruction, const analysis::Tree& tree,
                        const analysis::Evaluator& evaluator) {
  if (instruction.store) return analysis::StoreError(tree, evaluator);
  if (!instruction.figure || instruction.node < 0) return NAN;
  return analysis::LocalError(tree, evaluator, instruction.node);
}

void PartText(const char* text, const ExprSourceSpan& span, char* part) {
  const size_t length = size_t(span.length);
  if (length <= kPartColumn) {
    std::snprintf(part, kPartColumn + 1, "%.*s", int(length), text + span.start);
  } else {
    std::snprintf(part, kPartColumn + 1, "%.*s...", int(kPartColumn - 3), text + span.start);
  }
}

void ExplainRoutine(const char* text, char* explanation) {
  Text out(explanation, kExplanationSize);
  analysis::Tree tree;
  if (!analysis::Parse(text, tree)) {
    out.Add("explain: the analysis does not read this expression\n");
    return;
  }
  analysis::Evaluator evaluator(tree);
  exact::Outcome exactValue;
  evaluator.Exact(exactValue);
  ExplainedRoutine routine;
  MatchInstructions(tree, routine);

  char listing[kListingTextSize];
  ListCompiledCode(CodeBuffer + 1, kListedCodeLength, listing);
  out.Add("%-*s %-*s %s\n", int(kListingColumn), "Instruction              FPU stack", int(kPartColumn), "computes",
          "local error");
  out.Add("%.*s\n", int(kListingColumn + kPartColumn + 13),
          "------------------------------------------------------------------------------------------");
  // The listing's lines after its two header lines, one per instruction.
  const char* line = std::strchr(listing, '\n');
  line = line ? std::strchr(line + 1, '\n') : nullptr;
  int worst = -1;
  double worstError = -1;
  for (int i = 0; line && line[1] != '\0'; ++i) {
    const char* start = line + 1;
    const char* end = std::strchr(start, '\n');
    const int length = end ? int(end - start) : int(std::strlen(start));
    line = end;
    if (i >= routine.count) {  // the listing's own last lines (instructions left out)
      out.Add("%.*s\n", length, start);
      continue;
    }
    const ExplainedInstruction& item = routine.instructions[i];
    char part[kPartColumn + 1];
    PartText(text, item.span, part);
    char figure[32] = "";
    if (item.figure) {
      const double error = InstructionError(item, tree, evaluator);
      ErrorText(error, figure, sizeof figure);
      if (!std::isnan(error) && error > worstError) worstError = error, worst = i;
    }
    char listed[kLineSize], annotated[2 * kLineSize];
    std::snprintf(listed, sizeof listed, "%.*s", length, start);
    std::snprintf(annotated, sizeof annotated, "%-*s %-*s %s", int(kListingColumn), listed, int(kPartColumn), part,
                  figure);
    for (size_t n = std::strlen(annotated); n > 0 && annotated[n - 1] == ' ';) annotated[--n] = '\0';
    out.Add("%s\n", annotated);
  }
  if (worst < 0) {
    out.Add("most local error: none known\n");
    return;
  }
  // The worst instruction's listing text (its first column) and part.
  const ExplainedInstruction& item = routine.instructions[worst];
  char part[kPartColumn + 1], figure[32];
  PartText(text, item.span, part);
  ErrorText(worstError, figure, sizeof figure);
  const char* at = std::strchr(listing, '\n');
  at = std::strchr(at + 1, '\n');
  for (int i = 0; i < worst; ++i) at = std::strchr(at + 1, '\n');
  char instruction[kLineSize];
  std::snprintf(instruction, sizeof instruction, "%.28s", at + 1);
  for (size_t n = std::strlen(instruction); n > 0 && (instruction[n - 1] == ' ' || instruction[n - 1] == '\n');)
    instruction[--n] = '\0';
  out.Add("most local error: %s (%s): %s\n", instruction, part, figure);
}
