#include "exact/grammar.h"

#include <cmath>
#include <cstring>

#include "compiler/vorn.h"
#include "exact/functions.h"
#include "exact/mpfr_support.h"
#include "exact/scan.h"

namespace exact {

namespace {

// The operands of one operation, at the working precision. The slot after
// the last takes any argument beyond kMaxArity: it is read and dropped, and
// the call refused.
class Operands {
 public:
  explicit Operands(mpfr_prec_t bits) {
    for (mpfr_t& v : values) mpfr_init2(v, bits);
  }
  ~Operands() {
    for (mpfr_t& v : values) mpfr_clear(v);
  }
  Operands(const Operands&) = delete;
  Operands& operator=(const Operands&) = delete;

  mpfr_ptr operator[](int i) { return values[i < kMaxArity ? i : kMaxArity]; }
  mpfr_t values[kMaxArity + 1];
};

// Counts a level of nesting while it lives.
class Nesting {
 public:
  explicit Nesting(int& depth) : depth(depth) { ++depth; }
  ~Nesting() { --depth; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  int& depth;
};

class Reader {
 public:
  Reader(const char* text, const Options& options, unsigned& faults)
      : text(text), options(options), faults(faults), token(Scan(text, 0)) {}

  // The whole text as one expr.
  bool Whole(mpfr_ptr out) {
    if (!Expr(out)) return false;
    return token.kind == TokenKind::kEnd || Fail(token.start);
  }

  size_t errorPosition = 0;

 private:
  const char* text;
  const Options& options;
  unsigned& faults;
  Token token;
  int depth = 0;

  bool Fail(size_t position) {
    errorPosition = position;
    return false;
  }
  void Advance() { token = Scan(text, token.start + token.length); }
  bool At(char symbol) const { return token.kind == TokenKind::kSymbol && text[token.start] == symbol; }
  mpfr_prec_t Bits() const { return options.bits; }

  // A value that enters from outside (a number, a constant, a variable):
  // NaN is undefined, an infinity out of range.
  void SetSource(mpfr_ptr out, double value) {
    mpfr_set_d(out, value, MPFR_RNDN);
    if (std::isnan(value)) faults |= kSawUndefined;
    if (std::isinf(value)) faults |= kSawOutOfRange;
  }

  // Computes out from count operands and notes what went wrong. An operand
  // that is already NaN or infinite had its fault noted where it arose, so
  // only an operation on finite operands can add one: a NaN or an exact
  // infinity (a pole) is undefined, an overflow out of range. A NaN with the
  // overflow flag is a function's refusal of an argument beyond any x87
  // value: out of range only.
  void Apply(Compute compute, mpfr_ptr out, const mpfr_t* operands, int count) {
    mpfr_clear_flags();
    int ternary = compute(out, operands);
    if (options.machineRange) {
      ternary = mpfr_check_range(out, ternary, options.rounding);
      mpfr_subnormalize(out, ternary, options.rounding);
    }
    for (int i = 0; i < count; ++i)
      if (!mpfr_number_p(operands[i])) return;
    if (mpfr_overflow_p())
      faults |= kSawOutOfRange;
    else if (mpfr_nan_p(out) || mpfr_divby0_p())
      faults |= kSawUndefined;
  }

  // A user function is called with each argument stored as a double
  // (fstp qword): rounded to nearest, subnormals as doubles have them, signed
  // zeros kept. A finite argument beyond the double range overflows the store
  // and is out of range; a NaN or an infinity had its fault noted where it
  // arose.
  void StoreAsDoubles(mpfr_t* arguments, int count) {
    for (int i = 0; i < count; ++i) {
      if (!mpfr_number_p(arguments[i])) continue;
      const double stored = mpfr_get_d(arguments[i], MPFR_RNDN);
      if (std::isinf(stored)) faults |= kSawOutOfRange;
      mpfr_set_d(arguments[i], stored, MPFR_RNDN);
    }
  }

  // An operator's two operands: left is moved out of out, right read by
  // readRight; then out = left op right.
  template <typename ReadRight>
  bool Binary(Compute compute, mpfr_ptr out, ReadRight readRight) {
    Operands operands(Bits());
    mpfr_swap(operands[0], out);
    if (!readRight(operands[1])) return false;
    Apply(compute, out, operands.values, 2);
    return true;
  }

  // expr = mul (("+" | "-") mul)*
  bool Expr(mpfr_ptr out) {
    if (!Mul(out)) return false;
    while (At('+') || At('-')) {
      const Compute compute = At('+') ? Add : Subtract;
      Advance();
      if (!Binary(compute, out, [this](mpfr_ptr right) { return Mul(right); })) return false;
    }
    return true;
  }

  // mul = unary (("*" | "/") unary)*
  bool Mul(mpfr_ptr out) {
    if (!Unary(out)) return false;
    while (At('*') || At('/')) {
      const Compute compute = At('*') ? Multiply : Divide;
      Advance();
      if (!Binary(compute, out, [this](mpfr_ptr right) { return Unary(right); })) return false;
    }
    return true;
  }

  // unary = ("+" | "-") unary | power; also exponent, which has the same
  // form. Every cycle of the grammar passes through here, so the nesting is
  // counted here.
  bool Unary(mpfr_ptr out) {
    Nesting level(depth);
    if (depth > kMaxNesting) return Fail(token.start);
    if (!At('+') && !At('-')) return Power(out);
    const bool negated = At('-');
    Advance();
    if (!negated) return Unary(out);
    Operands operand(Bits());
    if (!Unary(operand[0])) return false;
    Apply(Negate, out, operand.values, 1);
    return true;
  }

  // power = primary ("^" exponent)?
  bool Power(mpfr_ptr out) {
    if (!Primary(out)) return false;
    if (!At('^')) return true;
    Advance();
    return Binary(exact::Power, out, [this](mpfr_ptr exponent) { return Unary(exponent); });
  }

  // primary = number | "(" expr ")" | name | name "(" (expr ("," expr)*)? ")"
  bool Primary(mpfr_ptr out) {
    switch (token.kind) {
      case TokenKind::kNumber:
        return ReadNumber(out);
      case TokenKind::kName:
        return ReadName(out);
      case TokenKind::kSymbol:
        if (!At('(')) break;
        Advance();
        if (!Expr(out)) return false;
        if (!At(')')) return Fail(token.start);
        Advance();
        return true;
      case TokenKind::kEnd:
      case TokenKind::kInvalid:
        break;
    }
    return Fail(token.start);
  }

  bool ReadNumber(mpfr_ptr out) {
    const double value = NumberValue(text + token.start, token.length);
    if (std::isinf(value)) return Fail(token.start);
    SetSource(out, value);
    Advance();
    return true;
  }

  // Constants first, then built-ins, variables and user functions.
  bool ReadName(mpfr_ptr out) {
    const char* name = text + token.start;
    const size_t length = token.length;
    if (const Constant* constant = FindConstant(name, length)) {
      SetSource(out, constant->value);
      Advance();
      return true;
    }
    if (const Function* builtin = FindBuiltin(name, length)) return ReadCall(*builtin, out, false);
    if (const ExprVariable* variable = FindVariable(name, length)) {
      SetSource(out, variable->value);
      Advance();
      return true;
    }
    const Function* user = FindUserFunction(name, length);
    if (user && IsRegistered(name, length)) return ReadCall(*user, out, true);
    return Fail(token.start);
  }

  // name "(" (expr ("," expr)*)? ")": every argument is read before the
  // count is checked, so an error inside one is reported where it is. A
  // user function's arguments are stored as doubles first; the observer sees
  // them as the function does.
  bool ReadCall(const Function& function, mpfr_ptr out, bool userFunction) {
    const size_t nameStart = token.start;
    Advance();
    if (!At('(')) return Fail(nameStart);
    Advance();
    Operands arguments(Bits());
    int count = 0;
    if (!At(')')) {
      for (;; Advance()) {
        if (!Expr(arguments[count])) return false;
        ++count;
        if (!At(',')) break;
      }
      if (!At(')')) return Fail(token.start);
    }
    Advance();
    if (count != function.arity) return Fail(nameStart);
    if (userFunction) StoreAsDoubles(arguments.values, count);
    if (options.observer) options.observer(options.context, function.name, arguments.values, count);
    Apply(function.compute, out, arguments.values, count);
    return true;
  }
};

}  // namespace

bool ReadExpression(const char* text, const Options& options, mpfr_ptr value, unsigned& faults,
                    size_t& errorPosition) {
  Reader reader(text, options, faults);
  const bool accepted = reader.Whole(value);
  errorPosition = reader.errorPosition;
  return accepted;
}

}  // namespace exact
