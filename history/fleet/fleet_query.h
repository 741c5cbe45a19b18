#pragma once
// Reads the fleet report's figures from the scan catalogue of the history
// database or a central store (an ODBC data source or PostgreSQL). Where the
// store keeps the fleet sums (history/fleet/fleet_sums.h; made and built by
// the first report that may), the report reads one row per computer and
// folder and one per day of the chart, each by index look-ups, however many
// scans the catalogue holds.
// Without them a data source groups, sums and orders every scan, and the
// history database hands over each folder's scans in its index's order to
// be added up as they come. Memory holds one entry per folder and per day.
#include <cstdint>
#include <string>

#include "history/fleet/fleet_figures.h"
#include "history/server_store.h"

struct TFleetRequest {
  bool UseServer = false;  // the central store of Server, not the history database
  TServerChoice Server;
  std::string HistoryDatabase;  // read without a central store
  int StaleDays = kFleetDefaultStaleDays;
  size_t TableRows = kFleetDefaultTableRows;
  int64_t NowUtc = 0;
};

// Never throws: a store that cannot be opened or read is named in Problems
// (and reported as an error of the run); what was read is kept.
TFleetData LoadFleet(const TFleetRequest& request);
