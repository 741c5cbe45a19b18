"""PostgreSQL through libpq (rows sent with COPY) against psqlODBC: one tree
stored both ways gives the same tables, row for row, in both schemas, the
same catalogue row, and the same rows named and left out."""
import glob
import json
import os
import unittest

import harness
from db_support import PG_CONNECTION, PG_SKIP_REASON, fresh_pg_database, pg_tables, psql

# Names COPY's text form must escape (tab, newline, carriage return,
# backslash, "\." and "\N"), quotes, markup, names not valid UTF-8, and a
# name of 255 characters.
HOSTILE = {
    "tab\there.txt": "1", "new\nline.txt": "22", "cr\rname.txt": "3", "back\\slash\\.txt": "4444",
    "\\.": "5", "\\N": "", "o'neil \"q\".txt": "66", "<&amp;>.txt": "7", b"bad\xff\xfe.txt": "88",
    "ünï €.txt": "9", "n" * 251 + ".txt": "10",
    "sub\tdir/": {"inner\\file.txt": "x", b"more\xc3(.txt": "yy"},
}


def deep_chain(levels):
    """Folders of 200 characters: five take a path past VARCHAR (1024)."""
    deep = {"inside.txt": "x"}
    for _ in range(levels):
        deep = {"d" * 200 + "/": deep}
    return deep


def rows(database, sql):
    """The rows of `sql` as JSON values: names with newlines survive."""
    out = psql("SELECT coalesce(array_to_json(array_agg(q)), '[]') FROM (%s) q" % sql, database)
    return json.loads(out[0][0])


# Columns of the catalogue that differ between two scans of one tree.
VARYING = {"scanid", "datatable", "foldertable", "systemtable", "startutc", "startlocal", "durationms",
           "drivefree"}


class PgCopyTest(harness.TarveloTestCase):
    def install(self, ini, name):
        binary = self.private_install()
        folder = os.path.join(self.tmp, name)
        os.rename(os.path.dirname(binary), folder)
        with open(os.path.join(folder, "custom.ini"), "w") as f:
            f.write("\r\n".join(["[Main]", "PortableMode=1"] + ini) + "\r\n")
        return os.path.join(folder, os.path.basename(binary))

    def store(self, root, way, schema):
        """Stores the tree in a fresh database `way`: "odbc" (psqlODBC),
        "native" (/odbc, reached through libpq) or "pg" (/pg:CONNINFO)."""
        connection, database = fresh_pg_database(self)
        ini = ["useodbc=1", "connectionstring=" + connection]
        args = [root, "/odbc"]
        if way == "odbc":
            ini.append("NativePostgreSQL=0")
        if way == "pg":
            ini = []
            args = [root, "/pg:host=%s port=%s user=%s dbname=%s" % (
                os.environ["TARVELO_PG_HOST"], os.environ["TARVELO_PG_PORT"], os.environ["TARVELO_PG_USER"],
                database)]
        binary = self.install(ini, "install-%s-%s-%d" % (way, schema, len(self.tmp) + len(os.listdir(self.tmp))))
        run = self.run_tarvelo(*args, *(["/dbstructured"] if schema == "structured" else []), binary=binary)
        logs = glob.glob(os.path.join(os.path.dirname(binary), "logs", "*.log"))
        with open(logs[0], encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertEqual("reached through libpq" in log, way != "odbc", log[-3000:])
        return run, database

    def tables(self, database, schema):
        """Every table of the scan, named by its kind, with its rows in order."""
        names = pg_tables(database)
        if schema == "classic":
            file_table, folder_table = names
            return names, {
                "folders": rows(database, 'SELECT * FROM "%s" ORDER BY FilePath' % folder_table),
                "files": rows(database, 'SELECT * FROM "%s" ORDER BY FilePath, FileName' % file_table),
            }
        system = [n for n in names if n == "QuorvaneSystem"]
        data = [n for n in names if n != "QuorvaneSystem"]
        self.assertEqual(len(system), 1, names)
        self.assertEqual(len(data), 1, names)
        return names, {
            "system": rows(database, 'SELECT Folder, SizeString, Size, Files, Folders FROM "QuorvaneSystem"'),
            "data": [dict(r, scandate=None) for r in
                     rows(database, 'SELECT * FROM "%s" ORDER BY FilePath, FileName' % data[0])],
        }

    def catalogue(self, database):
        if "TarveloScans" not in pg_tables(database, with_catalogue=True):
            return []
        return [{k: v for k, v in r.items() if k not in VARYING}
                for r in rows(database, 'SELECT * FROM "TarveloScans"')]

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_native_path_stores_what_psqlodbc_stores(self):
        cases = [("classic", False), ("classic", True), ("structured", False), ("structured", True)]
        for schema, too_long in cases:
            with self.subTest(schema=schema, too_long=too_long):
                root = os.path.join(self.tmp, "tree-%s-%s" % (schema, too_long))
                self.make_tree(dict(HOSTILE, **(deep_chain(5) if too_long else deep_chain(4))), root=root)
                # A first walk sets the folders' access times, so both stores see the same.
                self.assertEqual(self.run_tarvelo(root).code, 0)
                ways = ("odbc", "native", "pg") if schema == "classic" and not too_long else ("odbc", "native")
                stored = {}
                for way in ways:
                    run, database = self.store(root, way, schema)
                    names, tables = self.tables(database, schema)
                    stored[way] = (run, names, tables, self.catalogue(database))
                odbc_run, odbc_names, odbc_tables, odbc_catalogue = stored["odbc"]
                self.assertEqual(odbc_run.code, 1 if too_long else 0, odbc_run.out + odbc_run.err)
                self.assertGreater(len(odbc_tables[next(iter(odbc_tables))]), 0)
                files = odbc_tables["files" if schema == "classic" else "data"]
                names_stored = {r["filename"] for r in files}
                self.assertIn("new\nline.txt", names_stored)
                self.assertIn("bad\ufffd\ufffd.txt", names_stored)
                self.assertIn("\\N", names_stored)
                self.assertEqual("inside.txt" in names_stored, not too_long)
                # A scan with rows left out is stored without them, and catalogued.
                self.assertEqual(len(odbc_catalogue), 1)
                for way in ways[1:]:
                    run, names, tables, catalogue = stored[way]
                    with self.subTest(way=way):
                        self.assertEqual(run.code, odbc_run.code, run.out + run.err)
                        self.assertEqual(tables, odbc_tables)
                        self.assertEqual(catalogue, odbc_catalogue)
                        # The same rows are named: the lines differ only in the tables' names.
                        def named(r, table_names):
                            text = r.out + r.err
                            for i, n in enumerate(table_names):
                                text = text.replace(n, "T%d" % i)
                            return sorted(l for l in text.splitlines() if "not stored" in l)
                        self.assertEqual(named(run, names), named(odbc_run, odbc_names))
                        if too_long:
                            self.assertTrue(named(run, names))

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_a_row_only_the_server_refuses_is_named_and_the_rest_go_in(self):
        # A shared data table made beforehand with a check no column limit
        # shows: COPY fails whole, and the row at fault is found by halves.
        root = os.path.join(self.tmp, "tree")
        self.make_tree(dict(HOSTILE, **{"f%03d.txt" % i: "" for i in range(300)}), root=root)
        self.assertEqual(self.run_tarvelo(root).code, 0)
        stored = {}
        for way in ("odbc", "native"):
            connection, database = fresh_pg_database(self)
            psql('CREATE TABLE "Shared" (FilePath VARCHAR (1024), FileName VARCHAR (255), FileSize BIGINT, '
                 'FileSizeDisk BIGINT, FileDateC INT, FileDateA INT, FileDateM INT, Category INT, Directory INT, '
                 'Readonly INT, Hidden INT, System INT, Archive INT, Temp INT, Owner VARCHAR (255), '
                 "ScanDate BIGINT, CHECK (FileName NOT LIKE 'o''neil%'))", database)
            ini = ["useodbc=1", "connectionstring=" + connection] + (["NativePostgreSQL=0"] if way == "odbc" else [])
            binary = self.install(ini, "install-" + way)
            run = self.run_tarvelo(root, "/odbc", "/dbstructured", "/datatable:Shared", binary=binary)
            data = [dict(r, scandate=None) for r in
                    rows(database, 'SELECT * FROM "Shared" ORDER BY FilePath, FileName')]
            stored[way] = (run, data)
        (odbc_run, odbc_data), (run, data) = stored["odbc"], stored["native"]
        self.assertEqual(odbc_run.code, 1, odbc_run.out + odbc_run.err)
        self.assertEqual(run.code, 1, run.out + run.err)
        self.assertIn('tarvelo: 1 row of table "Shared" was not stored (the log names each row and the cause)',
                      run.err.splitlines())
        self.assertEqual(run.err, odbc_run.err)
        self.assertEqual(len(data), 300 + 14 - 1)  # every entry but the refused one
        self.assertEqual(data, odbc_data)

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_a_table_the_server_refuses_whole_is_named_by_the_store_used(self):
        # A shared data table made beforehand without a column the rows
        # have: COPY fails for the table, not for any row, so no row is
        # named, and the failure is PostgreSQL's (libpq), not ODBC's.
        root = self.make_tree({"f%d.txt" % i: "" for i in range(5)})
        for way in ("odbc", "native"):
            connection, database = fresh_pg_database(self)
            psql('CREATE TABLE "Shared" (FilePath VARCHAR (1024), FileName VARCHAR (255))', database)
            ini = ["useodbc=1", "connectionstring=" + connection] + (["NativePostgreSQL=0"] if way == "odbc" else [])
            binary = self.install(ini, "install-" + way)
            run = self.run_tarvelo(root, "/odbc", "/dbstructured", "/datatable:Shared", binary=binary)
            self.assertEqual(run.code, 1, run.out + run.err)
            name = "ODBC" if way == "odbc" else "PostgreSQL"
            other = "PostgreSQL" if way == "odbc" else "ODBC"
            self.assertIn("tarvelo: %s export failed: " % name, run.err)
            self.assertNotIn("%s export failed" % other, run.err)
            self.assertNotIn("names each row", run.err)

    def test_an_unreachable_server_or_a_missing_connection_string_ends_the_run(self):
        root = self.make_tree({"a.txt": "1"})
        run = self.run_tarvelo(root, "/pg:host=127.0.0.1 port=1 dbname=x user=x connect_timeout=5")
        self.assertEqual(run.code, 1, run.out + run.err)
        self.assertIn("Error connecting to PostgreSQL.", run.out)
        # The library's message of several lines is one line of standard error.
        lines = run.err.splitlines()
        self.assertEqual(len(lines), 1, run.err)
        self.assertRegex(lines[0], r"^tarvelo: PostgreSQL connection failed: .*127\.0\.0\.1.*port 1 failed")
        self.assertNotIn("Scanning", run.out)
        run = self.run_tarvelo(root, "/pg:")
        self.assertEqual(run.code, 2, run.out + run.err)
        self.assertIn("/pg:CONNINFO", run.err)


if __name__ == "__main__":
    unittest.main()
