"""/odbc from the Windows program under Wine: odbc32 hands the connection to
the host's driver manager, so the host's drivers answer: the SQLite ODBC
driver (its database path is a Unix path) and psqlODBC into the test
services' PostgreSQL. The rows hold Windows paths and every name intact."""
import os
import sys
import unittest

import wine_support as ws
from wine_support import WineTestCase

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from db_support import (PG_CONNECTION, PG_SKIP_REASON, check_classic_tables,  # noqa: E402
                        fresh_pg_database, pg_tables, psql, sqlite_rows, sqlite_tables)

TREE = {"o'neil q.txt": "12345", "sub/": {"\u00fcn\u00ef.txt": "ab", "caf\u00e9 \u4e2d&<x>.txt": "c"}}
EXPECTED = [("", "o'neil q.txt", 5, 0), ("", "sub", 0, 1), ("sub\\", "caf\u00e9 \u4e2d&<x>.txt", 1, 0),
            ("sub\\", "\u00fcn\u00ef.txt", 2, 0)]


class WindowsOdbcExportTest(WineTestCase):
    def export(self, connection):
        root = self.make_tree(TREE)
        exe = self.private_exe(["[Main]", "useodbc=1", "connectionstring=" + connection,
                                "DataPath=" + ws.windows_path(os.path.join(self.tmp, "data"))])
        run = self.run_exe(ws.windows_path(root), "/odbc", exe=exe)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertIn("Connected to ODBC.", run.out)
        self.assertIn("Database updated.", run.out)
        return ws.windows_path(root) + "\\"

    def check_tables(self, tables, rows_of, scan_path):
        check_classic_tables(self, tables, rows_of, scan_path, EXPECTED, delimiter="\\")

    def test_sqlite_odbc_driver_with_a_unix_database_path(self):
        db = os.path.join(self.tmp, "odbc.db")
        scan_path = self.export("Driver={SQLite3};Database=%s;" % db)
        self.check_tables(sqlite_tables(db), lambda sql: sqlite_rows(db, sql), scan_path)

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_postgresql_through_psqlodbc(self):
        connection, database = fresh_pg_database(self)
        scan_path = self.export(connection)
        self.check_tables(pg_tables(database), lambda sql: psql(sql, database), scan_path)


if __name__ == "__main__":
    ws.harness.main()
