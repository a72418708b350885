// The cost of a sweep, which is the cost of its exact values: points a second
// for ten-operation expressions, the whole sweep (routine, double, exact
// value, summary) beside its exact values alone, decided in intervals at the
// precision each point needs, and beside the exact reference at its fixed
// 256 bits for every point; with the ratios. One core, the smallest time of
// a few rounds.
//
//   sweep_bench [points]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "analysis/evaluator.h"
#include "analysis/tree.h"
#include "app/startup.h"
#include "app/sweep.h"
#include "compiler/vorn.h"
#include "exact/reference.h"

namespace {

using Clock = std::chrono::steady_clock;

enum : int { kRounds = 3 };

const char* const kExpressions[] = {
    "((((x*1.5+2)*x-3)*x+4)*x-5)*x+y",     // ten arithmetic operations
    "sin(x)*y+sqrt(x*x+1)/x-exp(x/4)",     // ten, three of them transcendental
};

template <typename Body>
double BestSeconds(Body body) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point start = Clock::now();
    body();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int points = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (points < 2) {
    std::fprintf(stderr, "usage: sweep_bench [points, at least 2]\n");
    return 2;
  }
  StartBench();
  SweepRange range;
  char why[kSweepTextSize];
  ParseSweepRange("x=0.5:3", range, why);
  range.points = points;
  std::printf("%d points of x from 0.5 to 3, y = 2; points a second (best of %d rounds)\n", points, int(kRounds));
  std::printf("%-34s %12s %12s %12s %10s %10s\n", "expression", "sweep", "intervals", "256 bits", "sweep/256",
              "int./256");
  for (const char* text : kExpressions) {
    SweepReport report;
    const double sweep = BestSeconds([&] { SweepLine(text, range, false, report, nullptr); });
    analysis::Tree tree;
    analysis::Parse(text, tree);
    analysis::Evaluator evaluator(tree);
    exact::Outcome value;
    const double intervals = BestSeconds([&] {
      for (int i = 0; i < points; ++i) {
        ExprSetVariable("x", SweepPoint(range, i));
        evaluator.Exact(value);
      }
    });
    const double fixed = BestSeconds([&] {
      for (int i = 0; i < points; ++i) {
        ExprSetVariable("x", SweepPoint(range, i));
        exact::EvaluateReference(text, exact::Options(), value);
      }
    });
    std::printf("%-34s %12.0f %12.0f %12.0f %10.2f %10.2f\n", text, points / sweep, points / intervals,
                points / fixed, fixed / sweep, fixed / intervals);
  }
  return 0;
}
