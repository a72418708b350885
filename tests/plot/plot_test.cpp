// The picture of a sweep: an SVG that parses as XML with the size, title and
// axis labels asked for, a PNG that decodes to the size asked for, and the
// names refused. The PNG of exp(x)-1 next to 0 is the README's picture:
// written into the build folder, or into docs/ when VORN_UPDATE_DOCS=1.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "app/sweep.h"
#include "plot/plot.h"

namespace {

class Picture : public testing::Test {
 protected:
  static void SetUpTestSuite() { StartBench(); }

  // Sweeps text over range and draws it into path.
  static bool Draw(const char* text, const char* rangeText, int points, const char* path, char* why) {
    SweepRange range;
    char reason[kSweepTextSize];
    EXPECT_TRUE(ParseSweepRange(rangeText, range, reason)) << reason;
    range.points = points;
    SweepReport report;
    SweepSeries series;
    SweepLine(text, range, false, report, &series);
    EXPECT_TRUE(report.swept);
    const PlotSeries drawn = {text,
                              range.variable,
                              int(series.at.size()),
                              series.at.data(),
                              series.routine.data(),
                              series.exactValue.data(),
                              series.routineError.data(),
                              series.doubleError.data(),
                              range.logarithmic && range.from > 0};
    return WritePlot(path, drawn, why);
  }
};

TEST_F(Picture, AnSvgThatParsesWithItsSizeTitleAndLabels) {
  const char path[] = VORN_BINARY_DIR "/sweep_test.svg";
  char why[kPlotReasonSize] = "";
  ASSERT_TRUE(Draw("(1-cos(x))/x^2", "x=-1e-6:1e-6", 401, path, why)) << why;
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QString width, height, text;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("svg")) {
      width = xml.attributes().value("width").toString();
      height = xml.attributes().value("height").toString();
    }
    if (xml.isCharacters()) text += xml.text();
  }
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(width, QString("%1pt").arg(int(kPlotWidth)));
  EXPECT_EQ(height, QString("%1pt").arg(int(kPlotHeight)));
  for (const char* label : {"(1-cos(x))/x^2", "error (ulp)", "value", "routine", "exact", "double"})
    EXPECT_TRUE(text.contains(QLatin1String(label))) << label;
}

TEST_F(Picture, APngThatDecodesToItsSize) {
  const bool toDocs = std::getenv("VORN_UPDATE_DOCS") && std::string(std::getenv("VORN_UPDATE_DOCS")) == "1";
  const char* path = toDocs ? VORN_SOURCE_DIR "/docs/sweep.png" : VORN_BINARY_DIR "/sweep.png";
  std::remove(path);
  char why[kPlotReasonSize] = "";
  ASSERT_TRUE(Draw("exp(x)-1", "x=1e-9:1e-3:log", 1001, path, why)) << why;
  QImage image;
  ASSERT_TRUE(image.load(QString::fromLocal8Bit(path), "PNG"));
  EXPECT_EQ(image.width(), int(kPlotWidth));
  EXPECT_EQ(image.height(), int(kPlotHeight));
  // Not blank: the curves' red and green are there.
  bool red = false, green = false;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      const QColor c = image.pixelColor(x, y);
      red = red || (c.red() > 150 && c.green() < 80 && c.blue() < 80);
      green = green || (c.green() > 120 && c.red() < 60 && c.blue() < 100);
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(green);
}

TEST_F(Picture, OtherNamesAndUnwritablePlacesAreRefused) {
  char why[kPlotReasonSize] = "";
  EXPECT_FALSE(Draw("x", "x=0:1", 3, VORN_BINARY_DIR "/sweep_test.pdf", why));
  EXPECT_STREQ(why, "the picture's name must end in .svg or .png");
  EXPECT_FALSE(Draw("x", "x=0:1", 3, VORN_BINARY_DIR "/no such folder/sweep.png", why));
  EXPECT_NE(std::string(why).find("cannot write"), std::string::npos);
}

}  // namespace
