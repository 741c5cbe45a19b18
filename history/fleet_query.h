#pragma once
// Reads the fleet report's figures from the scan catalogue of the history
// database or an ODBC data source. A data source groups, sums and orders: the
// report reads one row per computer and folder and one per day of the chart,
// however many scans the catalogue holds. The history database hands over
// each folder's scans in its index's order and the report adds them up as
// they come. Memory holds one entry per folder and per chart day.
#include <cstdint>
#include <string>

#include "scan/fleet_figures.h"

struct TFleetRequest {
  bool UseOdbc = false;
  std::string OdbcConnection;
  std::string HistoryDatabase;  // read when no ODBC is used
  int StaleDays = kFleetDefaultStaleDays;
  int64_t NowUtc = 0;
};

// Never throws: a store that cannot be opened or read is named in Problems
// (and reported as an error of the run); what was read is kept.
TFleetData LoadFleet(const TFleetRequest& request);
