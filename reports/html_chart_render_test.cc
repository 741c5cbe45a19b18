#include "reports/html_chart_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/chart_canvas.h"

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

}  // namespace
