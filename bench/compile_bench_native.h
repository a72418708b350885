// The benchmark's expressions written as C++ functions, compiled by g++ -O2 in
// a file of their own so that the harness calls them through a pointer and
// nothing is folded into its loop.
#pragma once

using NativeFunction = double (*)(double x, double y);

enum : int { kBenchExpressions = 15 };

// Element n is the C++ form of the benchmark's expression n.
extern NativeFunction const NativeFunctions[kBenchExpressions];

// Expression 9 with each integer power written as the squarings and
// multiplications that the library emits, instead of std::pow.
double NativePowersAsProducts(double x, double y);

// A function that returns its first argument: the cost of the call and loop.
double NativeEmpty(double x, double y);
