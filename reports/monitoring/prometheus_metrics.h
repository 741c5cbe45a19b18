#pragma once
// The figures of a run as metrics in the Prometheus text exposition format,
// for node_exporter's textfile collector: UTF-8, LF line ends, every family
// with # HELP and # TYPE, gauges only, base units, and labels that stay
// bounded (path and computer on every series; the largest folders,
// categories and owners each, the rest summed as "__other__"; the drive
// series carry node_exporter's mountpoint, device and fstype).
#include <string>
#include <string_view>

#include "reports/monitoring/monitoring_figures.h"

// The document (exposed for tests). `success` false writes
// tarvelo_scan_success 0 with whatever figures there are; a run that
// measured nothing (figures.Measured false) has only the drive's.
std::string PrometheusMetrics(const TMonitoringFigures& figures, bool success = true);

// The path label of a scanned folder: without its trailing separator.
std::string PathLabel(std::string_view path);

// The file name of a scanned folder's metrics when none is given: the same
// for every run on that folder, and different for any two folders:
// "tarvelo_" + the path's letters and digits + its hash + ".prom".
std::string MetricsFileNameOf(std::string_view scan_path);

// Writes the metrics file whole or not at all (a temporary name beside it
// that the collector ignores, renamed over the final name); a file that
// cannot be written is reported like any report and the run goes on.
void WritePrometheusMetrics(const std::string& file_name, const TMonitoringFigures& figures,
                            bool success = true);
