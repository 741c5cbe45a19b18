"""The Windows program under Wine against the Linux program on the same tree:
the same counts and statistics, well-formed reports, the history database,
preferences from the registry and the scan history written to it."""
import csv
import glob
import os
import sqlite3
import subprocess
import xml.etree.ElementTree as ET

import wine_support as ws
from wine_support import WineTestCase

TREE = {
    "docs/": {"a.doc": b"x" * 3000, "b.txt": b"hello", "deep/": {"c.mp3": b"m" * 2_000_000, "empty.doc": b""}},
    "pics/": {"p.jpg": b"j" * 70_000, "q.png": b"p" * 900},
    "amp&lt<gt>\"q'.txt": b"markup",
    "caf\u00e9 \u4e2d.txt": b"non-ascii",
    ".hidden.cfg": b"h" * 10,
    "big.bin": b"\0" * 1_500_000,
    "tmp.TMP": b"t",
    "emptydir/": {},
}


def figures(xml_path):
    """The figures both builds must agree on, from the XML report."""
    root = ET.parse(xml_path).getroot()
    info = root.find("information")
    out = {k: info.findtext(k) for k in ("numberfiles", "numberfolders", "sizeoffiles")}
    for element in root.iter("category"):
        out["category " + element.get("name")] = (element.findtext("numberfiles"), element.findtext("sizeoffiles"))
    for element in root.iter("magnitude"):
        out["band " + element.get("name")] = (element.findtext("numberoffiles"), element.findtext("sizeoffiles"))
    return out


def charts(html_path):
    """{image kind: (width, height, bit depth, colour type)} of the report's
    PNG images; the kind is the file name without its time stamp."""
    folder = os.path.join(os.path.dirname(html_path), "data")
    out = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            head = f.read(26)
        assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", name
        kind = name[:-len("yyyymmddhhmmss.png")]
        out[kind] = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"), head[24], head[25])
    return out


class WindowsBuildTest(WineTestCase):
    def reports(self, folder, windows):
        """Runs one build over `folder`; returns the paths of its reports."""
        out = os.path.join(self.tmp, "win" if windows else "linux")
        os.makedirs(out)
        names = {k: os.path.join(out, "out." + k) for k in ("csv", "xml", "htm", "txt")}
        p = ws.windows_path if windows else (lambda x: x)
        args = [p(folder), "/csv{1};" + p(names["csv"]), "/xml;" + p(names["xml"]),
                "/htm;" + p(names["htm"]), "/txt;" + p(names["txt"]), "/sqlite"]
        run = self.run_exe(*args) if windows else self.run_tarvelo(*args, binary=ws.LINUX_BIN)
        self.assertEqual(run.code, 0, run.out + run.err)
        return names, run

    def test_same_figures_as_the_linux_build_and_well_formed_reports(self):
        tree = self.make_tree(TREE)
        win, run = self.reports(tree, windows=True)
        linux, _ = self.reports(tree, windows=False)
        self.assertIn("Scanning: " + ws.windows_path(tree) + "\\", run.out)
        self.assertIn("Writing to SQlite database... \\FolderHistory\\Database\\Quorvane.db", run.out)
        self.assertEqual(figures(win["xml"]), figures(linux["xml"]))
        fig = figures(win["xml"])
        self.assertEqual((fig["numberfiles"], fig["numberfolders"]), ("11", "4"))

        lint = subprocess.run(["xmllint", "--noout", win["xml"]], capture_output=True)
        self.assertEqual(lint.returncode, 0, lint.stderr)
        # Reports are in the ANSI code page (windows-1252 under Wine's default locale).
        with open(win["csv"], newline="", encoding="cp1252") as f:
            rows = list(csv.reader(f))
        with open(linux["csv"], newline="", encoding="utf-8") as f:
            linux_rows = list(csv.reader(f))
        self.assertEqual(rows[0], linux_rows[0])
        size = rows[0].index("Size (bytes)")
        ansi = lambda name: name.encode("cp1252", "replace").decode("cp1252")  # noqa: E731
        self.assertEqual(sorted((r[0], r[size]) for r in rows[1:]),
                         sorted((ansi(r[0]), r[size]) for r in linux_rows[1:]))
        names = {r[0] for r in rows[1:]}
        self.assertIn("caf\u00e9 ?.txt", names)  # what the code page cannot hold is "?"
        self.assertIn("amp&lt<gt>\"q'.txt", names)
        paths = {r[1] for r in rows[1:]}
        self.assertIn(ws.windows_path(tree) + "\\docs\\deep", paths)
        with open(win["txt"], "rb") as f:
            text = f.read()
        self.assertIn(b"\r\n", text)
        with open(win["htm"], "rb") as f:
            self.assertIn(b"</html>", f.read().lower())
        # The same charts, each a PNG of the same size and form as on Linux.
        self.assertEqual(charts(win["htm"]), charts(linux["htm"]))
        self.assertGreaterEqual(len(charts(win["htm"])), 3)

        # The history database under the data folder of the Wine user reads back.
        db = os.path.join(ws.prefix_user_folder(), "quorvane", "FolderHistory", "Database", "Quorvane.db")
        with sqlite3.connect(db) as con:
            tables = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table'")]
            self.assertTrue(tables)
            counts = {t: con.execute(f'SELECT count(*) FROM "{t}"').fetchone()[0] for t in tables}
            # The scan's file table holds a row for each of its entries.
            self.assertIn(15, counts.values())

    def test_links_to_folders_are_not_entered(self):
        tree = self.make_tree({"real/": {"f.txt": b"abc"}})
        os.symlink(os.path.join(tree, "real"), os.path.join(tree, "link"))
        os.symlink(tree, os.path.join(tree, "real", "loop"))  # followed, this would never end
        names, run = self.reports(tree, windows=True)
        fig = figures(names["xml"])
        # Wine shows a link to a folder as a folder with a reparse point: it is
        # counted as a folder and never walked into.
        self.assertEqual(fig["numberfiles"], "1")
        self.assertEqual(fig["numberfolders"], "3")
        with open(names["csv"], newline="", encoding="cp1252") as f:
            paths = [r[1] for r in list(csv.reader(f))[1:]]
        inside = [p for p in paths if p.startswith(ws.windows_path(tree) + "\\link\\") or "\\loop\\" in p]
        self.assertEqual(inside, [])

    def test_registry_preferences_and_scan_history(self):
        key = "HKCU\\software\\kestrovia\\Quorvane8"
        self.addCleanup(self.reg, "delete", key, "/f")
        tree = self.make_tree({"a.doc": b"x"})
        code, out = self.reg("add", key, "/v", "TypeDescriptions1", "/t", "REG_SZ", "/d", "Ledgers", "/f")
        self.assertEqual(code, 0, out)
        xml_out = os.path.join(self.tmp, "r.xml")
        run = self.run_exe(ws.windows_path(tree), "/xml;" + ws.windows_path(xml_out), "/sqlite",
                           "/updatescanhistory")
        self.assertEqual(run.code, 0, run.out + run.err)
        names = [c.get("name") for c in ET.parse(xml_out).getroot().iter("category")]
        self.assertIn("Ledgers", names)
        code, out = self.reg("query", key + "\\SinglePaths")
        self.assertEqual(code, 0, out)
        self.assertIn("PathX0", out)
        self.assertIn(ws.windows_path(tree) + "\\", out)

        # A value of the wrong type names key, value and type, as on Linux: the
        # run does not start, /test lists it.
        self.reg("add", key, "/v", "Language", "/t", "REG_SZ", "/d", "seven", "/f")
        run = self.run_exe(ws.windows_path(tree))
        wrong = ('the value "Language" of HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8 has the wrong '
                 'type: a number (REG_DWORD) expected')
        self.assertEqual(run.code, 2, run.out + run.err)
        self.assertIn("tarvelo: " + wrong, run.err)
        run = self.run_exe(ws.windows_path(tree), "/test")
        self.assertEqual(run.code, 1, run.out + run.err)
        self.assertIn("ERROR " + wrong, run.out)

    def test_log_beside_the_program_else_in_local_application_data(self):
        tree = self.make_tree({"a.doc": b"x"})
        # A folder name the ANSI code page cannot hold.
        exe = self.private_exe(folder_name="inst \u4e2d\u00e9")
        run = self.run_exe(ws.windows_path(tree), exe=exe)
        self.assertEqual(run.code, 0, run.out + run.err)
        beside = glob.glob(os.path.join(os.path.dirname(exe), "logs", "tarvelo_*.log"))
        self.assertEqual(len(beside), 1)
        with open(beside[0], encoding="utf-8") as f:
            self.assertIn("Tarvelo 64-bit is alive!", f.read())  # the build is 64-bit

        # A file where the logs folder should be: the folder cannot be made.
        os.remove(beside[0])
        os.rmdir(os.path.dirname(beside[0]))
        open(os.path.join(os.path.dirname(exe), "logs"), "w").close()
        local = os.path.join(ws.prefix_user_folder(), "AppData", "Local", "tarvelo", "logs")
        before = set(glob.glob(os.path.join(local, "tarvelo_*.log")))
        run = self.run_exe(ws.windows_path(tree), exe=exe)
        self.assertEqual(run.code, 0, run.out + run.err)
        made = set(glob.glob(os.path.join(local, "tarvelo_*.log"))) - before
        self.assertEqual(len(made), 1, (run.out, sorted(os.listdir(local)), os.listdir(os.path.dirname(exe))))
        for log in made:
            os.remove(log)


if __name__ == "__main__":
    ws.harness.main()
