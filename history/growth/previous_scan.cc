#include "history/growth/previous_scan.h"

#include "history/growth/scan_series.h"
#include "history/table_sql.h"
#include "util/errors.h"

namespace {

constexpr const char* kEntryColumns = "FilePath, FileName, FileSize, Category, Directory, Owner";

void VisitRows(TDbRows& rows, const TEntryVisitor& visit) {
  TTallyEntry entry;
  while (rows.Next()) {
    entry.FolderPath = rows.Text(0);
    entry.Name = rows.Text(1);
    entry.Size = rows.Int(2);
    entry.Category = static_cast<int32_t>(rows.Int(3));
    entry.Directory = rows.Int(4) != 0;
    entry.Owner = rows.Text(5);
    visit(entry);
  }
}

}  // namespace

void ReadClassicEntries(TDbConnection& db, const std::string& file_table,
                        const TEntryVisitor& visit) {
  auto rows = db.Query(std::string("SELECT ") + kEntryColumns + " FROM " + QuoteTableName(file_table));
  VisitRows(*rows, visit);
}

void ReadStructuredEntries(TDbConnection& db, const std::string& data_table,
                           const std::string& date, const TEntryVisitor& visit) {
  // The date goes into the text as a number: it is checked to be digits only.
  if (!IsScanDate(date)) throw EDatabaseError("not a scan date: \"" + date + "\"");
  auto rows = db.Query(std::string("SELECT ") + kEntryColumns + " FROM " +
                       QuoteTableName(data_table) + " WHERE ScanDate = " + date);
  VisitRows(*rows, visit);
}
