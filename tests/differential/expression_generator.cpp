/*
 * Builds random expression lines by recursive descent that mirrors the grammar: Line starts Sum,
 * which goes to Term, then Operand, which branches to Leaf, Call, UserCall, Power, ZeroPattern or
 * a parenthesised Sum. Every piece is appended to text_ through Put, and Next keeps drawing whole
 * lines until one fits the bench's field. Nesting raises depth, and Operand only gives leaves once
 * depth reaches the line's maxDepth_, so recursion stays bounded. A line's fresh literals are kept
 * in literals_ so later leaves in the same line can repeat them.
 */
#include "tests/differential/expression_generator.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// N is deduced from the array, so the count always matches the table it wraps.
template <size_t N>
constexpr Choices Of(const char* const (&table)[N]) {
  return {table, N};
}

// Arguments at the edges of the built-ins' domains, and where their results
// leave the double range or lose their last digits.
const char* const kUnitEdges[] = {"1", "-1", "0.9999999999999999", "-0.9999999999999999",
                                  "1.0000000000000002", "0.999999", "-1.0000001", "1e-300",
                                  "0", "-0", "0.5", "x", "-y"};
const char* const kAcoshEdges[] = {"1", "1.0000000000000002", "0.9999999999999999", "1.5",
                                   "1e154", "1e308", "-1e10", "-1", "0", "x", "y"};
const char* const kLogEdges[] = {"0", "-0", "1e-320", "4e-309", "5e-324", "1e-300", "1",
                                 "0.9999999999999999", "1.0000000000000002", "1e308", "-1e-300",
                                 "-1", "x", "y"};
const char* const kTrigEdges[] = {"pi", "pi/2", "3*pi/2", "-pi", "pi/4", "1e-8", "1e6",
                                  "1e10", "1e22", "0", "-0", "x*1e5", "710.5", "x", "y"};
const char* const kExpEdges[] = {"709.78", "710", "-745", "-746", "1023.9", "1024", "-1074",
                                 "-1075", "308.25", "-323.5", "0", "1e-10", "11356", "-11400",
                                 "20", "x", "y", "-x"};
const char* const kRoundingEdges[] = {"2.5", "-2.5", "0.5", "-0.5", "1.5", "4503599627370495.5",
                                      "4503599627370497", "1e300", "-0", "0.49999999999999994",
                                      "-1e-320", "-3.75", "x", "y"};
const char* const kGeneralEdges[] = {"1e308", "-1e308", "1.7976931348623157e308", "1e-308",
                                     "1e-320", "0", "1", "-1", "x", "y", "1e154", "2"};
const char* const kPowBaseEdges[] = {"0", "-0", "-8", "1", "-1", "1e300", "1e-300", "2", "10",
                                     "17", "4e-309", "x", "y", "-x"};
const char* const kPowExponentEdges[] = {"-1075", "1075", "0.5", "(1/3)", "-5000", "40000", "-16",
                                         "65", "2", "0", "1e300", "-1", "x", "y"};
const char* const kSignedZeroEdges[] = {"0", "-0", "1", "-1", "1e-320", "1e308", "x", "y", "-y"};

// One built-in: its name as written, how many arguments Call writes, and the edge texts offered
// for each argument (pow's second argument takes its own table instead).
struct Builtin {
  const char* name;
  int arity;
  Choices edges;  // for every operand
};

// Call picks uniformly by index, so each entry is equally likely; Name may change the case of the
// name.
const Builtin kBuiltins[] = {
    {"sin", 1, Of(kTrigEdges)},        {"cos", 1, Of(kTrigEdges)},
    {"tan", 1, Of(kTrigEdges)},        {"asin", 1, Of(kUnitEdges)},
    {"acos", 1, Of(kUnitEdges)},       {"atan", 1, Of(kGeneralEdges)},
    {"sinh", 1, Of(kExpEdges)},        {"cosh", 1, Of(kExpEdges)},
    {"tanh", 1, Of(kExpEdges)},        {"exp", 1, Of(kExpEdges)},
    {"ln", 1, Of(kLogEdges)},          {"log10", 1, Of(kLogEdges)},
    {"log2", 1, Of(kLogEdges)},        {"sqrt", 1, Of(kLogEdges)},
    {"sqr", 1, Of(kGeneralEdges)},     {"abs", 1, Of(kSignedZeroEdges)},
    {"sign", 1, Of(kSignedZeroEdges)}, {"round", 1, Of(kRoundingEdges)},
    {"trunc", 1, Of(kRoundingEdges)},  {"floor", 1, Of(kRoundingEdges)},
    {"ceil", 1, Of(kRoundingEdges)},   {"frac", 1, Of(kRoundingEdges)},
    {"cot", 1, Of(kTrigEdges)},        {"asinh", 1, Of(kGeneralEdges)},
    {"acosh", 1, Of(kAcoshEdges)},     {"atanh", 1, Of(kUnitEdges)},
    {"exp2", 1, Of(kExpEdges)},        {"exp10", 1, Of(kExpEdges)},
    {"cbrt", 1, Of(kLogEdges)},        {"recip", 1, Of(kLogEdges)},
    {"neg", 1, Of(kSignedZeroEdges)},  {"deg", 1, Of(kGeneralEdges)},
    {"rad", 1, Of(kGeneralEdges)},     {"pow", 2, Of(kPowBaseEdges)},
    {"atan2", 2, Of(kSignedZeroEdges)}, {"min", 2, Of(kSignedZeroEdges)},
    {"max", 2, Of(kSignedZeroEdges)},
};

// Literals written out, of every form the grammar reads.
const char* const kLiteralExamples[] = {
    "12", "2.5", ".5", "5.", "1e-3", "1E+3", "0.000123", "3.14159265358979323846",
    "123456789012345678901", "1e-320", "4e-309", "5e-324", "1e308", "1.7976931348623157e308",
    "2.2250738585072014e-308", "0.1", "1e22", "1e23", "9007199254740993", "65", "1e-300",
    "1e300", "00.50", "1e-330", "2.5E-10", "0.30000000000000004",
};
// Beyond the double range: both sides must refuse it.
const char* const kLiteralsOutOfRange[] = {"1e309", "1.8e308", "2e400"};

// "2", "3" and "-2" each appear twice, so Pick draws them twice as often as the other exponents.
const char* const kIntegerExponents[] = {
    "0", "1", "2", "3", "4", "5", "-1", "-2", "-3", "-16", "7", "13", "31", "32", "33",
    "63", "64", "65", "100", "1023", "1024", "1075", "-1074", "-1075", "-5000", "40000",
    "-40000", "2", "3", "-2",
};
const char* const kRealExponents[] = {"0.5", "-0.5", "2.5", "1e-3", "(1/3)", "1.5", "-2.25",
                                      "0.1", "1e300"};

// Computed bases (@) raised to an integer (#) beside literal zeros and ones,
// where the product or sum no longer depends on the base's value.
const char* const kZeroPatterns[] = {
    "@^#*0", "@^#+0", "max(@^#,0)", "min(0,@^#)", "0*@^#", "@^#-0", "@^#*1",
    "(@^#)*0+1", "0^#", "@*0", "0/@", "@^#*0*@", "1*@^#+0*@",
};

const char* const kVariables[] = {"x", "y", "X", "Y"};
const char* const kConstants[] = {"pi", "e", "PI", "E", "Pi"};
const char* const kAssignedNames[] = {"z", "Acc", "t1", "X", "t 1", "y"};
// Below(sizeof - 1) in Damage leaves out the terminating NUL, so the blank is the last character
// that can be put in.
const char kDamageCharacters[] = "()+-*/^,.e x";

}  // namespace

// Each character goes through Put(char), so a text that would overrun the scratch buffer is cut
// off partway.
void ExpressionGenerator::Put(const char* text) {
  for (const char* c = text; *c; ++c) Put(*c);
}

// One byte stays free for the terminator that Line writes. A line cut short here is at least
// kScratchSize - 1 long, which is past kLineSize, so Next throws it away.
void ExpressionGenerator::Put(char c) {
  if (length_ < kScratchSize - 1) text_[length_++] = c;
}

// The style is drawn once per name: 1 in 10 all upper case, 1 in 10 each letter upper case at even
// odds (so "sin" may become "sIn"), otherwise as given.
void ExpressionGenerator::Name(const char* name) {
  const unsigned style = static_cast<unsigned>(Below(10));
  for (const char* c = name; *c; ++c) {
    const bool upper = style == 0 || (style == 1 && Percent(50));
    Put(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c);
  }
}

// The blanks go on both sides or neither, 1 time in 10.
void ExpressionGenerator::Operator(char op) {
  const bool blanks = Percent(10);
  if (blanks) Put(' ');
  Put(op);
  if (blanks) Put(' ');
}

// 2% out of range and 40% of the rest an example; only the remaining cases build a literal digit
// by digit.
void ExpressionGenerator::FreshLiteral(char* literal) {
  if (Percent(2)) {
    std::snprintf(literal, kLiteralSize, "%s", Pick(kLiteralsOutOfRange));
    return;
  }
  if (Percent(40)) {
    std::snprintf(literal, kLiteralSize, "%s", Pick(kLiteralExamples));
    return;
  }
  // digits[.digits][e[sign]exponent], the exponent kept within the doubles.
  char digits[kLiteralSize];
  size_t n = 0;
  // whole is 0 to 3 digits; fraction is 1 to 18 digits in 60% of cases and 0 otherwise.
  const size_t whole = Below(4), fraction = Percent(60) ? Below(18) + 1 : 0;
  for (size_t i = 0; i < whole; ++i) digits[n++] = static_cast<char>('0' + Below(10));
  // With no whole digits a point is written even when fraction is 0, and the loop's i == 0 adds
  // one digit. So whole 0 with fraction 0 gives something like ".7", never an empty text or a bare
  // ".".
  if (fraction > 0 || whole == 0) {
    digits[n++] = '.';
    for (size_t i = 0; i < fraction || i == 0; ++i) digits[n++] = static_cast<char>('0' + Below(10));
  }
  digits[n] = '\0';
  if (!Percent(40)) {
    std::snprintf(literal, kLiteralSize, "%s", digits);
    return;
  }
  // The exponent runs from -320 to 299; at most 22 digits, the letter, a sign and 3 exponent
  // digits fit in kLiteralSize.
  const int exponent = static_cast<int>(Below(620)) - 320;
  // A '+' sign is only written before a non-negative exponent.
  const char* sign = exponent < 0 ? "-" : (Percent(30) ? "+" : "");
  std::snprintf(literal, kLiteralSize, "%s%c%s%d", digits, Percent(70) ? 'e' : 'E', sign,
                exponent < 0 ? -exponent : exponent);
}

void ExpressionGenerator::Literal() {
  // A quarter of literals are a bare "0" or "1", with 0 at 60%, so the zero patterns and products
  // meet exact zeros and ones often.
  if (Percent(25)) return Put(Percent(60) ? "0" : "1");
  // Repeats draw only from this line's literals, because Line resets literalCount_.
  if (literalCount_ > 0 && Percent(25)) return Put(literals_[Below(literalCount_)]);
  char literal[kLiteralSize];
  FreshLiteral(literal);
  // Only the first kRememberedLiterals fresh literals of a line are kept; later ones are written
  // but not remembered.
  if (literalCount_ < kRememberedLiterals)
    std::memcpy(literals_[literalCount_++], literal, kLiteralSize);
  Put(literal);
}

void ExpressionGenerator::Leaf() {
  // Leaves: 45% literal, 37% variable, 10% constant, 8% an integer from 0 to 19.
  const size_t kind = Below(100);
  if (kind < 45) return Literal();
  if (kind < 82) return Put(Pick(kVariables));
  if (kind < 92) return Put(Pick(kConstants));
  char small[8];
  std::snprintf(small, sizeof small, "%d", static_cast<int>(Below(20)));
  Put(small);
}

void ExpressionGenerator::Argument(int depth, Choices edges) {
  // Edge texts are written as they are; the other 60% of arguments are a whole sum one level
  // deeper.
  if (Percent(40)) return Put(Pick(edges));
  Sum(depth + 1);
}

void ExpressionGenerator::Call(int depth) {
  const Builtin& builtin = kBuiltins[Below(sizeof kBuiltins / sizeof kBuiltins[0])];
  Name(builtin.name);
  Put('(');
  for (int i = 0; i < builtin.arity; ++i) {
    if (i > 0) Put(Percent(20) ? ", " : ",");
    // pow's exponent has edges of its own.
    Argument(depth, i == 1 && std::strcmp(builtin.name, "pow") == 0 ? Of(kPowExponentEdges)
                                                                    : builtin.edges);
  }
  Put(')');
}

void ExpressionGenerator::UserCall(int depth) {
  // Lorz gets one argument and Sum gets three, all with the general edges.
  const bool lorz = Percent(60);
  Name(lorz ? "Lorz" : "Sum");
  Put('(');
  for (int i = 0; i < (lorz ? 1 : 3); ++i) {
    if (i > 0) Put(Percent(20) ? ", " : ",");
    Argument(depth, Of(kGeneralEdges));
  }
  Put(')');
}

void ExpressionGenerator::Base(int depth) {
  // Bases: 35% variable, 20% literal, 10% call, 35% parenthesised sum. Only the parenthesised sums
  // can give the power a negative base, since literals carry no sign.
  const size_t kind = Below(100);
  if (kind < 35) return Put(Pick(kVariables));
  if (kind < 55) return Literal();
  if (kind < 65) return Call(depth + 1);
  Put('(');
  Sum(depth + 1);
  Put(')');
}

void ExpressionGenerator::Exponent(int depth) {
  // Exponents: 60% integer, 15% real, 10% variable, 15% parenthesised sum.
  const size_t kind = Below(100);
  if (kind < 60) return Put(Pick(kIntegerExponents));
  if (kind < 75) return Put(Pick(kRealExponents));
  if (kind < 85) return Put(Pick(kVariables));
  Put('(');
  Sum(depth + 1);
  Put(')');
}

void ExpressionGenerator::Power(int depth) {
  Base(depth);
  Put('^');
  // Right-associative chains, 2^3^2, of integers only: (1/3)^-2 is 9 for the
  // bench and 9 - 2^-254 for the reference, which cannot tell a negative
  // base's power from an undefined one then.
  if (Percent(8)) {
    Put(Pick(kIntegerExponents));
    Put('^');
    return Put(Pick(kIntegerExponents));
  }
  Exponent(depth);
}

void ExpressionGenerator::ZeroPattern(int depth) {
  // Each '@' becomes its own parenthesised sum, so "@^#*0*@" holds two independent sums.
  for (const char* c = Pick(kZeroPatterns); *c; ++c) {
    if (*c == '@') {
      Put('(');
      Sum(depth + 1);
      Put(')');
    } else if (*c == '#') {
      Put(Percent(70) ? Pick(kIntegerExponents) : Pick(kRealExponents));
    } else {
      Put(*c);
    }
  }
}

void ExpressionGenerator::Operand(int depth) {
  // This limit is what ends recursion: every path to a nested Sum passes a larger depth.
  if (depth >= maxDepth_) return Leaf();
  // Operands: 28% leaf, 8% sign, 10% parenthesis, 24% built-in, 7% user function, 15% power, 8%
  // zero pattern.
  const size_t kind = Below(100);
  if (kind < 28) return Leaf();
  if (kind < 36) {
    // The signed operand may itself draw a sign, giving texts like "--x" or "-+y".
    Put(Percent(75) ? '-' : '+');
    return Operand(depth + 1);
  }
  if (kind < 46) {
    Put('(');
    Sum(depth + 1);
    return Put(')');
  }
  if (kind < 70) return Call(depth);
  if (kind < 77) return UserCall(depth);
  if (kind < 92) return Power(depth);
  ZeroPattern(depth);
}

void ExpressionGenerator::Term(int depth) {
  Operand(depth);
  // Below(5)/2 maps 0..4 to 0,0,1,1,2, so there are no extra operands 2 times in 5, one 2 times in
  // 5 and two 1 time in 5. Later operands start one level deeper, so they reach leaves sooner.
  for (size_t more = Below(5) / 2; more > 0; --more) {
    Operator(Percent(65) ? '*' : '/');
    Operand(depth + 1);
  }
}

void ExpressionGenerator::Sum(int depth) {
  Term(depth);
  // The same 0, 1 or 2 extra terms as in Term.
  for (size_t more = Below(5) / 2; more > 0; --more) {
    Operator(Percent(60) ? '+' : '-');
    Term(depth + 1);
  }
}

// One character dropped or one put in: texts just outside the grammar, or
// just inside it, that both sides must judge alike.
void ExpressionGenerator::Damage() {
  // Deletion moves the tail left by one. Insertion moves it right, and only when there is room.
  // The terminator is not written yet, so only length_ bytes move.
  if (length_ == 0) return;
  const size_t at = Below(length_);
  if (Percent(50)) {
    std::memmove(text_ + at, text_ + at + 1, length_ - at - 1);
    --length_;
  } else if (length_ < kScratchSize - 1) {
    std::memmove(text_ + at + 1, text_ + at, length_ - at);
    text_[at] = kDamageCharacters[Below(sizeof kDamageCharacters - 1)];
    ++length_;
  }
}

void ExpressionGenerator::Line() {
  length_ = 0;
  literalCount_ = 0;
  // Each line gets a depth limit from 2 to 5.
  maxDepth_ = 2 + static_cast<int>(Below(4));
  // 6% of lines start with an assignment, with or without blanks around "=".
  if (Percent(6)) {
    Put(Pick(kAssignedNames));
    Put(Percent(50) ? " = " : "=");
  }
  Sum(0);
  if (Percent(3)) Damage();
  text_[length_] = '\0';
}

void ExpressionGenerator::Next(char* line) {
  // A retry draws new random numbers, so a replay only matches when the whole sequence is the
  // same. An empty line arises when Damage deletes the only character of a one-character line such
  // as "x".
  do Line();
  while (length_ == 0 || length_ >= kLineSize);
  // The copy includes the terminator.
  std::memcpy(line, text_, length_ + 1);
}
