/*
 * Reads an earlier scan's entries back from a history table and hands each row to a visitor as a
 * TTallyEntry. Both public readers go the same way: LayoutOf probes which optional columns exist,
 * EntryColumns builds a select list that always yields six columns, and VisitRows turns each row
 * into an entry, taking the hard-link fields from `links`. The layout is returned so the caller
 * knows which columns were real.
 */
#include "history/growth/previous_scan.h"

#include "history/table_probe.h"
#include "history/growth/scan_series.h"
#include "history/table_sql.h"
#include "util/errors.h"

namespace {

TEntryLayout LayoutOf(TDbConnection& db, const std::string& table) {
  return {HasColumns(db, table, "Owner"), HasColumns(db, table, "Category")};
}

// Absent columns become constants so VisitRows reads the same six positions; with neither it gives
// "FilePath, FileName, FileSize, 0, Directory, ''".
std::string EntryColumns(const TEntryLayout& layout) {
  return std::string("FilePath, FileName, FileSize, ") + (layout.Category ? "Category" : "0") +
         ", Directory, " + (layout.Owner ? "Owner" : "''");
}

void VisitRows(TDbRows& rows, THardLinkFilter& links, const TEntryVisitor& visit) {
  // One entry is reused for every row; each field is reassigned before each visit.
  TTallyEntry entry;
  while (rows.Next()) {
    entry.FolderPath = rows.Text(0);
    entry.Name = rows.Text(1);
    entry.Size = rows.Int(2);
    entry.Category = static_cast<int32_t>(rows.Int(3));
    entry.Directory = rows.Int(4) != 0;
    entry.Owner = rows.Text(5);
    // Directories skip the link filter: OtherName is false and device and inode stay 0.
    entry.OtherName = !entry.Directory && !links.Counts(entry.FolderPath, entry.Name);
    entry.LinkDevice = entry.Directory ? 0 : links.LastDevice();
    entry.LinkInode = entry.Directory ? 0 : links.LastInode();
    visit(entry);
  }
}

}  // namespace

TEntryLayout ReadClassicEntries(TDbConnection& db, const std::string& file_table,
                                THardLinkFilter& links, const TEntryVisitor& visit) {
  const TEntryLayout layout = LayoutOf(db, file_table);
  auto rows = db.Query("SELECT " + EntryColumns(layout) + " FROM " + QuoteTableName(file_table));
  VisitRows(*rows, links, visit);
  return layout;
}

TEntryLayout ReadStructuredEntries(TDbConnection& db, const std::string& data_table,
                                   const std::string& date, THardLinkFilter& links,
                                   const TEntryVisitor& visit) {
  // The date goes into the text as a number: it is checked to be digits only.
  if (!IsScanDate(date)) throw EDatabaseError("not a scan date: \"" + date + "\"");
  const TEntryLayout layout = LayoutOf(db, data_table);
  auto rows = db.Query("SELECT " + EntryColumns(layout) + " FROM " + QuoteTableName(data_table) +
                       " WHERE ScanDate = " + date);
  VisitRows(*rows, links, visit);
  return layout;
}
