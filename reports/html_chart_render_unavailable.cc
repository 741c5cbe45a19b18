// Chart drawing for builds without a drawing library: every chart fails to
// render, so the HTML report is written without its images and the log says so.
#include "reports/html_chart_render.h"

#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

std::string RenderChartPng(const TChart& /*chart*/) {
  throw EInOutError("charts are not drawn in this build");
}

bool SaveChartImage(const TChart& chart, const std::string& file_name) {
  try {
    RenderChartPng(chart);
    return true;
  } catch (const std::exception& e) {
    LogError("Failed to save image \"" + PrintableText(file_name) + "\"");
    LogError(std::string(ErrorTypeName(e)) + e.what());
    return false;
  }
}
