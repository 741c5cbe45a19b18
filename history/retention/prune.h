#pragma once
// Retention of a history store: the catalogue keeps every scan's totals for
// ever, and the keep rules decide whose detail (the classic tables of a
// scan, a structured scan's rows of its data table) stays. The one entry
// point of the retention family.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "history/database_connection.h"
#include "history/retention/keep_rules.h"
#include "history/table_sql.h"
#include "history/fleet/fleet_figures.h"

struct TPruneRequest {
  TKeepRules Rules;
  // Only this computer's scans are touched: a shared store holds others'.
  std::string Computer;
  // One scanned folder (its path key); empty: every folder.
  std::string PathKey;
  // The scan this run stored: the scan before it, the one the growth report
  // compares with, is kept this time.
  std::string CurrentScanId;
  // The run's own clock (UTC seconds): scans dated after it by more than
  // a little (a clock set ahead) are no newest scan for the within span.
  // 0: not known, every scan counts.
  int64_t NowUtc = 0;
};

// One scan whose detail the store still holds, and what becomes of it.
struct TPruneItem {
  TCatalogueEntry Scan;
  bool Remove = false;
  std::string Why;  // the rules that keep it, or why it goes
};

// The scans of the request's computer (and folder) whose detail is kept,
// folder by folder, newest first, with the decision for each. The rules
// count every scan stored with detail, whether an earlier prune removed it
// or not, so a decision never changes because of such a removal; a scan
// stored as totals only never had detail and takes no rule's place.
std::vector<TPruneItem> PlanPrune(const std::vector<TCatalogueEntry>& catalogue,
                                  const TPruneRequest& request);

// The scans the store's catalogue holds for the request, planned. An empty
// list when the store has no catalogue. A catalogue made before it could
// say a scan's detail is gone gets the column that says so.
std::vector<TPruneItem> PlanStorePrune(TDbConnection& db, TBackEnd back_end,
                                       const TPruneRequest& request);

enum class TRemoveResult { Removed, RemovedAlready };

// Removes the detail of one scan in one transaction: the catalogue row is
// marked first (which claims the scan against another run doing the same),
// then the tables are dropped or the rows deleted, so the catalogue never
// says more than the store holds. Raises EDatabaseError with nothing
// changed when any step fails.
TRemoveResult RemoveScanDetail(TDbConnection& db, const TCatalogueEntry& scan, int64_t now_utc);
