#include "history/store_rights.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <utility>

#include "history/catalogue.h"
#include "history/fleet/fleet_sums.h"
#include "history/hard_links.h"
#include "history/table_sql.h"

namespace {

// A shared table the run writes, the rights it needs there and a column of
// it for the statements that name one.
struct TTableNeed {
  std::string Name;
  const char* Column;
  std::vector<const char*> Rights;
};

// The statement that needs `right` on `table` and no other right, and
// touches no row (a false condition still has its rights checked).
std::string ProbeSql(const std::string& right, const std::string& table, const std::string& column) {
  const std::string t = QuoteTableName(table);
  if (right == "SELECT") return "SELECT " + column + " FROM " + t + " WHERE 1 = 0";
  if (right == "INSERT") return "INSERT INTO " + t + " (" + column + ") SELECT NULL WHERE 1 = 0";
  if (right == "UPDATE") return "UPDATE " + t + " SET " + column + " = NULL WHERE 1 = 0";
  return "DELETE FROM " + t + " WHERE 1 = 0";
}

std::optional<std::string> Refusal(const std::function<void()>& statement) {
  try {
    statement();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

void Run(TServerConnection& db, const std::string& sql) {
  if (sql.rfind("SELECT", 0) == 0) {
    auto rows = db.Query(sql);
    while (rows->Next()) {
    }
  } else {
    db.Execute(sql);
  }
}

// Creates, fills, reads, changes, empties and drops a table of its own.
void ProbeNewTables(TServerConnection& db, std::vector<TMissingRight>& missing) {
  std::mt19937_64 random(std::random_device{}());
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  const std::string table = std::string("tarvelo_rights_") + suffix, t = QuoteTableName(table);
  if (auto why = Refusal([&] { db.Execute("CREATE TABLE " + t + " (Id INTEGER, Name VARCHAR (16))"); })) {
    missing.push_back({"CREATE TABLE", "", *why});
    return;
  }
  const std::pair<const char*, std::string> steps[] = {
      {"INSERT", "INSERT INTO " + t + " (Id, Name) VALUES (1, 'a')"},
      {"SELECT", "SELECT Id, Name FROM " + t},
      {"UPDATE", "UPDATE " + t + " SET Name = 'b' WHERE Id = 1"},
      {"DELETE", "DELETE FROM " + t + " WHERE Id = 1"},
  };
  // By the pair, not a structured binding: clang before 16 cannot capture one.
  for (const auto& step : steps)
    if (auto why = Refusal([&] { Run(db, step.second); })) missing.push_back({step.first, "", *why});
  if (auto why = Refusal([&] { db.Execute("DROP TABLE " + t); }))
    missing.push_back({"DROP TABLE", "", *why});
}

}  // namespace

std::vector<TMissingRight> MissingStoreRights(TServerConnection& db, const TStoreUse& use) {
  std::vector<TTableNeed> needs;
  bool creates = false;
  const auto need = [&](const std::string& name, const char* column, std::vector<const char*> rights,
                        bool made_when_missing) {
    if (const std::optional<std::string> found = db.FindTable(name))
      needs.push_back({*found, column, std::move(rights)});
    else if (made_when_missing)
      creates = true;
  };
  if (use.Structured) {
    need(use.SystemTable, "TableName", {"SELECT", "INSERT"}, true);
    if (!use.TotalsOnly) {
      if (use.DataTable.empty())
        creates = true;
      else  // /prune removes a scan's rows from a shared data table
        need(use.DataTable, "FilePath", {"SELECT", "INSERT", "DELETE"}, true);
    }
  } else if (!use.TotalsOnly) {
    creates = true;  // two new tables per scan
  }
  if (use.Catalogue) {
    // /prune marks a scan's detail removed in its catalogue row.
    need(kCatalogueTable, "ScanId", {"SELECT", "INSERT", "UPDATE"}, true);
    // Kept up to date by every scan once a fleet report made them.
    need(kFolderSumsTable, "Scans", {"SELECT", "INSERT", "UPDATE"}, false);
    need(kFleetDaysTable, "Folders", {"SELECT", "INSERT", "UPDATE"}, false);
  }
  // Made by the first scan with files of several names, which only warns
  // when it cannot; /prune removes a scan's rows.
  if (!use.TotalsOnly) need(kLinksTable, "DataTable", {"SELECT", "INSERT", "DELETE"}, false);

  std::vector<TMissingRight> missing;
  if (creates) ProbeNewTables(db, missing);
  for (const TTableNeed& n : needs)
    for (const char* right : n.Rights)
      if (auto why = Refusal([&] { Run(db, ProbeSql(right, n.Name, n.Column)); }))
        missing.push_back({right, n.Name, *why});
  return missing;
}
