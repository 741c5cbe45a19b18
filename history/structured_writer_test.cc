/*
 * Tests the structured-schema export by running UpdateFolderHistory on a fresh TTarveloStructured
 * and reading the resulting database file back with plain SQLite queries. Each case runs twice:
 * once through the history database and once through ODBC over an SQLite connection to the same
 * file. The file is removed before each pass so that tables from the first back end never carry
 * into the second. The checks cover the default names, the system and data rows, a shared data
 * table, letter-case matching of table names, and the first run creating the history database.
 */
#include "history/structured_writer.h"

#include "history/export_test_support.h"
#include "scan/scan_details.h"

namespace {

class StructuredExportTest : public ExportTest {
 protected:
  // A new writer is built on each call, so nothing but the database file carries from one export
  // to the next; the back end is chosen before the table names are set and the run starts.
  void Export(bool odbc, const std::string& system_table, const std::string& data_table) {
    TTarveloStructured writer;
    writer.FHistoryDatabase = DatabaseFile();
    if (odbc) {
      ASSERT_TRUE(writer.InitODBC(SqliteOdbcConnection(DatabaseFile())));
      writer.FUseODBC = true;
    }
    writer.FTableNameSystem = system_table;
    writer.FTableNameData = data_table;
    writer.UpdateFolderHistory();
    EXPECT_FALSE(writer.QvODBC);
  }
  // Sorted by SQLite's binary order, in which upper-case names come before lower-case ones; the
  // catalogue tables TarveloScans and TarveloTopFolders appear beside the structured ones.
  std::vector<std::string> Tables() {
    return Query(DatabaseFile(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
  }
};

TEST_F(StructuredExportTest, DefaultNamesAndRowValuesInBothBackEnds) {
  // The default data-table name is the path key built without upper-casing followed by the scan
  // date; the assertion below makes the test notice if the writer upper-cased it.
  const std::string data_table = PathKey(ScanResult->ScanPath, false) + ScanResult->ScanDateInt;
  ASSERT_NE(data_table.substr(0, 32), PathKey(ScanResult->ScanPath)) << "no upper-casing";
  for (bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "ODBC" : "history database");
    std::filesystem::remove(DatabaseFile());
    Export(odbc, "", "");
    EXPECT_EQ(Tables(), (std::vector<std::string>{data_table, "QuorvaneSystem", "TarveloScans", "TarveloTopFolders"}));
    // The folder holds both quote characters, so the system row shows that values are bound rather
    // than pasted into the SQL.
    EXPECT_EQ(Query(DatabaseFile(),
                    "SELECT TableName, Folder, SizeString, Size, Files, Folders, ScanDate FROM "
                    "QuorvaneSystem"),
              std::vector<std::string>{data_table + "|/data/Mixed\"Case'/|4.66GB|5000000007|2|1|"
                                                    "20240305090701"});
    std::vector<std::string> expected;
    // Each data row carries the scan date, so the expected entry rows get it appended.
    for (const std::string& row : ExpectedEntryRows()) expected.push_back(row + "|20240305090701");
    EXPECT_EQ(Query(DatabaseFile(), std::string("SELECT ") + kEntryColumns + ", ScanDate FROM \"" +
                                        data_table + "\" ORDER BY rowid"),
              expected);
  }
}

TEST_F(StructuredExportTest, SharedDataTableCollectsTheRowsOfEveryScan) {
  for (bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "ODBC" : "history database");
    std::filesystem::remove(DatabaseFile());
    // The second export writes into the same tables one second later; the date is restored
    // afterwards so that the next pass starts from the same scan date.
    Export(odbc, "sys\"tem", "shared");
    ScanResult->ScanDateInt = "20240305090702";
    Export(odbc, "sys\"tem", "shared");
    ScanResult->ScanDateInt = "20240305090701";
    // A double quote in the system table's name is doubled when quoted, hence the "sys""tem"
    // spelling in the query.
    EXPECT_EQ(Tables(), (std::vector<std::string>{"TarveloScans", "TarveloTopFolders", "shared", "sys\"tem"}));
    EXPECT_EQ(Query(DatabaseFile(), "SELECT TableName, ScanDate FROM \"sys\"\"tem\" ORDER BY rowid"),
              (std::vector<std::string>{"shared|20240305090701", "shared|20240305090702"}));
    EXPECT_EQ(Query(DatabaseFile(), "SELECT ScanDate, count(*) FROM shared GROUP BY ScanDate"),
              (std::vector<std::string>{"20240305090701|3", "20240305090702|3"}));
  }
}

// Table names match without regard to letter case (SQLite's own rule for its
// names, and the ODBC table list's match), and a name that is also a column
// of sqlite_master is no false match.
TEST_F(StructuredExportTest, TableNamesMatchIgnoringCaseAndNeverAsColumns) {
  for (bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "ODBC" : "history database");
    std::filesystem::remove(DatabaseFile());
    // "name" is also a column of sqlite_master, so a lookup that treated it as a column would
    // match every row; "NAME" must find the existing table, which then holds 3 + 3 = 6 rows.
    Export(odbc, "", "name");
    Export(odbc, "", "NAME");
    EXPECT_EQ(Tables(), (std::vector<std::string>{"QuorvaneSystem", "TarveloScans", "TarveloTopFolders", "name"}));
    EXPECT_EQ(Query(DatabaseFile(), "SELECT count(*) FROM name"), std::vector<std::string>{"6"});
    // The catalogue stores the table's stored spelling "name" for both scans, not "NAME".
    EXPECT_EQ(Query(DatabaseFile(), "SELECT DISTINCT TableName FROM QuorvaneSystem"),
              std::vector<std::string>{"name"});
  }
}

// With FHistoryDatabase left unset, the writer uses the history database under the users path, so
// the test first makes sure that file does not exist.
TEST_F(StructuredExportTest, FirstRunCreatesTheHistoryDatabase) {
  std::string file = HistoryDatabaseFile(SystemInfo->UsersPath);
  ASSERT_FALSE(std::filesystem::exists(file));
  TTarveloStructured writer;
  writer.UpdateFolderHistory();
  EXPECT_EQ(Query(file, "SELECT count(*) FROM QuorvaneSystem"), std::vector<std::string>{"1"});
}

}  // namespace
