#include "history/odbc_connection.h"

#include <set>

#include "history/export_test_support.h"

namespace {

// Rows the data source refuses are found inside their batch and left out;
// every other row goes in, whatever the batch size.
TEST_F(ExportTest, InsertRowsLeavesOutOnlyTheRefusedRows) {
  for (size_t batch : {1, 4, 2000}) {
    SCOPED_TRACE("batch of " + std::to_string(batch));
    std::filesystem::remove(DatabaseFile());
    TOdbcConnection odbc;
    odbc.Connect(SqliteOdbcConnection(DatabaseFile()));
    odbc.Execute("CREATE TABLE t (v INTEGER CHECK (v % 3 <> 1), s VARCHAR (10))");
    odbc.SetBatchRows(batch);
    std::set<size_t> refused;
    std::vector<size_t> progress;
    const size_t left_out = odbc.InsertRows(
        "INSERT INTO t (v, s) VALUES (?, ?)", 10,
        [](TDbStatement& insert, size_t i) {
          insert.BindBigInt(1, static_cast<int64_t>(i));
          insert.BindText(2, std::string(i, 'x') + "'\"");
        },
        [&](size_t i, const std::string& message) {
          refused.insert(i);
          EXPECT_NE(message.find("constraint"), std::string::npos) << message;
        },
        [&](size_t done) { progress.push_back(done); });
    EXPECT_EQ(left_out, 3u);
    EXPECT_EQ(refused, (std::set<size_t>{1, 4, 7}));
    EXPECT_EQ(progress.back(), 10u);
    EXPECT_EQ(Query(DatabaseFile(), "SELECT group_concat(v) FROM (SELECT v FROM t ORDER BY v)"),
              std::vector<std::string>{"0,2,3,5,6,8,9"});
    EXPECT_EQ(Query(DatabaseFile(), "SELECT s FROM t WHERE v = 2"), std::vector<std::string>{"xx'\""});
    // Auto-commit is back on: a statement after the rows is stored at once.
    odbc.Execute("INSERT INTO t (v, s) VALUES (30, 'after')");
    EXPECT_EQ(Query(DatabaseFile(), "SELECT count(*) FROM t WHERE v = 30"),
              std::vector<std::string>{"1"});
  }
}

}  // namespace
