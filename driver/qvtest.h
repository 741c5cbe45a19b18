#pragma once
// The parameter test (/test): reports what a run with this command line
// would do, without scanning and without writing any report, history file
// or database row. Only the ODBC connection is tried (and closed again),
// with the rights a scan needs there: on the shared tables by statements that
// touch no row, and for new tables on a scratch table dropped at once.

class TServerConnection;

class TQvTest {
 public:
  // Prints the report; true when errors were found (a missing folder, a
  // report folder that cannot be written, a configuration that cannot be
  // read, a failed ODBC connection or a right the store refuses, an argument
  // a run would refuse).
  static bool Test();

 private:
  static bool TestFolder();
  static bool TestConfiguration();
  static bool TestOptions();  // true when a value could not be taken
  static bool TestReports();
  static bool TestDatabase();
  static bool TestODBC();
  static bool TestStoreRights(TServerConnection& db);
  static void TestSQLite();
  static bool TestUnknown();
  // The thresholds of /check; true when one is malformed.
  static bool TestCheck();
};
