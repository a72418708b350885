// libFuzzer target: arbitrary bytes through the whole path a typed line takes,
// compile, listing, rewrite and guarded run, with the invariants every input
// must keep, and every result or fault of a routine judged against the exact
// reference by the value check the differential test uses. A broken invariant
// prints what broke and aborts, which libFuzzer reports as a crash and saves
// the input for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/startup.h"
#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "runner/run_routine.h"
#include "readout/listing.h"
#include "forms/forms.h"
#include "tests/support/value_check.h"

namespace {

enum : size_t {
  kMaxText = 4096,  // longer inputs are cut: the bench's field holds far less
  kGuardSize = 64,  // bytes watched before and after the code buffer
  kAreaSize = kGuardSize + kExprCodeBufferSize + kGuardSize,
};
enum : uint8_t { kGuardByte = 0xA5 };

char Text[kMaxText + 1];
uint8_t Area[kAreaSize];  // guard, code buffer, guard
uint8_t* const Code = Area + kGuardSize;
double Result;
char Listing[kListingTextSize];
char FaultMessage[Exception::kMessageSize];
value_check::Expectation Expected;
char Report[value_check::kReportSize];

const char* const kFpuFaults[] = {
    "Floating point division by zero",
    "Floating point overflow",
    "Invalid floating point operation",
};

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\ntext: \"%s\"\n", what, Text);
  std::abort();
}

void Check(bool holds, const char* what) {
  if (!holds) Broken(what);
}

// The bench's start-up, and the target's own cells for the listing to read.
bool SetUp() {
  StartBench();
  AddReadableRange(Code, kExprCodeBufferSize);
  AddReadableRange(&Result, sizeof Result);
  return true;
}

// Every byte of Area outside [from, to) of the code buffer still holds the
// guard pattern.
bool OnlyWritten(size_t from, size_t to) {
  for (size_t i = 0; i < kAreaSize; ++i) {
    const bool inside = i >= kGuardSize + from && i < kGuardSize + to;
    if (!inside && Area[i] != kGuardByte) return false;
  }
  return true;
}

// Runs the routine; its result, or the x87 fault it ended in.
value_check::BenchOutcome RunGuarded() {
  try {
    RunRoutine(Code + 1, kExprRoutineLimit);
  } catch (const Exception& e) {
    for (const char* fault : kFpuFaults) {
      if (std::strcmp(e.Message(), fault) == 0) {
        std::snprintf(FaultMessage, sizeof FaultMessage, "%s", e.Message());
        return value_check::BenchOutcome::Fault(FaultMessage);
      }
    }
    std::fprintf(stderr, "message: %s\n", e.Message());
    Broken("the routine ended in something other than an x87 fault");
  }
  return value_check::BenchOutcome::Double(Result);
}

void CheckValue(const value_check::BenchOutcome& outcome) {
  Expected.Evaluate(Text);
  if (Expected.Judge(outcome, Report) != value_check::Judgement::kFinding) return;
  std::fprintf(stderr, "%s\n", Report);
  Broken("the routine's outcome does not fit the exact reference");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  const size_t n = size < kMaxText ? size : kMaxText;
  std::memcpy(Text, data, n);
  Text[n] = 0;
  const size_t textLength = std::strlen(Text);

  std::memset(Area, kGuardByte, sizeof Area);
  int32_t position = -1;
  const int32_t result = ExprCompile(Text, Code, &Result, &position);
  Check(result >= 0 && result < kExprResultCount, "result is no index into ExprErrorTexts");
  if (result != kExprOk) {
    Check(position >= 0 && size_t(position) <= textLength, "ErrorPosition outside the text");
    Check(OnlyWritten(0, 0), "a failed compile changed the code buffer or its guards");
    return 0;
  }

  Check(Code[0] == kNopByte, "offset 0 is no nop");
  const size_t length = RoutineLength(Code + 1, kExprRoutineLimit);
  Check(length != 0, "no C3 within 200 bytes, or a byte of no known form");
  Check(OnlyWritten(0, 1 + length), "bytes beyond the routine changed");

  ListCompiledCode(Code + 1, kListedCodeLength, Listing);
  Check(std::memchr(Listing, 0, sizeof Listing) != nullptr, "listing not terminated");
  Check(std::strstr(Listing, "???\n") == nullptr, "the listing has a \"???\" line");
  const size_t listed = std::strlen(Listing);
  Check(listed >= 4 && std::strcmp(Listing + listed - 4, "ret\n") == 0,
        "the listing does not end with \"ret\"");

  const value_check::BenchOutcome outcome = RunGuarded();
  Check(OnlyWritten(0, 1 + length), "running the routine changed the code buffer");
  CheckValue(outcome);
  return 0;
}
