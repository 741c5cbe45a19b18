#include "history/retention/prune.h"

#include <gtest/gtest.h>

#include <random>

#include "history/catalogue.h"
#include "history/sqlite_connection.h"
#include "tests/support/global_objects.h"
#include "util/date_time.h"

namespace {

// A store that counts the rows its queries hand out.
class TCountingDb : public TDbConnection {
 public:
  explicit TCountingDb(TDbConnection& db) : FDb(db) {}
  void Execute(const TSql& sql) override { FDb.Execute(sql); }
  int64_t ExecuteCounted(const TSql& sql) override { return FDb.ExecuteCounted(sql); }
  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override { return FDb.Prepare(sql); }
  std::unique_ptr<TDbRows> Query(const TSql& sql) override {
    return std::make_unique<TRows>(FDb.Query(sql), RowsRead);
  }
  void RunInTransaction(const std::function<void()>& body) override { FDb.RunInTransaction(body); }
  int64_t RowsRead = 0;

 private:
  class TRows : public TDbRows {
   public:
    TRows(std::unique_ptr<TDbRows> rows, int64_t& count) : FRows(std::move(rows)), FCount(count) {}
    bool Next() override {
      const bool more = FRows->Next();
      FCount += more;
      return more;
    }
    std::string_view Text(int column) override { return FRows->Text(column); }
    int64_t Int(int column) override { return FRows->Int(column); }

   private:
    std::unique_ptr<TDbRows> FRows;
    int64_t& FCount;
  };
  TDbConnection& FDb;
};

// yyyymmddhhmmss of UTC seconds moved by `offset` seconds.
int64_t LocalOf(int64_t utc, int64_t offset) {
  const int64_t t = utc + offset;
  const int64_t days = t / 86400 - (t % 86400 < 0);
  const int64_t s = t - days * 86400;
  return int64_t{CivilFromDays(days)} * 1000000 + s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60;
}

class PruneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Db.emplace(Dir.path().string() + "/history.db");
    EnsureCatalogue(*Db, TBackEnd::Sqlite, [](const std::string&) { return std::optional<std::string>(); });
    Db->BeginTransaction();
  }

  // The scans added so far are stored.
  void Stored() { Db->Commit(); }

  enum TKind { kDetail, kPruned, kTotals };
  // A scan of `path_key` on `computer`: with its detail, its detail pruned
  // an hour later, or stored as totals only.
  void Add(const std::string& computer, const std::string& path_key, int64_t utc, int64_t offset,
           TKind kind) {
    TCatalogueEntry e;
    e.ScanId = NewId();
    e.Computer = computer;
    e.PathKey = path_key;
    e.Folder = "/" + path_key + "/";
    e.Schema = "classic";
    e.StartUtc = utc;
    e.StartLocal = LocalOf(utc, offset);
    e.DataTable = path_key + std::to_string(e.StartLocal) + computer;
    e.FolderTable = e.DataTable + "F";
    e.DetailRemoved = kind == kDetail ? 0 : kind == kPruned ? utc + 3600 : utc;
    InsertCatalogueEntry(*Db, e);
    Newest = e.ScanId;
  }

  std::string NewId() {
    char id[33];
    snprintf(id, sizeof id, "%032llx", static_cast<unsigned long long>(++Ids));
    return id;
  }

  // (scan, removed or kept) of a plan, in its order.
  static std::vector<std::pair<std::string, bool>> Decisions(const std::vector<TPruneItem>& plan) {
    std::vector<std::pair<std::string, bool>> out;
    for (const TPruneItem& i : plan) out.emplace_back(i.Scan.ScanId, i.Remove);
    return out;
  }

  test_support::ScopedTempDir Dir{"tarvelo-prune-"};
  std::optional<TSqliteConnection> Db;
  std::string Newest;
  int64_t Ids = 0;
};

constexpr int64_t kStart = 1735689600;  // 2025-01-01 00:00 UTC

TEST_F(PruneTest, OneFolderPlanFromTheStoreIsThePlanOfTheWholeCatalogue) {
  // Three years of scans two to three times a day, most with their detail
  // gone, some kept by chance (rules changed since), a check stored as
  // totals between them, the clock's zone moving
  // from UTC+12 to UTC-12 ten days before the end (local times run back a
  // day, across the edge of within=10d), beside scans
  // of another folder and of another computer.
  std::mt19937 rnd(11);
  int64_t t = kStart;
  for (int i = 0; t < kStart + 3 * 365 * 86400LL; ++i) {
    t += 8 * 3600 + rnd() % (6 * 3600);
    const int64_t offset = t < kStart + (3 * 365 - 10) * 86400LL ? 12 * 3600 : -12 * 3600;
    const bool recent = t > kStart + (3 * 365 - 20) * 86400LL;
    Add("pc", "AAAA", t, offset, recent || rnd() % 10 == 0 ? kDetail : kPruned);
    if (i % 2 == 0) Add("pc", "AAAA", t + 3600, offset, kTotals);
    if (i % 3 == 0) Add("pc", "BBBB", t + 1, offset, kDetail);
    if (i % 4 == 0) Add("other", "AAAA", t + 2, offset, kDetail);
  }
  Add("pc", "AAAA", t + 86400, -12 * 3600, kDetail);
  Stored();
  const std::vector<TCatalogueEntry> all = ReadCatalogue(*Db);
  for (const char* rules : {"daily=3", "daily=14,weekly=8,monthly=12", "last=5", "within=10d",
                            "within=2d,daily=1", "yearly=all,daily=2", "weekly=all", "monthly=40",
                            "last=5000"}) {
    SCOPED_TRACE(rules);
    TPruneRequest r;
    ASSERT_EQ(ParseKeepSwitch(rules, r.Rules), "");
    r.Computer = "pc";
    r.PathKey = "AAAA";
    r.CurrentScanId = Newest;
    const auto from_store = PlanStorePrune(*Db, TBackEnd::Sqlite, r);
    const auto whole = PlanPrune(all, r);
    EXPECT_EQ(Decisions(from_store), Decisions(whole));
    // The plan names the tables of what it removes.
    for (const TPruneItem& item : from_store) EXPECT_FALSE(item.Scan.DataTable.empty());
  }
}

TEST_F(PruneTest, APlanReadsNoFurtherBackThanTheRulesReach) {
  // Twenty days of full scans every five minutes, their detail long gone,
  // then a few kept: daily=2 reads two days of the history, not all of it.
  int64_t t = kStart;
  for (int i = 0; i < 20 * 288; ++i, t += 300) Add("pc", "AAAA", t, 0, kPruned);
  for (int i = 0; i < 4; ++i, t += 86400) Add("pc", "AAAA", t, 0, kDetail);
  Stored();
  TPruneRequest r;
  ASSERT_EQ(ParseKeepSwitch("daily=2", r.Rules), "");
  r.Computer = "pc";
  r.PathKey = "AAAA";
  r.CurrentScanId = Newest;
  TCountingDb counting(*Db);
  const auto plan = PlanStorePrune(counting, TBackEnd::Sqlite, r);
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].Remove + plan[1].Remove + plan[2].Remove + plan[3].Remove, 2);
  EXPECT_LT(counting.RowsRead, 1000);
}

}  // namespace
