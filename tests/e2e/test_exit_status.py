"""How a run ends: the exit status a scheduler can trust, and every error on
standard error with its object and cause, with /o or without."""
import glob
import os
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
        cases = [(["/sqllite"], ["unknown switch: /sqllite"]),
                 (["/csv;r.csv", "/SQLLITE", "-x"], ["unknown switch: /SQLLITE", "unknown switch: -x"]),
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
        run = self.run_tarvelo(tree, "/o", "/p", "/Debug", "/nouser", "/notemp", "/odbc=1",
                               "/threads:2", "/csv;%s/a.csv" % self.tmp, "/sum")
        self.assertEqual((run.code, run.err), (0, ""), run.out)

    def test_parameter_test_counts_what_a_run_would_refuse(self):
        tree = self.make_tree({})
        run = self.run_tarvelo(tree, "/test", "/sqllite")
        self.assertEqual(run.code, 1, run.out)
        self.assertIn("\n" + I + 'Unknown command "/sqllite"\n', run.out)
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
        run = self.run_tarvelo(tree, "/o", "/htm;%s/r.htm" % missing, "/csv;%s/ok.csv" % self.tmp)
        self.assertEqual((run.code, run.out), (1, ""))
        self.assertEqual(run.err, 'tarvelo: cannot write "%s/r.htm": No such file or directory\n' % missing)
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "ok.csv")))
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


if __name__ == "__main__":
    harness.main()
