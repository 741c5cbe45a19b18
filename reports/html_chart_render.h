#pragma once
// Draws the report charts (pies, bar charts and line charts with a legend)
// and saves them as 24-bit PNG images. The layout of every chart
// lives here; the pixels are drawn through the system's chart canvas
// (platform/chart_canvas.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TChartPoint {
  std::string Label;
  double Value = 0;
  uint32_t Rgb = 0;  // 0xRRGGBB
};

enum class TChartKind { Pie, Bar, Line };
// How the value axis of a bar or line chart labels its ticks.
enum class TAxisFormat { Count, Bytes };

// A point of a line: x in the caller's unit (for points in time, days such as
// a TDateTime), y in the unit of the value axis.
struct TChartXY {
  double X = 0;
  double Y = 0;
};

// A line of a line chart, drawn through its points in the order given (sort
// them by x). Points that are not finite numbers are left out.
struct TChartSeries {
  std::string Label;  // legend text
  uint32_t Rgb = 0;   // 0xRRGGBB
  std::vector<TChartXY> Points;
};

// A labelled mark on the x axis of a line chart, such as the date of a scan.
struct TChartTick {
  double X = 0;
  std::string Label;
};

// What a chart shows. Pies and bar charts take `Points`; a line chart takes
// `Series` (one legend entry each) and `XTicks`, and its x axis spans the x
// values of both. A line chart's value axis starts at 0 unless every value
// lies in the top sixth of the range, so that a slow growth stays visible;
// labels of ticks that would overlap their neighbour are left out.
struct TChart {
  TChartKind Kind = TChartKind::Pie;
  int Width = 0;
  int Height = 0;
  uint32_t Background = 0xFFFFFF;
  std::string Title;
  std::string LeftAxisTitle;  // bar and line charts
  bool LegendVisible = true;
  // Bar charts: the point labels under the bars instead of a legend.
  bool CategoryLabels = false;
  TAxisFormat AxisFormat = TAxisFormat::Count;
  // Unit symbols for byte ticks: [1] K, [2] M, [3] G, [4] T.
  std::array<std::string, 5> UnitSymbols{"", "K", "M", "G", "T"};
  char DecimalSeparator = '.';
  std::vector<TChartPoint> Points;     // pies and bar charts
  std::vector<TChartSeries> Series;    // line charts
  std::vector<TChartTick> XTicks;      // line charts
};

namespace platform {
class ChartCanvas;
}

// Draws the chart on a canvas of the chart's width and height.
void DrawChart(platform::ChartCanvas& canvas, const TChart& chart);

// Renders the chart into an RGB image of its width and height and returns the
// PNG encoding. Throws EInOutError when the drawing fails.
std::string RenderChartPng(const TChart& chart);

