"""Names outside the ANSI code page in the growth, /top, /topfiles and fleet
reports of the Windows program follow the main reports' rule: "?" with a
count on standard error in text, character references in HTML, every name
with /utf8. custom.ini saved by Notepad in the ANSI code page is read in it."""
import os
import re

import wine_support as ws
from wine_support import WineTestCase

GROWS = "\u6570\u636e"    # grows between the scans
SHRINKS = "\u5199\u771f"  # shrinks between the scans
ROOT = "\u6811\u6728"     # the scanned folder, which the fleet report names


class ReportTextTest(WineTestCase):
    def exe_with_data_folder(self):
        """A program whose custom.ini, saved as ANSI (cp1252), puts the data
        folder in a folder named with a character beyond ASCII."""
        exe = self.private_exe()
        self.data = os.path.join(self.tmp, "Daten", "M\u00fcller")
        with open(os.path.join(os.path.dirname(exe), "custom.ini"), "wb") as f:
            f.write(("[Main]\r\nDataPath=" + ws.windows_path(self.data) + "\r\n").encode("cp1252"))
        return exe

    def scan(self, exe, tree, *switches):
        run = self.run_exe(ws.windows_path(tree), "/sqlite", "/o", *switches, exe=exe)
        self.assertEqual(run.code, 0, run.out + run.err)
        return run

    def fleet(self, exe, *switches):
        """The fleet report over the catalogue, a run of its own."""
        run = self.run_exe(*switches, exe=exe)
        self.assertEqual(run.code, 0, run.out + run.err)
        return run.err

    def read(self, name, encoding):
        with open(os.path.join(self.tmp, name), "rb") as f:
            data = f.read()
        if encoding == "utf-8-sig":
            self.assertTrue(data.startswith(b"\xef\xbb\xbf"), (name, data[:10]))
        return data.decode(encoding)

    def test_ansi_custom_ini_and_names_in_every_text_report(self):
        exe = self.exe_with_data_folder()
        tree = self.make_tree({GROWS + "/": {"a.bin": b"a" * 40000},
                               SHRINKS + "/": {"b.bin": b"b" * 90000, "c.bin": b"c" * 30000, "d.bin": b"d" * 5000}},
                              root=os.path.join(self.tmp, ROOT))
        self.scan(exe, tree)
        # The data folder is the one custom.ini names, "ü" and all.
        self.assertTrue(os.path.isfile(os.path.join(self.data, "FolderHistory", "Database", "Quorvane.db")),
                        sorted(os.listdir(os.path.join(self.tmp, "Daten"))))

        def change(n):
            with open(os.path.join(tree, GROWS, "new%d.bin" % n), "wb") as f:
                f.write(b"n" * 200000)
            os.remove(os.path.join(tree, SHRINKS, "b.bin" if n == 1 else "c.bin"))

        out = lambda name: ws.windows_path(os.path.join(self.tmp, name))  # noqa: E731
        change(1)
        run = self.scan(exe, tree, "/growth;" + out("g.txt"), "/growth;" + out("g.htm"), "/top;" + out("t.txt"),
                        "/topfiles;" + out("f.csv"))
        err = run.err + self.fleet(exe, "/fleet;" + out("fl.txt"))
        for name in ("g.txt", "t.txt", "f.csv", "fl.txt"):
            with self.subTest(report=name):
                text = self.read(name, "cp1252")
                self.assertIn("??", text)
                self.assertNotIn(ROOT, text)
                self.assertRegex(err, r"\b[1-9][0-9]* names in the report \"[^\"]*" + re.escape(name) +
                                 "\" contain characters the ANSI code page cannot show")
        page = self.read("g.htm", "cp1252")
        self.assertIn('<meta charset="windows-1252">', page)
        for name in (GROWS, SHRINKS):
            self.assertIn("".join("&#%d;" % ord(c) for c in name), page)

        change(2)
        run = self.scan(exe, tree, "/utf8", "/growth;" + out("u.txt"), "/growth;" + out("u.csv"),
                        "/top;" + out("ut.txt"), "/topfiles;" + out("uf.txt"))
        self.assertNotIn("cannot show", run.err + self.fleet(exe, "/utf8", "/fleet;" + out("ufl.csv")))
        growth = self.read("u.txt", "utf-8-sig")
        # One folder grew and the other shrank: both are named.
        for name in (GROWS, SHRINKS):
            self.assertIn(name, growth)
            self.assertIn(name, self.read("u.csv", "utf-8-sig"))
            self.assertIn(name, self.read("ut.txt", "utf-8-sig"))
        self.assertIn(GROWS + "\\new2.bin", self.read("uf.txt", "utf-8-sig"))
        self.assertIn(ROOT, self.read("ufl.csv", "utf-8-sig"))


if __name__ == "__main__":
    ws.harness.main()
