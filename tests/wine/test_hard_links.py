"""A file with several names counts once under Windows too: the link count
and file index come from the file itself, so the totals equal du's and the
Linux program's, and /hardlinks:each gives every name's size."""
import os
import re
import subprocess

import wine_support as ws
from wine_support import WineTestCase

MIB = 1 << 20


class HardLinksTest(WineTestCase):
    def totals(self, tree, *switches, windows=True):
        """(files, bytes) of a scan, exact, from its metrics file."""
        metrics = os.path.join(self.tmp, "m%d.prom" % len(os.listdir(self.tmp)))
        p = ws.windows_path if windows else (lambda x: x)
        args = [p(tree), "/o", "/prom;" + p(metrics), *switches]
        run = self.run_exe(*args) if windows else self.run_tarvelo(*args, binary=ws.LINUX_BIN)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(metrics, encoding="utf-8") as f:
            values = dict(re.findall(r"^(tarvelo_scan_files|tarvelo_scan_size_bytes)\{[^}]*\} (\d+)$", f.read(), re.M))
        return int(values["tarvelo_scan_files"]), int(values["tarvelo_scan_size_bytes"])

    def test_names_of_one_file_count_once(self):
        tree = self.make_tree({"a/": {"big.bin": b"b" * MIB}, "b/": {}, "own.txt": b"x" * 1000})
        os.link(os.path.join(tree, "a", "big.bin"), os.path.join(tree, "b", "same.bin"))
        os.link(os.path.join(tree, "a", "big.bin"), os.path.join(tree, "a", "again.bin"))
        # A name outside the tree: the file still counts once inside it.
        os.link(os.path.join(tree, "own.txt"), os.path.join(self.tmp, "outside.txt"))
        du = int(subprocess.run(["du", "-sb", tree], capture_output=True, text=True).stdout.split()[0])
        # du counts the folders' own sizes too; Tarvelo's figure is the files'.
        folders = sum(os.stat(os.path.join(tree, d)).st_size for d in ("", "a", "b"))
        once = self.totals(tree)
        self.assertEqual(once, (4, MIB + 1000))
        self.assertEqual(once[1], du - folders)
        # On Linux the figure is du's, folders' own sizes included; Windows
        # folders have none of their own, so there it is the files' alone.
        self.assertEqual(self.totals(tree, windows=False), (4, du))
        self.assertEqual(self.totals(tree, "/hardlinks:each"), (4, 3 * MIB + 1000))


if __name__ == "__main__":
    ws.harness.main()
