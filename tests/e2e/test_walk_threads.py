"""The walk gives the same scan whatever the number of threads: the file
list (CSV and XML), the text report and the history database's tables are
byte for byte those of the one-thread walk, on a local disk and on a file
system where every call waits as on a share."""
import os
import re
import shutil
import sqlite3
import subprocess

import db_support
import harness
import latency_mount


def read_every_folder(tree):
    """Lists every folder once, as the first scan would: with relatime the
    first listing of a new folder moves its access time, so without this the
    scan that comes second could show another minute than the first."""
    for _ in os.walk(tree):
        pass


class WalkThreadsTest(harness.TarveloTestCase):
    def build_tree(self):
        layout = {}
        for a in range(4):
            sub = {}
            for b in range(5):
                sub["b%d/" % b] = {("f%d.%s" % (f, ["txt", "jpg", "tmp", "c"][f % 4])): "x" * (f * b)
                                   for f in range(6)}
                sub["b%d/" % b]["deep/"] = {"d1/": {"d2/": {"leaf.dat": "z" * 100}}}
            sub["closed/"] = {"hidden.txt": "secret"}
            layout["a%d/" % a] = sub
        layout[b"bad\xffname\n<&\"'>.txt"] = "q" * 7
        layout[b"ctl\x01\x1b[2J.txt"] = ""
        layout[b"\xc3\xa9t\xc3\xa9/"] = {"x.txt": "1"}
        tree = self.make_tree(layout)
        os.symlink("a1", os.path.join(tree, "link-to-folder"))
        os.symlink("nowhere", os.path.join(tree, "dangling"))
        os.link(os.path.join(tree, "a0", "b1", "f1.jpg"), os.path.join(tree, "hard.jpg"))
        for a in range(4):
            os.chmod(os.path.join(tree, "a%d" % a, "closed"), 0)
        return tree

    def scan(self, tree, threads, tag, source=None):
        """Scans with its own home folder (the database's table names hold the
        second of the scan); returns that folder, the outputs in it."""
        out = os.path.join(self.tmp, tag)
        os.makedirs(out)
        env = self.env(HOME=out, XDG_CONFIG_HOME=os.path.join(out, ".config"),
                       XDG_STATE_HOME=os.path.join(out, ".state"))
        args = [harness.BIN, tree, "/nouser", "/sqlite",
                "/csv{1};%s/list.csv" % out, "/xfl;%s/list.xml" % out, "/txt;%s/report.txt" % out]
        if threads:
            args.append("/threads:%d" % threads)
        if os.geteuid() == 0:
            # Root reads every folder: run as nobody so "closed" cannot be read.
            args = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + args
            shutil.chown(out, 65534, 65534)
        proc = subprocess.run(args, capture_output=True, env=env, cwd=out, timeout=300)
        # The four closed folders are named, in the walk's order whatever the threads.
        self.assertEqual(proc.returncode, 1, proc.stdout + proc.stderr)
        self.assertRegex(proc.stderr, rb"^tarvelo: 4 folders could not be read \(Permission denied\): " +
                         re.escape(os.fsencode(tree)) + rb"/a\d/closed, .*, \.\.\.\n$")
        with open(os.path.join(out, "stderr"), "wb") as f:
            f.write(proc.stderr)
        return out

    def test_one_thread_and_eight_give_the_same_bytes(self):
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("needs setpriv to run the scan as another user")
            os.chmod(self.tmp, 0o755)
        tree = self.build_tree()
        read_every_folder(tree)
        self.compare(self.scan(tree, 1, "one"), self.scan(tree, 8, "eight"))

    def test_on_a_share_the_network_default_gives_the_one_thread_scan(self):
        """Served with a server's delay, in plain and in readdir-plus
        listings: the walk's default there (many threads, large folders
        described in chunks) gives what one thread gives."""
        if latency_mount.missing():
            self.skipTest(latency_mount.missing())
        if not shutil.which("setpriv"):
            self.skipTest("needs setpriv to run the scan as another user")
        os.chmod(self.tmp, 0o755)
        tree = self.build_tree()
        # A folder large enough to be shared among the threads.
        big = os.path.join(tree, "a2", "big")
        os.mkdir(big)
        for i in range(700):
            with open(os.path.join(big, "f%04d.%s" % (i, ["txt", "log"][i % 2])), "w") as f:
                f.write("b" * (i % 13))
        read_every_folder(tree)
        for plus in (False, True):
            with latency_mount.mounted(tree, delay_us=300, plus=plus) as share:
                tag = "plus" if plus else "plain"
                one = self.scan(share, 1, tag + "-one")
                many = self.scan(share, None, tag + "-default")
                with open(os.path.join(many, "stderr"), "rb") as f:
                    self.assertNotIn(b"thread", f.read())
            self.compare(one, many)

    def compare(self, one, eight):
        for name in ("list.csv", "list.xml", "report.txt", "stderr"):
            with open(os.path.join(one, name), "rb") as f:
                a = f.read()
            with open(os.path.join(eight, name), "rb") as f:
                b = f.read()
            # Only the moment of the scan may differ.
            a, b = (re.sub(rb"\d{4}/\d\d/\d\d \d\d:\d\d(:\d\d)?|\d\d:\d\d:\d\d", b"T", x) for x in (a, b))
            self.assertEqual(a, b, name)
        with open(os.path.join(one, "list.xml"), "rb") as f:
            xml = f.read()
        self.assertNotIn(b"hidden.txt", xml)
        self.assertIn(b"<name>closed</name>", xml)

        # The two scans' tables in the history database hold the same rows.
        def table_rows(home):
            db = os.path.join(home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
            con = sqlite3.connect(db)
            con.text_factory = bytes
            try:
                # The scan's own two; the record of hard links is kept apart.
                tables = sorted(t for t in db_support.sqlite_tables(db) if t != "TarveloLinks")
                self.assertEqual(len(tables), 2, tables)
                return [con.execute('SELECT * FROM "%s" ORDER BY rowid' % t).fetchall() for t in tables]
            finally:
                con.close()
        files, folders = table_rows(one)
        self.assertEqual([files, folders], table_rows(eight))
        self.assertGreater(len(files), 150)


if __name__ == "__main__":
    harness.main()
