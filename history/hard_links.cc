#include "history/hard_links.h"

#include <vector>

#include "scan/folder_texts.h"
#include "history/growth/growth_figures.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

namespace {
const std::vector<TColumn> kColumns = {
    {"ID", nullptr, "INTEGER PRIMARY KEY"},
    {"DataTable", "VARCHAR (1024)", "VARCHAR (1024)"},  // the scan's file table or data table
    {"ScanDate", "BIGINT", "INTEGER"},                  // yyyymmddhhmmss, as its rows carry it
    {"FilePath", "VARCHAR (1024)", "VARCHAR (1024)"},   // as in the scan's rows
    {"FileName", "VARCHAR (255)", "VARCHAR (255)"},
    {"Device", "BIGINT", "INTEGER"},
    {"Inode", "BIGINT", "INTEGER"},
    {"Counted", "INT", "INTEGER"},  // 1: this name's bytes counted in the scan
};
constexpr const char* kIndex = "TarveloLinksScan";

// Device and file numbers are unsigned 64-bit; the columns keep their bits.
int64_t Stored(uint64_t value) { return static_cast<int64_t>(value); }
}  // namespace

const std::vector<TColumn>& HardLinkColumns() { return kColumns; }

void CreateLinksTable(TDbConnection& db, TBackEnd back_end) {
  db.Execute(CreateTableSql(kLinksTable, kColumns, back_end));
  try {
    db.Execute("CREATE INDEX " + QuoteTableName(kIndex) + " ON " + QuoteTableName(kLinksTable) +
               " (DataTable, ScanDate)");
  } catch (const EDatabaseError& e) {
    // Without it a comparison reads the whole table: slower, not wrong.
    LogDebug(std::string("links index not added: ") + e.what());
  }
}

void WriteHardLinks(TDbConnection& db, TBackEnd back_end, const std::function<bool()>& table_exists,
                    const TScanDetails& scan, const std::string& data_table, int64_t scan_date) {
  std::vector<size_t> linked;
  for (size_t i = 0; i < scan.Files.size(); ++i)
    if (!scan.Files[i].IsFolder() && scan.LinkCount(i) > 1 && scan.Inode(i) != 0) linked.push_back(i);
  if (linked.empty()) return;
  if (!table_exists()) CreateLinksTable(db, back_end);
  auto insert = db.Prepare(InsertSql(kLinksTable, kColumns));
  const std::string table = ValidUtf8(data_table);
  TFolderTexts folders(scan.Folders, [](const std::string& path, std::string& out) { out = ValidUtf8(path); });
  for (size_t i : linked) {
    const TFileObject& e = scan.Files[i];
    const auto folder = static_cast<size_t>(e.FilePathIndex);
    if (folder >= scan.Folders.size()) continue;
    insert->BindText(1, table);
    insert->BindBigInt(2, scan_date);
    insert->BindText(3, folders.Of(folder));
    insert->BindText(4, ValidUtf8(scan.NameOf(e)));
    insert->BindBigInt(5, Stored(scan.Device(i)));
    insert->BindBigInt(6, Stored(scan.Inode(i)));
    insert->BindInt(7, TScanDetails::CountsInTotals(e) ? 1 : 0);
    insert->Execute();
  }
}

THardLinkFilter::THardLinkFilter(TDbConnection& db, const std::string& table, const std::string& data_table,
                                 const std::string& scan_date, THardLinkRule rule) {
  // Every name counts: nothing to tell apart.
  if (rule == THardLinkRule::Each || table.empty()) return;
  if (!IsScanDate(scan_date)) throw EDatabaseError("not a scan date: \"" + scan_date + "\"");
  auto rows = db.Query("SELECT FilePath, FileName, Device, Inode, Counted FROM " + QuoteTableName(table) +
                       " WHERE DataTable = " + SqlValue(data_table) + " AND ScanDate = " + scan_date);
  while (rows->Next()) {
    std::string key(rows->Text(0));
    key += '\0';
    key += rows->Text(1);
    FLinks.emplace(std::move(key), TLink{static_cast<uint64_t>(rows->Int(2)),
                                         static_cast<uint64_t>(rows->Int(3)), rows->Int(4) != 0});
  }
}

bool THardLinkFilter::Counts(std::string_view folder_path, std::string_view name) {
  FLastDevice = FLastInode = 0;
  if (FLinks.empty()) return true;
  FKey.assign(folder_path);
  FKey += '\0';
  FKey += name;
  const auto found = FLinks.find(FKey);
  if (found == FLinks.end()) return true;
  // A scan that counted every name marked each as counted: the first one
  // read stands for the file.
  const TLink& link = found->second;
  FLastDevice = link.Device;
  FLastInode = link.Inode;
  return link.Counted && FCounted.insert({link.Device, link.Inode}).second;
}
