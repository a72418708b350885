// Random lines for the differential test: expressions of the bench's grammar
// over x and y with every built-in, the user functions Lorz(a) and Sum(a,b,c),
// literals of every form from the subnormals to 1e308, integer and computed
// powers, computed bases multiplied by literal zeros, arguments at the edges
// of the built-ins' domains and now and then an assignment or a damaged text.
// The same seed gives the same lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

enum : size_t {
  kLineSize = 200,      // at most 199 characters, what the bench's field takes
  kScratchSize = 1024,  // a line while it is written, before its length is checked
  kRememberedLiterals = 8,
  kLiteralSize = 40,
};

// A table of texts to pick from.
struct Choices {
  const char* const* items;
  size_t count;
};

class ExpressionGenerator {
 public:
  explicit ExpressionGenerator(uint64_t seed) : random_(seed) {}

  // Writes the next line into line (kLineSize bytes).
  void Next(char* line);

 private:
  size_t Below(size_t n) { return static_cast<size_t>(random_() % n); }
  bool Percent(unsigned p) { return Below(100) < p; }
  template <size_t N>
  const char* Pick(const char* const (&table)[N]) { return table[Below(N)]; }
  const char* Pick(Choices choices) { return choices.items[Below(choices.count)]; }

  void Put(const char* text);
  void Put(char c);
  void Name(const char* name);      // in its own case, upper case or mixed
  void Operator(char op);           // with or without blanks around it
  void Line();
  void Sum(int depth);              // term (("+" | "-") term)*
  void Term(int depth);             // operand (("*" | "/") operand)*
  void Operand(int depth);
  void Leaf();
  void Literal();
  void FreshLiteral(char* literal);
  void Call(int depth);
  void UserCall(int depth);
  void Argument(int depth, Choices edges);
  void Power(int depth);
  void Base(int depth);
  void Exponent(int depth);
  void ZeroPattern(int depth);
  void Damage();

  std::mt19937_64 random_;
  int maxDepth_ = 0;
  char text_[kScratchSize];
  size_t length_ = 0;
  char literals_[kRememberedLiterals][kLiteralSize];  // this line's literals, for repeats
  size_t literalCount_ = 0;
};
