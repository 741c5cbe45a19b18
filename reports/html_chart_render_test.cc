#include "reports/html_chart_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/chart_canvas.h"
#include "tests/support/png_header.h"

namespace {

using platform::CanvasFont;
using platform::CanvasFontMetrics;
using platform::CanvasPaint;
using platform::CanvasPath;
using platform::CanvasPen;

// A canvas that keeps the texts drawn on it. Every character is 6 pixels
// wide, so the layout's choices can be checked without fonts.
class TextCanvas : public platform::ChartCanvas {
 public:
  struct Text {
    std::string Value;
    double X, Y;
    bool Upward;
  };
  TextCanvas(int w, int h) : w_(w), h_(h) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  void Clear(uint32_t) override {}
  void Fill(const CanvasPath&, const CanvasPaint&) override {}
  void Stroke(const CanvasPath&, const CanvasPen&) override {}
  double TextWidth(const std::string& text, const CanvasFont&) override {
    size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return 6.0 * chars;
  }
  CanvasFontMetrics FontMetrics(const CanvasFont& font) override {
    return {font.Size * 0.8, font.Size * 0.2};
  }
  void DrawText(const std::string& text, const CanvasFont&, uint32_t, double x, double y,
                bool upward) override {
    texts.push_back({text, x, y, upward});
  }
  uint32_t Pixel(int, int) override { return 0; }
  std::string EncodePng() override { return {}; }

  const Text* Find(const std::string& value) const {
    for (const Text& t : texts)
      if (t.Value == value) return &t;
    return nullptr;
  }
  std::vector<Text> texts;

 private:
  int w_, h_;
};

TChart Pie(std::vector<TChartPoint> points) {
  TChart c;
  c.Width = 380;
  c.Height = 220;
  c.Background = 0xF5F5DC;
  c.Title = "/srv/exports/project archive/";
  c.Points = std::move(points);
  return c;
}

int Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

// Whether two colours differ by more than the faint fringe of smoothing.
bool Differs(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > 8) return true;
  return false;
}

// The disc of a pie as drawn below the title: its centre and radius, found
// from the leftmost, rightmost and lowest pixel that is not background.
struct Disc {
  double cx = 0, cy = 0, r = 0;
};
constexpr int kBelowTitle = 26;
Disc FindDisc(platform::ChartCanvas& cv, uint32_t background) {
  int left = cv.Width(), right = -1, low = -1;
  for (int y = kBelowTitle; y < cv.Height(); ++y)
    for (int x = 0; x < cv.Width(); ++x)
      if (cv.Pixel(x, y) != background) {
        left = std::min(left, x);
        right = std::max(right, x);
        low = std::max(low, y);
      }
  Disc d;
  d.r = (right - left + 1) / 2.0;
  d.cx = left + d.r;
  d.cy = low + 1 - d.r;
  return d;
}

TEST(ChartRenderTest, PieWithoutSlicesDrawsNothingBesideItsOutline) {
  // An empty scan, a tree of empty files, a drive with no size: the title's
  // end was once joined to the circle by a line.
  for (const std::string& title :
       {std::string("/srv/exports/project archive/"), std::string("Drive space \"/mnt/x/\"")}) {
    TChart chart = Pie({});
    chart.Title = title;
    auto cv = platform::CreateChartCanvas(chart.Width, chart.Height);
    DrawChart(*cv, chart);
    const Disc d = FindDisc(*cv, chart.Background);
    ASSERT_GT(d.r, 50) << title;
    int stray = 0;
    for (int y = kBelowTitle; y < chart.Height; ++y)
      for (int x = 0; x < chart.Width; ++x) {
        const double dist = std::hypot(x + 0.5 - d.cx, y + 0.5 - d.cy);
        if (std::fabs(dist - d.r) > 2 && Differs(cv->Pixel(x, y), chart.Background)) ++stray;
      }
    EXPECT_EQ(stray, 0) << title << ": pixels off the circle's outline";
  }
}

TEST(ChartRenderTest, OnlyPiesOfSeveralSlicesShowBordersBetweenThem) {
  struct Case {
    std::vector<TChartPoint> points;
    bool border_at_twelve;
  };
  const Case cases[] = {
      {{{"all", 42, 0xC00000}}, false},
      {{{"all", 42, 0xC00000}, {"none", 0, 0x00C000}}, false},
      {{{"half", 1, 0xC00000}, {"half", 1, 0xC00000}}, true},
  };
  for (const Case& c : cases) {
    TChart chart = Pie(c.points);
    chart.LegendVisible = false;
    auto cv = platform::CreateChartCanvas(chart.Width, chart.Height);
    DrawChart(*cv, chart);
    const Disc d = FindDisc(*cv, chart.Background);
    // Along the radius to 12 o'clock the red slice holds little green; a white
    // border there holds a lot.
    int whitish = 0;
    for (int y = static_cast<int>(d.cy - d.r) + 4; y < d.cy - 4; ++y)
      for (int x : {static_cast<int>(d.cx) - 1, static_cast<int>(d.cx)})
        whitish += Channel(cv->Pixel(x, y), 8) > 100;
    EXPECT_EQ(whitish > 0, c.border_at_twelve) << c.points.size() << " points";
  }
}

TEST(ChartRenderTest, LongTitlesLoseTheirMiddle) {
  TChart chart = Pie({});
  const std::string head = "/srv/exports/";
  const std::string tail = "/Quarterly Reports/";
  chart.Title = head + std::string(200, 'x') + "\xC3\xA9" + std::string(200, 'y') + tail;
  TextCanvas cv(chart.Width, chart.Height);
  DrawChart(cv, chart);
  ASSERT_FALSE(cv.texts.empty());
  const std::string drawn = cv.texts[0].Value;
  EXPECT_EQ(drawn.substr(0, head.size()), head);
  EXPECT_EQ(drawn.substr(drawn.size() - tail.size()), tail);
  EXPECT_NE(drawn.find("\xE2\x80\xA6"), std::string::npos);
  EXPECT_LE(cv.TextWidth(drawn, {}), chart.Width - 12);
  EXPECT_GE(cv.TextWidth(drawn, {}), chart.Width - 12 - 12);

  chart.Title = "/srv/";
  TextCanvas short_cv(chart.Width, chart.Height);
  DrawChart(short_cv, chart);
  EXPECT_EQ(short_cv.texts[0].Value, "/srv/");
}

TEST(ChartRenderTest, BarsCarryTheirLabelsWhereTheyFit) {
  struct Case {
    int width;
    size_t bars;
    bool upward;       // along the bars, else across under them
    size_t labelled;   // bars whose label is drawn
  };
  const Case cases[] = {
      {766, 3, false, 3},    // wide slots: under the bars
      {766, 40, true, 40},   // narrow slots: along the bars
      {766, 400, true, 0},   // slots thinner than a line of text: none
  };
  for (const Case& c : cases) {
    TChart chart;
    chart.Kind = TChartKind::Bar;
    chart.Width = c.width;
    chart.Height = 400;
    chart.Title = "/srv/";
    for (size_t i = 0; i < c.bars; ++i)
      chart.Points.push_back({"dir" + std::to_string(i), 10.0 + i % 7, 0x123456});
    TextCanvas cv(chart.Width, chart.Height);
    DrawChart(cv, chart);
    size_t labelled = 0;
    for (size_t i = 0; i < c.bars; ++i) {
      // The legend draws every label too; the bar's own copy is the other one.
      size_t copies = 0;
      for (const auto& t : cv.texts)
        if (t.Value == "dir" + std::to_string(i) && t.Upward == c.upward) ++copies;
      labelled += copies >= (c.upward ? 1u : 2u);
    }
    EXPECT_EQ(labelled, c.labelled) << c.bars << " bars";
  }
}

// Scans of a slowly growing folder: bytes and size on disk over a month.
TChart GrowthChart() {
  TChart chart;
  chart.Kind = TChartKind::Line;
  chart.Width = 766;
  chart.Height = 260;
  chart.Title = "/srv/data/";
  chart.LeftAxisTitle = "Bytes";
  chart.AxisFormat = TAxisFormat::Bytes;
  TChartSeries bytes{"Bytes", 0x0064FF, {}}, disk{"Size on disk", 0xFF5400, {}};
  for (int i = 0; i < 10; ++i) {
    const double day = 46000 + 3 * i, gib = 1024.0 * 1024 * 1024;
    bytes.Points.push_back({day, (500 + i) * gib});
    disk.Points.push_back({day, (507 + i) * gib});
    chart.XTicks.push_back({day, "2026/10/" + std::to_string(10 + 3 * i)});
  }
  chart.Series = {bytes, disk};
  return chart;
}

TEST(ChartRenderTest, LineChartDrawsItsSeriesOnAByteAxis) {
  TChart chart = GrowthChart();
  const auto header = test_support::ReadPngHeader(RenderChartPng(chart));
  EXPECT_EQ(header.width, 766u);
  EXPECT_EQ(header.height, 260u);
  EXPECT_EQ(header.depth, 8);
  EXPECT_EQ(header.colour_type, 2) << "24-bit RGB";

  // Both lines are drawn in their colours; without series, neither is.
  auto pixels_of = [](platform::ChartCanvas& cv, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < cv.Height(); ++y)
      for (int x = 0; x < cv.Width(); ++x) n += !Differs(cv.Pixel(x, y), rgb);
    return n;
  };
  auto cv = platform::CreateChartCanvas(chart.Width, chart.Height);
  DrawChart(*cv, chart);
  EXPECT_GT(pixels_of(*cv, 0x0064FF), 500);
  EXPECT_GT(pixels_of(*cv, 0xFF5400), 500);
  TChart empty = chart;
  empty.Series.clear();
  DrawChart(*cv, empty);
  EXPECT_EQ(pixels_of(*cv, 0x0064FF), 0);

  // The value axis starts near the smallest value, in the byte unit; the
  // legend names the series; date labels never overlap.
  TextCanvas text(chart.Width, chart.Height);
  DrawChart(text, chart);
  EXPECT_NE(text.Find("500G"), nullptr);
  EXPECT_EQ(text.Find("0"), nullptr);
  EXPECT_NE(text.Find("Bytes"), nullptr);
  EXPECT_NE(text.Find("Size on disk"), nullptr);
  double free_from = -1;
  int dates = 0;
  for (const auto& t : text.texts) {
    if (t.Value.rfind("2026/", 0) != 0) continue;
    EXPECT_GE(t.X, free_from) << t.Value;
    free_from = t.X + text.TextWidth(t.Value, {});
    ++dates;
  }
  EXPECT_GE(dates, 5);
}

TEST(ChartRenderTest, LineChartsOfOddDataStillDraw) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<TChartXY> points;
  };
  const Case cases[] = {
      {"one scan", {{46000, 5e9}}},
      {"no points", {}},
      {"not numbers", {{nan, 1}, {46001, nan}, {46002, INFINITY}}},
      {"shrinking below zero", {{1, 5}, {2, -3e12}}},
  };
  for (const Case& c : cases) {
    TChart chart = GrowthChart();
    chart.Series = {{"\x01" "bad\xFF", 0x0064FF, c.points}};
    const auto header = test_support::ReadPngHeader(RenderChartPng(chart));
    EXPECT_EQ(header.width, 766u) << c.what;
  }
}

}  // namespace
