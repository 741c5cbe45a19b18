#include "history/fleet/fleet_sums.h"

#include <algorithm>
#include <memory>
#include <random>

#include "history/catalogue.h"
#include "history/export_test_support.h"
#include "history/odbc_connection.h"
#include "history/sqlite_connection.h"
#include "util/errors.h"

namespace {

constexpr int64_t kStart = 1772359200;  // 2026-03-01 10:00:00 UTC

// Scans of three folders over a few days, in the order they are added: on
// some days several, some in one second with a smaller or a larger size,
// and older scans arriving after newer ones (as /catalogue adds them).
std::vector<TCatalogueEntry> Scans() {
  std::mt19937 random(29);
  std::vector<TCatalogueEntry> scans;
  int n = 0;
  for (const char* folder : {"/srv/", "/home/o'brien/", "/var/"}) {
    int64_t size = 1000000000;
    for (int day = 0; day < 12; ++day) {
      for (int k = 0; k < 1 + day % 3; ++k) {
        TCatalogueEntry e;
        e.ScanId = std::to_string(100 + ++n);
        e.Computer = folder[1] == 'v' ? "beta" : "alpha";
        e.Folder = folder;
        e.StartUtc = kStart + day * kSecondsPerDay + (k == 2 ? 7200 : k * 3600) + n % 5;
        size += static_cast<int64_t>(random() % 5000000) - 1000000;
        e.SizeOnDisk = size;
        scans.push_back(e);
        if (day % 4 == 1 && k == 0) {  // the same second again, smaller and larger
          for (int64_t change : {-5, 5}) {
            e.ScanId = std::to_string(100 + ++n);
            e.SizeOnDisk = size + change;
            scans.push_back(e);
          }
        }
      }
    }
  }
  std::shuffle(scans.begin(), scans.end(), random);
  return scans;
}

class FleetSumsTest : public ExportTest {
 protected:
  std::unique_ptr<TDbConnection> Open(bool odbc) {
    std::filesystem::remove(DatabaseFile());
    if (!odbc) return std::make_unique<TSqliteConnection>(DatabaseFile());
    auto connection = std::make_unique<TOdbcConnection>();
    connection->Connect(SqliteOdbcConnection(DatabaseFile()));
    return connection;
  }
  // A new store with the catalogue and the (empty) sums.
  std::unique_ptr<TDbConnection> NewStore(bool odbc) {
    auto db = Open(odbc);
    db->Execute("PRAGMA synchronous = OFF");  // a commit per scan, no need to wait for the disk
    const TBackEnd back_end = odbc ? TBackEnd::Odbc : TBackEnd::Sqlite;
    EnsureCatalogue(*db, back_end, [](const std::string&) { return std::nullopt; });
    CreateFleetSums(*db, back_end);
    return db;
  }
  // What the sums say: per folder its scans, first and latest time and
  // rate; per day its size and folders.
  std::vector<std::string> Sums() {
    std::vector<std::string> rows;
    for (const std::string& row :
         Query(DatabaseFile(), "SELECT Computer, Folder, Scans, FirstUtc, LatestUtc, SumX, SumY, "
                               "SumXX, SumXY FROM TarveloFolderSums WHERE Scans > 0 "
                               "ORDER BY Computer, Folder")) {
      std::vector<std::string> cells = Split(row, '|');
      TRateSums s;
      s.Scans = std::stoll(cells[2]);
      s.X = std::stod(cells[5]);
      s.Y = std::stod(cells[6]);
      s.XX = std::stod(cells[7]);
      s.XY = std::stod(cells[8]);
      s.LastDay = 10;  // the span is not what is compared here
      const TRate rate = RateOfSums(s, 0, TRateMeasure::SizeOnDisk);
      rows.push_back(cells[0] + "|" + cells[1] + "|" + cells[2] + "|" + cells[3] + "|" + cells[4] +
                     "|" + std::to_string(std::llround(rate.BytesPerDay)));
    }
    for (const std::string& row : Query(DatabaseFile(), "SELECT Day, SizeOnDisk, Folders FROM "
                                                        "TarveloFleetDays WHERE Folders > 0 ORDER BY Day"))
      rows.push_back(row);
    return rows;
  }
  static std::vector<std::string> Split(const std::string& text, char delimiter) {
    std::vector<std::string> parts(1);
    for (char c : text) {
      if (c == delimiter)
        parts.emplace_back();
      else
        parts.back() += c;
    }
    return parts;
  }
};

// Scans added one by one, in any order, leave the sums a build from the
// whole catalogue gives; a scan sent again changes nothing.
TEST_F(FleetSumsTest, AddedScansSumUpAsABuildFromTheCatalogue) {
  for (bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "ODBC" : "history database");
    auto db = NewStore(odbc);
    const std::vector<TCatalogueEntry> scans = Scans();
    for (const TCatalogueEntry& e : scans) AddCatalogueEntry(*db, e);
    const std::vector<std::string> added = Sums();
    ASSERT_EQ(added.size(), 3u + 12u);
    EXPECT_EQ(added[0].substr(0, 24), "alpha|/home/o'brien/|30|");

    EXPECT_THROW(AddCatalogueEntry(*db, scans[7]), EDatabaseError);
    EXPECT_EQ(Sums(), added);
    EXPECT_EQ(Query(DatabaseFile(), "SELECT COUNT(*) FROM TarveloScans"),
              std::vector<std::string>{std::to_string(scans.size())});

    db->RunInTransaction([&] { BuildFleetSums(*db, true); });
    EXPECT_EQ(Sums(), added);
  }
}

// Sums that cannot be added leave the scan's catalogue row alone: it goes
// in without them, and the sums stay as they were.
TEST_F(FleetSumsTest, ARowGoesInWhenItsSumsCannot) {
  for (bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "ODBC" : "history database");
    auto db = NewStore(odbc);
    std::vector<TCatalogueEntry> scans = Scans();
    AddCatalogueEntry(*db, scans[0]);
    const std::vector<std::string> before = Sums();
    db->Execute("CREATE TRIGGER refuse BEFORE UPDATE ON TarveloFolderSums "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    AddCatalogueEntry(*db, scans[1]);
    EXPECT_EQ(Sums(), before);
    EXPECT_EQ(Query(DatabaseFile(), "SELECT COUNT(*) FROM TarveloScans"),
              std::vector<std::string>{"2"});
  }
}

}  // namespace
