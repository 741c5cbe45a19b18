"""Names typed on the Windows command line reach the program whole: a folder
or report named outside the ANSI code page, a quoted folder ending in a
backslash; the console shows such names, and redirected output is UTF-8."""
import os
import subprocess

import wine_support as ws
from wine_support import WineTestCase

CAFE = "caf\u00e9"
CJK = "\u6570\u636e"  # "data"


class CommandLineTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.tmp, "t")
        for name in (CAFE, CJK, "with space"):
            os.makedirs(os.path.join(self.root, name, "sub"))
            with open(os.path.join(self.root, name, "sub", "f.txt"), "wb") as f:
                f.write(b"x" * 1000)
        os.makedirs(os.path.join(self.root, "emoji\U0001F600"))

    def test_folders_named_outside_the_code_page_are_scanned(self):
        for name in (CAFE, CJK):
            with self.subTest(name=name):
                folder = ws.windows_path(os.path.join(self.root, name))
                run = self.run_exe(folder, "/sum")
                self.assertEqual(run.code, 0, run.out + run.err)
                self.assertIn("Scanning: " + folder + "\\", run.out)
                self.assertNotIn("Folder not found", run.out)

    def test_report_names_are_written_as_typed(self):
        for name in ("r\u00e9sum\u00e9.txt", CJK + ".txt"):
            with self.subTest(name=name):
                report = os.path.join(self.tmp, name)
                run = self.run_exe(ws.windows_path(os.path.join(self.root, CAFE)), "/txt;" + ws.windows_path(report))
                self.assertEqual(run.code, 0, run.out + run.err)
                self.assertTrue(os.path.isfile(report), os.listdir(self.tmp))

    def test_quoted_folder_with_final_backslash_keeps_its_switches(self):
        # What completion types: the closing quote after the final backslash.
        # A batch file hands the line to the program as typed.
        folder = ws.windows_path(os.path.join(self.root, "with space"))
        report = os.path.join(self.tmp, "out.txt")
        for line in ('"%s\\" /txt;%s /o' % (folder, ws.windows_path(report)),
                     '"%s\\\\" /txt;%s /o' % (folder, ws.windows_path(report))):
            with self.subTest(line=line):
                if os.path.exists(report):
                    os.remove(report)
                batch = os.path.join(self.tmp, "run.bat")
                with open(batch, "w", newline="") as f:
                    f.write("@%s %s\r\n" % (ws.windows_path(ws.EXE), line))
                code, out, err = ws.wine("cmd", "/c", ws.windows_path(batch))
                self.assertNotIn("Folder not found", out)
                self.assertTrue(os.path.isfile(report), out + err)
                with open(report, "rb") as f:
                    self.assertIn(b"with space", f.read())

    def test_errors_name_the_path_and_the_systems_cause(self):
        """A missing drive reads like any missing folder (status 1), and a
        report whose folder cannot take it says why before the scan (status
        2), as on Linux: one line each."""
        folder = ws.windows_path(os.path.join(self.root, CAFE))
        cases = [(("Q:\\gone",), 1, r'^tarvelo: folder not found: "Q:\\gone\\": \S.*\r?\n$'),
                 ((ws.windows_path(os.path.join(self.root, "missing")),), 1,
                  r'^tarvelo: folder not found: "Z:.*\\missing\\": \S.*\r?\n$'),
                 ((folder, "/txt;" + ws.windows_path(os.path.join(self.tmp, "no", "such", "r.txt"))), 2,
                  r'^tarvelo: "/txt;Z:.*\\no\\such\\r\.txt": cannot write in the folder '
                  r'"Z:.*\\no\\such\\": \S.*\r?\n')]
        for args, code, line in cases:
            with self.subTest(args=args):
                run = self.run_exe(*args, "/o")
                self.assertEqual(run.code, code, run.out + run.err)
                self.assertRegex(run.err, line)
                self.assertNotIn("(null)", run.err)
                self.assertNotRegex(run.err, r": \r?\n")  # a cause follows every colon

    def test_listing_shows_every_name_as_utf8_when_redirected(self):
        run = self.run_exe(ws.windows_path(self.root), "/listroot")
        for name in (CAFE, CJK, "emoji\U0001F600"):
            self.assertIn(name + "\\", run.out)
        self.assertNotIn("\ufffd", run.out)

    def test_listing_shows_every_name_on_a_console(self):
        # `script` gives Wine a terminal, so the program writes to a console.
        command = "wine %s %s /listroot" % (ws.EXE, ws.windows_path(self.root).replace("\\", "\\\\"))
        proc = subprocess.run(["script", "-qec", command, "/dev/null"], capture_output=True,
                              env=ws.wine_env(), cwd=self.tmp, timeout=300, stdin=subprocess.DEVNULL)
        out = proc.stdout.decode("utf-8", "replace")
        for name in (CAFE, CJK):
            self.assertIn(name, out)


if __name__ == "__main__":
    ws.harness.main()
