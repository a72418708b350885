// The picture of a sweep, drawn with PLplot (no display, no Qt): two panels
// sharing the swept variable's axis, the value (routine and exact) above and
// the error in ulps on a logarithmic axis (routine and double) below, each
// worst point marked, the expression as the title.
#pragma once

#include <cstddef>

enum : int {
  kPlotWidth = 1000,  // pixels of a PNG; an SVG's size in its own units
  kPlotHeight = 750,
};
enum : size_t { kPlotReasonSize = 160 };

// What the picture draws: count points, NaN where a series has no value.
struct PlotSeries {
  const char* title;     // the expression
  const char* variable;  // the swept variable's name
  int count;
  const double* at;
  const double* routine;
  const double* exactValue;
  const double* routineError;  // in ulps; 0 and infinities are drawn at the axis' ends
  const double* doubleError;
  bool logarithmic;  // the variable's axis is logarithmic (points of one sign, spaced geometrically)
};

// Writes the picture to path: SVG for a name ending in .svg, PNG for .png
// (either case). False, with the reason in why (kPlotReasonSize bytes), for
// another name, no points, or a file PLplot could not write.
bool WritePlot(const char* path, const PlotSeries& series, char* why);
