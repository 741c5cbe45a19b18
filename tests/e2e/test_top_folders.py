"""/top: the biggest folders at any depth, biggest first, with du's sizes
(du -B1 on disk, du -b apparent, the folders' own space included) and du's
ranking."""
import os
import re
import subprocess

import harness

UNITS = {"bytes": 1, "KB": 1 << 10, "MB": 1 << 20, "GB": 1 << 30, "TB": 1 << 40}
ROW = re.compile(r"^\s*([\d.,]+)\s?(bytes|KB|MB|GB|TB)\s+([\d.,]+)\s?(bytes|KB|MB|GB|TB)\s+(\d+)\s+([\d.]+)%  (.*)$")


def du(flag, tree):
    """{folder: bytes} of every folder below `tree`, as du gives them."""
    out = subprocess.run(["du", flag, tree], capture_output=True, check=True).stdout.decode("utf-8", "surrogateescape")
    return {line.split("\t", 1)[1]: int(line.split("\t")[0]) for line in out.splitlines()}


def close_to(shown, unit, exact):
    value = float(shown.replace(",", "."))
    return abs(value * UNITS[unit] - exact) <= 0.005 * UNITS[unit] + 0.5


class TopFoldersTest(harness.TarveloTestCase):
    def tree(self):
        return self.make_tree({
            "a/": {"b/": {"c/": {"big": os.urandom(400_000)}}, "small": os.urandom(3000)},
            "d/": {"x": os.urandom(90_000), "y": os.urandom(20_000)},
            "e/": {"f/": {"p": os.urandom(30_000)}, "g/": {"q": os.urandom(25_000)}},
            "esc\x1b[2Jname/": {"z": os.urandom(80_000)},
            "top.bin": os.urandom(5000),
        })

    def rows(self, text):
        return [ROW.match(l).groups() for l in text.splitlines() if ROW.match(l)]

    def test_biggest_first_with_du_sizes_and_ranking(self):
        tree = self.tree()
        run = self.run_tarvelo(tree, "/o", "/top")
        self.assertEqual(run.code, 0, run.out + run.err)
        rows = self.rows(run.out)
        shown = [r[6] for r in rows]
        # a/ and a/b/ hold 95 % or more in the folder below: c/ stands for them.
        expected = ["", "/a/b/c", "/d", "/esc\\x1B[2Jname", "/e", "/e/f", "/e/g"]
        self.assertEqual(shown, [tree + p for p in expected], run.out)
        on_disk, apparent = du("-B1", tree), du("-b", tree)
        for disk_shown, disk_unit, size_shown, size_unit, files, share, path in rows:
            real = harness.unescape_name(path).decode()
            self.assertTrue(close_to(disk_shown, disk_unit, on_disk[real]), (path, disk_shown, disk_unit))
            self.assertTrue(close_to(size_shown, size_unit, apparent[real]), (path, size_shown, size_unit))
        # du ranks the same folders in the same order.
        real = [harness.unescape_name(p).decode() for p in shown]
        self.assertEqual(sorted(real, key=lambda p: -on_disk[p]), real)
        self.assertEqual(rows[0][4], "8")
        self.assertEqual(rows[0][5], "100.0")
        self.assertNotIn("\x1b", run.out)

    def test_count_and_file(self):
        tree = self.tree()
        out = os.path.join(self.tmp, "top.txt")
        run = self.run_tarvelo(tree, "/top:2;" + out)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertNotIn("Biggest folders", run.out)
        with open(out, "rb") as f:
            text = f.read().decode("utf-8")
        self.assertTrue(text.endswith("\r\n"))
        self.assertEqual([r[6] for r in self.rows(text)], [tree, tree + "/a/b/c"])
        # /top asked for output, so no console summary follows.
        self.assertNotIn("Total size", run.out)

    def test_malformed_count_is_refused_before_the_scan(self):
        tree = self.make_tree({"a": "x"})
        for switch in ("/top:0", "/top:x", "/topfolders"):
            run = self.run_tarvelo(tree, "/o", switch)
            self.assertEqual(run.code, 2, switch)
            self.assertIn(switch, run.err)


if __name__ == "__main__":
    harness.main()
