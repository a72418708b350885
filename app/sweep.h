// One expression over a range of one variable: compiled once, its routine run
// at every point and compared with the exact value, beside the same
// expression in doubles; with the instruction that loses the most over the
// range, and the series a plot draws.
#pragma once

#include <cstddef>
#include <vector>

#include "app/evaluate.h"
#include "app/explain.h"
#include "compiler/vorn.h"

enum : int {
  kDefaultSweepPoints = 1001,
  kMaxSweepPoints = 10000000,
};
enum : size_t { kSweepTextSize = 1200 };

struct SweepRange {
  char variable[kExprVariableNameSize] = "";
  double from = 0, to = 0;
  bool logarithmic = false;  // geometric spacing; from and to of one sign, neither 0
  int points = kDefaultSweepPoints;
};

// Reads "VAR=A:B" or "VAR=A:B:log" into range (its points unchanged);
// false, with the reason in why (kSweepTextSize bytes), when it does not fit.
bool ParseSweepRange(const char* text, SweepRange& range, char* why);

// The value of point i of range: from A to B, both included, evenly or
// geometrically spaced; one point is A.
double SweepPoint(const SweepRange& range, int i);

// The errors of one way of computing over the range.
struct ErrorSummary {
  int measured = 0;          // points where it and the exact value are finite
  double worst = -1;         // the largest error in ulps, and where
  double worstAt = 0;
  double sum = 0;            // of the errors, for the mean
  int correctlyRounded = 0;  // errors of at most 0.5 ulp
  int faults = 0;            // an exception, an infinity or a NaN where the exact value is finite
};

// What a plot draws, point by point (NaN where there is no value).
struct SweepSeries {
  std::vector<double> at, routine, exactValue, routineError, doubleError;
};

struct SweepReport {
  Evaluation evaluation;  // the text's compile error, or a text that is no plain expression
  bool swept = false;     // the sweep ran; otherwise evaluation (or message) tells why not
  const char* message = nullptr;
  int points = 0;
  int withoutExactValue = 0;  // undefined or beyond the double range there
  int byReference = 0;        // points whose exact value the intervals left to the exact reference
  ErrorSummary routine, inDouble;
  // With explain: the instruction with the most local error over the range.
  bool explained = false;
  char worstInstruction[kPartColumn + 40] = "";
  char worstPart[kPartColumn + 1] = "";
  double worstLocal = -1, worstLocalAt = 0;
};

// Sweeps the plain expression text over range. The variable takes each
// point's value and its earlier value again afterwards (one that did not
// exist keeps the first point's). series, when given, receives every point.
void SweepLine(const char* text, const SweepRange& range, bool explain, SweepReport& out, SweepSeries* series);

// The summary lines of a sweep that ran, into text (kSweepTextSize bytes).
void FormatSweepReport(const SweepRange& range, const SweepReport& report, char* text);
