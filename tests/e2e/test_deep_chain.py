"""A chain of folders far deeper than a path may be long: the run's memory
stays with the names (du needs about 10 MB at 20,000 levels, ncdu 17 MB),
with and without the history database, and the paths written are whole."""
import os
import sqlite3
import subprocess
import tempfile

import harness
from test_scan import remove_deep

DEPTH = 20000
MOST_KB = 60 * 1024


def make_chain(root, depth):
    """root/d/d/.../d/leaf.txt, made relative to each folder, since a path
    that long cannot be named whole."""
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(depth):
        os.mkdir("d", dir_fd=fd)
        nxt = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = nxt
    with open(os.open("leaf.txt", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd), "w") as f:
        f.write("leaf" * 1000)
    os.close(fd)


class DeepChainTest(harness.TarveloTestCase):
    @classmethod
    def setUpClass(cls):
        base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
        cls.root = tempfile.mkdtemp(prefix="tarvelo-chain-", dir=base)
        make_chain(cls.root, DEPTH)
        cls.deepest = cls.root + "/" + "d/" * DEPTH + "leaf.txt"

    @classmethod
    def tearDownClass(cls):
        remove_deep(cls.root)

    def measured(self, *args):
        """Runs the program; its exit status, standard error and peak resident
        memory in KB (of this run alone)."""
        proc = subprocess.Popen([harness.BIN, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=self.env(), cwd=self.tmp)
        _, status, usage = os.wait4(proc.pid, 0)
        err = proc.stderr.read().decode("utf-8", "replace")
        proc.stderr.close()
        proc.returncode = os.waitstatus_to_exitcode(status)
        return proc.returncode, err, usage.ru_maxrss

    def test_plain_scan_stays_small_and_names_the_deepest_file(self):
        top = os.path.join(self.tmp, "top.txt")
        code, err, peak = self.measured(self.root, "/topfiles:1;" + top)
        self.assertEqual(code, 0, err)
        self.assertLess(peak, MOST_KB, "peak %d KB" % peak)
        with open(top, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("  " + self.deepest + "\n", text)

    def test_history_database_stays_small_and_stores_whole_paths(self):
        code, err, peak = self.measured(self.root, "/sqlite")
        self.assertEqual(code, 0, err)
        self.assertLess(peak, MOST_KB, "peak %d KB" % peak)
        db = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        con = sqlite3.connect(db)
        try:
            columns = {t: [c[1] for c in con.execute('PRAGMA table_info("%s")' % t)]
                       for (t,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
            files = [t for t, cols in columns.items() if "FileName" in cols]
            folders = [t for t, cols in columns.items() if cols == ["ID", "FilePath"]]
            self.assertEqual((len(files), len(folders)), (1, 1), columns)
            deepest_folder = self.deepest[:-len("leaf.txt")]
            rows = con.execute('SELECT FilePath FROM "%s" WHERE FileName = ?' % files[0], ("leaf.txt",)).fetchall()
            self.assertEqual(rows, [(deepest_folder,)])
            (count,) = con.execute('SELECT COUNT(*) FROM "%s"' % files[0]).fetchone()
            self.assertEqual(count, DEPTH + 1)
            rows = con.execute('SELECT COUNT(*), MAX(LENGTH(FilePath)) FROM "%s"' % folders[0]).fetchone()
            self.assertEqual(rows, (DEPTH + 1, len(deepest_folder)))
        finally:
            con.close()


if __name__ == "__main__":
    harness.main()
