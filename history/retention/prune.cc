#include "history/retention/prune.h"

#include <algorithm>
#include <map>

#include "history/table_probe.h"
#include "history/catalogue.h"
#include "history/hard_links.h"
#include "history/structured_writer.h"
#include "util/errors.h"
#include "util/text.h"

namespace {

std::string FolderKey(const TCatalogueEntry& e) { return e.PathKey.empty() ? e.Folder : e.PathKey; }

bool NewerFirst(const TCatalogueEntry* a, const TCatalogueEntry* b) {
  if (a->StartUtc != b->StartUtc) return a->StartUtc > b->StartUtc;
  if (a->StartLocal != b->StartLocal) return a->StartLocal > b->StartLocal;
  return a->ScanId > b->ScanId;
}

bool AfterRun(const TCatalogueEntry& e, const TPruneRequest& r) {
  return r.NowUtc > 0 && StartedAfterRun(e.StartUtc, r.NowUtc);
}

// The group of one folder, newest first.
void PlanFolder(std::vector<const TCatalogueEntry*> scans, const TPruneRequest& r,
                std::vector<TPruneItem>& out) {
  std::sort(scans.begin(), scans.end(), NewerFirst);
  std::vector<int64_t> local;
  std::vector<bool> after_run;
  for (const TCatalogueEntry* e : scans) {
    local.push_back(e->StartLocal);
    after_run.push_back(AfterRun(*e, r));
  }
  const std::vector<TKeepDecision> d = ApplyKeepRules(r.Rules, local, after_run);
  // Nothing newer than the newest scan a rule keeps is removed, whatever
  // the clock said when it was made.
  size_t newest_kept = scans.size();
  for (size_t i = 0; i < scans.size() && newest_kept == scans.size(); ++i)
    if (d[i].Keep) newest_kept = i;
  // The scan before this run's own, with its detail: the growth report reads it.
  size_t compared = scans.size();
  for (size_t i = 0; i < scans.size(); ++i) {
    if (scans[i]->ScanId != r.CurrentScanId || r.CurrentScanId.empty()) continue;
    for (size_t j = i + 1; j < scans.size() && compared == scans.size(); ++j)
      if (scans[j]->DetailRemoved == 0) compared = j;
  }
  for (size_t i = 0; i < scans.size(); ++i) {
    if (scans[i]->DetailRemoved != 0) continue;
    TPruneItem item;
    item.Scan = *scans[i];
    if (d[i].Keep) {
      item.Why = d[i].Reasons;
    } else if (i < newest_kept) {
      item.Why = "newer than the newest scan a rule keeps";
    } else if (i == compared) {
      item.Why = "this run's growth report compares with it";
    } else {
      item.Remove = true;
      item.Why = "no keep rule names it (" + DescribeKeepRules(r.Rules) + ")";
    }
    out.push_back(std::move(item));
  }
}

bool TableExists(TDbConnection& db, const std::string& table) { return HasColumns(db, table); }

}  // namespace

std::vector<TPruneItem> PlanPrune(const std::vector<TCatalogueEntry>& catalogue,
                                  const TPruneRequest& r) {
  std::map<std::string, std::vector<const TCatalogueEntry*>> folders;
  for (const TCatalogueEntry& e : catalogue) {
    if (e.Computer != r.Computer || StoredAsTotals(e)) continue;
    if (!r.PathKey.empty() && e.PathKey != r.PathKey) continue;
    folders[FolderKey(e)].push_back(&e);
  }
  std::vector<TPruneItem> out;
  for (auto& [key, scans] : folders) PlanFolder(std::move(scans), r, out);
  return out;
}

namespace {

// The catalogue rows of one folder that a plan needs, read newest first
// through the catalogue's folder index: the time of each scan as far back
// as a counted rule reaches (a year of scans for monthly=12, however many
// years the catalogue holds), then only the older scans that still have
// detail, for the within span and removal. So a run's prune does not grow
// with its history: scans past the rules' reach whose detail went long ago
// are left unread.
std::vector<TCatalogueEntry> ReadFolderForPlan(TDbConnection& db, const TPruneRequest& r) {
  const TSql where = "PathKey = " + SqlValue(r.PathKey) + " AND Computer = " +
                            SqlValue(r.Computer);
  const std::string newest_first = " ORDER BY StartUtc DESC, StartLocal DESC, ScanId DESC";
  std::vector<TCatalogueEntry> out;
  std::vector<std::string> with_detail;
  TKeepWalk walk(r.Rules);
  {
    auto rows = db.Query("SELECT ScanId, StartUtc, StartLocal, " + std::string(kDetailRemovedColumn) +
                         " FROM " + QuoteTableName(kCatalogueTable) + " WHERE " + where + newest_first);
    while (!walk.Spent() && rows->Next()) {
      TCatalogueEntry e;
      e.ScanId = std::string(rows->Text(0));
      e.StartUtc = rows->Int(1);
      e.StartLocal = rows->Int(2);
      e.DetailRemoved = rows->Int(3);
      e.Computer = r.Computer;
      e.PathKey = r.PathKey;
      if (StoredAsTotals(e)) continue;
      walk.Next(e.StartLocal, AfterRun(e, r));
      if (e.DetailRemoved == 0) with_detail.push_back(e.ScanId);
      out.push_back(std::move(e));
    }
  }
  std::string ids;
  for (const std::string& id : with_detail) ids += (ids.empty() ? "" : ", ") + ScanIdLiteral(id);
  std::vector<TCatalogueEntry> detail;
  if (!ids.empty()) detail = ReadCatalogue(db, "ScanId IN (" + ids + ")");
  if (walk.Spent() && !out.empty()) {
    // Past the rules' reach: the scans that kept their detail all the same.
    std::vector<TCatalogueEntry> older = ReadCatalogue(
        db, where + " AND StartUtc <= " + std::to_string(out.back().StartUtc) + " AND (" +
                kDetailRemovedColumn + " IS NULL OR " + kDetailRemovedColumn + " = 0)");
    std::sort(with_detail.begin(), with_detail.end());
    for (TCatalogueEntry& e : older)
      if (!std::binary_search(with_detail.begin(), with_detail.end(), e.ScanId))
        out.push_back(std::move(e));
  }
  // The rows with detail read whole: the plan names their tables.
  std::sort(detail.begin(), detail.end(),
            [](const TCatalogueEntry& a, const TCatalogueEntry& b) { return a.ScanId < b.ScanId; });
  for (TCatalogueEntry& e : out) {
    const auto found = std::lower_bound(
        detail.begin(), detail.end(), e.ScanId,
        [](const TCatalogueEntry& a, const std::string& id) { return a.ScanId < id; });
    if (found != detail.end() && found->ScanId == e.ScanId) e = *found;
  }
  return out;
}

}  // namespace

std::vector<TPruneItem> PlanStorePrune(TDbConnection& db, TBackEnd back_end,
                                       const TPruneRequest& r) {
  if (!TableExists(db, kCatalogueTable)) return {};
  EnsureDetailColumn(db, back_end);
  // The folder index, on catalogues made before it: SQLite adds it at no
  // cost when it is there; a data source gets it with the column above or
  // from /prune and /fleet.
  if (back_end == TBackEnd::Sqlite) AddCatalogueIndexes(db, TCatalogueDbms::Sqlite);
  if (!r.PathKey.empty()) return PlanPrune(ReadFolderForPlan(db, r), r);
  return PlanPrune(ReadCatalogue(db, "Computer = " + SqlValue(r.Computer)), r);
}

TRemoveResult RemoveScanDetail(TDbConnection& db, const TCatalogueEntry& scan, int64_t now_utc) {
  const bool classic = scan.Schema == kSchemaClassic;
  // Looked up before the transaction: a failed query would end one on
  // PostgreSQL.
  const bool data_table = !classic && !scan.DataTable.empty() && TableExists(db, scan.DataTable);
  const bool own_table =
      data_table &&
      AsciiUpper(scan.DataTable) ==
          AsciiUpper(TTarveloStructured::DefaultDataTable(scan.Folder, std::to_string(scan.StartLocal)));
  const bool links_table = TableExists(db, kLinksTable);
  bool claimed = false;
  db.RunInTransaction([&] {
    claimed = MarkDetailRemoved(db, scan.ScanId, DetailRemovedAt(scan, now_utc));
    if (!claimed) return;
    // The scan's record of files with several names goes with its rows.
    if (links_table && !scan.DataTable.empty())
      db.Execute(std::string("DELETE FROM ") + QuoteTableName(kLinksTable) + " WHERE DataTable = " +
                 SqlValue(scan.DataTable) + " AND ScanDate = " + std::to_string(scan.StartLocal));
    if (classic) {
      for (const std::string* table : {&scan.DataTable, &scan.FolderTable})
        if (!table->empty()) db.Execute("DROP TABLE IF EXISTS " + QuoteTableName(*table));
      return;
    }
    if (!data_table) return;
    db.Execute("DELETE FROM " + QuoteTableName(scan.DataTable) +
               " WHERE ScanDate = " + std::to_string(scan.StartLocal));
    // A data table of its own scan alone is left empty: it goes too.
    if (!own_table) return;
    auto rows = db.Query("SELECT COUNT(*) FROM " + QuoteTableName(scan.DataTable));
    if (rows->Next() && rows->Int(0) == 0) {
      rows.reset();
      db.Execute("DROP TABLE " + QuoteTableName(scan.DataTable));
    }
  });
  return claimed ? TRemoveResult::Removed : TRemoveResult::RemovedAlready;
}
