// The differential test: random lines through the bench's own evaluation on
// Enter and through the exact reference, under several values of x and y,
// judged by the shared value check. After every case the x87 must be as the
// bench leaves it for the next one: control word 0x1332 and an empty stack.
//
// VORN_DIFF_SEED replays a run (the seed is printed first), VORN_DIFF_COUNT
// sets the number of lines, VORN_DIFF_SHOW the number of findings printed in
// full (40), VORN_DIFF_TRACE=1 prints every line before it is run (for a line
// that kills the process). Any finding fails the test.
//
// The last lines give the check's time per case (the reference and the
// enclosure, then the judgement) and the width of the enclosure, in doubles
// less one, over the well-conditioned cases: those whose double lies within
// an ulp of the exact value and whose enclosure is one piece without faults.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "app/assignment.h"
#include "app/evaluate.h"
#include "app/startup.h"
#include "app/program_cells.h"
#include "runner/address_check.h"
#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "runner/run_routine.h"
#include "tests/differential/expression_generator.h"
#include "tests/support/value_check.h"

namespace {

using value_check::BenchOutcome;
using value_check::Judgement;

enum : size_t {
  kDefaultLines = 5000,
  kDefaultShownFindings = 40,  // findings printed in full; the rest are only counted
  kFaultMessageSize = Exception::kMessageSize,
};
enum : uint16_t {
  kEmptyTagWord = 0xFFFF,
  kReservedControlBit = 0x0040,  // always stored as 1: 0x1332 reads back as 0x1372
};

struct VariablePair {
  double x, y;
};

// The start values, zeros and signs, tiny and huge, and values near 1.
const VariablePair kPairs[] = {
    {1.0, 2.0},
    {0.0, -1.0},
    {-2.75, 0.5},
    {1e-9, 1e300},
    {0.99999999999, 1.0000000001},
    {-1e6, 3e-310},
};

enum : int { kWidthBuckets = 1024 };  // widths 0 to 1022 counted apart, the rest together

struct Tally {
  unsigned long long lines = 0, cases = 0, agreed = 0, skipped = 0, refusedForLimits = 0,
                     findings = 0;
  unsigned long long shownFindings = kDefaultShownFindings;
  double checkSeconds = 0;
  unsigned long long widths[kWidthBuckets] = {};
  unsigned long long wellConditioned = 0;
};

// The smallest width that share of the well-conditioned cases do not exceed.
int WidthPercentile(const Tally& tally, double share) {
  unsigned long long seen = 0;
  for (int w = 0; w < kWidthBuckets; ++w) {
    seen += tally.widths[w];
    if (double(seen) >= share * double(tally.wellConditioned)) return w;
  }
  return kWidthBuckets - 1;
}

void CountWidth(const value_check::Expectation& expectation, const BenchOutcome& bench, Tally& tally) {
  enclosure::Stored stored;
  if (bench.kind != BenchOutcome::Kind::kDouble || !expectation.Enclosed(stored)) return;
  if (stored.count != 1 || stored.faults != 0 || !expectation.NearExact(bench.value)) return;
  const double width = stored.WidthInUlps();
  ++tally.wellConditioned;
  ++tally.widths[width < kWidthBuckets - 1 ? int(width) : kWidthBuckets - 1];
}

uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// The x87 environment as fnstenv stores it (protected mode, 32-bit form).
struct FpuEnvironment {
  uint16_t control, pad0, status, pad1, tags, pad2;
  uint32_t rest[4];
};

FpuEnvironment ReadFpuEnvironment() {
  FpuEnvironment environment;
  asm volatile("fnstenv %0" : "=m"(environment));
  // fnstenv masks every exception; the bench's own control word goes back.
  asm volatile("fldcw %0" : : "m"(environment.control));
  return environment;
}

char FaultMessage[kFaultMessageSize];

// What the bench does on Enter with the line. Returns false when it refused
// the line before compiling it (a name too long to assign to): the
// generator writes no such lines.
bool RunBench(const char* line, BenchOutcome& outcome) {
  Evaluation out;
  try {
    CompileAndRunLine(line, '.', out);
  } catch (const Exception& e) {
    std::snprintf(FaultMessage, sizeof FaultMessage, "%s", e.Message());
    outcome = BenchOutcome::Fault(FaultMessage);
    return true;
  }
  if (out.compileResult != kExprOk) {
    outcome = BenchOutcome::Refused(out.compileResult);
    return true;
  }
  // An assignment whose name the library refuses has still run its routine.
  outcome = BenchOutcome::Double(ResultValue);
  return out.outcome == EvalOutcome::kPlain || out.resultText[0] != '\0';
}

void Report(const Tally& tally, const char* line, const char* report) {
  if (tally.findings > tally.shownFindings) return;
  std::printf("finding: line \"%s\"\n  %s\n", line, report);
  if (tally.findings == tally.shownFindings) std::printf("(further findings are only counted)\n");
}

void RunCase(const char* line, const VariablePair& pair, value_check::Expectation& expectation,
             Tally& tally) {
  ExprSetVariable("x", pair.x);
  ExprSetVariable("y", pair.y);
  const auto start = std::chrono::steady_clock::now();
  expectation.Evaluate(CompiledPart(line));
  tally.checkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char report[value_check::kReportSize];
  BenchOutcome bench;
  Judgement judgement = Judgement::kFinding;
  if (RunBench(line, bench)) {
    const auto judging = std::chrono::steady_clock::now();
    judgement = expectation.Judge(bench, report);
    tally.checkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - judging).count();
    CountWidth(expectation, bench, tally);
  } else
    std::snprintf(report, sizeof report, "the bench refused the line before compiling it");
  ++tally.cases;
  switch (judgement) {
    case Judgement::kAgreed: ++tally.agreed; break;
    case Judgement::kSkipped: ++tally.skipped; break;
    case Judgement::kRefusedForLimits: ++tally.refusedForLimits; break;
    case Judgement::kFinding:
      ++tally.findings;
      Report(tally, line, report);
      break;
  }
  const FpuEnvironment fpu = ReadFpuEnvironment();
  const uint16_t control = fpu.control & ~kReservedControlBit;
  if (control != kProcessControlWord || fpu.tags != kEmptyTagWord) {
    ++tally.findings;
    std::snprintf(report, sizeof report,
                  "the x87 is left with control word %04X and tag word %04X (x = %.17g, y = %.17g)",
                  control, fpu.tags, pair.x, pair.y);
    Report(tally, line, report);
    asm volatile("fninit");
    LoadProcessControlWord();
  }
}

}  // namespace

int main() {
  char reach[kReachMessageSize];
  if (!ProgramAddressesInReach(reach)) {
    std::printf("%s\n", reach);
    return 1;
  }
  const uint64_t seed = EnvironmentNumber("VORN_DIFF_SEED", std::random_device{}());
  const uint64_t lines = EnvironmentNumber("VORN_DIFF_COUNT", kDefaultLines);
  const bool trace = EnvironmentNumber("VORN_DIFF_TRACE", 0) != 0;
  std::printf("seed %llu (VORN_DIFF_SEED=%llu replays this run), %llu lines\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(lines));
  std::fflush(stdout);

  DefineStartValues();
  LoadProcessControlWord();
  ExpressionGenerator generator(seed);
  static value_check::Expectation expectation;
  Tally tally;
  tally.shownFindings = EnvironmentNumber("VORN_DIFF_SHOW", kDefaultShownFindings);
  const auto start = std::chrono::steady_clock::now();
  char line[kLineSize];
  for (uint64_t i = 0; i < lines; ++i) {
    generator.Next(line);
    if (trace) {
      std::printf("line %llu: %s\n", static_cast<unsigned long long>(i), line);
      std::fflush(stdout);
    }
    ++tally.lines;
    for (const VariablePair& pair : kPairs) RunCase(line, pair, expectation, tally);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "lines %llu, cases %llu: agreed %llu, skipped %llu, refused for limits %llu, findings %llu "
      "(%.1f s, seed %llu)\n",
      tally.lines, tally.cases, tally.agreed, tally.skipped, tally.refusedForLimits,
      tally.findings, seconds, static_cast<unsigned long long>(seed));
  std::printf("check: %.1f us a case; enclosure over %llu well-conditioned cases: median %d, 99th percentile %d, "
              "largest %d%s doubles less one\n",
              1e6 * tally.checkSeconds / double(tally.cases ? tally.cases : 1), tally.wellConditioned,
              WidthPercentile(tally, 0.5), WidthPercentile(tally, 0.99), WidthPercentile(tally, 1.0),
              tally.widths[kWidthBuckets - 1] > 0 ? " or more" : "");
  return tally.findings == 0 ? 0 : 1;
}
