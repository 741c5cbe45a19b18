#pragma once
// The chart images of the HTML report, saved in the "data" folder beside it.
#include <string>
#include <vector>

#include "config/report_options.h"
#include "reports/html_chart_render.h"

// The charts of the current scan, in the order they are saved: cm1, cm2, xm0,
// xm1, cd0, cd1, dd and fd (files per year of last modification). `name`
// is the part of the file name before the image stamp.
struct TNamedChart {
  std::string Name;
  TChart Chart;
};
// A chart without points in the report's chart background, unit symbols and
// decimal separator.
TChart NewChart(TChartKind kind, int width, int height, const std::string& title);

std::vector<TNamedChart> BuildHTMLCharts(const THTMLReportOptions& options);

// Draws every chart and saves it among the report's images (data/<name><stamp>.png,
// reports/report_names.h) and returns the images' stamp for the links.
// EInOutError naming the image when one cannot be written: the report fails.
class TReportFile;
std::string MakeHTMLCharts(TReportFile& report, const std::string& stamp,
                           const THTMLReportOptions& options);

// Saves `chart` among the page's images as `stem` and gives the page's image
// element for it; EInOutError naming the image when it cannot be written.
class TChartImages;
std::string ChartImageElement(const TChart& chart, TChartImages& images, const std::string& stem);
