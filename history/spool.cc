#include "history/spool.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "config/utility.h"
#include "history/catalogue.h"
#include "history/classic_writer.h"
#include "history/fleet/fleet_sums.h"
#include "history/growth/growth_figures.h"
#include "history/hard_links.h"
#include "history/sqlite_connection.h"
#include "history/structured_writer.h"
#include "history/table_names.h"
#include "history/table_probe.h"
#include "history/table_sql.h"
#include "platform/file_lock.h"
#include "platform/platform.h"
#include "util/errors.h"
#include "util/log.h"
#include "util/text.h"

namespace {

// Columns that both back ends have (the history database's own ID is not sent).
std::vector<TColumn> Shared(const std::vector<TColumn>& columns) {
  std::vector<TColumn> out;
  for (const TColumn& c : columns)
    if (c.OdbcType && c.SqliteType) out.push_back(c);
  return out;
}

bool IsText(const TColumn& c) { return std::string_view(c.OdbcType).find("CHAR") != std::string_view::npos; }

// The characters a text column of the server holds ("VARCHAR (1024)"); 0
// when its type names none.
size_t TextLimit(const TColumn& c) {
  if (!IsText(c)) return 0;
  const std::string_view type(c.OdbcType);
  const size_t open = type.find('(');
  int64_t n = 0;
  if (open == std::string_view::npos ||
      !ParseInt(type.substr(open + 1, type.find(')', open) - open - 1), n) || n <= 0)
    return 0;
  return static_cast<size_t>(n);
}

// A value sent in place of the spooled one: a scan moved to another second
// carries the new second, and the new name of its data table.
struct TSentValue {
  std::string Column;
  std::string Text;
  int64_t Number = 0;
};

// The spooled rows of one query, by position. The server's connection may
// ask for rows again from an earlier one (a batch sent again row by row, or
// in halves, to find the row it refuses): the query then starts again there.
class TSpooledRows {
 public:
  TSpooledRows(TSqliteConnection& spool, TSql select, std::string table)
      : FSpool(spool), FSelect(std::move(select)), FTable(std::move(table)) {}

  TDbRows& At(size_t i) {
    if (!FRows || i < FNext) {
      FRows = FSpool.Query(FSelect + " LIMIT -1 OFFSET " + std::to_string(i));
      FNext = i;
    }
    for (; FNext <= i; ++FNext)
      if (!FRows->Next()) throw EDatabaseError(FTable + ": the spooled rows changed while sent");
    return *FRows;
  }

 private:
  TSqliteConnection& FSpool;
  const TSql FSelect;
  const std::string FTable;
  std::unique_ptr<TDbRows> FRows;
  size_t FNext = 0;  // the position of the row the next step reads
};

// Copies the rows `where` selects ("" for all) of the spool's table `from`
// into the server's table `to`, with `replaced` values in place of the
// spooled ones. A row the server refuses for its values is logged and left
// out, as a direct store leaves it out, and counted under `to` in
// `left_out`: it is refused on every later flush, and would hold every scan
// spooled after it.
void CopyRows(TSqliteConnection& spool, const std::string& from, TServerConnection& server,
              const std::string& to, const std::vector<TColumn>& all_columns,
              const TSql& where, std::map<std::string, size_t>& left_out,
              const std::vector<TSentValue>& replaced = {}) {
  const std::vector<TColumn> columns = Shared(all_columns);
  std::vector<const TSentValue*> value_of(columns.size(), nullptr);
  for (size_t c = 0; c < columns.size(); ++c)
    for (const TSentValue& v : replaced)
      if (v.Column == columns[c].Name) value_of[c] = &v;
  // A value longer than its column is refused by any server, whether it
  // counts characters or bytes: such rows are left out before the send, so
  // that a data source which cannot leave out one row inside the scan's
  // transaction (a plain ODBC one) still takes the rest.
  std::string too_long;
  for (size_t c = 0; c < columns.size(); ++c)
    if (const size_t n = TextLimit(columns[c]); n > 0 && !value_of[c])
      too_long += std::string(too_long.empty() ? "" : " OR ") + "coalesce(length(\"" + columns[c].Name +
                  "\"), 0) > " + std::to_string(n);
  const bool all = where.Text.empty();
  const TSql within = all ? TSql() : "(" + where + ") AND ";
  const TSql filter = too_long.empty() ? (all ? TSql() : " WHERE " + where) : " WHERE " + within + "NOT (" + too_long + ")";
  if (!too_long.empty()) {
    auto rows = spool.Query("SELECT rowid FROM " + QuoteTableName(from) + " WHERE " + within + "(" + too_long +
                            ") ORDER BY rowid");
    while (rows->Next()) {
      ++left_out[to];
      LogDebug("spooled row " + std::to_string(rows->Int(0)) + " of \"" + PrintableText(from) +
               "\" not stored in \"" + PrintableText(to) + "\": a value is longer than its column");
    }
  }
  size_t count = 0;
  {
    auto rows = spool.Query("SELECT COUNT(*) FROM " + QuoteTableName(from) + filter);
    if (rows->Next()) count = static_cast<size_t>(rows->Int(0));
  }
  std::string names;
  for (const TColumn& c : columns) names += std::string(names.empty() ? "" : ", ") + "\"" + c.Name + "\"";
  TSpooledRows spooled(spool, "SELECT " + names + " FROM " + QuoteTableName(from) + filter + " ORDER BY rowid",
                       from);
  server.InsertRows(
      InsertSql(to, all_columns), count,
      [&](TDbStatement& insert, size_t i) {
        TDbRows& rows = spooled.At(i);
        for (size_t c = 0; c < columns.size(); ++c) {
          const int parameter = static_cast<int>(c + 1);
          const bool text = IsText(columns[c]);
          if (const TSentValue* v = value_of[c])
            text ? insert.BindText(parameter, v->Text) : insert.BindBigInt(parameter, v->Number);
          else if (text)
            insert.BindText(parameter, rows.Text(static_cast<int>(c)));
          else
            insert.BindBigInt(parameter, rows.Int(static_cast<int>(c)));
        }
      },
      [&](size_t i, const std::string& message) {
        // A refusal for another cause may pass: the scan waits for a later flush.
        if (!RefusedForItsValues(message)) throw EDatabaseError(to + ": " + message);
        ++left_out[to];
        LogDebug("spooled row " + std::to_string(i + 1) + " of \"" + PrintableText(from) + "\" not stored in \"" +
                 PrintableText(to) + "\": " + message);
      },
      [](size_t) {});
}

TSql StructuredDataWhere(const TCatalogueEntry& e) {
  return "ScanDate = " + std::to_string(e.StartLocal);
}
TSql StructuredSystemWhere(const TCatalogueEntry& e) {
  return "TableName = " + SqlValue(e.DataTable) + " AND ScanDate = " + std::to_string(e.StartLocal);
}

int64_t Count(TDbConnection& db, const TSql& sql) {
  auto rows = db.Query(sql);
  return rows->Next() ? rows->Int(0) : 0;
}

// The scan's rows in the record of files with several names, which names
// the scan by its data (or file) table and second.
TSql LinksWhere(const TCatalogueEntry& e) {
  return "DataTable = " + SqlValue(e.DataTable) + " AND ScanDate = " + std::to_string(e.StartLocal);
}

// The spool's record of links when it holds rows of the scan.
std::optional<std::string> SpooledLinks(TSqliteConnection& spool, const TCatalogueEntry& e) {
  const std::optional<std::string> table = spool.FindTable(kLinksTable);
  if (!table || Count(spool, "SELECT COUNT(*) FROM " + QuoteTableName(*table) + " WHERE " + LinksWhere(e)) == 0)
    return std::nullopt;
  return table;
}

// The server's tables as one listing, looked up without regard to case.
class TServerTables {
 public:
  explicit TServerTables(TServerConnection& server) {
    for (const std::string& t : server.Tables()) FNames.emplace(AsciiUpper(t), t);
  }
  std::optional<std::string> Find(const std::string& name) const {
    auto it = FNames.find(AsciiUpper(name));
    if (it == FNames.end()) return std::nullopt;
    return it->second;
  }
 private:
  std::map<std::string, std::string> FNames;
};

// True when the server's catalogue names a scan of table `table` (its
// tables may be gone since, their detail pruned), at `local` when given.
bool CatalogueNames(TServerConnection& server, const std::optional<std::string>& catalogue,
                    const std::string& table, std::optional<int64_t> local = std::nullopt) {
  if (!catalogue) return false;
  const TSql name = SqlValue(AsciiUpper(table));
  TSql sql = "SELECT COUNT(*) FROM " + QuoteTableName(*catalogue) +
                    " WHERE (UPPER(DataTable) = " + name + " OR UPPER(FolderTable) = " + name + ")";
  if (local) sql += " AND StartLocal = " + std::to_string(*local);
  return Count(server, sql) > 0;
}

// What a scan became on the server.
struct TSent {
  TCatalogueEntry Entry;  // with the server's table names and second
  bool Moved = false;
  std::map<std::string, size_t> LeftOut;  // rows the server refused, by its table
};

// Puts one scan's tables and rows on the server, at the first second from
// its own that nothing there claims; the caller holds the transaction.
TSent PutScan(TSqliteConnection& spool, TServerConnection& server, const TCatalogueEntry& spooled,
              const TServerTables& tables, const std::optional<std::string>& spooled_links,
              std::map<std::string, size_t>& left_out) {
  TSent sent{spooled, false, {}};
  TCatalogueEntry& e = sent.Entry;
  // Scans the catalogue names are taken even when this flush writes none.
  const std::optional<std::string> catalogue_table = tables.Find(kCatalogueTable);
  const std::string own_date = std::to_string(spooled.StartLocal);
  std::string date;
  if (e.Schema == kSchemaClassic) {
    const size_t max_length = server.MaxTableNameLength();
    auto file_table = [&](const std::string& d) {
      return ClassicFileTableName(e.Folder, d, e.Computer, max_length);
    };
    date = FreeScanDate(own_date, [&](const std::string& d) {
      const std::string file = file_table(d);
      const std::string folder = ClassicFolderTableName(file);
      return tables.Find(file) || tables.Find(folder) ||
             CatalogueNames(server, catalogue_table, file) ||
             CatalogueNames(server, catalogue_table, folder);
    });
    const std::string file = file_table(date);
    const std::string folder = ClassicFolderTableName(file);
    server.Execute(CreateTableSql(folder, ClassicFolderColumns(), TBackEnd::Odbc));
    server.Execute(CreateTableSql(file, ClassicFileColumns(), TBackEnd::Odbc));
    CopyRows(spool, spooled.FolderTable, server, folder, ClassicFolderColumns(), "", left_out);
    CopyRows(spool, spooled.DataTable, server, file, ClassicFileColumns(), "", left_out);
    e.DataTable = file;
    e.FolderTable = folder;
  } else {
    // A data table named after the scan's second moves with it; one the
    // user named is shared and keeps its name.
    const bool default_name = AsciiEqualNoCase(
        spooled.DataTable, TTarveloStructured::DefaultDataTable(spooled.Folder, own_date));
    auto data_table = [&](const std::string& d) {
      return default_name ? TTarveloStructured::DefaultDataTable(spooled.Folder, d) : spooled.DataTable;
    };
    const std::optional<std::string> system = tables.Find(spooled.SystemTable);
    date = FreeScanDate(own_date, [&](const std::string& d) {
      const std::string data = data_table(d);
      const std::optional<std::string> found = tables.Find(data);
      if (found && (default_name || Count(server, "SELECT COUNT(*) FROM " + QuoteTableName(*found) +
                                                      " WHERE ScanDate = " + d) > 0))
        return true;
      if (system) {
        auto rows = server.Query("SELECT TableName FROM " + QuoteTableName(*system) +
                                 " WHERE ScanDate = " + d);
        while (rows->Next())
          if (AsciiEqualNoCase(rows->Text(0), data)) return true;
      }
      int64_t local = 0;
      ParseInt(d, local);
      return CatalogueNames(server, catalogue_table, data, local);
    });
    int64_t local = 0;
    ParseInt(date, local);
    std::string data = data_table(date);
    if (const auto found = tables.Find(data))
      data = *found;
    else
      server.Execute(CreateTableSql(data, StructuredDataColumns(), TBackEnd::Odbc));
    std::string system_name = spooled.SystemTable;
    if (system)
      system_name = *system;
    else
      server.Execute(CreateTableSql(system_name, StructuredSystemColumns(), TBackEnd::Odbc));
    CopyRows(spool, spooled.DataTable, server, data, StructuredDataColumns(),
             StructuredDataWhere(spooled), left_out, {{"ScanDate", "", local}});
    // The row that announces the scan follows its data rows.
    CopyRows(spool, spooled.SystemTable, server, system_name, StructuredSystemColumns(),
             StructuredSystemWhere(spooled), left_out, {{"TableName", ValidUtf8(data), 0}, {"ScanDate", "", local}});
    e.DataTable = data;
    e.SystemTable = system_name;
  }
  sent.Moved = date != own_date;
  ParseInt(date, e.StartLocal);
  // The names of files with several names follow the scan to its tables
  // and second, so that comparisons with it count such a file once.
  if (spooled_links) {
    const std::optional<std::string> links = tables.Find(kLinksTable);
    if (!links) throw EDatabaseError(std::string("the table \"") + kLinksTable + "\" is missing");
    CopyRows(spool, *spooled_links, server, *links, HardLinkColumns(), LinksWhere(spooled), left_out,
             {{"DataTable", ValidUtf8(e.DataTable), 0}, {"ScanDate", "", e.StartLocal}});
  }
  return sent;
}

// Sends one scan in one transaction of the server; what it became there.
TSent SendScan(TSqliteConnection& spool, TServerConnection& server, const TCatalogueEntry& spooled,
               bool catalogue) {
  // The record of links is made before the scan's transaction, as the
  // catalogue: one another computer makes meanwhile ends nothing.
  const std::optional<std::string> spooled_links = SpooledLinks(spool, spooled);
  if (spooled_links && !server.FindTable(kLinksTable)) {
    try {
      CreateLinksTable(server, TBackEnd::Odbc);
    } catch (const EDatabaseError&) {
      if (!server.FindTable(kLinksTable)) throw;
    }
  }
  std::optional<TFleetSumsStep> sums;
  bool server_tops = false;  // the server keeps the top-level folders' figures
  if (catalogue) {
    // Made before the scan's transaction: a catalogue another computer
    // creates meanwhile is then no failure that ends it.
    const std::vector<std::string> listed = server.Tables();
    const TFindTable find = ListedFirst(listed, [&](const std::string& n) { return server.FindTable(n); });
    EnsureCatalogue(server, TBackEnd::Odbc, find);
    const std::optional<std::string> tops = find(kTopFoldersTable);
    server_tops = tops && MayAddTopFolders(server, *tops);
    if (ListsFleetSums(listed)) {
      try {
        sums = PrepareFleetSums(server, spooled);
      } catch (const EDatabaseError& e) {
        LogDebug(std::string("fleet sums not read: ") + e.what());
      }
    }
  }
  auto send = [&](bool with_sums) {
    TSent sent;
    bool in_sums = false;
    try {
      server.RunInTransaction([&] {
        const TServerTables tables(server);
        std::map<std::string, size_t> left_out;
        sent = PutScan(spool, server, spooled, tables, spooled_links, left_out);
        sent.LeftOut = std::move(left_out);
        if (!catalogue) return;
        // du's figures of its top-level folders go with its row.
        if (const auto tops = spool.FindTable(kTopFoldersTable); tops && server_tops)
          sent.Entry.TopFolders = ReadTopFolders(spool, *tops, spooled.ScanId);
        InsertCatalogueEntry(server, sent.Entry);
        if (!with_sums) return;
        in_sums = true;
        AddToFleetSums(server, sent.Entry, *sums);
      });
    } catch (const EDatabaseError& e) {
      // The sums follow from the catalogue: the scan goes without them and
      // the fleet report builds them again.
      if (!in_sums) throw;
      LogDebug(std::string("fleet sums not updated: ") + e.what());
      return std::optional<TSent>();
    }
    return std::optional<TSent>(sent);
  };
  if (auto sent = send(sums.has_value())) return *sent;
  return *send(false);
}

// Removes a sent scan from the spool, in one transaction.
void Forget(TSqliteConnection& spool, const TCatalogueEntry& e) {
  spool.BeginTransaction();
  auto drop = [&](const std::string& table) {
    if (!table.empty()) spool.Execute("DROP TABLE IF EXISTS " + QuoteTableName(table));
  };
  if (e.Schema == kSchemaClassic) {
    drop(e.DataTable);
    drop(e.FolderTable);
  } else {
    if (spool.FindTable(e.SystemTable))
      spool.Execute("DELETE FROM " + QuoteTableName(e.SystemTable) + " WHERE " +
                    StructuredSystemWhere(e));
    if (spool.FindTable(e.DataTable)) {
      spool.Execute("DELETE FROM " + QuoteTableName(e.DataTable) + " WHERE " + StructuredDataWhere(e));
      auto left = spool.Query("SELECT COUNT(*) FROM " + QuoteTableName(e.DataTable));
      const bool empty = left->Next() && left->Int(0) == 0;
      left.reset();
      if (empty) drop(e.DataTable);
    }
  }
  if (const auto links = spool.FindTable(kLinksTable))
    spool.Execute("DELETE FROM " + QuoteTableName(*links) + " WHERE " + LinksWhere(e));
  if (const auto tops = spool.FindTable(kTopFoldersTable)) DeleteTopFolders(spool, *tops, e.ScanId);
  spool.Execute("DELETE FROM " + QuoteTableName(kCatalogueTable) + " WHERE ScanId = " +
                ScanIdLiteral(e.ScanId));
  spool.Commit();
}

}  // namespace

std::string SpoolDatabaseFile(const std::string& users_path) {
  const std::string d = platform::PathDelimStr();
  return users_path + "FolderHistory" + d + "Spool" + d + "Spool.db";
}

int SpooledScans(const std::string& spool_file) {
  if (!platform::FileExists(spool_file)) return 0;
  TSqliteConnection spool(spool_file);
  if (!spool.FindTable(kCatalogueTable)) return 0;
  auto rows = spool.Query("SELECT COUNT(*) FROM " + QuoteTableName(kCatalogueTable));
  return rows->Next() ? static_cast<int>(rows->Int(0)) : 0;
}

std::string ForeignSpoolProblem(const std::string& spool_file) {
  if (!platform::FileExists(spool_file) || !platform::NotRegularFile(spool_file).empty()) return "";
  try {
    TSqliteConnection spool(spool_file);
    const std::vector<std::string> tables = spool.Tables();
    if (tables.empty()) return "";
    if (!spool.FindTable(kCatalogueTable)) return "it holds tables but no scan catalogue";
    std::string columns;
    for (const TColumn& c : EarlierCatalogueColumns()) columns += (columns.empty() ? "" : ", ") + std::string(c.Name);
    if (!HasColumns(spool, kCatalogueTable, columns))
      return std::string("its table \"") + kCatalogueTable + "\" is not a scan catalogue of this program";
    std::set<std::string> names;
    for (const std::string& t : tables) names.insert(AsciiUpper(t));
    const auto has = [&](const std::string& t) { return names.count(AsciiUpper(t)) > 0; };
    for (const TCatalogueEntry& e : ReadCatalogue(spool)) {
      const std::string scan = "the spooled scan \"" + PrintableText(e.ScanId) + "\" ";
      const bool classic = e.Schema == kSchemaClassic, structured = e.Schema == kSchemaStructured;
      if (e.ScanId.empty() || (!classic && !structured) || !IsScanDate(std::to_string(e.StartLocal)))
        return scan + "has values that are no scan's (its schema \"" + PrintableText(e.Schema) +
               "\", its start " + std::to_string(e.StartLocal) + ")";
      for (const std::string& table : {e.DataTable, classic ? e.FolderTable : e.SystemTable})
        if (table.empty() || !has(table))
          return scan + "names the table \"" + PrintableText(table) + "\", which the spool does not hold";
    }
  } catch (const std::exception& e) {
    return std::string("it cannot be read: ") + e.what();
  }
  return "";
}

std::string SetAsideDamagedSpool(const std::string& spool_file, std::string* why) {
  if (SqliteFileDamaged(spool_file)) {
    if (why) *why = "it cannot be read as a database";
  } else {
    const std::string problem = ForeignSpoolProblem(spool_file);
    if (problem.empty()) return "";
    if (why) *why = problem;
  }
  std::string aside;
  for (int n = 1;; ++n) {
    aside = spool_file + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n));
    if (!platform::FileExists(aside) && !platform::FileExists(aside + "-journal")) break;
  }
  std::string error;
  if (!platform::RenameFile(spool_file, aside, error))
    throw EDatabaseError("cannot rename the damaged spool \"" + spool_file + "\" to \"" + aside +
                         "\": " + error);
  // Its journal belongs to it, not to the spool that starts afresh.
  for (const char* suffix : {"-journal", "-wal"})
    if (platform::FileExists(spool_file + suffix))
      platform::RenameFile(spool_file + suffix, aside + suffix, error);
  return aside;
}

TFlushResult FlushSpool(const std::string& spool_file, TServerConnection& server, bool catalogue) {
  TFlushResult result;
  if (!platform::FileExists(spool_file)) return result;
  platform::FileLock lock;
  std::string lock_error;
  switch (lock.Acquire(spool_file + ".lock", kSpoolLockWaitMs, lock_error)) {
    case platform::FileLock::kLocked: break;
    case platform::FileLock::kBusy:
      result.Busy = true;
      try {
        result.Left = SpooledScans(spool_file);
      } catch (const std::exception&) {
      }
      return result;
    case platform::FileLock::kFailed:
      result.Error = "cannot lock \"" + spool_file + ".lock\": " + lock_error;
      try {
        result.Left = SpooledScans(spool_file);
      } catch (const std::exception&) {
      }
      return result;
  }
  std::vector<TCatalogueEntry> entries;
  std::unique_ptr<TSqliteConnection> spool;
  try {
    spool = std::make_unique<TSqliteConnection>(spool_file);
    if (spool->FindTable(kCatalogueTable)) entries = ReadCatalogue(*spool);
  } catch (const std::exception& e) {
    result.Error = e.what();
    result.Left = -1;  // not known
    return result;
  }
  result.Left = static_cast<int>(entries.size());
  for (const TCatalogueEntry& e : entries) {
    try {
      const bool committed = catalogue && server.FindTable(kCatalogueTable) &&
                             CatalogueHolds(server, e.ScanId);
      if (!committed) {
        const TSent sent = SendScan(*spool, server, e, catalogue);
        for (const auto& [table, rows] : sent.LeftOut)
          result.RowsNotStored.push_back(std::to_string(rows) + (rows == 1 ? " row" : " rows") + " of table \"" +
                                         PrintableText(table) + "\" " + (rows == 1 ? "was" : "were") +
                                         " not stored");
        if (sent.Moved) {
          TUtility::WriteLnOut("The spooled scan of \"" + e.Folder + "\" at " +
                               std::to_string(e.StartLocal) +
                               " is stored for " + std::to_string(sent.Entry.StartLocal) +
                               ": the ODBC data source holds a scan of that second already.");
        }
      }
      Forget(*spool, e);
      LogInfo("Spooled scan " + e.ScanId + " of \"" + PrintableText(e.Folder) + "\" sent");
      ++result.Sent;
      --result.Left;
    } catch (const std::exception& ex) {
      result.Error = "scan of \"" + e.Folder + "\" at " + std::to_string(e.StartLocal) + ": " + ex.what();
      break;
    }
  }
  return result;
}
