/*
 * Runs the classic-schema export against a database file from the test fixture, either directly or
 * through the SQLite ODBC driver on that same file, and then reads the stored tables back with
 * plain SQL to check names, column layouts, rows and folder indexes. Each export uses a fresh
 * writer that is given the file table name, with the folder table name being that name plus "F",
 * and ends with UpdateFolderHistory. The tests also cover a failing step in each back end and
 * connection strings that cannot connect.
 */
#include "history/classic_writer.h"

#include "history/export_test_support.h"
#include "history/sqlite_connection.h"
#include "util/errors.h"
#include "util/exit_status.h"

namespace {

class ClassicExportTest : public ExportTest {
 protected:
  // Exports the scan into `file`, directly or through the SQLite ODBC driver.
  void Export(bool odbc, const std::string& name) {
    TTarveloQuorvane writer;
    writer.FHistoryDatabase = DatabaseFile();
    if (odbc) {
      ASSERT_TRUE(writer.InitODBC(SqliteOdbcConnection(DatabaseFile())));
      writer.FUseODBC = true;
    }
    writer.FTableNameFile = name;
    writer.FTableNameFolder = name + "F";
    // Passing false asks for no scan-history entry; the folder-history record and the scan's
    // tables are still written.
    writer.UpdateFolderHistory(false);
    // This holds for both back ends: without ODBC no connection was ever opened.
    EXPECT_FALSE(writer.QvODBC) << "the ODBC connection is closed at the end";
  }
};

TEST_F(ClassicExportTest, StoresEveryFolderAndEntryIntactInBothBackEnds) {
  // Each back end gets its own table name, so the second pass does not run into the tables of the
  // first.
  for (bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "ODBC" : "history database");
    // A table name holding a double quote is quoted with the quote doubled.
    const std::string name = odbc ? "odbc\"table" : "sqlite\"table";
    // For "odbc\"table" this gives "odbc""table", with the inner quote doubled and the whole name
    // in quotes.
    const std::string quoted = "\"" + ReplaceAll(name, "\"", "\"\"") + "\"";
    Export(odbc, name);
    EXPECT_EQ(Query(DatabaseFile(), std::string("SELECT ") + kEntryColumns + " FROM " + quoted +
                                        " ORDER BY rowid"),
              ExpectedEntryRows());
    // Turning the closing table" into tableF" names the folder table, for example
    // "sqlite""tableF".
    EXPECT_EQ(Query(DatabaseFile(), "SELECT FilePath FROM " + ReplaceAll(quoted, "table\"", "tableF\"") +
                                        " ORDER BY rowid"),
              (std::vector<std::string>{ScanResult->Folders[0], ScanResult->Folders[1]}));
    // The three entries point at their folder by index: the first and third sit in Folders[0] and
    // the second in Folders[1].
    EXPECT_EQ(Query(DatabaseFile(), "SELECT FilePathIdx FROM " + quoted + " ORDER BY rowid"),
              (std::vector<std::string>{"0", "1", "0"}));
  }
}

TEST_F(ClassicExportTest, HistoryDatabaseHasTheColumnTypesAndFolderIdsOfTheIndexes) {
  Export(false, "T");
  // The history database spells the columns in brackets and adds an ID primary key that the ODBC
  // tables lack.
  EXPECT_EQ(Query(DatabaseFile(), "SELECT sql FROM sqlite_master WHERE name='T'"),
            std::vector<std::string>{
                "CREATE TABLE \"T\" ([ID] INTEGER PRIMARY KEY, [FilePath] VARCHAR (1024), "
                "[FilePathIdx] INTEGER, [FileName] VARCHAR (255), [FileSize] INTEGER, "
                "[FileSizeDisk] INTEGER, [FileDateC] INTEGER, [FileDateA] INTEGER, "
                "[FileDateM] INTEGER, [Category] INTEGER, [Directory] INTEGER, [Readonly] "
                "INTEGER, [Hidden] INTEGER, [System] INTEGER, [Archive] INTEGER, [Temp] "
                "INTEGER, [Owner] VARCHAR (255))"});
  // The k-th folder row has ID k + 1: FilePathIdx + 1 finds the entry's folder.
  EXPECT_EQ(Query(DatabaseFile(),
                  "SELECT count(*) FROM \"T\" f JOIN \"TF\" d ON d.ID = f.FilePathIdx + 1 "
                  "WHERE d.FilePath = f.FilePath"),
            std::vector<std::string>{"3"});
}

TEST_F(ClassicExportTest, OdbcTablesHaveBareColumnNamesAndNoId) {
  Export(true, "T");
  EXPECT_EQ(Query(DatabaseFile(), "SELECT sql FROM sqlite_master WHERE name='TF'"),
            std::vector<std::string>{"CREATE TABLE \"TF\" (FilePath VARCHAR (1024))"});
}

// The step is one transaction: when it fails, the tables it created and
// the rows it wrote are gone again.
TEST_F(ClassicExportTest, ExistingTableInTheHistoryDatabaseEndsTheStepLeavingNoTrace) {
  Export(false, "T");
  TTarveloQuorvane writer;
  writer.FHistoryDatabase = DatabaseFile();
  writer.FTableNameFile = "T";
  writer.FTableNameFolder = "T2F";
  // The file table "T" already exists from the first export, so this step raises EDatabaseError.
  EXPECT_THROW(writer.UpdateFolderHistory(false), EDatabaseError);
  // There is no T2F among the tables, and T keeps only its three rows from the first export.
  EXPECT_EQ(Query(DatabaseFile(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            (std::vector<std::string>{"T", "TF", "TarveloScans", "TarveloTopFolders"}));
  EXPECT_EQ(Query(DatabaseFile(), "SELECT count(*) FROM \"T\""), std::vector<std::string>{"3"});
  // The failed scan left no catalogue row either: only the first scan's.
  EXPECT_EQ(Query(DatabaseFile(), "SELECT DataTable FROM TarveloScans"), std::vector<std::string>{"T"});
}

TEST_F(ClassicExportTest, OdbcCreateFailureIsOnlyLoggedAndRowsGoIntoTheExistingTable) {
  Export(true, "T");
  Export(true, "T");
  // The second export fails to create tables that already exist; this only marks the run failed.
  EXPECT_EQ(RunExitCode(), kExitFailed);
  // The rows go into the existing tables anyway: 3 + 3 entries, and 2 + 2 folders below.
  EXPECT_EQ(Query(DatabaseFile(), "SELECT count(*) FROM \"T\""), std::vector<std::string>{"6"});
  EXPECT_EQ(Query(DatabaseFile(), "SELECT count(*) FROM \"TF\""), std::vector<std::string>{"4"});
}

TEST_F(ClassicExportTest, EmptyConnectionStringAndUnreachableSourceDoNotConnect) {
  TTarveloQuorvane writer;
  // An empty string is refused before any connection is tried.
  EXPECT_FALSE(writer.InitODBC(""));
  EXPECT_FALSE(writer.InitODBC("Driver={No Such Driver};Server=127.0.0.1"));
  EXPECT_FALSE(writer.QvODBC);
}

}  // namespace
