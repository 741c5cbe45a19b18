"""The history the growth report reads, kept straight: two scans started in
the same second stay two scans in both schemas (SQLite and PostgreSQL), a
clock that steps back leaves the scans in the order they were stored, and a
failed database step still gives a growth report from what can be read."""
import csv
import os
import re
import resource
import shutil
import struct
import subprocess
import time
import unittest
import zlib

import harness
from db_support import (PG_CONNECTION, PG_SKIP_REASON, computer_name, fresh_pg_database,
                        history_database, odbc_install, path_key, pg_tables, psql, sqlite_rows,
                        sqlite_tables)
import test_html_report as html_support
from test_html_report import CHROMIUM

DAY = 86400
T0 = 1772359200  # 2026-03-01 10:00:00 UTC


def csv_sections(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    sections = {}
    for row in rows[1:]:
        sections.setdefault(row[0], []).append(row[1:])
    return sections


class SameSecondTest(harness.TarveloTestCase):
    def run_at(self, root, when, *switches, binary=None, code=0):
        run = self.run_tarvelo(root, *switches, binary=binary, env=self.env_at(when))
        self.assertEqual(run.code, code, run.out + run.err)
        return run

    def two_in_one_second_then_a_third(self, switches, binary=None):
        root = self.make_tree({"a.txt": "a" * 100, "sub/": {"b.txt": "b" * 10}})
        self.run_at(root, T0, *switches, binary=binary)
        with open(os.path.join(root, "c.txt"), "w") as f:
            f.write("c" * 1000)
        self.run_at(root, T0, *switches, binary=binary)
        with open(os.path.join(root, "d.txt"), "w") as f:
            f.write("d" * 5000)
        report = os.path.join(self.tmp, "g.csv")
        run = self.run_at(root, T0 + DAY, *switches, "/growth;" + report, binary=binary)
        s = csv_sections(report)
        # The third scan compares with the second: only d.txt is new.
        self.assertEqual(s["previous"][0][0], "20260301100001")
        self.assertEqual([r[0].rsplit("/", 1)[-1] for r in s["file"]], ["d.txt"])
        self.assertEqual([r[0] for r in s["scan"]],
                         ["20260301100000", "20260301100001", "20260302100000"])
        return root + "/", run

    def test_classic_schema_in_the_history_database(self):
        root, run = self.two_in_one_second_then_a_third(["/sqlite"])
        key = path_key(root)
        tables = sqlite_tables(history_database(run))
        self.assertEqual(tables, sorted(key + d + computer_name() + f for d in
                                        ("20260301100000", "20260301100001", "20260302100000")
                                        for f in ("", "F")))
        # The folder-history record of the second scan carries the date of its tables.
        folder_history = os.path.join(run.data_folder, "FolderHistory", computer_name(),
                                      key + ".qvfh")
        with open(folder_history, encoding="utf-8", newline="") as f:
            text = f.read()
        self.assertEqual([l[4:] for l in text.split("\r\n") if l.startswith("DAX:")],
                         ["20260301100000", "20260301100001", "20260302100000"])
        self.assertIn("DAT:2026/03/01 10:00:01", text)
        # So does its catalogue row, in local time and in UTC.
        rows = sqlite_rows(history_database(run),
                           "SELECT DataTable, StartLocal, StartUtc FROM TarveloScans ORDER BY StartUtc")
        self.assertEqual(rows, [(key + d + computer_name(), int(d), T0 + offset) for d, offset in
                                (("20260301100000", 0), ("20260301100001", 1),
                                 ("20260302100000", DAY))])

    def test_structured_schema_in_the_history_database(self):
        for shared in (False, True):
            with self.subTest(shared=shared):
                switches = ["/sqlite", "/dbstructured"] + (["/datatable:shared"] if shared else [])
                root, run = self.two_in_one_second_then_a_third(switches)
                db = history_database(run)
                rows = sqlite_rows(db, "SELECT TableName, ScanDate FROM QuorvaneSystem ORDER BY ID")
                self.assertEqual([r[1] for r in rows],
                                 [20260301100000, 20260301100001, 20260302100000])
                catalogue = sqlite_rows(db, "SELECT StartLocal FROM TarveloScans ORDER BY StartUtc")
                self.assertEqual([r[0] for r in catalogue], [r[1] for r in rows])
                if shared:
                    counts = sqlite_rows(db, "SELECT ScanDate, count(*) FROM shared GROUP BY ScanDate")
                    self.assertEqual([c for _, c in counts], [3, 4, 5])
                else:
                    self.assertEqual(len({r[0] for r in rows}), 3)
                    self.assertTrue(rows[1][0].endswith("20260301100001"), rows)
                shutil.rmtree(self.home)
                os.makedirs(self.home)
                shutil.rmtree(os.path.join(self.tmp, "tree"))

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_both_schemas_in_postgresql(self):
        for structured in (False, True):
            with self.subTest(structured=structured):
                connection, database = fresh_pg_database(self)
                binary = odbc_install(self, connection,
                                      data_folder=os.path.join(self.tmp, "data%d" % structured))
                switches = ["/odbc"] + (["/dbstructured"] if structured else [])
                root, _ = self.two_in_one_second_then_a_third(switches, binary)
                if structured:
                    dates = [r[0] for r in psql('SELECT "scandate" FROM "QuorvaneSystem"', database)]
                    self.assertEqual(sorted(dates), ["20260301100000", "20260301100001",
                                                     "20260302100000"])
                else:
                    self.assertEqual(len(pg_tables(database)), 6)
                shutil.rmtree(os.path.dirname(binary))
                shutil.rmtree(os.path.join(self.tmp, "tree"))

    def test_check_and_nightly_scan_in_one_second_whatever_store_each_uses(self):
        """A */5 check stored as totals beside the nightly scan of the same
        second, in either order, the nightly scan in the history database or
        in PostgreSQL: two scans a second apart, and the nightly growth
        report compares with the scan before, not with itself."""
        stores = [("sqlite", lambda: ["/sqlite"])]
        if PG_CONNECTION:
            def pg():
                _, name = fresh_pg_database(self)
                return ["/pg:host=%s port=%s user=%s dbname=%s" % (
                    os.environ["TARVELO_PG_HOST"], os.environ["TARVELO_PG_PORT"],
                    os.environ["TARVELO_PG_USER"], name)]
            stores.append(("pg", pg))
        for store, nightly_switches in stores:
            for check_first in (True, False):
                with self.subTest(store=store, check_first=check_first):
                    shutil.rmtree(self.home)
                    os.makedirs(self.home)
                    root = self.make_tree({"a.txt": "a" * 100},
                                          root=os.path.join(self.tmp, store + str(check_first)))
                    nightly = nightly_switches()
                    self.run_at(root, T0 - DAY, *nightly)
                    with open(os.path.join(root, "new.txt"), "w") as f:
                        f.write("n" * 1000)
                    report = os.path.join(self.tmp, "g.csv")
                    check = [root, T0, "/sqlite:totals", "/check"]
                    if check_first:
                        self.run_at(*check)
                    self.run_at(root, T0, *nightly, "/growth;" + report)
                    if not check_first:
                        self.run_at(*check)
                    history = os.path.join(self.home, "quorvane", "FolderHistory", computer_name(),
                                           path_key(root + "/") + ".qvfh")
                    with open(history, encoding="utf-8", newline="") as f:
                        dates = [l[4:] for l in f.read().split("\r\n") if l.startswith("DAX:")]
                    self.assertEqual(dates, ["20260228100000", "20260301100000", "20260301100001"])
                    s = csv_sections(report)
                    self.assertEqual(s["previous"][0][0], "20260228100000")
                    self.assertEqual([r[0].rsplit("/", 1)[-1] for r in s["file"]], ["new.txt"])


class HistoryTest(harness.TarveloTestCase):
    """Series that are not a plain run of daily scans."""

    def run_at(self, root, when, *switches, tz="UTC", code=0):
        run = self.run_tarvelo(root, *switches, env=self.env_at(when, tz=tz))
        self.assertEqual(run.code, code, run.out + run.err)
        return run

    def grow(self, root, name, size):
        with open(os.path.join(root, name), "wb") as f:
            f.write(b"x" * size)

    def report(self, name):
        os.makedirs(os.path.join(self.tmp, "out"), exist_ok=True)
        return os.path.join(self.tmp, "out", name)

    def read(self, path):
        with open(path, encoding="utf-8", newline="") as f:
            return f.read()

    def test_daylight_saving_fall_back_keeps_store_order_and_names_the_step(self):
        root = self.make_tree({"a.bin": b"a" * 1000})
        berlin = dict(tz="Europe/Berlin")
        self.run_at(root, 1792802700, "/sqlite", **berlin)   # 2026-10-24 02:45 CEST
        self.grow(root, "b.bin", 2000)
        self.run_at(root, 1792889100, "/sqlite", **berlin)   # 2026-10-25 02:45 CEST
        self.grow(root, "c.bin", 3000)
        # Half an hour later the clock shows 02:15 CET: earlier than the scan before.
        self.run_at(root, 1792890900, "/sqlite", "/growth;" + self.report("g.csv"),
                    "/growth;" + self.report("g.txt"), **berlin)
        s = csv_sections(self.report("g.csv"))
        self.assertEqual([r[0] for r in s["scan"]],
                         ["20261024024500", "20261025024500", "20261025021500"])
        self.assertEqual(s["clock_back"], [["20261025024500", "20261025021500"]])
        self.assertEqual(s["previous"][0][0], "20261025024500")
        self.assertEqual([r[0].rsplit("/", 1)[-1] for r in s["file"]], ["c.bin"])
        rates = {r[0]: r for r in s["rate"]}
        self.assertGreater(int(rates["all"][6]), 0)
        text = self.read(self.report("g.txt"))
        self.assertIn("Scan times go backwards: 2026-10-25 02:45:00 -> 2026-10-25 02:15:00", text)

    def test_fall_back_hour_keeps_the_true_start_of_a_scan(self):
        """02:30 comes twice on the night daylight saving time ends: the
        second hour's scan takes the next free local second for its tables,
        but its start in UTC stays its own, not the seconds it was moved."""
        root = self.make_tree({"a.bin": b"a" * 1000})
        berlin = dict(tz="Europe/Berlin")
        cest = 1792888200  # 2026-10-25 02:30:00 CEST (00:30 UTC)
        self.run_at(root, cest, "/sqlite:totals", "/check", **berlin)
        self.run_at(root, cest, "/sqlite", **berlin)
        self.grow(root, "b.bin", 2000)
        cet = cest + 3600   # 02:30:00 CET (01:30 UTC)
        run = self.run_at(root, cet, "/sqlite", "/growth;" + self.report("g.csv"), **berlin)
        rows = sqlite_rows(history_database(run), "SELECT StartLocal, StartUtc FROM TarveloScans ORDER BY StartLocal")
        self.assertEqual(rows, [(20261025023000, cest), (20261025023001, cest + 1), (20261025023002, cet)])
        s = csv_sections(self.report("g.csv"))
        self.assertEqual(s["previous"][0][0], "20261025023001")
        self.assertEqual([r[0].rsplit("/", 1)[-1] for r in s["file"]], ["b.bin"])

    def test_a_scan_from_a_clock_set_ahead_anchors_nothing(self):
        """One scan from a clock ten years ahead: the scan before is the one
        before by the run's own clock, the rates and the forecast leave the
        2036 scan out, and one warning names it."""
        root = self.make_tree({"a.bin": b"a" * 1000})
        for d in range(4):
            self.grow(root, "d%d.bin" % d, 100000)
            self.run_at(root, T0 + d * DAY, "/sqlite")
        self.grow(root, "ahead.bin", 5000)
        self.run_at(root, T0 + 3652 * DAY, "/sqlite")
        self.grow(root, "today.bin", 7000)
        run = self.run_at(root, T0 + 4 * DAY, "/sqlite", "/growth;" + self.report("g.csv"),
                          "/growth;" + self.report("g.txt"))
        s = csv_sections(self.report("g.csv"))
        self.assertEqual(s["previous"][0][0], "20260304100000")
        self.assertEqual([r[0].rsplit("/", 1)[-1] for r in s["file"]], ["today.bin", "ahead.bin"])
        self.assertEqual([r[0][:4] for r in s["scan"]], ["2026"] * 5)
        self.assertEqual(s["forecast"][0][1], "5")
        self.assertGreater(float(s["forecast"][0][4]), 0)
        self.assertEqual(run.err.count("dated after this run"), 1, run.err)
        self.assertIn("2036-02-29 10:00:00", run.err)
        # The check forecasts from the days that grew, not from the 2036 scan.
        check = self.run_tarvelo(root, "/check", env=self.env_at(T0 + 5 * DAY))
        growth = re.search(r"'growth'=(-?[\d.]+)B", check.out)
        self.assertIsNotNone(growth, check.out)
        self.assertGreater(float(growth.group(1)), 0)
        self.assertRegex(check.out, r"full in [\d.]+ days")
        self.assertIn("dated after this run", check.out + check.err)

    def test_scans_seconds_apart_give_no_forecast_and_monthly_scans_do(self):
        root = self.make_tree({"a.bin": b"a" * 1000})
        self.run_at(root, T0, "/sqlite")
        self.grow(root, "b.bin", 50000)
        self.run_at(root, T0 + 9, "/sqlite", "/growth;" + self.report("soon.csv"),
                    "/growth;" + self.report("soon.txt"))
        s = csv_sections(self.report("soon.csv"))
        self.assertEqual(s["forecast"][0][4:7], ["", "", "not_enough_history"])
        self.assertEqual({r[0]: r[6] for r in s["rate"]}, {"7": "", "30": "", "all": ""})
        text = self.read(self.report("soon.txt"))
        self.assertIn("not enough history", text)
        self.assertNotIn("per day (", text)
        # 32 MB a month: a fill date within this millennium on any test disk.
        for month in (1, 2):
            self.grow(root, "m%d.bin" % month, 32 << 20)
            self.run_at(root, T0 + 9 + 32 * DAY * month, "/sqlite", "/growth;" + self.report("m.csv"),
                        "/growth;" + self.report("m.htm"))
        s = csv_sections(self.report("m.csv"))
        window, scans, span, measure, per_day, date, days = s["forecast"][0][:7]
        self.assertEqual((window, scans, span, measure), ("all", "4", "64", "size_on_disk"))
        self.assertGreater(int(per_day), 0)
        self.assertRegex(date, r"^\d{8}$")
        page = self.read(self.report("m.htm"))
        drive = s["drive"][0][0]
        self.assertTrue(drive.startswith("/"), drive)
        self.assertIn("Expected to be full", page)
        self.assertIn("%s-%s-%s (in %s days)" % (date[:4], date[4:6], date[6:], days), page)
        # The forecast comes before the list of scans.
        self.assertLess(page.index("Expected to be full"), page.index("Scans of this folder"))

    def test_failed_database_step_still_writes_the_growth_report(self):
        import sqlite3
        root = self.make_tree({"a.bin": b"a" * 1000})
        first = self.run_at(root, T0, "/sqlite")
        db = history_database(first)
        for case in ("locked", "corrupt"):
            with self.subTest(case=case):
                holder = None
                if case == "locked":
                    holder = sqlite3.connect(db, isolation_level=None)
                    holder.execute("BEGIN EXCLUSIVE")
                else:
                    with open(db, "wb") as f:
                        f.write(b"this is no database" * 100)
                try:
                    run = self.run_at(root, T0 + DAY, "/sqlite", "/txt;" + self.report("r.txt"),
                                      "/growth;" + self.report(case + ".txt"),
                                      "/growth;" + self.report(case + ".csv"), code=1)
                finally:
                    if holder:
                        holder.close()
                text = self.read(self.report(case + ".txt"))
                self.assertIn("The history could not be read: the database step failed: ", text)
                self.assertIn("tarvelo: the run ended early: EDatabaseError", run.err)
                # The series still comes from the folder-history file.
                s = csv_sections(self.report(case + ".csv"))
                self.assertEqual(len(s["scan"]), 2)
                self.assertTrue(any("database step failed" in p[0] for p in s["problem"]))
                self.assertFalse(os.path.exists(self.report("r.txt")))

    def test_unreadable_history_records_are_named_never_read_as_zero(self):
        root = self.make_tree({"a.bin": b"a" * 1000})
        first = self.run_at(root, T0, "/sqlite")
        history = os.path.join(first.data_folder, "FolderHistory", computer_name(),
                               path_key(root + "/") + ".qvfh")
        with open(history, "rb") as f:
            good = f.read()
        record = good[good.index(b"{"):]
        bad_value = record.replace(b"DAX:20260301100000", b"DAX:20260302100000").replace(
            b"FIS:1000\r\n", b"FIS:abc\r\n")
        bad_date = record.replace(b"DAX:20260301100000", b"DAX:2026133")
        # The last record loses its final line break, as a cut-off write leaves it.
        with open(history, "wb") as f:
            f.write(good + bad_value + bad_date[:-2])
        self.run_at(root, T0 + 3 * DAY, "/sqlite", "/growth;" + self.report("g.csv"), code=1)
        # The record appended after the cut-off line starts on a line of its own.
        with open(history, "rb") as f:
            self.assertIn(b"}\r\n{\r\nSYS:", f.read()[len(good + bad_value):])
        s = csv_sections(self.report("g.csv"))
        self.assertEqual([r[0] for r in s["scan"]], ["20260301100000", "20260304100000"])
        problems = " | ".join(p[0] for p in s["problem"])
        self.assertIn('record 2 (line 75): "FIS:abc" cannot be read', problems)
        self.assertIn('record 3 (line 148): "DAX:2026133" cannot be read', problems)
        # A fourth scan reads the third one's record.
        self.run_at(root, T0 + 4 * DAY, "/sqlite", "/growth;" + self.report("g4.csv"), code=1)
        s = csv_sections(self.report("g4.csv"))
        self.assertEqual([r[0] for r in s["scan"]],
                         ["20260301100000", "20260304100000", "20260305100000"])

    def test_older_table_without_owner_is_still_compared(self):
        root = self.make_tree({"a.bin": b"a" * 1000})
        first = self.run_at(root, T0, "/sqlite")
        db = history_database(first)
        table = [t for t in sqlite_tables(db) if not t.endswith("F")][0]
        con = __import__("sqlite3").connect(db)
        con.execute('ALTER TABLE "%s" DROP COLUMN Owner' % table)
        con.commit()
        con.close()
        self.grow(root, "b.bin", 5000)
        # History that cannot be read in full fails the run, as any other.
        run = self.run_at(root, T0 + DAY, "/sqlite", "/growth;" + self.report("g.csv"), code=1)
        self.assertIn("the scan before has no Owner column", run.err)
        s = csv_sections(self.report("g.csv"))
        self.assertEqual([r[0].rsplit("/", 1)[-1] for r in s["file"]], ["b.bin"])
        self.assertNotIn("owner_grew", s)
        self.assertTrue(any("no Owner column" in p[0] for p in s["problem"]))

    def test_history_that_cannot_be_read_is_never_taken_for_none(self):
        import sqlite3
        root = self.make_tree({"a.bin": b"a" * 1000})
        structured = ["/sqlite", "/dbstructured"]
        for day in range(3):
            first = self.run_at(root, T0 + day * DAY, *structured)
        # The structured series is in the database: locked, it cannot be read.
        holder = sqlite3.connect(history_database(first), isolation_level=None)
        holder.execute("BEGIN EXCLUSIVE")
        try:
            self.run_at(root, T0 + 3 * DAY, *structured, "/growth;" + self.report("locked.txt"), code=1)
        finally:
            holder.close()
        text = self.read(self.report("locked.txt"))
        self.assertNotIn("No earlier scan", text)
        self.assertIn("Since the previous scan: unknown", text)
        self.assertIn("The history could not be read: the database step failed", text)
        # One bad record of the folder-history file, named in the singular.
        other = self.make_tree({"b.bin": b"b"}, root=os.path.join(self.tmp, "other"))
        run = self.run_at(other, T0, "/sqlite")
        history = os.path.join(run.data_folder, "FolderHistory", computer_name(),
                               path_key(other + "/") + ".qvfh")
        with open(history, "ab") as f:
            f.write(b"{\r\nDAX:2026133\r\n}\r\n")
        run = self.run_at(other, T0 + DAY, "/growth;" + self.report("bad.txt"), code=1)
        self.assertIn("1 part of the history cannot be read and is left out: ", run.err)
        # A folder where the history file belongs: the run says so and fails.
        os.remove(history)
        os.mkdir(history)
        run = self.run_at(other, T0 + DAY, "/growth;" + self.report("folder.txt"), code=1)
        self.assertIn("is a folder, not a folder-history file", run.err)
        text = self.read(self.report("folder.txt"))
        self.assertNotIn("No history is kept", text)
        self.assertIn("The history could not be read", text)

    def test_without_a_history_store_the_report_says_how_to_start_one(self):
        root = self.make_tree({"a.bin": b"a"})
        self.run_at(root, T0, "/growth;" + self.report("g.txt"))
        self.assertIn("Run with /sqlite (or /odbc) to start one", self.read(self.report("g.txt")))


def qvfh_record(date, files, size, folders, size_on_disk):
    """One record of a folder-history file, as the writer makes it."""
    lines = ["{", "SYS:Tarvelo 2.0.6 32-bit",
             "DAT:%s/%s/%s %s:%s:%s" % (date[:4], date[4:6], date[6:8], date[8:10], date[10:12], date[12:]),
             "DAX:" + date, "FIC:%d" % files, "FIS:%d" % size, "FOC:%d" % folders,
             "SOD:%d" % size_on_disk]
    for i in range(20):
        lines += ["X%02X:0" % i, "Y%02X:0" % i]
    for i in range(12):
        lines += ["M%XC:0" % i, "M%XS:0" % i]
    return "\r\n".join(lines + ["}"]) + "\r\n"


def local_date(seconds):
    return time.strftime("%Y%m%d%H%M%S", time.gmtime(seconds))


class LongHistoryTest(harness.TarveloTestCase):
    """Histories of tens of thousands of scans, where only the first has its
    table, are read in one pass and in bounded memory; a history whose clock
    stepped back years is ordered by the catalogue's UTC starts."""

    ROWS = 30000

    def measured(self, root, when, *switches):
        """Exit status, seconds and peak memory (MB) of one run."""
        start = time.monotonic()
        # A minute of processor time ends a run that has gone quadratic.
        proc = subprocess.Popen([harness.BIN, root] + list(switches), env=self.env_at(when),
                                cwd=self.tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CPU, (60, 60)))
        _, status, usage = os.wait4(proc.pid, 0)
        out, err = proc.stdout.read().decode(errors="replace"), proc.stderr.read().decode(errors="replace")
        proc.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual(proc.returncode, 0, out + err)
        return time.monotonic() - start, usage.ru_maxrss / 1024

    def report(self, name):
        return os.path.join(self.tmp, name)

    def test_thirty_thousand_scans_in_either_schema(self):
        root = self.make_tree({"a.bin": b"a" * 1000})
        key = path_key(root + "/")
        dates = [local_date(T0 + 60 * (k + 1)) for k in range(self.ROWS)]
        for structured in (False, True):
            with self.subTest(structured=structured):
                switches = ["/sqlite"] + (["/dbstructured"] if structured else [])
                first = self.run_tarvelo(root, *switches, env=self.env_at(T0))
                self.assertEqual(first.code, 0, first.out + first.err)
                if structured:
                    con = __import__("sqlite3").connect(history_database(first))
                    con.executemany(
                        'INSERT INTO QuorvaneSystem (TableName, Folder, SizeString, Size, Files, Folders,'
                        ' ScanDate) VALUES (?, ?, ?, ?, ?, ?, ?)',
                        [("gone%d" % k, root + "/", "1000 bytes", 1000 + k, 1, 1, int(d))
                         for k, d in enumerate(dates)])
                    con.commit()
                    con.close()
                else:
                    history = os.path.join(first.data_folder, "FolderHistory", computer_name(),
                                           key + ".qvfh")
                    with open(history, "a", newline="") as f:
                        f.write("".join(qvfh_record(d, 1, 1000 + k, 1, 4096) for k, d in enumerate(dates)))
                seconds, peak = self.measured(root, T0 + 30 * DAY, *switches,
                                              "/growth;" + self.report("g.csv"))
                self.assertLess(seconds, 10)
                self.assertLess(peak, 100)
                s = csv_sections(self.report("g.csv"))
                self.assertEqual(len(s["scan"]), self.ROWS + 2)
                self.assertEqual(s["previous"][0][0], "20260301100000")
                shutil.rmtree(self.home)
                os.makedirs(self.home)

    def test_catalogue_orders_a_clock_gone_back_and_gives_the_size_on_disk(self):
        import sqlite3
        root = self.make_tree({"a.bin": b"a" * 1000})
        first = self.run_tarvelo(root, "/sqlite", "/dbstructured", env=self.env_at(T0))
        self.assertEqual(first.code, 0, first.out + first.err)
        # Five daily scans, then five more from a clock 3.5 years back; the
        # system table keeps no size on disk, the catalogue does: it grows by
        # 1 MB a day while the apparent size grows by 100 MB (sparse files).
        back = 1278 * DAY
        starts = [T0 + k * DAY for k in range(1, 6)] + [T0 - back + k * DAY for k in range(6, 11)]
        db = history_database(first)
        con = sqlite3.connect(db)
        for n, utc in enumerate(starts):
            day = (utc - T0 + back) // DAY
            date = local_date(utc)
            con.execute('INSERT INTO QuorvaneSystem (TableName, Folder, SizeString, Size, Files,'
                        ' Folders, ScanDate) VALUES (?, ?, ?, ?, 1, 1, ?)',
                        ("gone%d" % n, root + "/", "-", day * 100_000_000, int(date)))
            con.execute('INSERT INTO TarveloScans (ScanId, Computer, Folder, PathKey, TableSchema,'
                        ' DataTable, SystemTable, StartUtc, StartLocal, Files, Folders, Bytes,'
                        ' SizeOnDisk) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?)',
                        ("%032x" % (n + 1), "elsewhere", root + "/", path_key(root + "/"),
                         "structured", "gone%d" % n, "QuorvaneSystem", utc, int(date),
                         day * 100_000_000, day * 1_000_000))
        con.commit()
        con.close()
        now = T0 + 11 * DAY
        run = self.run_tarvelo(root, "/sqlite", "/dbstructured", "/growth;" + self.report("g.csv"),
                               "/growth;" + self.report("g.txt"), env=self.env_at(now))
        self.assertEqual(run.code, 0, run.out + run.err)
        s = csv_sections(self.report("g.csv"))
        expected = sorted(starts + [T0]) + [now]
        self.assertEqual([r[0] for r in s["scan"]], [local_date(t) for t in expected])
        # Every scan has its size on disk: the forecast is made from it, over
        # the last 30 days of the UTC starts (T0 to now, seven scans), which
        # span more than a day.
        self.assertTrue(all(r[8] != "" for r in s["scan"]), s["scan"])
        window, scans, span, measure = s["forecast"][0][:4]
        self.assertEqual((window, scans, measure), ("30", "7", "size_on_disk"))
        self.assertEqual(int(span), (now - T0) // DAY)
        # The text lists the scans newest first, as the page does.
        with open(self.report("g.txt"), encoding="utf-8") as f:
            text = f.read()
        listed = re.findall(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) ", text, re.M)
        self.assertEqual(listed, sorted(listed, reverse=True))
        self.assertEqual(len(listed), 12)


    def test_figures_without_a_comparison_order_the_scans_as_the_report(self):
        import sqlite3
        root = self.make_tree({"a.bin": b"a" * 1000})
        first = self.run_tarvelo(root, "/sqlite", env=self.env_at(T0))
        self.assertEqual(first.code, 0, first.out + first.err)
        # The folder-history file's records, five of them from a clock
        # 3.5 years back, and their catalogue rows with the UTC starts.
        back = 1278 * DAY
        starts = [T0 + k * DAY for k in range(1, 6)] + [T0 - back + k * DAY for k in range(6, 11)]
        history = os.path.join(first.data_folder, "FolderHistory", computer_name(),
                               path_key(root + "/") + ".qvfh")
        con = sqlite3.connect(history_database(first))
        with open(history, "a", newline="") as f:
            for n, utc in enumerate(starts):
                day = (utc - T0 + back) // DAY
                f.write(qvfh_record(local_date(utc), 1, day * 100_000_000, 1, day * 1_000_000))
                con.execute('INSERT INTO TarveloScans (ScanId, Computer, Folder, PathKey, TableSchema,'
                            ' DataTable, StartUtc, StartLocal, SizeOnDisk) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
                            ("%032x" % (n + 1), computer_name(), root + "/", path_key(root + "/"),
                             "classic", "gone%d" % n, utc, int(local_date(utc)), day * 1_000_000))
        con.commit()
        con.close()
        now = T0 + 11 * DAY
        report = self.run_tarvelo(root, "/growth;" + self.report("g.csv"), env=self.env_at(now))
        self.assertEqual(report.code, 0, report.out + report.err)
        forecast = csv_sections(self.report("g.csv"))["forecast"][0]
        # In UTC order the last 30 days run from T0 to now (store order would
        # have put the scans from the clock step last, two days apart).
        self.assertEqual(forecast[:3], ["30", "7", str((now - T0) // DAY)])
        # The plugin check forecasts from the same order and span.
        check = self.run_tarvelo(root, "/check", env=self.env_at(now))
        growth = re.search(r"'growth'=(-?[\d.]+)B", check.out)
        self.assertIsNotNone(growth, check.out)
        self.assertAlmostEqual(float(growth.group(1)), float(forecast[4]), delta=1)


def png_pixels(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert depth == 8 and colour in (2, 6), header
    step = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = previous[i], previous[i - step] if i >= step else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


@unittest.skipUnless(CHROMIUM, "chromium is not installed")
class PageTest(harness.TarveloTestCase):
    chromium = html_support.HtmlReportTest.chromium

    def test_page_reads_at_a_glance_with_a_long_history_and_a_wide_spread(self):
        # Growth from a few bytes to gigabytes (sparse files) in top-level
        # folders with long names: every bar stays visible, every table fits.
        root = self.make_tree({"small/": {"s": "s"}, "big/": {}, "mid/": {},
                               ("long" * 40) + "/": {}})
        run = self.run_tarvelo(root, "/sqlite", env=self.env_at(T0))
        history = os.path.join(run.data_folder, "FolderHistory", computer_name(),
                               path_key(root + "/") + ".qvfh")
        with open(history, "rb") as f:
            text = f.read()
        record = text[text.index(b"{"):]
        # 30,003 scans, hourly before the one just written.
        older = []
        for i in range(30002, 0, -1):
            when = time.gmtime(T0 - i * 3600)
            older.append(record.replace(b"DAX:20260301100000",
                                        time.strftime("DAX:%Y%m%d%H%M%S", when).encode()))
        with open(history, "wb") as f:
            f.write(text[:text.index(b"{")] + b"".join(older) + record)
        with open(os.path.join(root, "small", "t"), "w") as f:
            f.write("tt")
        with open(os.path.join(root, "big", "huge"), "wb") as f:
            f.truncate(3 << 30)
        with open(os.path.join(root, "mid", "m"), "wb") as f:
            f.write(b"m" * 300000)
        with open(os.path.join(root, "long" * 40, "x" * 200), "wb") as f:
            f.write(b"x" * 5000)
        page = os.path.join(self.tmp, "out", "g.htm")
        os.makedirs(os.path.dirname(page))
        run = self.run_tarvelo(root, "/sqlite", "/growth;" + page, "/growth;" + page + ".csv",
                               env=self.env_at(T0 + DAY))
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertLess(os.path.getsize(page), 200000)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        self.assertLess(html.index("Expected to be full"), html.index("Scans of this folder"))
        # Held thinned: every scan of the last 32 days, the last of each day
        # before them.
        now = T0 + DAY
        clocks = [T0 - i * 3600 for i in range(30002, 0, -1)] + [T0, now]
        held = []
        for c in clocks:
            old = c < now - 32 * DAY
            if old and held and held[-1] < now - 32 * DAY and held[-1] // DAY == c // DAY:
                held[-1] = c
            else:
                held.append(c)
        self.assertIn("The latest 60 of %d scans" % len(held), html)
        scans = csv_sections(page + ".csv")["scan"]
        self.assertEqual([row[0] for row in scans],
                         [time.strftime("%Y%m%d%H%M%S", time.gmtime(c)) for c in held])

        # Measured in the browser: the page is no wider than an 800-pixel
        # window, and every bar has a visible width.
        probe = os.path.join(self.tmp, "out", "probe.htm")
        with open(probe, "w", encoding="utf-8") as f:
            f.write(html.replace("</body>", '<script>document.body.insertAdjacentHTML("beforeend",'
                                 '"<p id=m>" + document.documentElement.scrollWidth + " " + '
                                 'innerWidth + " " + Array.from(document.querySelectorAll('
                                 '"td.bar div"), d => d.offsetWidth).join(",") + "</p>");'
                                 '</script></body>'))
        dom = self.chromium("--window-size=800,1200", "--dump-dom", "file://" + probe).decode()
        measured = re.search(r'<p id="m">(\d+) (\d+) ([\d,]+)</p>', dom)
        self.assertIsNotNone(measured, dom[-500:])
        scroll, window, bars = int(measured[1]), int(measured[2]), measured[3].split(",")
        self.assertLessEqual(scroll, window)
        self.assertEqual(len(bars), 4)
        self.assertTrue(all(int(b) >= 3 for b in bars), bars)

        shot = os.path.join(self.tmp, "page.png")
        self.chromium("--screenshot=" + shot, "--window-size=1000,1400", "--hide-scrollbars",
                      "file://" + page)
        width, height, rows = png_pixels(shot)
        colours = {p for row in rows for p in row}
        # The first two bars' colours are on the screen.
        self.assertIn((0xFF, 0x00, 0x00), colours)
        self.assertIn((0x00, 0xFA, 0xFF), colours)
        keep = os.environ.get("TARVELO_GROWTH_SCREENSHOT")
        if keep:
            shutil.copy(shot, keep)


if __name__ == "__main__":
    harness.main()
