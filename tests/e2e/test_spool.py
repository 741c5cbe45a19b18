"""The spool: with the PostgreSQL server stopped (a private cluster of this
test, stopped and started with pg_ctl), /odbc /spool runs exit 1 and keep
their scans in the spool; the next run that reaches the server sends them
first, oldest first, each exactly once; a /flush killed part-way loses and
duplicates nothing. A flushed scan never takes the place of one stored
already in its second, two flushers at once send each scan once, an
export the server refuses part-way keeps the scan, a row refused for its
value is left out of its scan without holding the spool, and a damaged
spool is set aside without stopping the run."""
import calendar
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import time
import unittest
import uuid

import harness
from db_support import odbc_install, psql, sqlite_rows, sqlite_tables
from test_fleet_report import SUMS_SQL, expected_sums

SOURCE = os.path.abspath(harness.SOURCE)


class PrivateCluster:
    """A PostgreSQL cluster of its own, started by the project's script."""

    def __init__(self):
        script = ('source "$1/scripts/test-services.sh" && start_test_services >&2 && '
                  'echo "$TARVELO_PG_DIR" && echo "$TARVELO_PG_PORT" && '
                  'echo "$TARVELO_PG_CONNECTION" && dirname "$(_tarvelo_pg_bin)/x"')
        out = subprocess.run(["bash", "-c", script, "bash", SOURCE], capture_output=True,
                             check=True, timeout=120).stdout.decode().splitlines()
        self.dir, self.port, self.connection, self.bin = out[-4:]
        self.running = True

    def pg_ctl(self, *args):
        cmd = [os.path.join(self.bin, "pg_ctl"), "-D", os.path.join(self.dir, "data"), *args]
        if os.geteuid() == 0:
            cmd = ["runuser", "-u", "postgres", "--"] + cmd
        subprocess.run(cmd, check=True, capture_output=True, timeout=120)

    def stop(self):
        self.pg_ctl("-m", "fast", "-w", "stop")
        self.running = False

    def start_if_stopped(self):
        if not self.running:
            self.start()

    def start(self):
        self.pg_ctl("-l", os.path.join(self.dir, "server.log"), "-w", "-t", "60", "-o",
                    "-c listen_addresses=127.0.0.1 -p %s -k %s -c fsync=off "
                    "-c synchronous_commit=off -c full_page_writes=off" % (self.port, self.dir),
                    "start")
        self.running = True

    def remove(self):
        try:
            self.stop()
        except subprocess.CalledProcessError:
            pass
        shutil.rmtree(self.dir, True)

    def rows(self, sql, database="postgres"):
        env = dict(os.environ, TARVELO_PG_HOST="127.0.0.1", TARVELO_PG_PORT=self.port,
                   TARVELO_PG_USER="postgres", TARVELO_PG_DATABASE=database)
        saved = dict(os.environ)
        os.environ.update(env)
        try:
            return psql(sql)
        finally:
            os.environ.clear()
            os.environ.update(saved)

    def fresh_database(self):
        """A new database; its connection string and name."""
        name = "t_" + uuid.uuid4().hex[:16]
        self.rows('CREATE DATABASE "%s"' % name)
        parts = [p for p in self.connection.split(";") if p and not p.lower().startswith("database=")]
        return ";".join(parts + ["Database=" + name]), name


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("psql"), "needs root and PostgreSQL")
class SpoolTest(harness.TarveloTestCase):
    @classmethod
    def setUpClass(cls):
        cls.pg = PrivateCluster()

    @classmethod
    def tearDownClass(cls):
        cls.pg.remove()

    def setUp(self):
        super().setUp()
        connection, self.database = self.pg.fresh_database()
        data = os.path.join(self.tmp, "data")
        self.binary = odbc_install(self, connection, data_folder=data)
        self.spool = os.path.join(data, "FolderHistory", "Spool", "Spool.db")

    def tearDown(self):
        self.pg.start_if_stopped()

    def run_it(self, *args):
        return self.run_tarvelo(*args, binary=self.binary)

    def spooled(self):
        if not os.path.exists(self.spool):
            return []
        if "TarveloScans" not in sqlite_tables(self.spool, with_catalogue=True):
            return []
        return sqlite_rows(self.spool, "SELECT ScanId, TableSchema FROM TarveloScans ORDER BY StartUtc")

    def sql(self, text):
        return self.pg.rows(text, self.database)

    def catalogue(self):
        if self.sql("SELECT to_regclass('\"TarveloScans\"') IS NULL") == [["t"]]:
            return []
        return self.sql('SELECT ScanId, TableSchema, DataTable, FolderTable, SystemTable, '
                            'Files, Folders, StartLocal FROM "TarveloScans" ORDER BY StartUtc')

    def install(self, name, connection, data):
        """Another install beside the test's own, with its own custom.ini:
        another computer's data folder, or a data source that is away."""
        folder = os.path.join(self.tmp, name)
        shutil.copytree(os.path.dirname(self.binary), folder)
        with open(os.path.join(folder, "custom.ini"), "w") as f:
            f.write("[Main]\r\nuseodbc=1\r\nconnectionstring=%s\r\nDataPath=%s\r\n" % (connection, data))
        return os.path.join(folder, "tarvelo")

    def away(self, data):
        """An install whose data source does not answer (nothing listens on
        its port), sharing the data folder `data`: its scans go to the spool."""
        parts = [p for p in self.pg.connection.split(";") if not p.lower().startswith("port=")]
        return self.install("away-" + uuid.uuid4().hex[:8], ";".join(parts + ["Port=1"]), data)

    def check_sent_once(self, scans):
        """Each scan once in the catalogue, its rows once in its tables."""
        rows = self.catalogue()
        self.assertEqual([r[0] for r in rows], scans)
        self.check_each_scan_whole(rows)
        self.assertEqual(self.spooled(), [])
        # Nothing of the spooled scans is left in the spool's tables either.
        for table in sqlite_tables(self.spool, with_catalogue=True):
            self.assertEqual(sqlite_rows(self.spool, 'SELECT COUNT(*) FROM "%s"' % table), [(0,)])

    def check_each_scan_whole(self, rows):
        """Every catalogued scan has its own rows, all of them, once."""
        for scan_id, schema, data, folder, system, files, folders, local in rows:
            if schema == "classic":
                count = self.sql('SELECT COUNT(*) FROM "%s"' % data)[0][0]
                self.assertEqual(int(count), int(files) + int(folders), data)
                count = self.sql('SELECT COUNT(*) FROM "%s"' % folder)[0][0]
                self.assertEqual(int(count), int(folders) + 1, folder)
            else:
                count = self.sql('SELECT COUNT(*) FROM "%s" WHERE scandate = %s' % (data, local))
                self.assertEqual(int(count[0][0]), int(files) + int(folders), data)
                count = self.sql('SELECT COUNT(*) FROM "%s" WHERE tablename = \'%s\' AND '
                                     'scandate = %s' % (system, data, local))
                self.assertEqual(int(count[0][0]), 1, system)
        homes = [(r[1], r[2].upper(), r[3].upper(), r[7]) for r in rows]
        self.assertEqual(len(set(homes)), len(homes), homes)

    def check_links(self, rows, names):
        """Each catalogued scan has its record of `names` names of one file
        (one of them counted) under its own table and second, and no other."""
        found = {(t.upper(), int(d)): (int(c), int(n)) for t, d, c, n in self.sql(
            'SELECT datatable, scandate, sum(counted), count(*) FROM "TarveloLinks" '
            'GROUP BY datatable, scandate')}
        self.assertEqual(found, {(r[2].upper(), int(r[7])): (1, names) for r in rows})

    def test_scans_wait_in_the_spool_while_the_server_is_away(self):
        root = self.make_tree({"a.txt": "a" * 100, "sub/": {"b.txt": "b" * 10}})
        # A file with two names: each scan keeps its record of them.
        os.link(os.path.join(root, "a.txt"), os.path.join(root, "sub", "again.txt"))
        first = self.run_it(root, "/odbc")
        self.assertEqual(first.code, 0, first.out + first.err)
        sent = [r[0] for r in self.catalogue()]
        self.assertEqual(len(sent), 1)

        self.pg.stop()
        without = self.run_it(root, "/odbc")
        self.assertEqual(without.code, 1)
        self.assertIn("Error connecting to ODBC.", without.out)
        self.assertEqual(self.spooled(), [])
        for switches in (["/spool"], ["/spool", "/dbstructured"]):
            time.sleep(1.1)  # a scan time of its own
            run = self.run_it(root, "/odbc", *switches)
            self.assertEqual(run.code, 1, run.out + run.err)
            self.assertIn("kept in the spool", run.out)
            self.assertRegex(run.err, r"tarvelo: the scan of .* is kept in the spool")
        spooled = self.spooled()
        self.assertEqual([r[1] for r in spooled], ["classic", "structured"])

        self.pg.start()
        time.sleep(1.1)
        after = self.run_it(root, "/odbc")
        self.assertEqual(after.code, 0, after.out + after.err)
        self.assertIn("2 spooled scans were sent", after.out)
        rows = self.catalogue()
        # Sent first, oldest first, then this run's own scan.
        self.assertEqual([r[0] for r in rows][:3], sent + [r[0] for r in spooled])
        self.check_sent_once([r[0] for r in rows])
        self.check_links(rows, 2)
        # Each scan's top-level folders' du figures went with it, and left the spool.
        tops = self.sql('SELECT ScanId, Name FROM "TarveloTopFolders" ORDER BY ScanId, Name')
        self.assertEqual(sorted(tops), sorted([scan, name] for scan in (r[0] for r in rows) for name in ("/", "sub")))
        self.assertEqual(sqlite_rows(self.spool, "SELECT COUNT(*) FROM TarveloTopFolders"), [(0,)])

    def test_flushed_scans_are_thinned_by_the_keep_rules(self):
        # Three scans wait in the spool; the next run sends them, stores its
        # own and applies last=1: the flushed scans go the way of stored ones,
        # but for the one this run's growth compares with.
        root = self.make_tree({"a.txt": "a" * 100, "sub/": {"b.txt": "b" * 10}})
        away = self.away(os.path.join(self.tmp, "data"))
        for _ in range(3):
            run = self.run_as(away, root, "/odbc", "/spool", "/keep:last=1")
            self.assertEqual(run.code, 1, run.out + run.err)
            time.sleep(1.1)
        spooled = [r[0] for r in self.spooled()]
        run = self.run_it(root, "/odbc", "/keep:last=1")
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertIn("3 spooled scans were sent", run.out)
        rows = self.sql('SELECT ScanId, DataTable, DetailRemoved FROM "TarveloScans" ORDER BY StartUtc')
        self.assertEqual([r[0] for r in rows][:3], spooled)
        self.assertEqual([r[2] != "0" for r in rows], [True, True, False, False])
        tables = {t[0].upper() for t in self.sql("SELECT tablename FROM pg_tables WHERE schemaname = 'public'")}
        for scan_id, data, removed in rows:
            self.assertEqual(data.upper() in tables, removed == "0", (scan_id, data, removed))
        # /flush alone applies them too, to every folder of the computer.
        other = self.make_tree({"c.txt": "c"}, root=os.path.join(self.tmp, "other"))
        for _ in range(2):
            time.sleep(1.1)
            self.assertEqual(self.run_as(away, other, "/odbc", "/spool").code, 1)
        flushed = self.run_it("/flush", "/keep:last=1")
        self.assertEqual(flushed.code, 0, flushed.out + flushed.err)
        rows = self.sql('SELECT Folder, DetailRemoved FROM "TarveloScans" ORDER BY StartUtc')
        self.assertEqual([r[1] != "0" for r in rows], [True, True, True, False, True, False])

    def check_sums(self):
        """The server's running sums count each catalogued scan once."""
        columns = ("Computer", "Folder", "StartUtc", "SizeOnDisk", "DuSizeOnDisk", "DuBytes")
        rows = [dict(zip(columns, (c, f, int(t), int(s), int(d) if d else None, int(b) if b else None)))
                for c, f, t, s, d, b in self.sql('SELECT %s FROM "TarveloScans"' % ", ".join(columns))]
        folders, days = expected_sums(rows)
        stored_folders, stored_days = (self.sql(sql) for sql in SUMS_SQL)
        self.assertEqual(sorted(tuple(r[:2]) + tuple(int(v) for v in r[2:]) for r in stored_folders),
                         folders)
        self.assertEqual(sorted(tuple(int(v) for v in r) for r in stored_days), days)

    def test_a_flush_killed_part_way_loses_and_duplicates_nothing(self):
        layout = {"d%d/" % i: {"f%d.txt" % j: "x" for j in range(100)} for i in range(30)}
        root = self.make_tree(layout)
        # The server keeps the fleet report's running sums (made by a report).
        first = self.run_it(root, "/odbc")
        self.assertEqual(first.code, 0, first.out + first.err)
        sent = [r[0] for r in self.catalogue()]
        report = self.run_it("/fleet;" + os.path.join(self.tmp, "fleet.csv"), "/odbc")
        self.assertEqual(report.code, 0, report.out + report.err)
        time.sleep(1.1)
        self.pg.stop()
        for switches in ([], ["/dbstructured"], []):
            run = self.run_it(root, "/odbc", "/spool", *switches)
            self.assertEqual(run.code, 1, run.out + run.err)
            time.sleep(1.1)
        spooled = [r[0] for r in self.spooled()]
        self.assertEqual(len(spooled), 3)
        kept = os.path.join(self.tmp, "kept.db")
        shutil.copy(self.spool, kept)
        self.pg.start()

        # Killed at growing delays until a flush ends by itself.
        kills = 0
        for delay in (0.05, 0.15, 0.3, 0.5, 0.8, 1.5, 3.0):
            proc = subprocess.Popen([self.binary, "/flush"], env=self.env(), cwd=self.tmp,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                proc.wait(timeout=delay)
                break
            except subprocess.TimeoutExpired:
                proc.send_signal(signal.SIGKILL)
                proc.wait()
                kills += 1
        self.assertGreater(kills, 0)
        last = self.run_it("/flush")
        self.assertEqual(last.code, 0, last.out + last.err)
        self.assertIn("The spool is empty.", last.out)
        self.check_sent_once(sent + spooled)
        self.check_sums()
        # The spool as it was before the flushes (as after a crash past the
        # server's commits): sent again, each scan is still counted once.
        shutil.copy(kept, self.spool)
        again = self.run_it("/flush")
        self.assertEqual(again.code, 0, again.out + again.err)
        self.check_sent_once(sent + spooled)
        self.check_sums()

    def test_flush_without_the_server_keeps_the_spool(self):
        root = self.make_tree({"a.txt": "a"})
        self.pg.stop()
        self.assertEqual(self.run_it(root, "/odbc", "/spool").code, 1)
        run = self.run_it("/flush")
        self.assertEqual(run.code, 1)
        self.assertIn("tarvelo: ODBC connection failed; the spool", run.err)
        self.assertEqual(len(self.spooled()), 1)

    def run_as(self, binary, *args, env=None, host=None):
        """A run of `binary`; with `host` on a computer of that name (a UTS
        namespace of its own)."""
        cmd = [binary, *args]
        if host:
            cmd = ["unshare", "-u", "sh", "-c", 'hostname "$0" && exec "$@"', host] + cmd
        proc = subprocess.run(cmd, capture_output=True, env=env or self.env(), cwd=self.tmp,
                              timeout=300)
        return harness.Run(proc, self.home)

    def test_a_flushed_scan_never_takes_the_place_of_a_stored_one(self):
        if not shutil.which("unshare"):
            self.skipTest("needs unshare")
        # 02:30 summer time, then 02:30 winter time an hour later, in Berlin.
        cest = calendar.timegm((2026, 10, 25, 0, 30, 0))
        noon = calendar.timegm((2026, 3, 5, 2, 15, 0))
        cases = [
            # (what, time zone, start of each scan, switches, the second
            # scan's own folder, the computers)
            ("the clock set back an hour", "Europe/Berlin", (cest, cest + 3600), [], False,
             (None, None)),
            ("another folder into the shared data table in the same second", "UTC", (noon, noon),
             ["/dbstructured", "/datatable:scans"], True, (None, None)),
            ("another computer, the same folder in the same second", "UTC", (noon, noon),
             ["/dbstructured"], False, ("vm", "vm2")),
        ]
        for what, tz, (first_at, second_at), switches, other_folder, (host1, host2) in cases:
            with self.subTest(what):
                connection, self.database = self.pg.fresh_database()
                case = os.path.join(self.tmp, uuid.uuid4().hex[:8])
                here = self.install("here-" + os.path.basename(case), connection,
                                    os.path.join(case, "data1"))
                there_data = os.path.join(case, "data2" if host2 else "data1")
                there = self.install("there-" + os.path.basename(case), connection, there_data)
                root = self.make_tree({"f%d.txt" % i: "x" * i for i in range(50)},
                                      root=os.path.join(case, "tree"))
                first = self.run_as(here, root, "/odbc", *switches, host=host1,
                                    env=self.env_at(first_at, tz))
                self.assertEqual(first.code, 0, first.out + first.err)
                if other_folder:
                    root = os.path.join(case, "other")
                self.make_tree({"g%d.txt" % i: "y" for i in range(60)}, root=root)
                # The record of links moves with the scan to its new second.
                os.link(os.path.join(root, "g0.txt"), os.path.join(root, "g0-again.txt"))
                spooled = self.run_as(self.away(there_data), root, "/odbc", "/spool", *switches,
                                      host=host2, env=self.env_at(second_at, tz))
                self.assertEqual(spooled.code, 1, spooled.out + spooled.err)
                self.assertIn("kept in the spool", spooled.out)
                before = self.catalogue()
                flush = self.run_as(there, "/flush", host=host2)
                self.assertEqual(flush.code, 0, flush.out + flush.err)
                self.assertIn("1 spooled scan was sent", flush.out)
                rows = self.catalogue()
                self.assertEqual(len(rows), 2, rows)
                # The stored scan's row is as it was, and its rows are its own.
                self.assertEqual(rows[0], before[0])
                self.assertEqual([int(r[5]) for r in rows], [50, 61 if other_folder else 111])
                self.check_each_scan_whole(rows)
                self.assertEqual(int(rows[1][7]), int(rows[0][7]) + 1)
                self.check_links(rows[1:], 2)
                # Moved when spooled (the folder-history file shared with the
                # first run records its second) or when sent.
                self.assertIn("is stored for", spooled.out + flush.out)

    def test_an_export_the_server_refuses_keeps_the_scan(self):
        # A role that may insert into the tables but not read them.
        root = self.make_tree({"a.txt": "a", "sub/": {"b.txt": "bb"}})
        switches = ["/dbstructured", "/datatable:ScanData"]
        made = self.run_it(root, "/odbc", *switches)
        self.assertEqual(made.code, 0, made.out + made.err)
        role = "inserter_" + self.database
        self.pg.rows('CREATE ROLE "%s" LOGIN' % role)
        self.sql('GRANT INSERT ON ALL TABLES IN SCHEMA public TO "%s"' % role)
        parts = [p for p in self.pg.connection.split(";")
                 if p and p.split("=")[0].lower() not in ("uid", "database")]
        inserter = self.install("inserter", ";".join(parts + ["Uid=" + role, "Database=" + self.database]),
                                os.path.join(self.tmp, "data"))
        time.sleep(1.1)
        run = self.run_as(inserter, root, "/odbc", "/spool", *switches)
        self.assertEqual(run.code, 1, run.out + run.err)
        self.assertIn("permission denied", run.err)
        self.assertRegex(run.err, r"tarvelo: the scan of .* is kept in the spool")
        self.assertEqual([r[1] for r in self.spooled()], ["structured"])
        # Sent by a role that may: the first scan and the kept one, each whole.
        flush = self.run_it("/flush")
        self.assertEqual(flush.code, 0, flush.out + flush.err)
        self.assertEqual(len(self.catalogue()), 2)
        self.check_sent_once([r[0] for r in self.catalogue()])

    def test_a_failed_export_leaves_no_folder_history_record(self):
        # A role that may connect but not create tables: the classic scan's
        # tables fail, and no folder-history record says the scan is stored.
        # With /spool the record goes with the spooled scan, once.
        root = self.make_tree({"a.txt": "a", "sub/": {"b.txt": "bb"}})
        role = "visitor_" + self.database
        self.pg.rows('CREATE ROLE "%s" LOGIN' % role)
        self.sql('REVOKE CREATE ON SCHEMA public FROM PUBLIC')
        parts = [p for p in self.pg.connection.split(";")
                 if p and p.split("=")[0].lower() not in ("uid", "database")]
        data = os.path.join(self.tmp, "visitor-data")
        visitor = self.install("visitor", ";".join(parts + ["Uid=" + role, "Database=" + self.database]), data)
        history = os.path.join(data, "FolderHistory", socket.gethostname().split(".")[0])

        def records():
            count = 0
            for name in os.listdir(history) if os.path.isdir(history) else []:
                with open(os.path.join(history, name), encoding="utf-8", errors="replace") as f:
                    count += f.read().count("DAX:")
            return count

        run = self.run_as(visitor, root, "/odbc")
        self.assertEqual(run.code, 1, run.out + run.err)
        self.assertIn("permission denied", run.err)
        self.assertEqual(records(), 0)
        time.sleep(1.1)
        run = self.run_as(visitor, root, "/odbc", "/spool")
        self.assertEqual(run.code, 1, run.out + run.err)
        spool = os.path.join(data, "FolderHistory", "Spool", "Spool.db")
        self.assertEqual([r[0] for r in sqlite_rows(spool, "SELECT TableSchema FROM TarveloScans")], ["classic"])
        self.assertEqual(records(), 1)

    def test_a_row_too_long_for_its_column_holds_neither_its_scan_nor_the_spool(self):
        self.check_row_too_long()

    def test_through_psqlodbc_too(self):
        # Inside the scan's transaction plain ODBC cannot leave out one row:
        # the spool leaves out what no column can hold before it sends.
        with open(os.path.join(os.path.dirname(self.binary), "custom.ini"), "a") as f:
            f.write("NativePostgreSQL=0\r\n")
        self.check_row_too_long()

    def test_a_row_only_the_server_refuses_is_left_out_of_its_spooled_scan(self):
        # A shared data table with a check no column limit shows: the flush
        # goes back over the scan's rows in halves to find the one at fault.
        self.sql('CREATE TABLE "Shared" (FilePath VARCHAR (1024), FileName VARCHAR (255), FileSize BIGINT, '
                 'FileSizeDisk BIGINT, FileDateC INT, FileDateA INT, FileDateM INT, Category INT, Directory INT, '
                 'Readonly INT, Hidden INT, System INT, Archive INT, Temp INT, Owner VARCHAR (255), '
                 "ScanDate BIGINT, CHECK (FileName <> 'f0250.txt'))")
        root = self.make_tree({"f%04d.txt" % i: "" for i in range(600)})
        self.pg.stop()
        run = self.run_it(root, "/odbc", "/spool", "/dbstructured", "/datatable:Shared")
        self.assertEqual(run.code, 1, run.out + run.err)
        self.pg.start()
        flush = self.run_it("/flush")
        self.assertEqual(flush.code, 1, flush.out + flush.err)
        self.assertIn('tarvelo: 1 row of table "Shared" was not stored (the log names each row and the cause)',
                      flush.err.splitlines())
        self.assertEqual(self.spooled(), [])
        names = sorted(r[0] for r in self.sql('SELECT FileName FROM "Shared" WHERE FileName LIKE \'f%\''))
        self.assertEqual(names, ["f%04d.txt" % i for i in range(600) if i != 250])

    def check_row_too_long(self):
        # A path past the column's 1,024 characters: the server refuses its
        # rows however often they are sent, from the scan or from the spool.
        deep = {"inside.txt": "x"}
        for _ in range(5):
            deep = {"d" * 200 + "/": deep}
        root = self.make_tree(dict(deep, **{"a.txt": "a"}))
        plain = self.make_tree({"b.txt": "b"}, root=os.path.join(self.tmp, "plain"))
        self.pg.stop()
        for folder in (root, plain):
            time.sleep(1.1)
            run = self.run_it(folder, "/odbc", "/spool")
            self.assertEqual(run.code, 1, run.out + run.err)
        self.assertEqual(len(self.spooled()), 2)
        self.pg.start()

        flush = self.run_it("/flush")
        self.assertEqual(flush.code, 1, flush.out + flush.err)
        self.assertIn("2 spooled scans were sent", flush.out)
        self.assertEqual(len(re.findall(r'tarvelo: 1 row of table "[^"]+" was not stored', flush.err)), 2,
                         flush.err)
        self.assertNotIn("cannot send the spool", flush.err)
        self.assertEqual(self.spooled(), [])
        # Straight from a scan: stored without the row, catalogued, not spooled.
        time.sleep(1.1)
        direct = self.run_it(root, "/odbc", "/spool")
        self.assertEqual(direct.code, 1, direct.out + direct.err)
        self.assertIn("was not stored", direct.err)
        self.assertNotIn("kept in the spool", direct.out + direct.err)
        self.assertEqual(self.spooled(), [])
        rows = self.catalogue()
        self.assertEqual(len(rows), 3)
        for scan_id, schema, data, folder, system, files, folders, local in rows:
            names = [r[0] for r in self.sql('SELECT filename FROM "%s"' % data)]
            self.assertNotIn("inside.txt", names)
            self.assertTrue({"a.txt", "b.txt"} & set(names), names)

    def test_two_flushers_at_once_send_each_scan_once(self):
        data = os.path.join(self.tmp, "data")
        away = self.away(data)
        roots = [self.make_tree({"d%d/" % i: {"f%d" % j: "x" for j in range(20)} for i in range(5)},
                                root=os.path.join(self.tmp, name)) for name in ("a", "b", "c")]
        pairs = [(["/flush"], ["/flush"]), (["/flush"], [roots[1], "/odbc"]),
                 ([roots[1], "/odbc"], [roots[2], "/odbc", "/dbstructured"])]
        start = calendar.timegm((2026, 6, 1, 8, 0, 0))
        for n in range(20):
            for i, switches in enumerate(([], ["/dbstructured"], ["/dbstructured", "/datatable:shared"])):
                run = self.run_as(away, roots[0], "/odbc", "/spool", *switches,
                                  env=self.env_at(start + 10 * n + i))
                self.assertEqual(run.code, 1, run.out + run.err)
            procs = [subprocess.Popen([self.binary, *args], env=self.env(), cwd=self.tmp,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                     for args in pairs[n % len(pairs)]]
            for proc in procs:
                out, err = proc.communicate(timeout=120)
                self.assertEqual(proc.returncode, 0, (n, out, err))
            self.assertEqual(self.spooled(), [], n)
        self.check_sent_once([r[0] for r in self.catalogue()])

    def test_a_damaged_spool_is_set_aside_and_the_run_goes_on(self):
        root = self.make_tree({"a.txt": "a"})
        away = self.away(os.path.join(self.tmp, "data"))
        junk = b"this is no database\n" * 200
        cases = [
            # (what, program, arguments, what the run stores or sends)
            ("a run that reaches the server", self.binary, [root, "/odbc", "/txt;" + os.path.join(self.tmp, "r.txt")],
             "server"),
            ("a run that spools", away, [root, "/odbc", "/spool"], "spool"),
            ("a flush", self.binary, ["/flush"], None),
        ]
        catalogue = ("CREATE TABLE TarveloScans (ScanId TEXT, Computer TEXT, Folder TEXT, PathKey TEXT, "
                     "TableSchema TEXT, DataTable TEXT, FolderTable TEXT, SystemTable TEXT, StartUtc INTEGER, "
                     "StartLocal INTEGER, DurationMs INTEGER, Files INTEGER, Folders INTEGER, Bytes INTEGER, "
                     "SizeOnDisk INTEGER, FoldersNotRead INTEGER, DriveTotal INTEGER, DriveFree INTEGER, "
                     "ProgramVersion TEXT, DetailRemoved INTEGER, DriveId TEXT, MountPoint TEXT, HostName TEXT);")
        row = ("INSERT INTO TarveloScans (ScanId, Computer, Folder, TableSchema, DataTable, FolderTable, "
               "StartUtc, StartLocal) VALUES ('0123', 'vm', '/x/', %s, 'T1', 'T1F', 1772359200, %s);")
        spools = [
            ("junk", junk),
            # Databases SQLite reads whose content is none of a spool's.
            ("a foreign catalogue", "CREATE TABLE TarveloScans (Id INTEGER, Note TEXT);"
                                    "INSERT INTO TarveloScans VALUES (1, 'x');"),
            ("tables but no catalogue", "CREATE TABLE notes (a TEXT);"),
            ("a scan whose tables are missing", catalogue + row % ("'classic'", "20260301100000")),
            ("a scan of bad values", catalogue + row % ("'other'", "'soon'") +
             "CREATE TABLE T1 (a TEXT); CREATE TABLE T1F (a TEXT);"),
        ]
        # Junk in every case; the spools SQLite reads where a run would lose
        # its own scan to them.
        tried = [(case, spools[0]) for case in cases] + [(cases[1], spool) for spool in spools[1:]]
        for (what, binary, args, stored), (content, spool) in tried:
            with self.subTest(what, spool=content):
                shutil.rmtree(os.path.dirname(self.spool), True)
                os.makedirs(os.path.dirname(self.spool))
                if isinstance(spool, bytes):
                    with open(self.spool, "wb") as f:
                        f.write(spool)
                else:
                    con = sqlite3.connect(self.spool)
                    con.executescript(spool)
                    con.commit()
                    con.close()
                with open(self.spool, "rb") as f:
                    before = f.read()
                scans = len(self.catalogue())
                time.sleep(1.1)
                run = self.run_as(binary, *args)
                self.assertEqual(run.code, 1, run.out + run.err)
                aside = self.spool + ".damaged"
                self.assertIn('set aside as "%s"' % aside, run.err)
                with open(aside, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(len(self.catalogue()), scans + (stored == "server"))
                self.assertEqual(len(self.spooled()), int(stored == "spool"))
                if stored == "server":
                    self.assertTrue(os.path.exists(os.path.join(self.tmp, "r.txt")))
                if stored is None:
                    self.assertIn("nothing to send", run.out)


class SpoolSwitchesTest(harness.TarveloTestCase):
    def test_what_has_nothing_to_do_says_so(self):
        root = self.make_tree({"a.txt": "a"})
        run = self.run_tarvelo(root, "/spool", "/o")
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertIn("tarvelo: /spool is ignored without /odbc", run.err)
        # No spool and no data source: nothing to send is no failure.
        run = self.run_tarvelo("/flush")
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertIn("nothing to send", run.out)


if __name__ == "__main__":
    harness.main()
