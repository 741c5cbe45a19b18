#include "reports/html_chart_render.h"

#include <algorithm>
#include <cmath>

#include "platform/chart_canvas.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/exit_status.h"
#include "util/log.h"
#include "util/text.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMargin = 6;
constexpr double kTitleSize = 11.5;
constexpr double kLabelSize = 10;
constexpr double kTickSize = 9;
constexpr uint32_t kTextColour = 0x303030;
constexpr uint32_t kAxisColour = 0x707070;
constexpr uint32_t kGridColour = 0xE2E2E2;

using platform::CanvasFont;
using platform::CanvasPaint;
using platform::CanvasPath;
using platform::CanvasPen;
using platform::ChartCanvas;

// A colour moved towards white (amount > 0) or black (amount < 0).
uint32_t Shade(uint32_t rgb, double amount) {
  auto part = [&](int shift) {
    double c = (rgb >> shift) & 0xFF;
    c = amount >= 0 ? c + (255 - c) * amount : c * (1 + amount);
    return static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 255.0))) << shift;
  };
  return part(16) | part(8) | part(0);
}

// A one-pixel outline in the colour.
CanvasPen Pen(uint32_t rgb, double alpha = 1) { return CanvasPen{rgb, alpha, 1, false}; }

CanvasPath RectanglePath(double x, double y, double w, double h) {
  CanvasPath path;
  path.Rectangle(x, y, w, h);
  return path;
}

CanvasPath LinePath(std::initializer_list<std::pair<double, double>> points) {
  CanvasPath path;
  bool first = true;
  for (const auto& [x, y] : points) {
    if (first)
      path.MoveTo(x, y);
    else
      path.LineTo(x, y);
    first = false;
  }
  return path;
}

size_t CharCount(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

const char kEllipsis[] = "\xE2\x80\xA6";

// Cuts the text at a character boundary and appends an ellipsis until it fits.
std::string FitText(ChartCanvas& cv, const CanvasFont& font, const std::string& text,
                    double width) {
  // Measured advances can differ in the last bits between calls; half a
  // pixel of slack keeps a text that was measured to fit from being cut.
  width += 0.5;
  if (cv.TextWidth(text, font) <= width) return text;
  const std::string ellipsis = kEllipsis;
  std::string cut = text;
  while (!cut.empty()) {
    size_t end = cut.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.erase(end);
    if (cv.TextWidth(cut + ellipsis, font) <= width) return cut + ellipsis;
  }
  return cv.TextWidth(ellipsis, font) <= width ? ellipsis : "";
}

// Takes characters out of the middle of the text, leaving an ellipsis, until
// it fits: the start and the end stay, so a long path keeps its last folder.
std::string FitTextInMiddle(ChartCanvas& cv, const CanvasFont& font, const std::string& text,
                            double width) {
  width += 0.5;  // as in FitText
  if (cv.TextWidth(text, font) <= width) return text;
  std::vector<size_t> starts;  // byte offset of each character
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  const size_t n = starts.size();
  // `kept` characters: half from the start, the other half (and the odd one)
  // from the end.
  auto shortened = [&](size_t kept) {
    const size_t head = kept / 2, tail = kept - head;
    return text.substr(0, head < n ? starts[head] : text.size()) + kEllipsis +
           text.substr(tail > 0 ? starts[n - tail] : text.size());
  };
  // The most characters that fit; the width grows with every character kept.
  size_t lo = 0, hi = n - 1;
  if (cv.TextWidth(shortened(0), font) > width) return "";
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (cv.TextWidth(shortened(mid), font) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return shortened(lo);
}

// Text drawn with its baseline placed so that the text is vertically centred
// on `cy`; `align` 0 left, 0.5 centre, 1 right of `x`.
void DrawText(ChartCanvas& cv, const CanvasFont& font, uint32_t rgb, const std::string& text,
              double x, double cy, double align) {
  const platform::CanvasFontMetrics fm = cv.FontMetrics(font);
  double w = cv.TextWidth(text, font);
  cv.DrawText(text, font, rgb, x - w * align, cy + (fm.Ascent - fm.Descent) / 2);
}

struct Box {
  double x, y, w, h;
};

// Draws the title centred at the top; returns the height it takes.
double DrawTitle(ChartCanvas& cv, const TChart& chart) {
  const double band = kTitleSize + 10;
  std::string title = PrintableText(chart.Title);
  if (title.empty()) return kMargin;
  const CanvasFont font{kTitleSize, true};
  title = FitTextInMiddle(cv, font, title, chart.Width - 2 * kMargin);
  DrawText(cv, font, kTextColour, title, chart.Width / 2.0, kMargin + kTitleSize / 2 + 1, 0.5);
  return kMargin + band;
}

// The legend: a framed column of colour swatches and labels at the right of
// `area`. Returns the width it takes (0 when nothing is shown); the drawing
// keeps clear of it.
struct LegendEntry {
  std::string Label;  // printable
  uint32_t Rgb;
};

std::vector<LegendEntry> LegendEntries(const TChart& chart) {
  std::vector<LegendEntry> entries;
  if (chart.Kind == TChartKind::Line) {
    for (const auto& s : chart.Series) entries.push_back({PrintableText(s.Label), s.Rgb});
  } else {
    for (const auto& p : chart.Points) entries.push_back({PrintableText(p.Label), p.Rgb});
  }
  return entries;
}

double DrawLegend(ChartCanvas& cv, const TChart& chart, const Box& area, double max_fraction) {
  const std::vector<LegendEntry> items = LegendEntries(chart);
  const size_t n = items.size();
  if (!chart.LegendVisible || n == 0) return 0;
  const double pad = 5, swatch = 9, gap = 5, col_gap = 8;
  const double max_w = area.w * max_fraction;
  double font = kLabelSize, line = 14;
  const double avail = area.h - 2 * pad;
  if (n * line > avail) {
    line = std::max(11.0, avail / n);
    font = std::min(kLabelSize, line - 2);
  }
  size_t fit = static_cast<size_t>(std::max(1.0, std::floor(avail / line)));
  double widest = 0;
  for (const auto& e : items) widest = std::max(widest, cv.TextWidth(e.Label, CanvasFont{font}));
  // Too many entries for one column: a second column when the labels fit in
  // it, else a tighter single column; what is still left over is counted.
  const double two_col_w = (max_w - 2 * pad - col_gap) / 2;
  size_t cols = 1;
  if (n > fit && n <= 2 * fit && std::ceil(widest) + swatch + gap <= two_col_w) {
    cols = 2;
  } else if (n > fit) {
    line = std::max(10.0, avail / n);
    font = std::min(font, line - 1.5);
    fit = static_cast<size_t>(std::max(1.0, std::floor(avail / line)));
  }
  const CanvasFont label_font{font};
  const size_t capacity = fit * cols;
  const bool more = n > capacity;
  const size_t shown = more ? capacity - 1 : n;
  const size_t entries = shown + (more ? 1 : 0);
  const size_t rows = (entries + cols - 1) / cols;

  std::vector<std::string> labels;
  for (size_t i = 0; i < shown; ++i) labels.push_back(items[i].Label);
  if (more) labels.push_back("+" + std::to_string(n - shown) + " \xE2\x80\xA6");
  widest = 0;
  for (const auto& l : labels) widest = std::max(widest, cv.TextWidth(l, label_font));
  const double col_w_max = (max_w - 2 * pad - (cols - 1) * col_gap) / cols;
  const double col_w = std::min(col_w_max, std::ceil(widest) + swatch + gap);
  const double w = col_w * cols + (cols - 1) * col_gap + 2 * pad;
  const double h = rows * line + 2 * pad;
  const double x = area.x + area.w - w;
  const double y = area.y + std::max(0.0, (area.h - h) / 2);

  const CanvasPath frame = RectanglePath(x + 0.5, y + 0.5, w - 1, h - 1);
  cv.Fill(frame, CanvasPaint::Solid(0xFFFFFF, 0.85));
  cv.Stroke(frame, Pen(0xC8C8C8));

  const double text_w = col_w - swatch - gap;
  for (size_t i = 0; i < entries; ++i) {
    const double cx = x + pad + (i / rows) * (col_w + col_gap);
    const double cy = y + pad + line * (i % rows) + line / 2;
    if (i < shown) {
      const CanvasPath box =
          RectanglePath(cx + 0.5, std::round(cy - swatch / 2) + 0.5, swatch - 1, swatch - 1);
      cv.Fill(box, CanvasPaint::Solid(items[i].Rgb));
      cv.Stroke(box, Pen(Shade(items[i].Rgb, -0.35)));
    }
    DrawText(cv, label_font, i < shown ? kTextColour : kAxisColour,
             FitText(cv, label_font, labels[i], text_w), cx + swatch + gap, cy, 0);
  }
  return w + kMargin;
}

void DrawPie(ChartCanvas& cv, const TChart& chart, double top) {
  Box area{kMargin, top, chart.Width - 2 * kMargin, chart.Height - top - kMargin};
  double legend = DrawLegend(cv, chart, area, 0.5);
  area.w -= legend;
  double radius = std::max(1.0, std::min(area.w, area.h) / 2 - 2);
  double cx = area.x + area.w / 2, cy = area.y + area.h / 2;

  double total = 0;
  size_t slices = 0;
  for (const auto& p : chart.Points) {
    if (p.Value > 0) {
      total += p.Value;
      ++slices;
    }
  }
  if (total <= 0) {
    // No slices: a faint outline shows where the pie would be.
    CanvasPath circle;
    circle.Arc(cx, cy, radius, 0, 2 * kPi);
    cv.Stroke(circle, Pen(0xD0D0D0));
    return;
  }
  double angle = -kPi / 2;
  for (const auto& p : chart.Points) {
    if (p.Value <= 0) continue;
    double sweep = p.Value / total * 2 * kPi;
    // A slice alone is the whole disc: no edges, so no border along a radius.
    CanvasPath slice;
    if (slices > 1) slice.MoveTo(cx, cy);
    slice.Arc(cx, cy, radius, angle, angle + sweep);
    slice.Close();
    cv.Fill(slice, CanvasPaint::Radial(cx - radius / 3, cy - radius / 3, 0, cx, cy, radius * 1.1,
                                       {{0, Shade(p.Rgb, 0.18)}, {1, p.Rgb}}));
    if (slices > 1) cv.Stroke(slice, CanvasPen{0xFFFFFF, 1, 1, true});
    angle += sweep;
  }
  CanvasPath rim;
  rim.Arc(cx, cy, radius, 0, 2 * kPi);
  cv.Stroke(rim, CanvasPen{0x000000, 0.25, 1, true});
}

// A round step of the value axis giving about `ticks` intervals up to `max`.
// Whole steps (counts) never take the 2.5 of a decade.
double NiceStep(double max, int ticks, bool whole) {
  double raw = max / std::max(1, ticks);
  double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double f = raw / mag;
  double nice = f <= 1 ? 1 : f <= 2 ? 2 : (f <= 2.5 && !(whole && mag < 10)) ? 2.5 : f <= 5 ? 5 : 10;
  return nice * mag;
}

std::string FixedText(double value, int decimals, char separator) {
  std::string digits = std::to_string(std::llround(value * std::pow(10.0, decimals)));
  if (decimals == 0) return digits;
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  while (digits.size() <= static_cast<size_t>(decimals)) digits.insert(0, "0");
  digits.insert(digits.size() - decimals, 1, separator);
  return negative ? "-" + digits : digits;
}

int DecimalsFor(double step) {
  for (int d = 0; d < 3; ++d) {
    double scaled = step * std::pow(10.0, d);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6) return d;
  }
  return 2;
}

struct Axis {
  double min = 0;
  double max = 1;
  double step = 1;
  double scale = 1;  // bytes per axis unit
  std::string unit;
  int decimals = 0;
};

// An axis from `min_value` (0 or above for bars) to `max_value`.
Axis MakeAxis(const TChart& chart, double min_value, double max_value, double plot_h) {
  Axis a;
  int ticks = std::clamp(static_cast<int>(plot_h / 38), 2, 8);
  if (chart.AxisFormat == TAxisFormat::Bytes) {
    const double largest = std::max(std::fabs(min_value), std::fabs(max_value));
    for (int k = 4; k >= 1; --k) {
      double s = std::pow(1024.0, k);
      if (largest >= s) {
        a.scale = s;
        a.unit = chart.UnitSymbols[k];
        break;
      }
    }
  }
  const double low = min_value / a.scale;
  double high = max_value / a.scale;
  if (high <= low) high = low + 1;
  const bool whole = chart.AxisFormat == TAxisFormat::Count || a.scale == 1;
  a.step = NiceStep(high - low, ticks, whole);
  if (whole) a.step = std::max(1.0, a.step);
  a.max = std::ceil(high / a.step - 1e-9) * a.step;
  a.min = std::floor(low / a.step + 1e-9) * a.step;
  a.decimals = DecimalsFor(a.step);
  return a;
}

std::string TickText(const Axis& a, double v, char separator) {
  if (v == 0) return "0";
  std::string t = FixedText(v, a.decimals, separator);
  return a.unit.empty() ? t : t + a.unit;
}

// The plot of a chart with a value axis: its frame in pixels and its axis.
struct Plot {
  double left, right, top, bottom;
  Axis axis;
  double Width() const { return std::max(1.0, right - left); }
  double Height() const { return std::max(1.0, bottom - top); }
  // The height in pixels of a value above the foot of the plot.
  double Extent(double value) const {
    return std::max(0.0, (value / axis.scale - axis.min) / (axis.max - axis.min) * Height());
  }
};

// Lays out the value axis at the left of `area` for values from `min_value` to
// `max_value`, keeping `below` pixels under the plot for the labels of its
// points.
Plot LayOutPlot(ChartCanvas& cv, const TChart& chart, const Box& area, double min_value,
                double max_value, double below) {
  const bool titled = !PrintableText(chart.LeftAxisTitle).empty();
  double left = area.x + (titled ? kLabelSize + 6 : 0);
  double bottom = area.y + area.h - below;
  Plot plot;
  plot.top = area.y + kTickSize / 2 + 2;
  plot.axis = MakeAxis(chart, min_value, max_value, bottom - plot.top);
  double tick_w = 0;
  for (double v = plot.axis.min; v <= plot.axis.max + plot.axis.step / 2; v += plot.axis.step)
    tick_w = std::max(tick_w, cv.TextWidth(TickText(plot.axis, v, chart.DecimalSeparator),
                                           CanvasFont{kTickSize}));
  plot.left = std::round(left + tick_w + 6) + 0.5;
  plot.right = std::round(area.x + area.w - 2) + 0.5;
  plot.bottom = std::round(bottom) + 0.5;
  return plot;
}

// Grid lines, ticks and their values, and the axis title reading upwards.
void DrawValueAxis(ChartCanvas& cv, const TChart& chart, const Plot& plot, const Box& area) {
  const CanvasFont tick_font{kTickSize};
  const Axis& axis = plot.axis;
  for (double v = axis.min; v <= axis.max + axis.step / 2; v += axis.step) {
    double y = std::round(plot.bottom - (v - axis.min) / (axis.max - axis.min) * plot.Height()) + 0.5;
    if (v > axis.min) cv.Stroke(LinePath({{plot.left, y}, {plot.right, y}}), Pen(kGridColour));
    cv.Stroke(LinePath({{plot.left - 3, y}, {plot.left, y}}), Pen(kAxisColour));
    DrawText(cv, tick_font, kTextColour, TickText(axis, v, chart.DecimalSeparator), plot.left - 5,
             y, 1);
  }
  const std::string axis_title = PrintableText(chart.LeftAxisTitle);
  if (!axis_title.empty()) {
    const CanvasFont font{kLabelSize};
    std::string t = FitText(cv, font, axis_title, plot.Height());
    const platform::CanvasFontMetrics fm = cv.FontMetrics(font);
    cv.DrawText(t, font, kTextColour, area.x + kLabelSize / 2 + 1 + (fm.Ascent - fm.Descent) / 2,
                plot.top + plot.Height() / 2 + cv.TextWidth(t, font) / 2, true);
  }
}

// The value axis and the foot of the plot, drawn last over what touches them.
void DrawAxisLines(ChartCanvas& cv, const Plot& plot) {
  cv.Stroke(LinePath({{plot.left, plot.top - 2}, {plot.left, plot.bottom}, {plot.right, plot.bottom}}),
            Pen(kAxisColour));
}

// Labels under the foot of the plot, one per slot of `every` points, centred
// on the first point of the slot.
void DrawFootLabels(ChartCanvas& cv, const std::vector<std::string>& labels, const Plot& plot,
                    double slot, size_t every) {
  const CanvasFont font{kTickSize};
  for (size_t i = 0; i < labels.size(); i += every)
    DrawText(cv, font, kTextColour, FitText(cv, font, labels[i], slot * every),
             plot.left + slot * (i + 0.5), plot.bottom + 3 + kTickSize / 2 + 1, 0.5);
}

double Luminance(uint32_t rgb) {
  return 0.299 * ((rgb >> 16) & 0xFF) + 0.587 * ((rgb >> 8) & 0xFF) + 0.114 * (rgb & 0xFF);
}

// A label along a bar too narrow for it to lie across, reading upwards: above
// the bar when there is room, else inside it, else shortened into the larger
// of the two places; left out when not even a few characters fit.
void DrawBarLabel(ChartCanvas& cv, const std::string& label, uint32_t bar_rgb, double centre,
                  double bar_w, double bar_h, const Plot& plot) {
  const CanvasFont font{kTickSize};
  const platform::CanvasFontMetrics fm = cv.FontMetrics(font);
  const double pad = 3;
  const double inside = bar_w >= fm.Ascent + fm.Descent ? bar_h - 2 * pad : 0;
  const double above = plot.bottom - bar_h - plot.top - 2 * pad;
  const double width = cv.TextWidth(label, font);
  const bool in_bar = width > above && (width <= inside || inside > above);
  std::string text = label;
  if (width > (in_bar ? inside : above)) {
    text = FitText(cv, font, label, in_bar ? inside : above);
    if (CharCount(text) < 4) return;
  }
  const uint32_t rgb = in_bar ? (Luminance(bar_rgb) < 128 ? 0xFFFFFF : 0x202020) : kTextColour;
  const double x = centre + (fm.Ascent - fm.Descent) / 2;
  const double y = in_bar ? plot.bottom - pad : plot.bottom - bar_h - pad;
  cv.DrawText(text, font, rgb, x, y, true);
}

void DrawBars(ChartCanvas& cv, const TChart& chart, double top) {
  Box area{kMargin, top, chart.Width - 2 * kMargin, chart.Height - top - kMargin};
  double legend = chart.CategoryLabels ? 0 : DrawLegend(cv, chart, area, 0.45);
  area.w -= legend;

  double max_value = 0;
  for (const auto& p : chart.Points) max_value = std::max(max_value, p.Value);
  const size_t n = chart.Points.size();
  const CanvasFont tick_font{kTickSize};
  std::vector<std::string> labels;
  double widest = 0;
  for (const auto& p : chart.Points) {
    labels.push_back(PrintableText(p.Label));
    widest = std::max(widest, cv.TextWidth(labels.back(), tick_font));
  }

  // Labels lie under the bars when each fits its bar's slot (category labels
  // go there in any case, every k-th when they do not fit); otherwise they
  // stand along the bars.
  const double foot_band = kTickSize + 6;
  Plot plot = LayOutPlot(cv, chart, area, 0, max_value, chart.CategoryLabels ? foot_band : 0);
  bool under = chart.CategoryLabels;
  if (!under && n > 0) {
    Plot banded = LayOutPlot(cv, chart, area, 0, max_value, foot_band);
    if (widest + 6 <= banded.Width() / n) {
      plot = banded;
      under = true;
    }
  }
  DrawValueAxis(cv, chart, plot, area);

  if (n > 0) {
    const double slot = plot.Width() / n;
    const double bar_w = std::clamp(slot * 0.7, std::min(1.0, slot), 48.0);
    const platform::CanvasFontMetrics fm = cv.FontMetrics(tick_font);
    const bool along = !under && slot >= fm.Ascent + fm.Descent + 1;
    for (size_t i = 0; i < n; ++i) {
      const auto& p = chart.Points[i];
      double h = plot.Extent(p.Value);
      double x = plot.left + slot * i + (slot - bar_w) / 2;
      if (h > 0) {
        const CanvasPath bar = RectanglePath(x, plot.bottom - h, bar_w, h);
        cv.Fill(bar, CanvasPaint::Linear(x, 0, x + bar_w, 0,
                                         {{0, p.Rgb}, {0.45, Shade(p.Rgb, 0.3)}, {1, p.Rgb}}));
        if (bar_w >= 3) cv.Stroke(bar, Pen(Shade(p.Rgb, -0.3)));
      }
      if (along) DrawBarLabel(cv, labels[i], p.Rgb, x + bar_w / 2, bar_w, h, plot);
    }
    if (under) {
      // Every k-th label, so that neighbouring labels never touch.
      size_t every = std::max<size_t>(1, static_cast<size_t>(std::ceil((widest + 6) / slot)));
      DrawFootLabels(cv, labels, plot, slot, every);
    }
  }
  DrawAxisLines(cv, plot);
}

// Tick labels along the foot of a line chart, each centred on its tick and
// kept inside the chart; a label that would touch the one before it is left
// out (its tick mark stays).
void DrawXTicks(ChartCanvas& cv, const std::vector<std::pair<double, std::string>>& ticks,
                const Plot& plot, double chart_width) {
  const CanvasFont font{kTickSize};
  double free_from = -1e9;
  for (const auto& [x, label] : ticks) {
    cv.Stroke(LinePath({{std::round(x) + 0.5, plot.bottom}, {std::round(x) + 0.5, plot.bottom + 3}}),
              Pen(kAxisColour));
    const double w = cv.TextWidth(label, font);
    const double left = std::clamp(x - w / 2, kMargin, std::max(kMargin, chart_width - kMargin - w));
    if (left < free_from) continue;
    DrawText(cv, font, kTextColour, label, left, plot.bottom + 3 + kTickSize / 2 + 1, 0);
    free_from = left + w + 6;
  }
}

void DrawLines(ChartCanvas& cv, const TChart& chart, double top) {
  Box area{kMargin, top, chart.Width - 2 * kMargin, chart.Height - top - kMargin};
  area.w -= DrawLegend(cv, chart, area, 0.35);

  // The ranges of what is shown, leaving out what is not a number.
  double x_lo = HUGE_VAL, x_hi = -HUGE_VAL, y_lo = HUGE_VAL, y_hi = -HUGE_VAL;
  for (const auto& series : chart.Series)
    for (const auto& p : series.Points) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
      x_lo = std::min(x_lo, p.X), x_hi = std::max(x_hi, p.X);
      y_lo = std::min(y_lo, p.Y), y_hi = std::max(y_hi, p.Y);
    }
  std::vector<std::pair<double, std::string>> ticks;
  for (const auto& t : chart.XTicks) {
    if (!std::isfinite(t.X)) continue;
    x_lo = std::min(x_lo, t.X), x_hi = std::max(x_hi, t.X);
    ticks.push_back({t.X, PrintableText(t.Label)});
  }
  if (y_lo > y_hi) y_lo = y_hi = 0;  // nothing to draw: an empty frame
  // From 0, unless every value lies in the top sixth: then from below the
  // smallest, so that a slow change stays visible.
  const double axis_lo = (y_lo > 0 && y_lo > y_hi * 5 / 6 && y_lo < y_hi) ? y_lo : std::min(0.0, y_lo);
  Plot plot = LayOutPlot(cv, chart, area, axis_lo, std::max(0.0, y_hi), ticks.empty() ? 0 : kTickSize + 6);
  DrawValueAxis(cv, chart, plot, area);

  // A few pixels inside the frame, so that the end points stay whole; a
  // single x value sits in the middle.
  const double inset = 8;
  const double x_span = x_hi - x_lo;
  auto px = [&](double x) {
    const double w = std::max(1.0, plot.Width() - 2 * inset);
    return x_span > 0 ? plot.left + inset + (x - x_lo) / x_span * w : plot.left + plot.Width() / 2;
  };
  auto py = [&](double y) { return plot.bottom - plot.Extent(y); };

  for (auto& t : ticks) t.first = px(t.first);
  DrawXTicks(cv, ticks, plot, chart.Width);

  for (const auto& series : chart.Series) {
    CanvasPath line;
    std::vector<std::pair<double, double>> points;
    for (const auto& p : series.Points) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
      points.push_back({px(p.X), py(p.Y)});
      if (points.size() == 1)
        line.MoveTo(points.back().first, points.back().second);
      else
        line.LineTo(points.back().first, points.back().second);
    }
    if (points.size() > 1) cv.Stroke(line, CanvasPen{series.Rgb, 1, 2, true});
    // Dots on the points while they stand apart; a lone point is a dot in any case.
    if (points.size() == 1 || points.size() * 6 <= plot.Width()) {
      for (const auto& [x, y] : points) {
        CanvasPath dot;
        dot.Arc(x, y, 2.5, 0, 2 * kPi);
        cv.Fill(dot, CanvasPaint::Solid(series.Rgb));
        cv.Stroke(dot, Pen(Shade(series.Rgb, -0.3)));
      }
    }
  }
  DrawAxisLines(cv, plot);
}

}  // namespace

void DrawChart(ChartCanvas& canvas, const TChart& chart) {
  canvas.Clear(chart.Background);
  double top = DrawTitle(canvas, chart);
  switch (chart.Kind) {
    case TChartKind::Pie: DrawPie(canvas, chart, top); break;
    case TChartKind::Bar: DrawBars(canvas, chart, top); break;
    case TChartKind::Line: DrawLines(canvas, chart, top); break;
  }
}

std::string RenderChartPng(const TChart& chart) {
  std::unique_ptr<ChartCanvas> canvas =
      platform::CreateChartCanvas(std::max(1, chart.Width), std::max(1, chart.Height));
  DrawChart(*canvas, chart);
  return canvas->EncodePng();
}

