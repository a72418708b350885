// The listings of the routines the reference checks compile, against the
// reviewed file routine_listings.golden beside this test: any change to the
// code the library generates, or to how it is listed, shows as a diff here.
// VORN_UPDATE_GOLDEN=1 writes the listings into the source tree instead,
// for review with the rest of the change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/pipeline.h"
#include "app/startup.h"
#include "compiler/vorn.h"
#include "tests/support/routine_expressions.h"

namespace {

const char kGoldenPath[] = VORN_SOURCE_DIR "/tests/readout/routine_listings.golden";
const char kActualPath[] = VORN_BINARY_DIR "/routine_listings.actual";

// Every expression with its result and its listing, as the bench shows them
// after a plain result with x = 1 and y = 2.
std::string AllListings() {
  LineSteps listing;
  listing.listing = true;
  std::string all;
  for (const RoutineExpression& e : kRoutineExpressions) {
    LineReport report;
    EvaluateLine(e.text, '.', listing, report);
    all += std::string("== ") + e.text + "\n";
    if (report.evaluation.outcome != EvalOutcome::kPlain) {
      all += std::string("(no result: ") + report.fault + ")\n";
      continue;
    }
    all += std::string(report.evaluation.resultText) + "\n" + report.listing;
  }
  return all;
}

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const char* path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// diff -u of the golden file and the listings made now.
std::string Diff() {
  const std::string command = std::string("diff -u '") + kGoldenPath + "' '" + kActualPath + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    pclose(pipe);
  }
  return out;
}

TEST(GoldenListing, TheRoutinesAreListedAsReviewed) {
  StartBench();
  ExprSetVariable("x", 1.0);
  ExprSetVariable("y", 2.0);
  const std::string listings = AllListings();
  const char* update = std::getenv("VORN_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    WriteFile(kGoldenPath, listings);
    GTEST_SKIP() << "wrote " << kGoldenPath;
  }
  WriteFile(kActualPath, listings);
  EXPECT_TRUE(ReadFile(kGoldenPath) == listings)
      << "the listings differ from " << kGoldenPath
      << " (VORN_UPDATE_GOLDEN=1 writes them there):\n"
      << Diff();
}

}  // namespace
