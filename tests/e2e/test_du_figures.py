"""One size for a folder in every view beyond the reports: /top, /dupes, the
treemap page, /prom, /check and /p's last line give each folder du's
figures (du -B1 and du --apparent-size -B1 of the scanned folder): the
folders' own space included, a file of several names once, in the folder
where du's one pass meets it first (depth first, each folder's entries in
listing order). Checked on a tree with 1,500 empty folders beside a 1 MiB
file and a 3 MB folder, and with hard links across folders whose listing
puts a sub-folder before the file it shares."""
import csv
import json
import math
import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import unittest

import harness
from db_support import (PG_CONNECTION, PG_SKIP_REASON, connection_as, fresh_pg_database, history_database,
                        odbc_install, pg_role, psql, sqlite_rows)
from test_top_folders import ROW, close_to

DAY = 86400
DAY0 = 1772359200  # 2026-03-01 10:00:00 UTC
GAP = 8  # days between the two scans of a growth series: a week's change


def du(tree, *flags):
    """{folder: bytes} of every folder of `tree` ("" for the tree itself)."""
    out = subprocess.run(["du", "-B1", *flags, tree], capture_output=True, check=True).stdout.decode()
    sizes = {}
    for line in out.splitlines():
        size, path = line.split("\t", 1)
        sizes[path[len(tree):]] = int(size)
    return sizes


def treemap_folders(path):
    """The page's own data: each folder's path below the tree, size and size on disk."""
    with open(path, "rb") as f:
        page = f.read().decode("utf-8")
    data = json.loads(re.search(r'id="tm-data">(.*?)</script>', page, re.S).group(1))
    folders, names, unit = data["folders"], data["names"], data["diskUnit"]
    paths = []
    for k in range(folders["count"]):
        parent = folders["parent"][k]
        paths.append("" if parent < 0 else paths[parent] + "/" + names[folders["name"][k]])
    return {paths[k]: (folders["size"][k], folders["disk"][k] * unit) for k in range(folders["count"])}


def build_tree(root):
    os.makedirs(root)
    for i in range(1500):
        os.makedirs(os.path.join(root, "many", "e%04d" % i))
    with open(os.path.join(root, "many", "blob"), "wb") as f:
        f.write(os.urandom(1 << 20))
    os.makedirs(os.path.join(root, "big"))
    with open(os.path.join(root, "big", "b3"), "wb") as f:
        f.write(os.urandom(3_000_000))
    # Pairs of a file and a sub-folder holding another name of it: where the
    # listing gives the sub-folder first, du counts the file there.
    sub_first = 0
    i = 0
    while i < 6 or sub_first < 2:
        pair = os.path.join(root, "lk", "p%d" % i)
        os.makedirs(os.path.join(pair, "s%d" % i))
        with open(os.path.join(pair, "f%d" % i), "wb") as f:
            f.write(os.urandom(100_000 + i))
        os.link(os.path.join(pair, "f%d" % i), os.path.join(pair, "s%d" % i, "g"))
        sub_first += os.listdir(pair)[0] == "s%d" % i
        i += 1
    # One file in two top-level folders.
    for name in ("a", "b"):
        os.makedirs(os.path.join(root, name))
    with open(os.path.join(root, "a", "x.bin"), "wb") as f:
        f.write(os.urandom(50_000))
    os.link(os.path.join(root, "a", "x.bin"), os.path.join(root, "b", "y.bin"))
    with open(os.path.join(root, "top.txt"), "wb") as f:
        f.write(b"t" * 5000)


class DuFiguresTest(harness.TarveloTestCase):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="tarvelo-du-")
        cls.tree = os.path.join(cls.shared, "tree")
        build_tree(cls.tree)
        cls.disk = du(cls.tree)
        cls.size = du(cls.tree, "--apparent-size")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared, True)

    def test_top_and_treemap_give_every_folder_du_figures(self):
        page = os.path.join(self.tmp, "map.htm")
        run = self.run_tarvelo(self.tree, "/o", "/top:5000", "/treemap;" + page)
        self.assertEqual(run.code, 0, run.err)
        # The folder of empty folders outranks the 3 MB folder, as in du.
        rows = [ROW.match(line).groups() for line in run.out.splitlines() if ROW.match(line)]
        shown = [r[6][len(self.tree):] for r in rows]
        self.assertLess(shown.index("/many"), shown.index("/big"))
        self.assertGreater(len(rows), 1500)
        for disk, disk_unit, size, size_unit, _, _, path in rows:
            folder = path[len(self.tree):]
            self.assertTrue(close_to(disk, disk_unit, self.disk[folder]), (folder, disk, self.disk[folder]))
            self.assertTrue(close_to(size, size_unit, self.size[folder]), (folder, size, self.size[folder]))
        # The page: every folder, to the byte.
        folders = treemap_folders(page)
        self.assertEqual(set(folders), set(self.disk))
        for folder, (size, disk) in folders.items():
            self.assertEqual((size, disk), (self.size[folder], self.disk[folder]), folder)

    def test_topfiles_lists_a_file_once_as_du_a_does(self):
        out = subprocess.run(["du", "-a", "-B1", "--apparent-size", self.tree], capture_output=True,
                             check=True).stdout.decode()
        files = [(int(size), path) for size, path in (line.split("\t", 1) for line in out.splitlines())
                 if not os.path.isdir(path)]
        files.sort(key=lambda f: (-f[0], f[1]))
        listing = os.path.join(self.tmp, "top.csv")
        run = self.run_tarvelo(self.tree, "/o", "/topfiles:12;" + listing)
        self.assertEqual(run.code, 0, run.err)
        with open(listing, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))[1:]
        self.assertEqual([(int(r[1]), r[3]) for r in rows], files[:12])

    def test_the_scanned_folder_in_the_monitoring_output_and_the_progress_line(self):
        prom = os.path.join(self.tmp, "m.prom")
        run = self.run_tarvelo(self.tree, "/p", "/prom;" + prom)
        self.assertEqual(run.code, 0, run.err)
        with open(prom) as f:
            metrics = {m.group(1) + (m.group(2) or ""): int(m.group(3)) for m in
                       re.finditer(r'^(tarvelo_\w+)\{path="[^"]*",computer="[^"]*"(?:,folder="([^"]*)")?\} (\d+)$',
                                   f.read(), re.M)}
        check = self.run_tarvelo(self.tree, "/check")
        self.assertEqual(check.code, 0, check.out)
        last = run.err.splitlines()[-1]
        cases = [
            ("/prom size", metrics["tarvelo_scan_size_bytes"], self.size[""]),
            ("/prom size on disk", metrics["tarvelo_scan_size_on_disk_bytes"], self.disk[""]),
            ("/check size", int(re.search(r"'size'=(\d+)B", check.out).group(1)), self.disk[""]),
        ] + [("/prom folder " + name, metrics["tarvelo_folder_size_bytes" + name], self.size["/" + name])
             for name in ("many", "big", "lk", "a", "b")]
        for what, got, expected in cases:
            with self.subTest(what):
                self.assertEqual(got, expected)
        # What lies directly in the scanned folder: its own file and space.
        self.assertEqual(metrics["tarvelo_folder_size_bytes/"],
                         self.size[""] - sum(self.size["/" + n] for n in ("many", "big", "lk", "a", "b")))
        # /p ends on the scan's figure.
        shown = re.match(r"\d+ entries, ([\d.]+)\s?(bytes|KB|MB|GB|TB),", last)
        self.assertTrue(shown and close_to(shown.group(1), shown.group(2), self.size[""]), (last, self.size[""]))


def du_total(tree):
    """(du -sb, du -sB1) of the tree."""
    return du(tree, "-s", "--apparent-size")[""], du(tree, "-s")[""]


def small_tree(root):
    """Empty folders beside a file, and a file with a name in two top-level folders."""
    for i in range(40):
        os.makedirs(os.path.join(root, "many", "e%02d" % i))
    os.makedirs(os.path.join(root, "b"))
    with open(os.path.join(root, "many", "blob"), "wb") as f:
        f.write(b"m" * 70_000)
    with open(os.path.join(root, "top.bin"), "wb") as f:
        f.write(b"t" * 9_000)
    os.link(os.path.join(root, "many", "blob"), os.path.join(root, "b", "blob2"))


def grow_tree(root):
    """A new folder of empty folders and a file, one more name of a file."""
    for i in range(25):
        os.makedirs(os.path.join(root, "new", "n%02d" % i))
    with open(os.path.join(root, "new", "f.bin"), "wb") as f:
        f.write(b"n" * 33_333)
    os.link(os.path.join(root, "top.bin"), os.path.join(root, "new", "top2.bin"))


class GrowthSeriesTest(harness.TarveloTestCase):
    """The growth report's series, rates and forecast give each scan du's
    figures, stored with it by every store; a scan stored without them (by
    an earlier version) shows the files' figures, marked files only, and
    no rate mixes the two."""

    def two_scans(self, store, binary=None, older=None):
        """Two scans two days apart with a change between; `older` (a
        function of the first run) takes du's figures out of the store as
        an earlier version left it. The CSV sections and du's figures of
        each scan."""
        tree = os.path.join(self.tmp, "tree")
        small_tree(tree)
        first = self.run_tarvelo(tree, *store, binary=binary, env=self.env_at(DAY0))
        self.assertEqual(first.code, 0, first.out + first.err)
        figures = [du_total(tree)]
        if older:
            older(first)
        self.tops_before = du(tree, "--apparent-size", "-d1")
        grow_tree(tree)
        figures.append(du_total(tree))
        self.tops_after = du(tree, "--apparent-size", "-d1")
        report = os.path.join(self.tmp, "g.csv")
        second = self.run_tarvelo(tree, *store, "/growth;" + report, binary=binary,
                                  env=self.env_at(DAY0 + GAP * DAY))
        self.assertEqual(second.code, 0, second.out + second.err)
        with open(report, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        sections = {}
        for row in rows[1:]:
            sections.setdefault(row[0], []).append(row[1:])
        return sections, figures, second

    def check(self, sections, figures, files_only_first=None):
        """files_only_first: the files' (bytes, size on disk) of the first
        scan when it was stored without du's figures."""
        scans = sections["scan"]
        self.assertEqual(len(scans), 2)
        if files_only_first:
            first = (files_only_first, "1")
        else:
            first = (figures[0], "")
        shown = [((int(r[5]), int(r[8])), r[9]) for r in scans]
        self.assertEqual(shown, [first, (figures[1], "")])
        forecast = sections["forecast"][0]
        rates = {r[0]: r for r in sections["rate"]}
        # Two scans GAP days apart: the rate is the change over those days,
        # of du's figures, or of the files' alone when a scan has no du's.
        before = files_only_first or figures[0]
        if files_only_first:
            after = self.files_figures
            self.assertEqual(forecast[7], "files_only")
            self.assertEqual(rates["all"][9], "1")
        else:
            after = figures[1]
            self.assertEqual(forecast[7], "")
            self.assertEqual(rates["all"][8:], [])
        self.assertEqual(forecast[3], "size_on_disk")
        # The top-level folders as du -d1 counts them, where the scan before
        # has their figures stored; the files' alone (and said so) where not.
        grew = {r[0]: r for r in sections.get("folder_grew", [])}
        if files_only_first:
            self.assertIn("folder_files_only", sections)
            self.assertEqual(int(grew["new"][5]), 33_333)
        else:
            self.assertNotIn("folder_files_only", sections)
            self.assertEqual((int(grew["new"][4]), int(grew["new"][5])), (0, self.tops_after["/new"]))
            for name in ("many", "b"):
                self.assertNotIn(name, grew)  # unchanged
            shown = {r[0]: int(r[5]) for r in grew.values()}
            shown.update({r[0]: int(r[5]) for r in sections.get("folder_shrank", [])})
            for name, size in shown.items():
                self.assertEqual(size, self.tops_after["/" + name] if name != "/" else
                                 self.tops_after[""] - sum(v for k, v in self.tops_after.items()
                                                           if k.count("/") == 1), name)
        self.assertEqual(int(forecast[4]), math.floor((after[1] - before[1]) / GAP + 0.5))
        self.assertEqual(int(rates["all"][6]), math.floor((after[0] - before[0]) / GAP + 0.5))

    def check_fleet(self, store, figures, binary=None, files_only_first=None):
        """/fleet's row of the folder: du's figures of the latest scan, its
        change over the week and its growth per day; where the first scan
        has no du's figures, the change and the rate are the files' and the
        row says files only."""
        report = os.path.join(self.tmp, "f.csv")
        run = self.run_tarvelo("/fleet;" + report, *store, binary=binary, env=self.env_at(DAY0 + (GAP + 1) * DAY))
        self.assertEqual(run.code, 0, run.out + run.err)
        columns, rows = {}, {}
        with open(report, encoding="utf-8", newline="") as f:
            for row in csv.reader(f):
                if row[0] == "columns":
                    columns[row[1]] = row[2:]
                else:
                    rows.setdefault(row[0], []).append(dict(zip(columns.get(row[0], []), row[1:])))
        folder = rows["folder"][0]
        before = files_only_first or figures[0]
        after = self.files_figures if files_only_first else figures[1]
        self.assertEqual((int(folder["size_on_disk"]), int(folder["bytes"])), (figures[1][1], figures[1][0]))
        self.assertEqual(int(folder["change_7_days"]), after[1] - before[1])
        self.assertEqual(int(folder["bytes_per_day"]), math.floor((after[1] - before[1]) / GAP + 0.5))
        self.assertEqual(folder["files_only"], "1" if files_only_first else "0")
        computer = rows["computer"][0]
        self.assertEqual(int(computer["size_on_disk"]), figures[1][1])

    def test_history_database(self):
        sections, figures, run = self.two_scans(["/sqlite"])
        self.check(sections, figures)
        self.check_fleet([], figures)
        rows = sqlite_rows(history_database(run), "SELECT DuBytes, DuSizeOnDisk FROM TarveloScans ORDER BY StartUtc")
        self.assertEqual(rows, figures)

    def test_a_history_database_of_an_earlier_version(self):
        def older(run):
            db = history_database(run)
            con = sqlite3.connect(db)
            con.execute("ALTER TABLE TarveloScans DROP COLUMN DuBytes")
            con.execute("ALTER TABLE TarveloScans DROP COLUMN DuSizeOnDisk")
            con.execute("DROP TABLE TarveloTopFolders")
            con.commit()
            con.close()
            self.files_first = sqlite_rows(db, "SELECT Bytes, SizeOnDisk FROM TarveloScans")[0]
        sections, figures, run = self.two_scans(["/sqlite"], older=older)
        db = history_database(run)
        self.files_figures = sqlite_rows(db, "SELECT Bytes, SizeOnDisk FROM TarveloScans ORDER BY StartUtc")[1]
        self.check(sections, figures, files_only_first=self.files_first)
        self.check_fleet([], figures, files_only_first=self.files_first)
        # The columns are back, the earlier scan's empty.
        rows = sqlite_rows(db, "SELECT DuBytes, DuSizeOnDisk FROM TarveloScans ORDER BY StartUtc")
        self.assertEqual(rows, [(None, None), figures[1]])

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_postgresql_through_libpq_and_psqlodbc(self):
        for way in ("libpq", "psqlodbc"):
            for earlier in (False, True):
                with self.subTest(way=way, earlier=earlier):
                    connection, database = fresh_pg_database(self)
                    binary = odbc_install(self, connection, data_folder=os.path.join(self.tmp, "data"))
                    if way == "psqlodbc":
                        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "a") as f:
                            f.write("NativePostgreSQL=0\r\n")

                    def older(run):
                        psql('ALTER TABLE "TarveloScans" DROP COLUMN DuBytes, DROP COLUMN DuSizeOnDisk', database)
                        psql('DROP TABLE "TarveloTopFolders"', database)
                        self.files_first = tuple(int(v) for v in psql(
                            'SELECT Bytes, SizeOnDisk FROM "TarveloScans"', database)[0])
                    try:
                        sections, figures, _ = self.two_scans(["/odbc"], binary, older if earlier else None)
                        stored = [tuple(int(v) if v else None for v in r) for r in psql(
                            'SELECT DuBytes, DuSizeOnDisk, Bytes, SizeOnDisk FROM "TarveloScans" ORDER BY StartUtc',
                            database)]
                        self.files_figures = stored[1][2:]
                        self.check(sections, figures, self.files_first if earlier else None)
                        self.check_fleet(["/odbc"], figures, binary, self.files_first if earlier else None)
                        self.assertEqual([r[:2] for r in stored],
                                         [(None, None) if earlier else figures[0], figures[1]])
                    finally:
                        for folder in (os.path.dirname(binary), "tree", "data"):
                            shutil.rmtree(os.path.join(self.tmp, folder), True)


    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_a_writer_without_rights_on_the_folders_table_still_stores_its_scan(self):
        """A writer granted its rights before another user's run made the
        top-level folders' table may not add to it: its scan is stored all the
        same (exit 0), with du's figures in its catalogue row and without its
        folders'."""
        connection, name = fresh_pg_database(self)
        binary = odbc_install(self, connection, data_folder=os.path.join(self.tmp, "data"))
        tree = os.path.join(self.tmp, "tree")
        small_tree(tree)
        run = self.run_tarvelo(tree, "/odbc", binary=binary)
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        psql('DROP TABLE "TarveloTopFolders"', name)
        writer = pg_role(self, name, ['GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO "%s"',
                                      'GRANT CREATE ON SCHEMA public TO "%s"'])
        run = self.run_tarvelo(tree, "/odbc", binary=binary)  # the owner's: makes the table again
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        ini = os.path.join(os.path.dirname(binary), "custom.ini")
        with open(ini) as f:
            text = f.read()
        with open(ini, "w") as f:
            f.write(text.replace(connection, connection_as(connection, writer)))
        grow_tree(tree)
        run = self.run_tarvelo(tree, "/odbc", binary=binary)
        self.assertEqual((run.code, run.err), (0, ""), run.out + run.err)
        stored = psql('SELECT ScanId, DuBytes, DuSizeOnDisk FROM "TarveloScans" ORDER BY StartUtc', name)
        self.assertEqual(len(stored), 3)
        self.assertEqual((int(stored[-1][1]), int(stored[-1][2])), du_total(tree))
        with_folders = {r[0] for r in psql('SELECT ScanId FROM "TarveloTopFolders"', name)}
        self.assertEqual(with_folders, {stored[1][0]})


class ProgressBytesTest(harness.TarveloTestCase):
    def test_a_sparse_file_of_a_hundred_names_counts_once(self):
        root = self.make_tree({"s/": {}})
        first = os.path.join(root, "s", "n0")
        with open(first, "wb") as f:
            f.truncate(1 << 40)
        for i in range(1, 100):
            os.link(first, os.path.join(root, "s", "n%d" % i))
        run = self.run_tarvelo(root, "/p")
        self.assertEqual(run.code, 0, run.err)
        self.assertRegex(run.err.splitlines()[-1], r"^101 entries, 1\.00TB, ")




class DuplicatesDuTest(harness.TarveloTestCase):
    """/dupes: removing every copy but the one kept (each of its names)
    frees what the report calls wasted, in du's figures of the tree and of
    each top-level folder, a file of several names freed once, in the
    folder where du's one pass counts it."""

    def tree(self):
        root = os.path.join(self.tmp, "tree")
        os.makedirs(os.path.join(root, "keep"))
        # Copies with a name in two top-level folders, m<i>/x before
        # n<i>/x by path; the listing puts some n<i> first, and du counts
        # the file there.
        i = 0
        n_first = 0
        while i < 6 or n_first < 2:
            content = os.urandom(20_000 + 1000 * i)
            with open(os.path.join(root, "keep", "k%d" % i), "wb") as f:
                f.write(content)
            for folder in ("m%d" % i, "n%d" % i):
                os.makedirs(os.path.join(root, folder))
            with open(os.path.join(root, "m%d" % i, "x"), "wb") as f:
                f.write(content)
            os.link(os.path.join(root, "m%d" % i, "x"), os.path.join(root, "n%d" % i, "x"))
            listing = os.listdir(root)
            n_first += listing.index("n%d" % i) < listing.index("m%d" % i)
            i += 1
        # A kept file of two names and a copy beside one of them, and empty
        # folders, which waste nothing.
        content = os.urandom(7000)
        os.makedirs(os.path.join(root, "two", "sub"))
        with open(os.path.join(root, "two", "a"), "wb") as f:
            f.write(content)
        os.link(os.path.join(root, "two", "a"), os.path.join(root, "two", "sub", "b"))
        with open(os.path.join(root, "two", "sub", "c"), "wb") as f:
            f.write(content)
        for k in range(30):
            os.makedirs(os.path.join(root, "empty", "e%02d" % k))
        return root

    def test_wasted_is_what_removing_the_copies_frees_in_du(self):
        tree = self.tree()
        report = os.path.join(self.tmp, "d.csv")
        run = self.run_tarvelo(tree, "/o", "/dupes;" + report)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(report, encoding="utf-8-sig", newline="") as f:
            rows = list(csv.DictReader(f))
        before = du(tree, "-d", "1")
        # Every name of every file but the first of its group.
        for r in rows:
            if r["kind"] in ("copy", "link") and r["file"] != "1":
                os.unlink(harness.unescape_name(r["path"]))
        after = du(tree, "-d", "1")
        total = next(r for r in rows if r["kind"] == "total")
        self.assertEqual(int(total["wasted"]), before[""] - after[""])
        freed = {folder: before[folder] - after[folder] for folder in before if folder and before[folder] != after[folder]}
        by_folder = {os.path.normpath(r["path"])[len(tree):]: int(r["wasted"]) for r in rows if r["kind"] == "folder"}
        self.assertEqual(by_folder, freed)
        self.assertTrue(any(folder.startswith("/n") for folder in freed), freed)


class ReportTablesTest(harness.TarveloTestCase):
    NAMES = ["zeta", "alpha", "Mid", "beta", "omega", "gamma", "delta", "kappa"]

    def tree(self):
        root = self.make_tree({name + "/": {"f.bin": b"x" * (100 * (i + 1))} for i, name in enumerate(self.NAMES)})
        self.assertNotEqual(os.listdir(root), sorted(os.listdir(root), key=str.lower), "listing already sorted")
        return root

    def test_top_level_folders_come_by_name_whatever_the_listing(self):
        root = self.tree()
        text, xml = os.path.join(self.tmp, "r.txt"), os.path.join(self.tmp, "r.xml")
        run = self.run_tarvelo(root, "/txt;" + text, "/xml;" + xml, "/sum")
        self.assertEqual(run.code, 0, run.err)
        by_name = sorted(self.NAMES, key=str.lower)
        with open(text, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        at = next(i for i, line in enumerate(lines) if line.startswith("TOP-LEVEL FOLDERS"))
        self.assertIn("FILES ONLY", lines[at])
        shown = [line.split()[0] for line in lines[at + 1:at + 20] if line.split() and line.split()[0] in self.NAMES]
        self.assertEqual(shown, by_name)
        with open(xml, encoding="utf-8", errors="replace") as f:
            folders = re.findall(r'<folder name="([^"]*)"', f.read())
        self.assertEqual([n for n in folders if n in self.NAMES], by_name)
        # The console summary's total leaves the folders out, and says so.
        self.assertIn("Total size (files only): ", run.out)


if __name__ == "__main__":
    harness.main()
