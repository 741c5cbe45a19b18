#pragma once
// Writes one report per report switch, in command-line order, opens a report
// on /open directly after it, prints the console summary for /sum (or at the
// end when no report was asked for) and names unrecognised arguments.
#include <string>

#include "config/report_options.h"
#include "history/growth/growth_history.h"
#include "reports/monitoring/monitoring_figures.h"

void GenerateReports();
// After a failed database step the other reports are not written, but the
// growth reports are: from the history that can still be read (the
// folder-history file), naming `store_problem` in them.
void GenerateGrowthReportsOnly(const std::string& store_problem);

// What the growth report of this run reads: the scanned folder, the schema
// and the store the run uses.
TGrowthRequest GrowthRequestOfRun();

// The history of the run's scan, read once: the series alone, or with the
// scan before compared in detail when `compare` (the growth report).
const TGrowthData& GrowthOfRun(bool compare);
// Every folder's figures as du gives them (scan/folder_totals.h), summed
// once for all the views of the run.
const TFolderTotals& FolderTotalsOfRun();
// How many of the run's failures came from reading the history (they make
// its figures unknown rather than failing a plugin check).
long long HistoryFailuresOfRun();
// The figures of the run for the metrics and the plugin check; without
// `gather` only those at hand (no history read, no duplicates found: the
// run is failing).
TMonitoringFigures MonitoringFiguresOfRun(bool gather = true);

// The metrics files of a run that fails, by whatever road, are rewritten to
// say so: WatchRunForMetrics arms that once the switches are read,
// NoteScanMeasured says the scan's figures exist, and FinishMetricsOfRun
// settles it at the end of a run that reached its reports.
void WatchRunForMetrics();
void NoteScanMeasured();
void FinishMetricsOfRun();

// The option records a report switch's option text gives (exposed for tests).
// Each fills only the fields the switch decides, so a record reused for a
// second switch of its kind keeps the rest.
void FillCSVOptions(const std::string& options, TCSVReportOptions& record);
void FillTextOptions(const std::string& options, TTextReportOptions& record);
void FillHTMLOptions(const std::string& options, THTMLReportOptions& record);
void FillXMLOptions(const std::string& options, TXMLReportOptions& record);
// The section layout: the option text itself when it has ten or more
// characters, else padded with "1" to ten.
std::string LayoutFromOptions(const std::string& options);
