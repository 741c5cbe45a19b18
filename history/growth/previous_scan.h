#pragma once
// The entries of an earlier scan read back from its history table, one row
// at a time: the classic file table of that scan, or that scan's rows of a
// structured data table.
#include <functional>
#include <string>

#include "history/database_connection.h"
#include "history/hard_links.h"
#include "scan/scan_tally.h"

using TEntryVisitor = std::function<void(const TTallyEntry&)>;

// The optional columns a table of an older layout may lack; without one the
// entries carry an empty owner or category 0, and the caller leaves that
// comparison out.
struct TEntryLayout {
  bool Owner = true;
  bool Category = true;
};

// Every row of a classic file table; `links` marks the further names of
// files with several names.
TEntryLayout ReadClassicEntries(TDbConnection& db, const std::string& file_table,
                                THardLinkFilter& links, const TEntryVisitor& visit);
// The rows of a structured data table that carry the scan date `date`
// (14 digits).
TEntryLayout ReadStructuredEntries(TDbConnection& db, const std::string& data_table,
                                   const std::string& date, THardLinkFilter& links,
                                   const TEntryVisitor& visit);
