#include "plot/plot.h"

#include <plplot.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

enum : int {
  // colour map 0 entries, set below
  kBackground = 0,
  kInk = 1,
  kRoutineColour = 2,
  kExactColour = 3,
  kDoubleColour = 4,
  kWorstSymbol = 9,  // PLplot's symbol code for a circle
};

// Errors below this are drawn at it: a logarithmic axis has no 0.
constexpr double kLowestError = 1e-3;
// An error beyond the double range is drawn at this.
constexpr double kHighestError = 1e308;
constexpr double kErrorLabels = 6;

const char* DeviceFor(const char* path) {
  const size_t n = std::strlen(path);
  if (n > 4 && strcasecmp(path + n - 4, ".svg") == 0) return "svg";
  if (n > 4 && strcasecmp(path + n - 4, ".png") == 0) return "pngcairo";
  return nullptr;
}

// The axis value of a point: log10 on a logarithmic axis.
double Axis(double v, bool logarithmic) { return logarithmic ? std::log10(std::fabs(v)) : v; }

double ErrorAxis(double error) {
  if (std::isnan(error)) return NAN;
  if (error < kLowestError) error = kLowestError;
  if (error > kHighestError) error = kHighestError;
  return std::log10(error);
}

struct Bounds {
  double low = INFINITY, high = -INFINITY;
  void Add(double v) {
    if (std::isnan(v) || std::isinf(v)) return;
    if (v < low) low = v;
    if (v > high) high = v;
  }
  // Some room at both ends; a flat series gets a span of its own.
  void Widen(double minimumSpan) {
    if (!(low <= high)) low = 0, high = 1;
    double span = high - low;
    if (span < minimumSpan) {
      const double middle = (low + high) / 2;
      low = middle - minimumSpan / 2, high = middle + minimumSpan / 2;
      span = minimumSpan;
    }
    low -= span * 0.05, high += span * 0.05;
  }
};

// Draws the runs of finite points of y over x as lines (a NaN breaks the line).
void Lines(const std::vector<double>& x, const std::vector<double>& y) {
  size_t start = 0;
  for (size_t i = 0; i <= y.size(); ++i) {
    if (i < y.size() && std::isfinite(y[i])) continue;
    if (i - start >= 2) plline(PLINT(i - start), &x[start], &y[start]);
    if (i - start == 1) plpoin(1, &x[start], &y[start], 1);
    start = i + 1;
  }
}

int Worst(const std::vector<double>& errors) {
  int worst = -1;
  for (size_t i = 0; i < errors.size(); ++i)
    if (std::isfinite(errors[i]) && (worst < 0 || errors[i] > errors[worst])) worst = int(i);
  return worst;
}

// The error axis holds log10 of the errors on a linear scale, labelled as
// the powers of ten they stand for: PLplot's own logarithmic axis labels
// every decade, which crowds an axis of hundreds of them.
void PowerOfTenLabel(PLINT axis, PLFLT value, PLCHAR_NC_VECTOR label, PLINT length, PLPointer) {
  if (axis == PL_Y_AXIS) std::snprintf(label, size_t(length), "10#u%d#d", int(std::lround(value)));
  else std::snprintf(label, size_t(length), "%g", value);
}

void Legend(int colour, const char* text, double position) {
  plcol0(colour);
  plmtex("t", 1.0, position, 0.0, text);
}

}  // namespace

bool WritePlot(const char* path, const PlotSeries& series, char* why) {
  const char* device = DeviceFor(path);
  if (!device) {
    std::snprintf(why, kPlotReasonSize, "the picture's name must end in .svg or .png");
    return false;
  }
  if (series.count < 1) {
    std::snprintf(why, kPlotReasonSize, "no points to draw");
    return false;
  }
  FILE* probe = std::fopen(path, "wb");
  if (!probe) {
    std::snprintf(why, kPlotReasonSize, "cannot write %s", path);
    return false;
  }
  std::fclose(probe);

  const size_t n = size_t(series.count);
  std::vector<double> x(n), value(n), exactValue(n), routineError(n), doubleError(n);
  Bounds xs, values, errors;
  for (size_t i = 0; i < n; ++i) {
    x[i] = Axis(series.at[i], series.logarithmic);
    value[i] = series.routine[i];
    exactValue[i] = series.exactValue[i];
    routineError[i] = ErrorAxis(series.routineError[i]);
    doubleError[i] = ErrorAxis(series.doubleError[i]);
    xs.Add(x[i]);
    values.Add(value[i]);
    values.Add(exactValue[i]);
    errors.Add(routineError[i]);
    errors.Add(doubleError[i]);
  }
  xs.Widen(1e-300);
  xs.low = x.front() < x.back() ? x.front() : x.back();
  xs.high = x.front() < x.back() ? x.back() : x.front();
  if (!(xs.low < xs.high)) xs.low -= 0.5, xs.high += 0.5;
  values.Widen(std::fabs(values.high) * 1e-12 + 1e-300);
  errors.Widen(1.0);

  PLINT stream;
  plmkstrm(&stream);
  plsdev(device);
  plsfnam(path);
  plspage(0, 0, kPlotWidth, kPlotHeight, 0, 0);
  plscolbg(255, 255, 255);
  plscol0(kInk, 0, 0, 0);
  plscol0(kRoutineColour, 200, 30, 30);
  plscol0(kExactColour, 30, 90, 200);
  plscol0(kDoubleColour, 20, 150, 60);
  plinit();
  plfont(1);
  plschr(0, 0.9);
  const char* xOptions = series.logarithmic ? "bcnstl" : "bcnst";
  char xLabel[64];
  std::snprintf(xLabel, sizeof xLabel, "%s", series.variable);

  // The value: routine and exact.
  pladv(0);
  plvpor(0.1, 0.95, 0.56, 0.9);
  plwind(xs.low, xs.high, values.low, values.high);
  plcol0(kInk);
  plbox(xOptions, 0, 0, "bcnstv", 0, 0);
  plmtex("l", 5.0, 0.5, 0.5, "value");
  plmtex("t", 2.8, 0.5, 0.5, series.title);
  plwidth(2);
  plcol0(kExactColour);
  Lines(x, exactValue);
  plwidth(1);
  plcol0(kRoutineColour);
  Lines(x, value);
  Legend(kRoutineColour, "routine", 0.0);
  Legend(kExactColour, "   exact", 0.1);

  // The error in ulps: routine and double, each worst point circled.
  plvpor(0.1, 0.95, 0.1, 0.46);
  plwind(xs.low, xs.high, errors.low, errors.high);
  plcol0(kInk);
  // At most about six labelled decades, however many the errors span.
  const double decadeStep = std::ceil((errors.high - errors.low) / kErrorLabels);
  plbox(xOptions, 0, 0, "", 0, 0);
  plslabelfunc(PowerOfTenLabel, nullptr);
  plbox("", 0, 0, "bcnostv", decadeStep, int(decadeStep > 1 ? decadeStep : 0));
  plslabelfunc(nullptr, nullptr);
  plmtex("b", 3.0, 0.5, 0.5, xLabel);
  plmtex("l", 5.0, 0.5, 0.5, "error (ulp)");
  plcol0(kDoubleColour);
  Lines(x, doubleError);
  plcol0(kRoutineColour);
  Lines(x, routineError);
  const struct {
    const std::vector<double>& errors;
    int colour;
  } marked[] = {{doubleError, kDoubleColour}, {routineError, kRoutineColour}};
  for (const auto& m : marked) {
    const int worst = Worst(m.errors);
    if (worst < 0) continue;
    plcol0(m.colour);
    plschr(0, 2.0);
    plpoin(1, &x[size_t(worst)], &m.errors[size_t(worst)], kWorstSymbol);
    plschr(0, 0.9);
  }
  Legend(kRoutineColour, "routine", 0.0);
  Legend(kDoubleColour, "   double", 0.1);
  plcol0(kInk);
  plmtex("t", 1.0, 1.0, 1.0, "worst points circled");
  plend1();
  return true;
}
