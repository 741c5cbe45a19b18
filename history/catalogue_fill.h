#pragma once
// Fills the scan catalogue from scans stored before it existed: every
// classic file table (with its folder table) and every row of the
// structured system table that the catalogue does not list yet. The sums
// come from the database; what the old tables do not hold (duration, drive
// figures, version, and in the structured schema the computer) stays unknown.
#include <cstdint>
#include <string>
#include <vector>

#include "history/database_connection.h"
#include "history/table_sql.h"

struct TCatalogueFill {
  int Added = 0;    // scans added to the catalogue
  int Present = 0;  // scans it listed already
};

// `tables` lists the store's tables; `system_table` names the structured
// system table (empty: the default). Each scan's row is inserted as it is
// found; a failure raises EDatabaseError.
TCatalogueFill FillCatalogue(TDbConnection& db, TBackEnd back_end,
                             const std::vector<std::string>& tables,
                             const std::string& system_table);

// Seconds since 1970 (UTC) of a local yyyymmddhhmmss; 0 when it is no date.
int64_t UtcOfLocal(int64_t local);
