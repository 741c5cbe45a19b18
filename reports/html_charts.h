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

// Draws every chart and saves it as `folder of file_name` + "data/" + name +
// stamp + ".png". Failures are logged; the report goes on.
void MakeHTMLCharts(const std::string& file_name, const std::string& stamp,
                    const THTMLReportOptions& options);

// Where a page's own chart images go: the "data" folder beside `page_file`
// (made when missing), with the run's stamp for their names.
struct TChartFolder {
  std::string Folder;  // ends in the path delimiter
  std::string Stamp;   // yyyymmddhhmmss
};
TChartFolder PrepareChartFolder(const std::string& page_file);
// Saves `chart` as `name` there and gives the page's image element for it; a
// failed save is logged by the renderer and the page still refers to the image.
std::string ChartImageElement(const TChart& chart, const TChartFolder& where, const std::string& name);
