"""/test: what a run would do, reported without scanning or writing anything."""
import hashlib
import os
import re
import sqlite3
import unittest

import harness
from db_support import PG_CONNECTION, PG_SKIP_REASON, connection_as, fresh_pg_database, pg_role, pg_tables, psql

I = "      "
DEFAULT_THREADS = min((os.cpu_count() or 0) + 1, 16)


class ParameterTest(harness.TarveloTestCase):
    def test_a_plain_run_reports_every_section_without_errors(self):
        tree = self.make_tree({"a.txt": "x"})
        run = self.run_tarvelo(tree, "/test")
        self.assertEqual(run.code, 0, run.err)
        # Why that many: a local disk, with the count a share would get.
        self.assertRegex(run.out.split("\n")[8], r"^ {8}%d threads? \(one per processor and one more\): the folder "
                         r"is on a local file system \(\w+\); a network or FUSE file system mounted inside it "
                         r"gets 32 threads\.$" % DEFAULT_THREADS)
        self.assertEqual(run.out, "\n".join([
            "", "    Testing parameters...", "",
            I + "Folder Exists (%s)" % tree, "",
            I + "Will gather user name information.",
            I + "Will process temporary file stats.",
            I + "Will walk the folder tree with %d thread%s." % (DEFAULT_THREADS, "" if DEFAULT_THREADS == 1 else "s"),
            run.out.split("\n")[8],
            I + "Will count a file with several names (hard links) once.",
            I + "Will enter folders on other file systems.",
            I + "No exclude patterns.",
            "",
            "    Reports", "", I + "No report parameters found.", "",
            "    Database", "", I + "No database update options set.",
            I + "Will not update scan history file.", "",
            "", "", ""]))

    def test_missing_folder_is_an_error(self):
        run = self.run_tarvelo("/test")  # /test itself is the folder
        self.assertEqual(run.code, 1)
        self.assertIn("\n" + I + "ERROR Folder not found (/test)\n", run.out)
        self.assertTrue(run.out.endswith("\n    Errors found :(\n\n"), run.out)

    def test_options_reports_and_unknown_arguments(self):
        tree = self.make_tree({})
        out_dir = os.path.join(self.tmp, "out")
        run = self.run_tarvelo(tree, "/TEST", "/NoUser", "/notemp", "/foo",
                               "/csv{0};%s/a_$yyyy.csv" % out_dir, "/txt;t.txt", "/html{1}",
                               "/xml;x.xml", "/xfl{0};l.xml", "/sum", "/open", "/p", "/Debug", "odd arg")
        # Arguments a run would refuse, and a report folder that is missing, are errors.
        self.assertEqual(run.code, 1, run.out)
        lines = run.out.split("\n")
        self.assertIn(I + "Will not gather user name information (optimisation).", lines)
        self.assertIn(I + "Will not process temporary file stats (optimisation).", lines)
        start = lines.index("    Reports") + 2
        reports = lines[start:lines.index("", start)]
        self.assertEqual(len(reports), 7, reports)
        self.assertRegex(reports[0], r"^ {6}CSV  : %s/a_20\d\d\.csv$" % re.escape(out_dir))
        self.assertEqual(reports[1], I + "         ERROR Report folder cannot be written "
                                         "(No such file or directory): %s/" % out_dir)
        self.assertEqual(reports[2], I + "Text : t.txt")
        self.assertRegex(reports[3], r"^ {6}HTML : %sTarvelo/Reports/[^/]+/HTML/qvcom_\d{8}_\d{6}\.htm$"
                         % re.escape(run.data_folder))
        self.assertEqual(reports[4:], [I + "XML  : x.xml", I + "XML  : (file list) l.xml", I + "Summary"])
        self.assertEqual([l for l in lines if "Unknown command" in l],
                         [I + 'Unknown command "/foo"', I + 'Unknown command "odd arg"'])
        self.assertTrue(run.out.endswith("\n    Errors found :(\n\n"), run.out)
        # Nothing was written.
        self.assertFalse(os.path.exists(out_dir))
        for name in ("t.txt", "x.xml", "l.xml"):
            self.assertFalse(os.path.exists(os.path.join(self.tmp, name)))

    def test_walk_threads_from_the_switch_else_custom_ini(self):
        tree = self.make_tree({})
        binary = self.private_install()
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Tarvelo]\nThreads=5\n")
        cases = [((), "with 5 threads."),
                 (("/Threads:3",), "with 3 threads."),
                 (("/threads:1",), "with 1 thread."),
                 (("/threads:0",), "with %d thread" % DEFAULT_THREADS)]
        for extra, want in cases:
            run = self.run_tarvelo(tree, "/test", *extra, binary=binary)
            self.assertIn(I + "Will walk the folder tree " + want, run.out, extra)
            self.assertNotIn("Unknown command", run.out)
        self.assertIn('Not a number of threads (1 or more): /threads:0; using %d.' % DEFAULT_THREADS, run.out)

    def test_sqlite_and_scan_history_files(self):
        tree = self.make_tree({})
        run = self.run_tarvelo(tree, "/test", "/sqlite", "/updatescanhistory")
        lines = run.out.split("\n")
        data = run.data_folder
        self.assertIn(I + "Using Quorvane database structure", lines)
        self.assertIn(I + "SQlite database not found; will be created.", lines)
        at = lines.index(I + 'Will update scan history file "%sscanhistory.dat".' % data)
        self.assertEqual(lines[at + 1], " " * 36 + "File not found, will be created")
        self.assertFalse(os.path.exists(data + "scanhistory.dat"))
        self.assertFalse(os.path.exists(data + "FolderHistory/Database/Quorvane.db"))
        # Once both files are there (/test made no folder of the data folder).
        os.makedirs(data + "FolderHistory/Database", exist_ok=True)
        open(data + "scanhistory.dat", "w").close()
        open(data + "FolderHistory/Database/Quorvane.db", "w").close()
        run = self.run_tarvelo(tree, "/test", "/sqlite", "/dbstructured", "/updatescanhistory")
        lines = run.out.split("\n")
        self.assertEqual(run.code, 0)
        self.assertIn(I + "Using alternative database structure", lines)
        self.assertIn(I + "SQlite database found.", lines)
        self.assertIn(" " * 36 + "File exists", lines)

    def write_custom_ini(self, binary, connection):
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Main]\nuseodbc=1\nconnectionstring=%s\n" % connection)

    def test_unreachable_odbc_source_is_an_error(self):
        tree = self.make_tree({})
        binary = self.private_install()
        for ini in (None, "Driver={No Such Driver};Database=x"):
            for schema in ([], ["/dbstructured"]):
                with self.subTest(ini=ini, schema=schema):
                    if ini:
                        self.write_custom_ini(binary, ini)
                    run = self.run_tarvelo(tree, "/test", "/odbc", *schema, binary=binary)
                    self.assertEqual(run.code, 1)
                    self.assertIn("\n" + I + "Error connecting via ODBC.\n", run.out)
                    self.assertNotIn("Table Name", run.out)
                    self.assertTrue(run.out.endswith("\n    Errors found :(\n\n"), run.out)

    def test_reachable_odbc_source_is_tried_and_left_untouched(self):
        tree = self.make_tree({})
        binary = self.private_install()
        database = os.path.join(self.tmp, "odbc.db")
        self.write_custom_ini(binary, "Driver=SQLite3;Database=%s" % database)
        run = self.run_tarvelo(tree, "/test", "/odbc", binary=binary)
        self.assertEqual(run.code, 0, run.out)
        self.assertIn("\n" + I + "ODBC connection okay.\n", run.out)
        self.assertNotIn("Table Name", run.out)
        self.assertNotIn("Errors found", run.out)
        if os.path.exists(database):
            tables = sqlite3.connect(database).execute("select name from sqlite_master").fetchall()
            self.assertEqual(tables, [])

    def test_structured_schema_shows_the_table_names_a_run_would_use(self):
        tree = self.make_tree({})
        binary = self.private_install()
        database = os.path.join(self.tmp, "odbc.db")
        self.write_custom_ini(binary, "Driver=SQLite3;Database=%s" % database)
        run = self.run_tarvelo(tree, "/test", "/odbc", "/dbstructured", binary=binary)
        self.assertEqual(run.code, 0, run.out)
        lines = run.out.split("\n")
        at = lines.index(I + "ODBC connection okay.")
        self.assertEqual(lines[at - 1], I + "Using alternative database structure")
        self.assertEqual(lines[at + 1:at + 4], [I + "System Table Name not set, using default",
                                                I + "System Table Name: QuorvaneSystem",
                                                I + "Data Table Name not set, using default"])
        # The default data table: the digest of the scan path as given (no
        # upper-casing), then the scan date and time.
        digest = hashlib.md5((tree + "/").encode()).hexdigest().upper()
        self.assertRegex(lines[at + 4], r"^ {6}Data Table Name: %s20\d{12}$" % digest)
        # The names given apply only with /dbstructured; the last one counts.
        run = self.run_tarvelo(tree, "/test", "/odbc", "/dbstructured", "/systemtable:A",
                               "/systemtable:Sys", "/datatable;Scans", binary=binary)
        lines = run.out.split("\n")
        at = lines.index(I + "ODBC connection okay.")
        self.assertEqual(lines[at + 1:at + 3], [I + "System Table Name: Sys", I + "Data Table Name: Scans"])
        self.assertEqual(run.code, 0, run.out)
        if os.path.exists(database):
            tables = sqlite3.connect(database).execute("select name from sqlite_master").fetchall()
            self.assertEqual(tables, [])


@unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
class StoreRightsTest(harness.TarveloTestCase):
    """/test with a central store tries the rights a scan needs there, and
    says no more than a scan would find: /test fails exactly where the same
    scan fails, and leaves no table behind."""

    def test_rights_a_scan_needs_are_tried(self):
        tree = self.make_tree({"a.txt": "x", "sub/": {"b.txt": "yy"}})
        shared = ["/dbstructured", "/datatable:scans"]
        refused = 'permission denied for table %s'
        cases = [
            # what the role may do, the arguments, the rights refused (table, right, message)
            ("no CREATE on the schema", [], [], [(None, "CREATE TABLE", "permission denied for schema public")]),
            ("CREATE on the schema", ['GRANT CREATE ON SCHEMA public TO "%s"'], [], []),
            ("read only on the shared tables", ['GRANT SELECT ON ALL TABLES IN SCHEMA public TO "%s"'], shared,
             [("QuorvaneSystem", "INSERT", refused % "QuorvaneSystem"), ("scans", "INSERT", refused % "scans"),
              ("scans", "DELETE", refused % "scans"), ("TarveloScans", "INSERT", refused % "TarveloScans"),
              ("TarveloScans", "UPDATE", refused % "TarveloScans")]),
        ]
        binary = self.private_install()
        for what, grants, args, expected in cases:
            for way in ("pg", "psqlodbc"):
                with self.subTest(what=what, way=way):
                    connection, database = fresh_pg_database(self)
                    owner = "/pg:host=%s port=%s user=%s dbname=%s" % (
                        os.environ["TARVELO_PG_HOST"], os.environ["TARVELO_PG_PORT"],
                        os.environ["TARVELO_PG_USER"], database)
                    if args:  # the shared tables, made by their owner
                        self.assertEqual(self.run_tarvelo(tree, owner, *args).code, 0)
                    role = pg_role(self, database, grants)
                    odbc = connection_as(connection, role)
                    with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
                        f.write("[Main]\nuseodbc=1\nconnectionstring=%s\nNativePostgreSQL=0\n" % odbc)
                    store = ["/odbc"] if way == "psqlodbc" else [
                        owner.replace("user=" + os.environ["TARVELO_PG_USER"], "user=" + role)]
                    before = pg_tables(database, with_catalogue=True)
                    run = self.run_tarvelo(tree, "/test", *store, *args, binary=binary)
                    self.assertEqual(pg_tables(database, with_catalogue=True), before)
                    errors = [line for line in run.out.split("\n") if line.startswith(I + "ERROR")]
                    self.assertEqual(len(errors), len(expected), run.out)
                    for line, (table, right, message) in zip(errors, expected):
                        self.assertTrue(line.startswith(I + "ERROR the store refuses " + right +
                                                        (' on table "%s"' % table if table else "") + ", "), line)
                        self.assertIn(message, line)
                    self.assertIn("connection okay.", run.out)
                    self.assertEqual(run.code, 1 if expected else 0, run.out)
                    self.assertEqual("Errors found :(" in run.out, bool(expected))
                    # The scan itself: it fails where /test said it would.
                    scan = self.run_tarvelo(tree, *store, *args, binary=binary)
                    self.assertEqual(scan.code, 1 if expected else 0, scan.out + scan.err)


if __name__ == "__main__":
    harness.main()
