"""Retention: keep rules (custom.ini Keep*, /keep:...) remove old scans'
detail after a scan is stored and with /prune, while the catalogue keeps
every scan's totals; /prune /test lists what /prune removes; totals-only
stores; space returned; old log files removed."""
import datetime
import os
import re
import sqlite3
import subprocess
import time
import unittest

import harness
from db_support import (CATALOGUE, PG_CONNECTION, PG_SKIP_REASON, computer_name, fresh_pg_database,
                        history_database, odbc_install, pg_tables, psql, sqlite_rows, sqlite_tables)

DAY = 86400
# Sunday 2026-03-01 09:00 UTC.
START = 1772355600


def removal_lines(text, word):
    """The scans a /prune listing names with `word` ("remove"), or the ones
    /prune says it removed (word None), as (date, folder)."""
    if word:
        pattern = r"^  %s\s+(\S+ \S+) (\".*\"): " % word
    else:
        pattern = r"^  Removed the detail of the scan of (\S+ \S+) (\".*\"): "
    return sorted(re.findall(pattern, text, re.M))


class RetentionTest(harness.TarveloTestCase):
    def install(self, *lines):
        """The private install (made once) with a custom.ini of `lines`; the
        data folder stays the one of the other runs."""
        binary = os.path.join(self.tmp, "install", "tarvelo")
        if not os.path.exists(binary):
            binary = self.private_install()
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("\r\n".join(["[Main]", "DataPath=" + os.path.join(self.home, "quorvane"), *lines])
                    + "\r\n")
        return binary

    def run_at(self, when, *args, binary=None, code=0):
        run = self.run_tarvelo(*args, binary=binary, env=self.env_at(when))
        self.assertEqual(run.code, code, run.out + run.err)
        return run

    def database(self):
        return os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")

    def catalogue(self):
        return sqlite_rows(self.database(), 'SELECT StartLocal, DataTable, FolderTable, DetailRemoved, '
                           'TableSchema FROM "%s" ORDER BY StartUtc' % CATALOGUE)

    def detail_tables(self):
        return [t for t in sqlite_tables(self.database()) if not t.startswith("Tarvelo")]

    def check_catalogue_matches_detail(self, rows, tables, count_rows=None):
        """Every catalogue row says whether its detail exists, and it does."""
        for local, data, folder, removed, schema in rows:
            if schema == "classic":
                present = data in tables
                self.assertEqual(folder in tables, present, (local, data))
            else:
                present = count_rows(data, local) > 0
            self.assertEqual(present, not removed, (local, data, removed, tables))

    def scan_days(self, root, days, *switches, binary=None):
        """One scan per entry of `days` (days after START, fractions allowed),
        the tree a little bigger each time."""
        for k, d in enumerate(days):
            with open(os.path.join(root, "grow.bin"), "ab") as f:
                f.write(b"x" * 1000)
            self.run_at(START + int(d * DAY), root, "/sqlite", "/o", *switches, binary=binary)

    def test_prune_test_lists_exactly_what_prune_removes(self):
        # Day 0 twice, days 1, 2, 8, 9, 35: daily=2 keeps days 35 and 9, weekly=2
        # the newest of each of the last two ISO weeks with scans (35 and 9),
        # monthly=2 the newest of March (day 9) and April (35) -- so day 8 and
        # older go, and day 0's earlier scan with them.
        for schema in ([], ["/dbstructured"], ["/dbstructured", "/datatable:shared"]):
            with self.subTest(schema=schema):
                self.home = os.path.join(self.tmp, "home" + str(len(schema)))
                os.makedirs(self.home, exist_ok=True)
                root = self.make_tree({"a.txt": "a", "sub/": {"b.txt": "bb"}},
                                      root=os.path.join(self.tmp, "tree%d" % len(schema)))
                # A file with two names: each scan records them beside its rows.
                os.link(os.path.join(root, "a.txt"), os.path.join(root, "sub", "a2.txt"))
                self.scan_days(root, [0, 0.1, 1, 2, 8, 9, 35], *schema)
                rules = "/keep:daily=2,weekly=2,monthly=2"
                listed = self.run_at(START + 40 * DAY, "/prune", "/test", rules, *schema)
                to_remove = removal_lines(listed.out, "remove")
                kept = removal_lines(listed.out, "keep")
                self.assertEqual([d[:10] for d, _ in to_remove],
                                 ["2026-03-01", "2026-03-01", "2026-03-02", "2026-03-03", "2026-03-09"])
                self.assertEqual([d[:10] for d, _ in kept], ["2026-03-10", "2026-04-05"])
                self.assertIn("monthly 2026-03", listed.out)
                # Nothing was removed by the listing.
                self.assertTrue(all(not r[3] for r in self.catalogue()))

                pruned = self.run_at(START + 40 * DAY, "/prune", rules, *schema)
                self.assertEqual(removal_lines(pruned.out, None), to_remove)
                rows = self.catalogue()
                self.assertEqual(len(rows), 7)  # every scan's totals stay
                self.assertEqual(sum(1 for r in rows if r[3]), 5)
                db = self.database()
                count = lambda table, local: (sqlite_rows(
                    db, 'SELECT COUNT(*) FROM "%s" WHERE ScanDate = ?' % table, (local,))[0][0]
                    if table in sqlite_tables(db) else 0)
                self.check_catalogue_matches_detail(rows, sqlite_tables(db), count)
                # The system table and the folder-history records keep all seven.
                if schema:
                    self.assertEqual(sqlite_rows(db, 'SELECT COUNT(*) FROM "QuorvaneSystem"')[0][0], 7)
                else:
                    history = os.path.join(self.home, "quorvane", "FolderHistory", computer_name())
                    text = open(os.path.join(history, os.listdir(history)[0]), "rb").read()
                    self.assertEqual(text.count(b"\r\n{\r\n"), 7)
                # The record of linked names is left for the kept scans only.
                linked = sorted(sqlite_rows(db, 'SELECT DISTINCT DataTable, ScanDate FROM "TarveloLinks"'))
                self.assertEqual(linked, sorted((r[1], r[0]) for r in rows if not r[3]))
                # A second prune finds nothing more to remove.
                again = self.run_at(START + 40 * DAY, "/prune", rules, *schema)
                self.assertEqual(removal_lines(again.out, None), [])

    def test_rules_after_each_scan_keep_the_scan_the_growth_report_compares_with(self):
        binary = self.install("KeepDaily=1")
        root = self.make_tree({"a.txt": "a"})
        for k in range(4):
            with open(os.path.join(root, "f%d.bin" % k), "wb") as f:
                f.write(b"x" * (1000 * (k + 1)))
            run = self.run_at(START + k * 600, root, "/sqlite", "/o", "/growth;" + os.path.join(
                self.tmp, "g%d.csv" % k), binary=binary)
            rows = self.catalogue()
            kept = [r for r in rows if not r[3]]
            # The newest scan, and the one before it the growth report reads.
            self.assertEqual([r[0] for r in kept], [r[0] for r in rows[-2:]], run.out)
            self.check_catalogue_matches_detail(rows, sqlite_tables(self.database()))
        growth = open(os.path.join(self.tmp, "g3.csv"), encoding="utf-8", errors="replace").read()
        self.assertIn("f3.bin", growth)  # compared item by item with the scan before
        # Keep rules on the command line replace custom.ini's.
        self.run_at(START + 700 * 4, root, "/sqlite", "/o", "/keep:last=all", binary=binary)
        self.assertEqual(sum(1 for r in self.catalogue() if not r[3]), 3)

    def test_growth_compares_with_the_newest_scan_whose_detail_is_kept(self):
        # A full scan, two totals-only checks, then a full scan with the
        # growth report: the rates see all four, the item-by-item comparison
        # the first, named with its age.
        for schema in ([], ["/dbstructured", "/datatable:shared"]):
            with self.subTest(schema=schema):
                self.home = os.path.join(self.tmp, "home" + str(len(schema)))
                root = self.make_tree({"a.txt": "a"}, root=os.path.join(self.tmp, "tree%d" % len(schema)))
                for k, store in enumerate(["/sqlite", "/sqlite:totals", "/sqlite:totals"]):
                    with open(os.path.join(root, "f%d.bin" % k), "wb") as f:
                        f.write(b"x" * 5000)
                    self.run_at(START + k * DAY, root, store, "/o", *schema)
                csv = os.path.join(self.tmp, "g%d.csv" % len(schema))
                self.run_at(START + 3 * DAY, root, "/sqlite", "/o", "/growth;" + csv, *schema)
                with open(csv, encoding="utf-8") as f:
                    rows = [line.split(",") for line in f.read().splitlines()]
                self.assertEqual(sum(1 for r in rows if r[0] == "scan"), 4)
                self.assertEqual([r[1] for r in rows if r[0] == "previous"], ["20260301090000"])
                note = [r for r in rows if r[0] == "previous_note"]
                self.assertTrue(note and "3 days before" in ",".join(note[0]) and "2 scans" in ",".join(note[0]),
                                rows)
                text = "\n".join(",".join(r) for r in rows)
                self.assertIn("f1.bin", text)  # new since the scan compared with
                self.assertIn("f2.bin", text)

    def test_a_rule_that_cannot_be_read_stops_the_run_before_the_scan(self):
        root = self.make_tree({"a.txt": "a"})
        cases = [
            (["KeepDaily=ten"], [], ["KeepDaily", "ten"]),
            (["KeepWithin=30"], [], ["KeepWithin", "30"]),
            (["LogKeepDays=month"], [], ["LogKeepDays", "month"]),
            # Rules the program does not know, as custom.ini spells them.
            (["KeepHourly=24"], [], ["KeepHourly", "unknown keep rule"]),
            (["KeepDialy=7", "KeepWeekly=4"], [], ["KeepDialy", "unknown keep rule"]),
            ([], ["/keep:weekly=-1"], ["weekly", "-1"]),
            ([], ["/keep:hourly=3"], ["hourly"]),
            ([], ["/keep"], ["/keep"]),
        ]
        for ini, switches, named in cases:
            with self.subTest(ini=ini, switches=switches):
                binary = self.install(*ini)
                for args in ([root, "/sqlite", *switches], ["/prune", *switches]):
                    run = self.run_tarvelo(*args, binary=binary)
                    self.assertEqual(run.code, 2, run.out + run.err)
                    for word in named:
                        self.assertIn(word, run.err)
                self.assertFalse(os.path.exists(self.database()))

    def test_a_scan_from_a_clock_set_ahead_anchors_no_within_span(self):
        # Days 0, 25, 40 and 50, then a scan whose clock was ten years ahead:
        # as restic does, within=30d counts from the newest scan not in the
        # future (day 50), so only day 0 goes; the 2036 scan stays.
        root = self.make_tree({"a.txt": "a"})
        for d in (0, 25, 40, 50, 3652):
            self.run_at(START + d * DAY, root, "/sqlite", "/o")
        pruned = self.run_at(START + 55 * DAY, "/prune", "/keep:within=30d")
        day0 = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(START))
        self.assertEqual(removal_lines(pruned.out, None), [(day0, '"%s/"' % root)])
        kept = [r[0] for r in self.catalogue() if not r[3]]
        self.assertEqual(len(kept), 4, kept)

    def test_totals_only_store_adds_little_and_keeps_the_growth_series(self):
        root = self.make_tree({"a.txt": "a", "sub/": {"b.txt": "bb"}})
        sizes = []
        for k in range(12):
            with open(os.path.join(root, "grow.bin"), "ab") as f:
                f.write(b"x" * 100000)
            self.run_at(START + k * 300, root, "/sqlite:totals", "/o", "/check", code=0)
            sizes.append(os.path.getsize(self.database()))
        self.assertLessEqual((sizes[-1] - sizes[0]) / 11, 1024, sizes)
        self.assertEqual(self.detail_tables(), [])
        rows = self.catalogue()
        self.assertEqual(len(rows), 12)
        self.assertTrue(all(r[3] and r[1] == "" for r in rows), rows)
        # The series of totals still gives the growth report its rates.
        csv = os.path.join(self.tmp, "g.csv")
        self.run_at(START + 12 * 300, root, "/sqlite:totals", "/o", "/growth;" + csv)
        text = open(csv, encoding="utf-8").read()
        self.assertEqual(sum(1 for line in text.splitlines() if line.startswith("scan,")), 13, text)
        # The structured schema: the system row, no data table.
        self.run_at(START + 13 * 300, root, "/sqlite:totals", "/o", "/dbstructured")
        self.assertEqual(self.detail_tables(), ["QuorvaneSystem"])

    def test_checks_stored_as_totals_take_no_place_of_a_full_scan(self):
        # A full scan each night and a check every six hours into the same
        # store, the rule on both: a check has no detail to keep, so the
        # newest full scan of each of the last three days keeps its detail.
        root = self.make_tree({"a.txt": "a", "sub/": {"b.txt": "bb"}})
        rule = "/keep:daily=3"
        for d in range(6):
            self.run_at(START + d * DAY, root, "/sqlite", "/o", rule)
            for h in (6, 12, 18):
                self.run_at(START + d * DAY + h * 3600, root, "/sqlite:totals", "/o", "/check", rule)
        self.run_at(START + 6 * DAY, "/prune", rule)
        rows = self.catalogue()
        self.assertEqual(len(rows), 24)
        kept = [r[0] for r in rows if not r[3]]
        self.assertEqual(kept, [int(time.strftime("%Y%m%d%H%M%S", time.gmtime(START + d * DAY)))
                                for d in (3, 4, 5)])
        self.check_catalogue_matches_detail(rows, sqlite_tables(self.database()))

    def test_a_day_of_five_minute_checks_and_a_month_of_logs(self):
        # A check every five minutes for a day into a totals store: at most
        # 1 KB a run, catalogue row and folder-history record together, and
        # every log of the day kept. Then a check a day for a month: only the
        # logs of the last LogKeepDays days stay.
        binary = self.install("LogKeepDays=3")
        logs = os.path.join(os.path.dirname(binary), "logs")
        root = self.make_tree({"a.txt": "a", "sub/": {"b.txt": "bb"}})
        history = os.path.join(self.home, "quorvane", "FolderHistory", computer_name())
        stored = lambda: os.path.getsize(self.database()) + sum(
            os.path.getsize(os.path.join(history, n)) for n in os.listdir(history))
        for k in range(288):
            with open(os.path.join(root, "grow.bin"), "ab") as f:
                f.write(b"x" * 1000)
            run = self.run_at(START + k * 300, root, "/sqlite:totals", "/check", binary=binary)
            self.assertTrue(run.out.startswith("TARVELO OK - "), run.out)
            if k == 0:
                first = stored()
        self.assertLessEqual((stored() - first) / 287, 1024)
        self.assertEqual(len(self.catalogue()), 288)
        self.assertEqual(len(os.listdir(logs)), 288)

        def log_days():
            return sorted({n[8:16] for n in os.listdir(logs)})

        for d in range(1, 31):
            self.run_at(START + d * DAY, root, "/sqlite:totals", "/check", binary=binary)
            today = datetime.datetime.utcfromtimestamp(START + d * DAY)
            allowed = [(today - datetime.timedelta(days=n)).strftime("%Y%m%d") for n in range(3)]
            self.assertLessEqual(set(log_days()), set(allowed), d)
        self.assertEqual(len(os.listdir(logs)), 3)

    def test_space_comes_back_after_a_prune(self):
        root = self.make_tree({"sub%d/" % i: {"f%d.txt" % j: "x" * j for j in range(60)} for i in range(20)})
        self.scan_days(root, range(8))
        db = self.database()
        self.assertEqual(sqlite_rows(db, "PRAGMA auto_vacuum")[0][0], 2)  # incremental
        full = os.path.getsize(db)
        self.run_at(START + 9 * DAY, "/prune", "/keep:last=2")
        self.assertLess(os.path.getsize(db), full * 0.5)
        # A database made before: no space back until /prune /vacuum.
        con = sqlite3.connect(db)
        con.execute("PRAGMA auto_vacuum = NONE")
        con.execute("VACUUM")
        con.close()
        self.scan_days(root, range(10, 16))
        grown = os.path.getsize(db)
        self.run_at(START + 20 * DAY, "/prune", "/keep:last=2")
        self.assertGreaterEqual(os.path.getsize(db), grown)
        run = self.run_at(START + 20 * DAY, "/prune", "/vacuum", "/keep:last=2")
        self.assertIn("free space the size of the file", run.out)
        self.assertLess(os.path.getsize(db), grown * 0.5)
        self.assertEqual(sqlite_rows(db, "PRAGMA auto_vacuum")[0][0], 2)

    def test_a_failed_vacuum_is_named_as_such_after_the_prune(self):
        root = self.make_tree({"a.txt": "a"})
        self.scan_days(root, range(3))
        db = self.database()
        # A table the prune never reads, its root page destroyed: VACUUM,
        # which copies every table, finds the file damaged.
        con = sqlite3.connect(db)
        con.execute("CREATE TABLE junk (x)")
        con.executemany("INSERT INTO junk VALUES (?)", [("y" * 100,)] * 200)
        con.commit()
        page = con.execute("SELECT rootpage FROM sqlite_master WHERE name = 'junk'").fetchone()[0]
        size = con.execute("PRAGMA page_size").fetchone()[0]
        con.close()
        with open(db, "r+b") as f:
            f.seek((page - 1) * size)
            f.write(b"\xff" * size)
        run = self.run_at(START + 9 * DAY, "/prune", "/vacuum", "/keep:last=5", code=1)
        self.assertIn("3 kept", run.out)
        self.assertIn("cannot vacuum", run.err)
        self.assertIn(db, run.err)
        self.assertNotIn("cannot prune", run.err)

    def test_a_catalogue_made_before_the_detail_column_gets_it(self):
        root = self.make_tree({"a.txt": "a"})
        self.scan_days(root, [0, 1])
        con = sqlite3.connect(self.database())
        # Such a catalogue had no index of each folder's scans either.
        con.execute('DROP INDEX "TarveloScansFolder"')
        con.execute('ALTER TABLE "%s" DROP COLUMN DetailRemoved' % CATALOGUE)
        con.commit()
        con.close()
        pruned = self.run_at(START + 2 * DAY, "/prune", "/keep:last=1")
        self.assertEqual(len(removal_lines(pruned.out, None)), 1)
        self.assertEqual(sqlite_rows(self.database(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                     "AND name = 'TarveloScansFolder'")[0][0], 1)
        self.scan_days(root, [3])
        self.assertEqual([bool(r[3]) for r in self.catalogue()], [True, False, False])

    def test_eight_runs_at_once_remove_nothing_twice(self):
        root = self.make_tree({"sub%d/" % i: {"f.txt": "x" * i} for i in range(30)})
        self.scan_days(root, [0, 1, 2])
        env = self.env_at(START + 5 * DAY)
        procs = [subprocess.Popen([harness.BIN, root, "/sqlite", "/o", "/keep:last=2"], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE) for _ in range(8)]
        for p in procs:
            out, err = p.communicate(timeout=300)
            self.assertEqual(p.returncode, 0, out + err)
        rows = self.catalogue()
        self.assertEqual(len(rows), 11)
        self.check_catalogue_matches_detail(rows, sqlite_tables(self.database()))
        self.assertLessEqual(sum(1 for r in rows if not r[3]), 2 + 8)

    def test_old_log_files_go_and_help_writes_none(self):
        binary = self.install("LogKeepDays=2")
        logs = os.path.join(os.path.dirname(binary), "logs")
        os.makedirs(logs)
        now = START + 10 * DAY
        day = lambda n: (datetime.datetime.utcfromtimestamp(now) - datetime.timedelta(days=n)).strftime("%Y%m%d")
        names = ["tarvelo_%s_120000.log" % day(5), "tarvelo_%s_120000_2.log" % day(2),
                 "tarvelo_%s_235959.log" % day(1), "tarvelo_%s_000000.log" % day(0),
                 "tarvelo_notes.log", "other_%s_120000.log" % day(9)]
        for n in names:
            open(os.path.join(logs, n), "w").close()
        for args in (["--help"], ["--version"], [], [self.tmp, "/test"], ["/?"]):
            self.run_tarvelo(*args, binary=binary, env=self.env_at(now))
        self.assertEqual(sorted(os.listdir(logs)), sorted(names))
        self.run_at(now, self.make_tree({"a": "a"}), "/o", binary=binary)
        left = sorted(os.listdir(logs))
        self.assertEqual(len(left), len(names) - 2 + 1, left)
        for gone in names[:2]:
            self.assertNotIn(gone, left)
        # LogKeepDays=0 keeps them all.
        self.install("LogKeepDays=0")
        open(os.path.join(logs, names[0]), "w").close()
        self.run_at(now, self.make_tree({"a": "a"}), "/o", binary=binary)
        self.assertIn(names[0], os.listdir(logs))


@unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
class RetentionPostgresTest(harness.TarveloTestCase):
    def run_as(self, computer, when, *args, binary):
        """The program as computer `computer` (its own host name)."""
        script = 'hostname "$1" && shift && exec "$@"'
        proc = subprocess.run(["unshare", "-u", "sh", "-c", script, "sh", computer, binary, *args],
                              capture_output=True, env=self.env_at(when), cwd=self.tmp, timeout=300)
        run = harness.Run(proc, self.home)
        self.assertEqual(run.code, 0, run.out + run.err)
        return run

    def catalogue(self, database):
        return psql('SELECT Computer, StartLocal, DataTable, FolderTable, DetailRemoved FROM "%s" '
                    'ORDER BY StartUtc' % CATALOGUE, database)

    def test_three_computers_prune_only_their_own_scans(self):
        if os.geteuid() != 0:
            self.skipTest("needs root for a host name of its own")
        connection, database = fresh_pg_database(self)
        binary = odbc_install(self, connection)
        root = self.make_tree({"a.txt": "a", "sub/": {"b.txt": "b"}})
        for c in ("alpha", "bravo", "charlie"):
            for d in range(4):
                self.run_as(c, START + d * DAY, root, "/odbc", "/o", binary=binary)
        listed = self.run_as("alpha", START + 5 * DAY, "/prune", "/test", "/odbc", "/keep:daily=1",
                             binary=binary)
        pruned = self.run_as("alpha", START + 5 * DAY, "/prune", "/odbc", "/keep:daily=1", binary=binary)
        self.assertEqual(removal_lines(pruned.out, None), removal_lines(listed.out, "remove"))
        self.assertEqual(len(removal_lines(pruned.out, None)), 3)
        rows = self.catalogue(database)
        self.assertEqual(len(rows), 12)
        tables = pg_tables(database)
        for computer, local, data, folder, removed in rows:
            gone = computer == "alpha" and local != max(r[1] for r in rows if r[0] == "alpha")
            self.assertEqual(bool(int(removed or 0)), gone, (computer, local))
            self.assertEqual(data in tables and folder in tables, not gone, (computer, local))

    def test_eight_runs_at_once_on_postgresql(self):
        connection, database = fresh_pg_database(self)
        binary = odbc_install(self, connection)
        root = self.make_tree({"sub%d/" % i: {"f.txt": "x" * i} for i in range(30)})
        for schema in ([], ["/dbstructured", "/datatable:shared"]):
            for d in range(3):
                run = self.run_tarvelo(root, "/odbc", "/o", *schema, binary=binary,
                                       env=self.env_at(START + d * DAY))
                self.assertEqual(run.code, 0, run.out + run.err)
            # Seconds apart: runs that start in the same second race for one
            # table name, which is not what this test is about.
            procs = [subprocess.Popen([binary, root, "/odbc", "/o", "/keep:last=2", *schema],
                                      env=self.env_at(START + 5 * DAY + i), stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) for i in range(8)]
            for p in procs:
                out, err = p.communicate(timeout=300)
                self.assertEqual(p.returncode, 0, out + err)
        rows = psql('SELECT TableSchema, StartLocal, DataTable, FolderTable, DetailRemoved FROM "%s"'
                    % CATALOGUE, database)
        self.assertEqual(len(rows), 22)
        tables = pg_tables(database)
        for schema, local, data, folder, removed in rows:
            if schema == "classic":
                present = data in tables and folder in tables
            else:
                present = int(psql('SELECT COUNT(*) FROM "%s" WHERE ScanDate = %s' % (data, local),
                                   database)[0][0]) > 0
            self.assertEqual(present, not int(removed or 0), (schema, local))
        # A catalogue from before the index of each folder's scans gets it
        # from /prune; /prune /test changes nothing.
        psql('DROP INDEX "TarveloScansFolder"', database)
        indexes = "SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'TarveloScansFolder'"
        for switches, count in ((["/test"], "0"), ([], "1")):
            run = self.run_tarvelo("/prune", "/odbc", "/keep:last=2", *switches, binary=binary,
                                   env=self.env_at(START + 6 * DAY))
            self.assertEqual(run.code, 0, run.out + run.err)
            self.assertEqual(psql(indexes, database), [[count]])


if __name__ == "__main__":
    harness.main()
