#include "history/spool.h"

#include <memory>
#include <string_view>
#include <vector>

#include "history/catalogue.h"
#include "history/classic_writer.h"
#include "history/fleet_sums.h"
#include "history/sqlite_connection.h"
#include "history/structured_writer.h"
#include "history/table_names.h"
#include "history/table_sql.h"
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

// Copies the rows `where` selects ("" for all) of the spool's table `from`
// into the server's table `to`.
void CopyRows(TSqliteConnection& spool, const std::string& from, TOdbcConnection& server,
              const std::string& to, const std::vector<TColumn>& all_columns,
              const std::string& where) {
  const std::vector<TColumn> columns = Shared(all_columns);
  const std::string filter = where.empty() ? std::string() : " WHERE " + where;
  size_t count = 0;
  {
    auto rows = spool.Query("SELECT COUNT(*) FROM " + QuoteTableName(from) + filter);
    if (rows->Next()) count = static_cast<size_t>(rows->Int(0));
  }
  std::string names;
  for (const TColumn& c : columns) names += std::string(names.empty() ? "" : ", ") + "\"" + c.Name + "\"";
  auto rows = spool.Query("SELECT " + names + " FROM " + QuoteTableName(from) + filter +
                          " ORDER BY rowid");
  size_t refused = 0;
  server.InsertRows(
      InsertSql(to, all_columns), count,
      [&](TDbStatement& insert, size_t) {
        if (!rows->Next()) throw EDatabaseError(from + ": the spooled rows changed while sent");
        for (size_t c = 0; c < columns.size(); ++c) {
          const int parameter = static_cast<int>(c + 1);
          if (IsText(columns[c]))
            insert.BindText(parameter, rows->Text(static_cast<int>(c)));
          else
            insert.BindBigInt(parameter, rows->Int(static_cast<int>(c)));
        }
      },
      [&](size_t, const std::string& message) {
        ++refused;
        LogDebug("FlushSpool \"" + PrintableText(to) + "\" row refused: " + message);
      },
      [](size_t) {});
  if (refused)
    throw EDatabaseError("table \"" + to + "\": " + std::to_string(refused) +
                         " rows refused by the data source");
}

void DropIfThere(TOdbcConnection& server, const std::string& table) {
  if (auto found = server.FindTable(table)) server.Execute("DROP TABLE " + QuoteTableName(*found));
}

// The server's table of that name, created with `columns` when missing.
std::string UseOrCreate(TOdbcConnection& server, const std::string& table,
                        const std::vector<TColumn>& columns) {
  if (auto found = server.FindTable(table)) return *found;
  server.Execute(CreateTableSql(table, columns, TBackEnd::Odbc));
  return table;
}

std::string StructuredDataWhere(const TCatalogueEntry& e) {
  return "ScanDate = " + std::to_string(e.StartLocal);
}
std::string StructuredSystemWhere(const TCatalogueEntry& e) {
  return "TableName = " + TextLiteral(e.DataTable) + " AND ScanDate = " + std::to_string(e.StartLocal);
}

// Sends one scan; the entry's table names become the server's.
void SendScan(TSqliteConnection& spool, TOdbcConnection& server, TCatalogueEntry e, bool catalogue) {
  if (e.Schema == kSchemaClassic) {
    const std::string file = ClassicFileTableName(e.Folder, std::to_string(e.StartLocal), e.Computer,
                                                  server.MaxTableNameLength());
    const std::string folder = ClassicFolderTableName(file);
    // What a flush cut short left behind goes first.
    DropIfThere(server, folder);
    DropIfThere(server, file);
    server.Execute(CreateTableSql(folder, ClassicFolderColumns(), TBackEnd::Odbc));
    server.Execute(CreateTableSql(file, ClassicFileColumns(), TBackEnd::Odbc));
    CopyRows(spool, e.FolderTable, server, folder, ClassicFolderColumns(), "");
    CopyRows(spool, e.DataTable, server, file, ClassicFileColumns(), "");
    e.DataTable = file;
    e.FolderTable = folder;
  } else {
    const std::string data = UseOrCreate(server, e.DataTable, StructuredDataColumns());
    const std::string system = UseOrCreate(server, e.SystemTable, StructuredSystemColumns());
    server.Execute("DELETE FROM " + QuoteTableName(system) + " WHERE " + StructuredSystemWhere(e));
    server.Execute("DELETE FROM " + QuoteTableName(data) + " WHERE " + StructuredDataWhere(e));
    CopyRows(spool, e.DataTable, server, data, StructuredDataColumns(), StructuredDataWhere(e));
    CopyRows(spool, e.SystemTable, server, system, StructuredSystemColumns(),
             StructuredSystemWhere(e));
    e.DataTable = data;
    e.SystemTable = system;
  }
  if (!catalogue) return;
  const std::vector<std::string> tables = server.Tables();
  EnsureCatalogue(server, TBackEnd::Odbc,
                  ListedFirst(tables, [&](const std::string& n) { return server.FindTable(n); }));
  AddCatalogueEntry(server, e, ListsFleetSums(tables));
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

TFlushResult FlushSpool(const std::string& spool_file, TOdbcConnection& server, bool catalogue) {
  TFlushResult result;
  if (!platform::FileExists(spool_file)) return result;
  std::vector<TCatalogueEntry> entries;
  std::unique_ptr<TSqliteConnection> spool;
  try {
    spool = std::make_unique<TSqliteConnection>(spool_file);
    if (spool->FindTable(kCatalogueTable)) entries = ReadCatalogue(*spool);
  } catch (const std::exception& e) {
    result.Error = e.what();
    return result;
  }
  result.Left = static_cast<int>(entries.size());
  for (const TCatalogueEntry& e : entries) {
    try {
      const bool committed = catalogue && server.FindTable(kCatalogueTable) &&
                             CatalogueHolds(server, e.ScanId);
      if (!committed) SendScan(*spool, server, e, catalogue);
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
