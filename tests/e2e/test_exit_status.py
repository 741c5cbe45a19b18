"""How a run ends: the exit status a scheduler can trust, and every error on
standard error with its object and cause, with /o or without."""
import glob
import os
import re
import shutil

import harness
from db_support import odbc_install

I = "      "


class RefusedCommandLineTest(harness.TarveloTestCase):
    def log_of(self, binary):
        logs = glob.glob(os.path.join(os.path.dirname(binary), "logs", "tarvelo_*.log"))
        self.assertEqual(len(logs), 1, logs)
        with open(logs[0], encoding="utf-8", errors="replace") as f:
            return f.read()

    def test_unknown_switch_or_second_folder_ends_the_run_before_the_scan(self):
        tree = self.make_tree({"a.txt": "x"})
        other = self.make_tree({}, root=os.path.join(self.tmp, "other"))
        cases = [(["/sqllite"], ["unknown switch: /sqllite (did you mean /sqlite?)"]),
                 (["/csv;r.csv", "/SQLLITE", "-x"], ["unknown switch: /SQLLITE (did you mean /sqlite?)",
                                                     "unknown switch: -x (did you mean /x?)"]),
                 ([other, "/o"], ['a second folder argument: "%s"' % other]),
                 (["more data"], ['a second folder argument: "more data"'])]
        for switches, named in cases:
            with self.subTest(switches=switches):
                binary = self.private_install()
                run = self.run_tarvelo(tree, *switches, binary=binary)
                self.assertEqual(run.code, 2, run.out + run.err)
                self.assertEqual(run.out, "")
                lines = run.err.splitlines()
                self.assertEqual(lines[:-1], ["tarvelo: " + n + ("" if "second" not in n else
                                                                 " (one folder is scanned per run)")
                                              for n in named])
                self.assertTrue(lines[-1].startswith("tarvelo: usage: tarvelo FOLDER"), lines)
                # Nothing was scanned or written.
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "r.csv")))
                log = self.log_of(binary)
                self.assertNotIn("Scan started", log)
                self.assertIn("the command line was refused", log)
                shutil.rmtree(os.path.dirname(binary))

    def test_known_switches_of_every_kind_pass(self):
        tree = self.make_tree({"a.txt": "x"})
        run = self.run_tarvelo(tree, "/o", "/p", "/Debug", "/nouser", "/notemp", "/x",
                               "/threads:2", "/csv;%s/a.csv" % self.tmp, "/sum")
        self.assertEqual((run.code, run.err), (0, ""), run.out)

    def test_parameter_test_counts_what_a_run_would_refuse(self):
        tree = self.make_tree({})
        run = self.run_tarvelo(tree, "/test", "/sqllite")
        self.assertEqual(run.code, 1, run.out)
        self.assertIn("\n" + I + 'Unknown command "/sqllite" (did you mean /sqlite?)\n', run.out)
        self.assertTrue(run.out.endswith("\n    Errors found :(\n\n"), run.out)
        # A report whose folder is missing, or cannot be written, is an error too.
        locked = os.path.join(self.tmp, "locked")
        os.mkdir(locked, 0o555)
        self.addCleanup(os.chmod, locked, 0o755)
        run = self.run_tarvelo(tree, "/test", "/csv;%s/no/r.csv" % self.tmp, "/txt;%s/r.txt" % locked,
                               "/xml;%s/r.xml" % self.tmp)
        self.assertEqual(run.code, 1, run.out)
        self.assertIn(I + "         ERROR Report folder cannot be written (No such file or directory): %s/no/"
                      % self.tmp, run.out)
        if os.geteuid() != 0:
            self.assertIn(I + "         ERROR Report folder cannot be written (Permission denied): %s/" % locked,
                          run.out)
        self.assertEqual(run.out.count("ERROR Report folder"), 1 if os.geteuid() == 0 else 2, run.out)


class QuietErrorsTest(harness.TarveloTestCase):
    """With /o standard output stays empty, and each error still reaches
    standard error with its cause."""

    def test_report_that_cannot_be_written(self):
        tree = self.make_tree({"a.txt": "x"})
        missing = os.path.join(self.tmp, "missing")
        # A missing report folder is found before the scan.
        run = self.run_tarvelo(tree, "/o", "/htm;%s/r.htm" % missing, "/csv;%s/ok.csv" % self.tmp)
        self.assertEqual((run.code, run.out), (2, ""))
        self.assertEqual(run.err.splitlines()[0], 'tarvelo: "/htm;%s/r.htm": cannot write in the folder '
                         '"%s/": No such file or directory' % (missing, missing))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "ok.csv")))
        if os.path.exists("/dev/full"):
            run = self.run_tarvelo(tree, "/o", "/txt;/dev/full")
            self.assertEqual((run.code, run.out), (1, ""))
            self.assertEqual(run.err, 'tarvelo: Cannot write "/dev/full": No space left on device\n')

    def test_missing_folder(self):
        for folder, cause in ((os.path.join(self.tmp, "gone"), "No such file or directory"),
                              (self.make_tree({"f": "x"}) + "/f", "Not a directory")):
            run = self.run_tarvelo(folder, "/o")
            self.assertEqual((run.code, run.out), (1, ""))
            self.assertEqual(run.err, 'tarvelo: folder not found: "%s/": %s\n' % (folder, cause))

    def test_history_database_that_cannot_be_opened(self):
        tree = self.make_tree({})
        database = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        os.makedirs(database)  # a folder where the database file belongs
        run = self.run_tarvelo(tree, "/o", "/sqlite")
        self.assertEqual((run.code, run.out), (1, ""))
        self.assertRegex(run.err, r'^tarvelo: .*EDatabaseError: "%s" is a folder, not a regular file\n$'
                         % re.escape(database))

    def test_odbc_connection_that_fails(self):
        tree = self.make_tree({})
        cases = [("Driver={No Such Driver};Database=x", r"\[01000\] .*Can't open lib 'No Such Driver'"),
                 ("DSN=nosuchsource", r"\[IM002\] .*Data source name not found"),
                 ("", r"no connection string")]
        for connection, cause in cases:
            with self.subTest(connection=connection):
                binary = odbc_install(self, connection)
                run = self.run_tarvelo(tree, "/odbc", "/o", binary=binary)
                self.assertEqual((run.code, run.out), (1, ""))
                self.assertRegex(run.err, r"^tarvelo: ODBC connection failed: %s.*\n$" % cause)
                shutil.rmtree(os.path.dirname(binary))


class UnreadableConfigurationTest(harness.TarveloTestCase):
    def write_registry(self, *values):
        folder = os.path.join(self.home, ".config", "kestrovia")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "registry.reg"), "w") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8]\r\n")
            f.write("".join(v + "\r\n" for v in values))
        return os.path.join(folder, "registry.reg")

    def test_broken_custom_ini_ends_the_run_naming_file_and_line(self):
        tree = self.make_tree({"a.txt": "x"})
        binary = self.private_install()
        ini = os.path.join(os.path.dirname(binary), "custom.ini")
        cases = [(b"[Tarvelo]\nThreads=2\n[Main\nuseodbc=0\n", 3,
                  'the section header "[Main" has no closing "]"'),
                 (b"; settings\r\n\x7fELF\x02\x01\x00\x00junk\r\nmore junk\r\n", 2,
                  "control characters or NUL bytes: not a text file (and 1 more line)")]
        for content, line, what in cases:
            with self.subTest(content=content):
                with open(ini, "wb") as f:
                    f.write(content)
                run = self.run_tarvelo(tree, "/csv;%s/r.csv" % self.tmp, binary=binary)
                self.assertEqual(run.code, 2, run.out + run.err)
                self.assertEqual(run.err, 'tarvelo: cannot read "%s", line %d: %s\n' % (ini, line, what))
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "r.csv")))
                # /test lists it among its errors and goes on.
                run = self.run_tarvelo(tree, "/test", binary=binary)
                self.assertEqual(run.code, 1, run.out)
                self.assertIn('\n%sERROR cannot read "%s", line %d: ' % (I, ini, line), run.out)
                self.assertIn("\n    Reports\n", run.out)
        # A bad value of a known key is no broken file: its message and fallback stay.
        with open(ini, "w") as f:
            f.write("[Tarvelo]\nThreads=abc\n")
        run = self.run_tarvelo(tree, "/o", binary=binary)
        self.assertEqual((run.code, run.err), (0, ""))

    def test_registry_value_of_the_wrong_type_names_key_value_and_type(self):
        tree = self.make_tree({})
        key = "HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8"
        for value, expected in (('"DateFormat"="two"', "a number (REG_DWORD)"),
                                ('"Prefs_XMLOutput"=dword:00000001', "text (REG_SZ)"),
                                ('"DateFormat"=hex:01,00,00,00', "a number (REG_DWORD)")):
            with self.subTest(value=value):
                store = self.write_registry(value)
                name = value.split("=")[0].strip('"')
                run = self.run_tarvelo(tree, "/o")
                self.assertEqual((run.code, run.out), (2, ""))
                self.assertEqual(run.err, 'tarvelo: the value "%s" of %s in "%s" has the wrong type: %s expected\n'
                                 % (name, key, store, expected))
                run = self.run_tarvelo(tree, "/test")
                self.assertEqual(run.code, 1, run.out)
                self.assertIn(I + 'ERROR the value "%s" of %s' % (name, key), run.out)
                self.assertIn("\n    Database\n", run.out)
        # A registry file that is malformed at all is named with its line.
        store = self.write_registry('"Language"=dword:zz')
        run = self.run_tarvelo(tree)
        self.assertEqual(run.code, 2, run.out + run.err)
        self.assertRegex(run.err, r'^tarvelo: cannot read "%s", line 4: ' % re.escape(store))


if __name__ == "__main__":
    harness.main()
