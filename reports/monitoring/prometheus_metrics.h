#pragma once
// The figures of a run as metrics in the Prometheus text exposition format,
// for node_exporter's textfile collector: UTF-8, LF line ends, every family
// with # HELP and # TYPE, gauges only, base units, and labels that stay
// bounded (path and computer on every series; the largest folders,
// categories and owners each, the rest summed as "other").
#include <string>

#include "reports/monitoring/monitoring_figures.h"

// The document (exposed for tests).
std::string PrometheusMetrics(const TMonitoringFigures& figures);

// Writes the metrics file whole or not at all (a temporary name beside it
// that the collector ignores, renamed over the final name); a file that
// cannot be written is reported like any report and the run goes on.
void WritePrometheusMetrics(const std::string& file_name, const TMonitoringFigures& figures);
