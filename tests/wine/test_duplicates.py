"""Duplicates under Windows: the groups equal the Linux program's, and a
second run finds every unchanged file in the hash cache by the volume, file
ID, size and times its folder's listing gave, taking no stamp by name; a file
rewritten at its size is read again, also when its modification time is set
back."""
import csv
import glob
import os
import time

import wine_support as ws
from wine_support import WineTestCase


class DuplicatesTest(WineTestCase):
    def dupes(self, tree, windows=True):
        """(the text report's reading line, the groups as sets of paths
        relative to the tree) of one /dupes run."""
        text, table = os.path.join(self.tmp, "d.txt"), os.path.join(self.tmp, "d.csv")
        p = ws.windows_path if windows else (lambda x: x)
        args = [p(tree), "/o", "/utf8", "/dupes;" + p(text), "/dupes;" + p(table)]
        run = self.run_exe(*args) if windows else self.run_tarvelo(*args, binary=ws.LINUX_BIN)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(text, encoding="utf-8-sig", errors="replace") as f:
            reading = next(line for line in f if line.startswith("Read: "))
        groups = {}
        with open(table, encoding="utf-8-sig", newline="") as f:
            for r in csv.DictReader(f):
                if r["kind"] in ("copy", "link"):
                    relative = r["path"][len(p(tree)):].replace("\\", "/").lstrip("/")
                    groups.setdefault(r["group"], set()).add(relative)
        return reading, {frozenset(g) for g in groups.values()}

    def stamps_logged(self, tree):
        """The log line of the last run of `tree`: where the stamps came from."""
        logs = sorted(glob.glob(os.path.join(os.path.dirname(ws.EXE), "logs", "*.log")), key=os.path.getmtime)
        for log in reversed(logs):
            with open(log, encoding="utf-8", errors="replace") as f:
                text = f.read()
            if ws.windows_path(tree) in text:
                return next(line for line in text.splitlines() if "Duplicates: stamps of" in line)
        self.fail("no log of the run")

    def test_second_run_finds_files_by_their_listing(self):
        a, b = os.urandom(20000), os.urandom(5000)
        tree = self.make_tree({"x/": {"a1": a, "b1": b, "u": os.urandom(5000)},
                               "y/": {"a2": a, "b2": b, "deep/": {"a3": a}}})
        # A hash is kept only for a file older than the run that read it by
        # two seconds (a file changed since within the times' granularity
        # would look the same): the tree's files get that age.
        time.sleep(2.5)
        reading, groups = self.dupes(tree)
        self.assertEqual(groups, {frozenset({"x/a1", "y/a2", "y/deep/a3"}), frozenset({"x/b1", "y/b2"})})
        self.assertEqual(groups, self.dupes(tree, windows=False)[1])
        self.assertIn("edges of 6 and whole content of 3 read", reading)

        reading, again = self.dupes(tree)
        self.assertEqual(again, groups)
        self.assertIn("edges of 0 and whole content of 0 read", reading)
        self.assertIn("hashes of 6 from the cache", reading)
        self.assertIn("stamps of 6 files from the walk, 0 taken by name", self.stamps_logged(tree))

        # Same size, a new time: read again, and no longer a copy.
        with open(os.path.join(tree, "y", "b2"), "r+b") as f:
            f.write(b"changed")
        reading, changed = self.dupes(tree)
        self.assertIn("edges of 1 and whole content of 0 read", reading)
        self.assertEqual(changed, {frozenset({"x/a1", "y/a2", "y/deep/a3"})})

        # Same size and its time set back (touch -r): the change time, which
        # cannot be set back, says the content is new.
        a2 = os.path.join(tree, "y", "a2")
        before = os.stat(a2)
        with open(a2, "r+b") as f:
            f.write(b"rewritten")
        os.utime(a2, ns=(before.st_atime_ns, before.st_mtime_ns))
        self.assertEqual(self.dupes(tree)[1], {frozenset({"x/a1", "y/deep/a3"})})


if __name__ == "__main__":
    ws.harness.main()
