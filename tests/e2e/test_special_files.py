"""A named pipe, a device or a folder where the program keeps a file of its
own (a folder's history, the scan history, the history database,
custom.ini) is refused, named on standard error, and fails the run; it never
blocks the run."""
import os
import sqlite3

import harness
from db_support import computer_name, path_key


class SpecialFilesTest(harness.TarveloTestCase):
    def data(self, *parts):
        return os.path.join(self.home, "quorvane", *parts)

    def database(self):
        return self.data("FolderHistory", "Database", "Quorvane.db")

    def tables(self):
        with sqlite3.connect(self.database()) as c:
            return [r[0] for r in c.execute("select name from sqlite_master where type = 'table'")]

    def check_refused(self, run, path, what, code=1):
        self.assertEqual(run.code, code, run.out + run.err)
        self.assertIn('"%s" is %s, not a regular file' % (path, what), run.err)

    def test_history_files_and_database(self):
        tree = self.make_tree({"a.txt": "1"})
        self.assertEqual(self.run_tarvelo(tree, "/o").code, 0)  # makes the data folder
        history = self.data("FolderHistory", computer_name(), path_key(tree + "/") + ".qvfh")
        report = os.path.join(self.tmp, "g.txt")
        cases = [
            # where, made by, switches, what it is
            (history, os.mkfifo, ["/sqlite"], "a named pipe"),
            (history, lambda p: os.symlink("/dev/zero", p), ["/growth;" + report], "a device"),
            (self.database(), os.mkfifo, ["/sqlite"], "a named pipe"),
            (self.database(), os.mkdir, ["/growth;" + report], "a folder"),
        ]
        for path, make, switches, what in cases:
            with self.subTest(path=os.path.basename(path), switches=switches):
                if os.path.exists(path):
                    os.remove(path)
                make(path)
                try:
                    run = self.run_tarvelo(tree, *switches, timeout=60)
                    self.check_refused(run, path, what)
                finally:
                    os.rmdir(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
                # The scan whose history record was refused is not stored.
                if path == history and "/sqlite" in switches:
                    self.assertEqual(self.tables(), [])

    def test_scan_history_and_custom_ini(self):
        binary = self.private_install()
        ini = os.path.join(os.path.dirname(binary), "custom.ini")
        tree = self.make_tree({"a.txt": "1"})
        os.mkfifo(ini)
        # The run cannot start as set up: nothing is scanned.
        self.check_refused(self.run_tarvelo(tree, binary=binary, timeout=60), ini, "a named pipe", code=2)
        os.remove(ini)
        data = os.path.join(self.tmp, "data")
        os.makedirs(data)
        with open(ini, "w") as f:
            f.write("[Main]\r\nPortableMode=1\r\nDataPath=%s\r\n" % data)
        history = os.path.join(data, "scanhistory.dat")
        os.mkfifo(history)
        run = self.run_tarvelo(tree, "/sqlite", "/updatescanhistory", binary=binary, timeout=60)
        self.check_refused(run, history, "a named pipe")
        self.assertTrue(os.path.exists(history))


if __name__ == "__main__":
    harness.main()
