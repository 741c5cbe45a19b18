"""The folder-history file: the scan path once, then a 73-line record per
classic database export."""
import os
import sqlite3
import subprocess
import time

import harness
from db_support import computer_name, path_key, sqlite_rows, sqlite_tables

KILL_AT_COMMIT = os.path.join(os.path.dirname(harness.BIN), "kill_at_commit.so")


class FolderHistoryTest(harness.TarveloTestCase):
    def history_file(self, root):
        return os.path.join(self.home, "quorvane", "FolderHistory", computer_name(),
                            path_key(root + "/") + ".qvfh")

    def tables(self):
        db = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        if not os.path.exists(db):
            return []
        with sqlite3.connect(db) as c:
            # The scan catalogue and its top-level folders' figures are one table
            # each for all scans: the scans' own tables count.
            return sorted(r[0] for r in c.execute("select name from sqlite_master where type = 'table'")
                          if r[0] not in ("TarveloScans", "TarveloTopFolders"))

    def lines(self, file):
        with open(file, "rb") as f:
            data = f.read()
        self.assertTrue(data.endswith(b"\r\n"))
        return data[:-2].split(b"\r\n")

    def test_first_scan_writes_path_and_record_later_scans_append(self):
        root = self.make_tree({"a.txt": "12345", "b.mp3": "xy", "d/": {"c.txt": ""}})
        run = self.run_tarvelo(root, "/sqlite")
        self.assertEqual(run.code, 0, run.out)
        first = self.lines(self.history_file(root))
        self.assertEqual(len(first), 74)
        self.assertEqual(first[0], (root + "/").encode())
        self.assertEqual(first[1:3], [b"{", b"SYS:Tarvelo 2.0.6 32-bit"])
        self.assertEqual(first[5:8], [b"FIC:3", b"FIS:7", b"FOC:1"])
        self.assertEqual([l[:4] for l in first[29:31]] + [l[:4] for l in first[69:71]],
                         [b"X0A:", b"Y0A:", b"MAC:", b"MAS:"])
        self.assertEqual(first[-1], b"}")

        time.sleep(1.1)
        run = self.run_tarvelo(root, "/sqlite", "/noprocess")
        self.assertEqual(run.code, 0, run.out)
        both = self.lines(self.history_file(root))
        self.assertEqual(len(both), 147)
        self.assertEqual(both[:74], first)
        # Without the analysis the record keeps the walk's counts and sizes
        # (those of the first scan); every slot of the analysis is 0.
        walked = {l for l in both[78:146] if l.split(b":", 1)[1] != b"0"}
        self.assertTrue(walked, both[78:146])
        self.assertLessEqual(walked, set(first[4:74]))
        self.assertIn(b"FIC:3", walked)

    def test_one_folder_one_history_however_it_is_typed(self):
        a = self.make_tree({"x.txt": "1"}, root=os.path.join(self.tmp, "a"))
        b = self.make_tree({"y.txt": "22"}, root=os.path.join(self.tmp, "b"))
        # "." in two folders, in the same second: two histories, each headed
        # by its absolute path, and no clash of table names.
        for folder in (a, b):
            run = self.run_tarvelo(".", "/sqlite", cwd=folder)
            self.assertEqual(run.code, 0, run.out)
        for folder in (a, b):
            self.assertEqual(self.lines(self.history_file(folder))[0], (folder + "/").encode())
        # A relative and an absolute name of one folder share one history.
        time.sleep(1.1)
        run = self.run_tarvelo(a, "/sqlite")
        self.assertEqual(run.code, 0, run.out)
        lines = self.lines(self.history_file(a))
        self.assertEqual(len(lines), 147)
        self.assertEqual(lines[0], (a + "/").encode())

    def test_record_that_does_not_fit_leaves_the_file_as_it_was(self):
        root = self.make_tree({"a.txt": "1"})
        run = self.run_tarvelo(root, "/sqlite")
        self.assertEqual(run.code, 0, run.out)
        file = self.history_file(root)
        with open(file, "rb") as f:
            first = f.read()
        # A long history, larger than the database, so a size limit just
        # above it stops only the history's next record.
        path_line, record = first.split(b"\r\n", 1)
        before = path_line + b"\r\n" + record * 200
        with open(file, "wb") as f:
            f.write(before)
        time.sleep(1.1)
        run = self.run_tarvelo(root, "/sqlite", file_size_limit=len(before) + 100)
        self.assertEqual(run.code, 1, run.out)
        self.assertIn(' FolderHistoryFile "%s".' % file, run.out)
        with open(file, "rb") as f:
            self.assertEqual(f.read(), before)
        # The record goes in after the scan's commit: the scan is stored
        # without it (a store holding a scan its history leaves out is the
        # lesser harm than a record of a scan not stored).
        self.assertEqual(len(self.tables()), 4)
        time.sleep(1.1)
        run = self.run_tarvelo(root, "/sqlite")
        self.assertEqual(run.code, 0, run.out)
        lines = self.lines(file)
        self.assertEqual(len(lines), 1 + 73 * 201)
        self.assertEqual(lines[1 + 73 * 200:][:2], [b"{", b"SYS:Tarvelo 2.0.6 32-bit"])

    def test_unwritable_history_file_is_reported_and_fails_the_run(self):
        root = self.make_tree({"a.txt": "1"})
        os.makedirs(self.history_file(root))  # a folder in the file's place
        run = self.run_tarvelo(root, "/sqlite")
        self.assertEqual(run.code, 1)
        self.assertIn(' FolderHistoryFile "%s".' % self.history_file(root), run.out)
        self.assertEqual(self.tables(), [])

    def test_a_closed_console_loses_no_scan(self):
        root = self.make_tree({"a.txt": "1", "d/": {"b.txt": "22"}})
        for n in range(3):
            if n:
                time.sleep(1.1)  # a scan's tables are named by the second
            proc = subprocess.run(["bash", "-c", '"$0" "$1" /sqlite | head -1; exit ${PIPESTATUS[0]}',
                                   harness.BIN, root], capture_output=True, env=self.env(), timeout=60)
            self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
            self.assertEqual(proc.stdout.count(b"\n"), 1)
        self.assertEqual(len(self.lines(self.history_file(root))), 1 + 73 * 3)
        self.assertEqual(len(self.tables()), 2 * 3)

    def test_a_run_killed_at_the_commit_leaves_no_record_of_a_scan_not_stored(self):
        if not os.path.exists(KILL_AT_COMMIT):
            self.skipTest("kill_at_commit.so is not built")
        root = self.make_tree({"a.txt": "1", "d/": {"b.txt": "22"}})
        db = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        file = self.history_file(root)

        def records():
            if not os.path.exists(file):
                return []
            return [l[4:].decode() for l in self.lines(file) if l.startswith(b"DAX:")]

        def scans():
            if "TarveloScans" not in sqlite_tables(db, with_catalogue=True):
                return []  # the killed run was the first: not even the catalogue is stored
            return [str(r[0]) for r in sqlite_rows(db, "SELECT StartLocal FROM TarveloScans")]

        for when in ("during", "after"):
            with self.subTest(killed=when):
                if when == "after":
                    time.sleep(1.1)  # a scan's tables are named by the second
                for n in range(2):
                    # The second run is not killed: it stores its scan and record.
                    env = self.env(LD_PRELOAD=KILL_AT_COMMIT, KILL_AT_COMMIT=when) if n == 0 else self.env()
                    if n:
                        time.sleep(1.1)
                    proc = subprocess.run([harness.BIN, root, "/sqlite"], capture_output=True, env=env,
                                          cwd=self.tmp, timeout=120)
                    self.assertEqual(proc.returncode, -9 if n == 0 else 0, proc.stdout + proc.stderr)
                    # Read back after the kill: SQLite rolls an unfinished
                    # commit back from its journal. No record without its scan.
                    self.assertEqual(len(self.tables()), 2 * len(scans()))
                    self.assertLessEqual(len(records()), len(scans()), (when, n, records(), scans()))
                    if n == 0 and when == "during":
                        self.assertEqual(records(), [])
                # Each record names a stored scan's second.
                self.assertLessEqual(set(records()), set(scans()))
        # The scan killed after its commit is stored, without its record.
        self.assertEqual((len(scans()), len(records())), (3, 2))


if __name__ == "__main__":
    harness.main()
