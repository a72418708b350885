#include "vorn/fold.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorn {

namespace {

// Folding computes with the x87, as the routine will, but at compile time:
// whatever control word and pending exception flags the caller has, the
// compile raises no exception. The caller's x87 environment is kept aside
// (fnstenv, which also masks every exception), the fold computes with all
// exceptions masked at the routine's precision and rounding (64-bit
// significand, to nearest), and the caller's environment, flags included,
// is put back.
class QuietFpu {
 public:
  QuietFpu() {
    static const uint16_t kAllMasked = 0x037F;  // 64-bit significand, to nearest, all masked
    asm volatile(
        "fnstenv %0\n\t"
        "fnclex\n\t"
        "fldcw %1"
        : "=m"(saved_)
        : "m"(kAllMasked)
        : "memory");
  }
  ~QuietFpu() { asm volatile("fldenv %0" : : "m"(saved_) : "memory"); }
  QuietFpu(const QuietFpu&) = delete;
  QuietFpu& operator=(const QuietFpu&) = delete;

 private:
  struct {
    uint8_t bytes[28];  // the protected-mode x87 environment
  } saved_;
};

// The compiler may move arithmetic on values held in registers across an
// asm statement; passing a value through one pins it: an input is read
// after the quiet environment is in place, a result is complete before the
// caller's environment returns.
template <typename T>
inline void Pin(T& value) {
  asm volatile("" : "+m"(value) : : "memory");
}

// The long double value is what the routine would hold in an x87 register;
// a folded constant must be exactly that value as a double.
bool ExactDouble(long double r, double* out) {
  if (!(fabsl(r) <= DBL_MAX)) return false;  // also keeps the conversion from overflowing
  double d = double(r);
  if (static_cast<long double>(d) != r) return false;
  *out = d;
  return true;
}

long double Arithmetic(NodeKind kind, long double x, long double y) {
  switch (kind) {
    case NodeKind::kAdd: return x + y;
    case NodeKind::kSub: return x - y;
    case NodeKind::kMul: return x * y;
    default: return x / y;
  }
}

// The caller's control and status words, read without waiting.
struct CallerFpu {
  uint16_t control;
  uint16_t status;
};

enum : uint16_t { kExceptionFlags = 0x003F, kErrorSummary = 0x0080 };

CallerFpu ReadCallerFpu() {
  CallerFpu fpu;
  asm volatile("fnstcw %0\n\tfnstsw %1" : "=m"(fpu.control), "=m"(fpu.status));
  return fpu;
}

// Whether the four operations on two finite doubles may run in the caller's
// state as it is: computed at 64 bits and to nearest they cannot overflow,
// divide by zero (that is never folded) or be invalid, so only the
// denormal-operand, underflow and precision exceptions must be masked, and
// no unmasked exception may be pending. That is the process's own state,
// 0x1332, the usual case; reading it costs far less than setting the
// environment aside and back.
bool LetsArithmeticRun(const CallerFpu& fpu) {
  enum : uint16_t {
    kMustBeMasked = 0x0032,  // precision, underflow, denormal operand
    kPrecisionAndRounding = 0x0F00,
    kExtendedToNearest = 0x0300,  // 64-bit significand, round to nearest
  };
  return (fpu.control & kMustBeMasked) == kMustBeMasked &&
         (fpu.control & kPrecisionAndRounding) == kExtendedToNearest &&
         (fpu.status & ~fpu.control & kExceptionFlags) == 0;
}

// Puts the exception flags back as the caller had them: the operations may
// have raised the masked ones, which stick. Clearing them all is cheap; only
// where the caller had some and more were raised must the environment be
// rewritten.
void RestoreFlags(uint16_t status) {
  uint16_t now;
  asm volatile("fnstsw %0" : "=m"(now));
  if (((now ^ status) & kExceptionFlags) == 0) return;
  if ((status & kExceptionFlags) == 0) {
    asm volatile("fnclex" ::: "memory");
    return;
  }
  struct {
    uint16_t control, unused1, status, unused2;
    uint8_t rest[20];
  } environment;
  asm volatile("fnstenv %0" : "=m"(environment));
  environment.status = uint16_t((environment.status & ~(kExceptionFlags | kErrorSummary)) |
                                (status & kExceptionFlags));
  asm volatile("fldenv %0" : : "m"(environment) : "memory");
}

// compute(a, b) as an exact double into *out, or false. The inputs are
// read, and the result complete, between the environment statements around
// the call (see Pin).
template <typename Compute>
bool PinnedFold(double a, double b, Compute compute, double* out) {
  Pin(a);
  Pin(b);
  double folded = 0;
  bool exact = ExactDouble(compute(a, b), &folded);
  Pin(folded);
  Pin(exact);
  if (exact) *out = folded;
  return exact;
}

// The chain the code generator emits for a ^ n, in the same order and
// precision. A result the x87 cannot hold, or one that is no double, is left
// to the routine, which raises what it must.
long double IntegerPower(long double base, int n) {
  long double r = n < 0 ? 1.0L / base : base;
  WalkPowerChain(n, [&r] { r = r * r; }, [&r, base, n] { r = n < 0 ? r / base : r * base; });
  return r;
}

}  // namespace

bool FoldArithmetic(NodeKind kind, double a, double b, double* out) {
  if (kind == NodeKind::kDiv && b == 0) return false;  // the routine divides by zero
  auto arithmetic = [kind](double x, double y) { return Arithmetic(kind, x, y); };
  const CallerFpu caller = ReadCallerFpu();
  if (LetsArithmeticRun(caller)) {
    const bool exact = PinnedFold(a, b, arithmetic, out);
    RestoreFlags(caller.status);
    return exact;
  }
  QuietFpu quiet;
  return PinnedFold(a, b, arithmetic, out);
}

bool FoldIntegerPower(double a, int n, double* out) {
  if (n == 0) {
    *out = 1.0;
    return true;
  }
  if (n < 0 && a == 0) return false;  // the routine divides by zero
  QuietFpu quiet;
  return PinnedFold(a, 0, [n](double x, double) { return IntegerPower(x, n); }, out);
}

// Such a double has no fraction bits and a biased exponent from 1 (2^-1022)
// to 2045 (2^1022).
bool ExactReciprocal(double value, double* reciprocal) {
  enum : uint64_t { kFractionMask = (uint64_t(1) << 52) - 1 };
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  unsigned biasedExponent = unsigned(bits >> 52) & 0x7FF;
  if ((bits & kFractionMask) != 0 || biasedExponent < 1 || biasedExponent > 2045) return false;
  *reciprocal = 1.0 / value;  // exact
  return true;
}

}  // namespace vorn
