"""Comparisons with the scan before count a file with several names (hard
links) by the run's rule on both sides, as the text report counts it: an
unchanged tree shows no change in the growth report nor in the treemap
page's data, in both schemas; and a folder whose name is not UTF-8 is found
again in the stored scan."""
import json
import os
import re
import shutil
import subprocess
import unittest

import harness
from test_growth_history import csv_sections
from db_support import (PG_CONNECTION, PG_SKIP_REASON, fresh_pg_database, history_database,
                        odbc_install, psql, sqlite_rows)

DAY = 86400
T0 = 1772359200  # 2026-03-01 10:00:00 UTC
BIG = 1 << 20


def treemap_folders(path):
    """The page's own data, read back: each folder's path with its size now
    and in the scan before."""
    with open(path, "rb") as f:
        page = f.read().decode("utf-8")
    data = json.loads(re.search(r'id="tm-data">(.*?)</script>', page, re.S).group(1))
    folders, names = data["folders"], data["names"]
    paths = []
    for k in range(folders["count"]):
        parent = folders["parent"][k]
        name = names[folders["name"][k]]
        paths.append(name if parent < 0 else paths[parent] + "/" + name)
    return {paths[k][len(paths[0]):] or "/": (folders["size"][k], folders["before"][k])
            for k in range(folders["count"])}


class HardLinkComparisonTest(harness.TarveloTestCase):
    def run_at(self, root, when, *switches, code=0, binary=None):
        run = self.run_tarvelo(root, *switches, binary=binary, env=self.env_at(when))
        self.assertEqual(run.code, code, run.out + run.err)
        return run

    def out(self, name):
        os.makedirs(os.path.join(self.tmp, "out"), exist_ok=True)
        return os.path.join(self.tmp, "out", name)

    def linked_tree(self):
        root = self.make_tree({"links/": {"big.bin": os.urandom(BIG), "plain.txt": b"p" * 3000},
                               "other/": {"small.bin": b"s" * 700},
                               b"caf\xe9/": {"x.dat": b"x" * 1234}})
        # Four names of one file: three beside it, one in another folder.
        for name in ("links/again.bin", "links/third.bin", "other/fourth.bin"):
            os.link(os.path.join(root, "links", "big.bin"), os.path.join(root, name))
        return root

    def check_unchanged_then_grown(self, switches, binary=None, links=None):
        """Three scans: the second of an unchanged tree, the third after one
        more file; `links` gives the record of links as (counted, names) per scan."""
        # Each case from nothing: no tree, no data folder.
        shutil.rmtree(os.path.join(self.tmp, "tree"), ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.home)
        root = self.linked_tree()
        self.run_at(root, T0, *switches, binary=binary)
        self.run_at(root, T0 + DAY, *switches, "/growth;" + self.out("g.csv"),
                    "/treemap;" + self.out("t.htm"), binary=binary)
        s = csv_sections(self.out("g.csv"))
        self.assertEqual(s["previous"][0][0], "20260301100000")
        for kind in ("folder", "owner", "category", "extension"):
            for way in ("grew", "shrank"):
                self.assertNotIn(kind + "_" + way, s)
        for kind in ("file", "file_shrank", "folder_new", "folder_gone"):
            self.assertNotIn(kind, s)
        # The treemap: every folder as large as in the scan before, the one
        # whose name is not UTF-8 too.
        folders = treemap_folders(self.out("t.htm"))
        self.assertEqual(len(folders), 4, folders)
        for path, (size, before) in folders.items():
            self.assertEqual(size, before, path)
        each = "/hardlinks:each" in switches
        # The files, a file of several names once, and the folders' own
        # space: du's figure (du -l where every name counts).
        self.assertEqual(folders["/"][0], int(subprocess.run(
            ["du", "-sB1", "--apparent-size"] + (["-l"] if each else []) + [root],
            capture_output=True, check=True).stdout.split()[0]))
        self.assertGreater(folders["/"][0], (4 if each else 1) * BIG + 3000 + 700 + 1234)

        # One file more: the groups' figures are the text report's.
        with open(os.path.join(root, "other", "new.bin"), "wb") as f:
            f.write(b"n" * 5000)
        run = self.run_at(root, T0 + 2 * DAY, *switches, "/growth;" + self.out("g3.csv"), binary=binary)
        s = csv_sections(self.out("g3.csv"))
        names = {"links", "other"}
        grew = {r[0]: [int(v) for v in r[1:7]] for r in s["folder_grew"] if r[0] in names}
        self.assertEqual(list(grew), ["other"])
        self.assertGreaterEqual(grew["other"][3], 700)
        # However the walk met the names, both scans count the file once.
        bins = {r[0]: [int(v) for v in r[1:7]] for r in s["extension_grew"]}["bin"]
        self.assertEqual(bins[3:6], [(4 if each else 1) * BIG + 700,
                                     (4 if each else 1) * BIG + 5700, 5000])
        self.assertEqual(bins[0:3], [5, 6, 1])  # files: every name still counts
        # The owner's files, each file once in each scan (the scans' own
        # figures are du's, the folders' space included).
        owner = s["owner_grew"][0]
        before, after = int(owner[4]), int(owner[5])
        self.assertEqual((after - before, before - bins[3]), (5000, after - bins[4]))
        if links and not each:
            self.assertEqual(links(run), [(1, 4)] * 3)

    def test_unchanged_tree_with_hard_links_shows_no_change(self):
        def links(run):
            return sqlite_rows(history_database(run), "SELECT sum(Counted), count(*) FROM TarveloLinks"
                                                      " GROUP BY ScanDate ORDER BY ScanDate")
        for switches in (["/sqlite"], ["/sqlite", "/dbstructured"], ["/sqlite", "/hardlinks:each"]):
            with self.subTest(switches=switches):
                self.check_unchanged_then_grown(switches, links=links)

    def test_a_name_added_or_removed_moves_no_bytes(self):
        cases = {  # path below the tree: (kind, bytes before, bytes, change)
            "/b/again.bin": ("file_name_added", BIG, BIG, 0),  # a new name of a file that was there
            "/c/y.dat": ("file_name_removed", 300000, 300000, 0),  # one of two names taken away
            "/new.bin": ("file", None, 5000, 5000),
        }
        # A gone file of two names loses its bytes once, under the name that
        # counted; the other is a name removed.
        gone_file = sorted([("file_name_removed", 200000, 200000, 0), ("file_shrank", 200000, None, -200000)])
        for switches in (["/sqlite"], ["/sqlite", "/dbstructured"]):
            with self.subTest(switches=switches):
                shutil.rmtree(self.home, ignore_errors=True)
                os.makedirs(self.home)
                shutil.rmtree(os.path.join(self.tmp, "tree"), ignore_errors=True)
                root = self.make_tree({"a/": {"big.bin": os.urandom(BIG)}, "b/": {},
                                       "c/": {"x.dat": b"x" * 300000}, "d/": {"g.dat": b"g" * 200000}})
                os.link(os.path.join(root, "c", "x.dat"), os.path.join(root, "c", "y.dat"))
                os.link(os.path.join(root, "d", "g.dat"), os.path.join(root, "d", "h.dat"))
                self.run_at(root, T0, *switches)
                os.link(os.path.join(root, "a", "big.bin"), os.path.join(root, "b", "again.bin"))
                os.remove(os.path.join(root, "c", "y.dat"))
                os.remove(os.path.join(root, "d", "g.dat"))
                os.remove(os.path.join(root, "d", "h.dat"))
                with open(os.path.join(root, "new.bin"), "wb") as f:
                    f.write(b"n" * 5000)
                run = self.run_at(root, T0 + DAY, *switches, "/growth;" + self.out("g.csv"),
                                  "/growth;" + self.out("g.txt"))
                rows = {}
                for kind, found in csv_sections(self.out("g.csv")).items():
                    for r in found:
                        if kind.startswith("file"):
                            rows[r[0][len(root):]] = (kind, int(r[4]) if r[4] else None,
                                                      int(r[5]) if r[5] else None, int(r[6]))
                self.assertEqual({p: rows.get(p) for p in cases}, cases, rows)
                self.assertEqual(sorted([rows.get("/d/g.dat"), rows.get("/d/h.dat")]), gone_file, rows)
                with open(self.out("g.txt"), encoding="utf-8") as f:
                    text = f.read()
                self.assertRegex(text, r"new name\s+1\.00MB\s+0\s+%s/b/again.bin" % re.escape(root))
                self.assertRegex(text, r"292\.97KB\s+name removed\s+0\s+%s/c/y.dat" % re.escape(root))

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_the_same_through_odbc_in_postgresql(self):
        for structured in (False, True):
            with self.subTest(structured=structured):
                connection, database = fresh_pg_database(self)
                binary = odbc_install(self, connection)

                def links(run):
                    return [(int(c), int(n)) for c, n in psql(
                        'SELECT sum("counted"), count(*) FROM "TarveloLinks" GROUP BY "scandate"'
                        ' ORDER BY "scandate"', database)]
                try:
                    self.check_unchanged_then_grown(["/odbc"] + (["/dbstructured"] if structured else []),
                                                    binary, links)
                finally:
                    shutil.rmtree(os.path.dirname(binary))


if __name__ == "__main__":
    harness.main()
