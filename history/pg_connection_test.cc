#include "history/pg_connection.h"

#include <gtest/gtest.h>

namespace {

TEST(PgConnectionTest, ConnInfoOfAnOdbcConnectionStringKeepsWhatLibpqNeeds) {
  struct Case {
    const char* odbc;
    const char* conninfo;
  };
  const Case cases[] = {
      {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=scans;Uid=tarvelo;Pwd=;CommLog=0",
       "dbname='scans' host='127.0.0.1' port='5432' user='tarvelo'"},
      // Long key names, any letter case, spaces around keys.
      {"DRIVER={x};servername=db1; Port =6000;username=u;password=secret;sslmode=require",
       "host='db1' password='secret' port='6000' sslmode='require' user='u'"},
      // Braces quote semicolons; quotes and backslashes are escaped for libpq.
      {"Server=h;Pwd={a;b}}c'd\\e};Database={x y}", "dbname='x y' host='h' password='a;b}c\\'d\\\\e'"},
      {"DSN=central", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PostgreSqlConnInfoOfOdbc(c.odbc), c.conninfo) << c.odbc;
}

}  // namespace
