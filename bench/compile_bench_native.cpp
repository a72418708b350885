// The expressions as a C++ programmer writes them: `^` becomes std::pow (g++
// -O2 turns pow(x, 2) into x*x and calls pow for the other exponents).
#include "bench/compile_bench_native.h"

#include <cmath>

namespace {

constexpr double pi = M_PI;
using std::cos;
using std::max;
using std::min;
using std::pow;
using std::sin;
using std::sqrt;

#define NATIVE __attribute__((noinline)) double

NATIVE E0(double x, double y) { return (y + x); }
NATIVE E1(double x, double y) { return 2 * (y + x); }
NATIVE E2(double x, double y) { return (2 * y + 2 * x); }
NATIVE E3(double x, double y) { return ((1.23 * pow(x, 2)) / y) - 123.123; }
NATIVE E4(double x, double y) { return (y + x / y) * (x - y / x); }
NATIVE E5(double x, double y) { return x / ((x + y) + (x - y)) / y; }
NATIVE E6(double x, double y) { return 1 - ((x * y) + (y / x)) - 3; }
NATIVE E7(double x, double y) {
  return (5.5 + x) + (2 * x - 2.0 / 3 * y) * (x / 3 + y / 4) + (y + 7.7);
}
NATIVE E8(double x, double y) {
  return 1.1 * pow(x, 1) + 2.2 * pow(y, 2) - 3.3 * pow(x, 3) + 4.4 * pow(y, 15) -
         5.5 * pow(x, 23) + 6.6 * pow(y, 55);
}
NATIVE E9(double x, double y) { return sin(2 * x) + cos(pi / y); }
NATIVE E10(double x, double y) { return 1 - sin(2 * x) + cos(pi / y); }
NATIVE E11(double x, double y) { return sqrt(111.111 - sin(2 * x) + cos(pi / y) / 333.333); }
NATIVE E12(double x, double y) { return (pow(x, 2) / sin(2 * pi / y)) - x / 2; }
NATIVE E13(double x, double y) {
  return x + (cos(y - sin(2 / x * pi)) - sin(x - cos(2 * y / pi))) - y;
}
NATIVE E14(double x, double y) {
  return max(3.33, min(sqrt(1 - sin(2 * x) + cos(pi / y) / 3), 1.11));
}

// b^n by squarings from the top bit of n down, a multiplication by b for each
// further set bit; with n a constant g++ unrolls it into plain products.
inline double Power(double b, unsigned n) {
  int top = 31;
  while (!(n >> top & 1)) --top;
  double r = b;
  for (int bit = top - 1; bit >= 0; --bit) {
    r *= r;
    if (n >> bit & 1) r *= b;
  }
  return r;
}

}  // namespace

__attribute__((noinline)) double NativePowersAsProducts(double x, double y) {
  return 1.1 * Power(x, 1) + 2.2 * Power(y, 2) - 3.3 * Power(x, 3) + 4.4 * Power(y, 15) -
         5.5 * Power(x, 23) + 6.6 * Power(y, 55);
}

NativeFunction const NativeFunctions[kBenchExpressions] = {
    E0, E1, E2, E3, E4, E5, E6, E7, E8, E9, E10, E11, E12, E13, E14,
};

__attribute__((noinline)) double NativeEmpty(double x, double) { return x; }
