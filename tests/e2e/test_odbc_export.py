"""/odbc: the classic tables written through a real ODBC driver: psqlODBC into
the test services' PostgreSQL, and the SQLite ODBC driver."""
import glob
import hashlib
import os
import shutil
import subprocess
import unittest

import harness
from db_support import (PG_CONNECTION, PG_SKIP_REASON, check_classic_tables, computer_name,
                        fresh_pg_database, odbc_install, path_key, pg_tables, psql, sqlite_rows,
                        sqlite_tables)

TREE = {"o'neil \"q\".txt": "12345", "sub/": {"ünï.txt": "ab", b"bad\xff.txt": "c"}}
EXPECTED = [("", "o'neil \"q\".txt", 5, 0), ("", "sub", 0, 1), ("sub/", "bad\ufffd.txt", 1, 0),
            ("sub/", "ünï.txt", 2, 0)]


class OdbcExportTest(harness.TarveloTestCase):
    def export(self, connection):
        root = self.make_tree(TREE)
        binary = odbc_install(self, connection, data_folder=os.path.join(self.tmp, "data"))
        run = self.run_tarvelo(root, "/odbc", binary=binary)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertIn("Connected to ODBC.", run.out)
        self.assertIn("Writing to ODBC database...", run.out)
        return root + "/"

    def check_tables(self, tables, rows_of, scan_path):
        check_classic_tables(self, tables, rows_of, scan_path, EXPECTED, computer=computer_name())

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_postgresql_through_psqlodbc(self):
        connection, database = fresh_pg_database(self)
        scan_path = self.export(connection)
        self.check_tables(pg_tables(database), lambda sql: psql(sql, database), scan_path)
        # Bare column names fold to lower case in PostgreSQL; the types are kept.
        types = dict(psql("SELECT column_name, data_type FROM information_schema.columns "
                          "WHERE table_name = '%s'" % pg_tables(database)[0], database))
        self.assertEqual((types["filesize"], types["filepathidx"], types["filename"]),
                         ("bigint", "integer", "character varying"))

    def test_sqlite_odbc_driver(self):
        db = os.path.join(self.tmp, "odbc.db")
        scan_path = self.export("Driver={SQLite3};Database=%s;" % db)
        self.check_tables(sqlite_tables(db), lambda sql: sqlite_rows(db, sql), scan_path)

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_rows_the_server_refuses_are_left_out_and_every_other_row_stored(self):
        # Five folders of 200 characters take the deepest folder's path past
        # the 1,024 characters of VARCHAR (1024): its folder row and the row
        # of the file inside it are refused; the files around them fill
        # several statements and batches.
        deep = {"inside.txt": "x"}
        for _ in range(5):
            deep = {"d" * 200 + "/": deep}
        tree = dict(deep, **{"f%04d.txt" % i: "" for i in range(2500)})
        root = self.make_tree(tree)
        connection, database = fresh_pg_database(self)
        binary = odbc_install(self, connection, data_folder=os.path.join(self.tmp, "data"))
        run = self.run_tarvelo(root, "/odbc", binary=binary)
        self.assertEqual(run.code, 1, run.out + run.err)
        file_table, folder_table = pg_tables(database)
        deepest = root + "/" + "/".join(["d" * 200] * 5) + "/"
        self.assertGreater(len(deepest), 1024)
        for table, column_count in ((folder_table, 5), (file_table, 2505)):
            with self.subTest(table=table):
                self.assertIn('  1 row of table "%s" was not stored.' % table, run.out.splitlines())
                self.assertIn('tarvelo: 1 row of table "%s" was not stored (the log names each row and the '
                              'cause)' % table, run.err.splitlines())
                self.assertEqual(psql('SELECT count(*) FROM "%s"' % table, database),
                                 [[str(column_count)]])
        self.assertEqual(psql('SELECT count(*) FROM "%s" WHERE FileName = \'inside.txt\'' % file_table,
                              database), [["0"]])
        self.assertEqual(psql('SELECT count(*) FROM "%s" WHERE FileName = \'%s\'' % (file_table, "d" * 200),
                              database), [["5"]])
        with open(glob.glob(os.path.join(os.path.dirname(binary), "logs", "*.log"))[0],
                  encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertIn('ODBCPopulateFileTable "EDatabaseError / ', log)
        self.assertIn('row "%sinside.txt"' % deepest, log)
        self.assertIn('ODBCPopulateFolderTable "EDatabaseError / ', log)

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    @unittest.skipUnless(shutil.which("unshare"), "unshare is not installed")
    def test_long_computer_names_give_distinct_tables_that_fit(self):
        root = self.make_tree({"a.txt": "1", "sub/": {"b.txt": "22"}})
        connection, database = fresh_pg_database(self)
        binary = odbc_install(self, connection, data_folder=os.path.join(self.tmp, "data"))
        hosts = ["h" * 39 + "a", "h" * 39 + "b"]
        for host in hosts:
            # A UTS namespace of its own gives the run its computer name.
            proc = subprocess.run(
                ["unshare", "-u", "sh", "-c", 'hostname "$0" && exec "$@"', host, binary, root, "/odbc"],
                capture_output=True, env=self.env(), cwd=self.tmp, timeout=600)
            if proc.returncode != 0 and b"unshare" in proc.stderr:
                self.skipTest("no UTS namespace here: " + proc.stderr.decode(errors="replace"))
            self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        tables = pg_tables(database)
        self.assertEqual(len(set(tables)), 4, tables)
        for host in hosts:
            with self.subTest(host=host):
                # PostgreSQL takes 63 bytes: the computer name is cut and marked with its digest.
                short = host[:7] + "_" + hashlib.md5(host.encode()).hexdigest().upper()[:8]
                file_table = [t for t in tables if t.endswith(short)][0]
                self.assertTrue(file_table.startswith(path_key(root + "/")))
                self.assertEqual(len(file_table), 62)
                self.assertIn(file_table + "F", tables)
                self.assertEqual(sorted(r[0] for r in psql('SELECT FileName FROM "%s"' % file_table,
                                                           database)), ["a.txt", "b.txt", "sub"])
                self.assertEqual(psql('SELECT count(*) FROM "%sF"' % file_table, database), [["2"]])

    def test_unreachable_or_missing_data_source_ends_the_run_before_the_scan(self):
        missing = os.path.join(self.tmp, "missing")
        unreachable = odbc_install(
            self, "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=x;Uid=x;")
        # Without custom.ini the connection string is empty.
        for binary in (unreachable, None):
            with self.subTest(binary=binary):
                run = self.run_tarvelo(missing, "/odbc", binary=binary)
                self.assertEqual(run.code, 1)
                self.assertIn("Error connecting to ODBC.", run.out)
                self.assertNotIn(missing, run.out, "the folder is not looked at")


if __name__ == "__main__":
    harness.main()
