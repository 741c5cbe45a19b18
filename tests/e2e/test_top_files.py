"""/topfiles: the biggest files at any depth, equal to what find lists."""
import csv
import io
import os
import subprocess

import harness


class TopFilesTest(harness.TarveloTestCase):
    def make_sized_tree(self):
        layout = {"small.txt": "x" * 10, "a/": {"b/": {"c/": {"deep.bin": b"\0" * 90000}}, "mid.log": "m" * 5000},
                  "big.dat": b"\1" * 70000, "e/": {"f.txt": "f" * 30000, "g <&\".txt": "g" * 20000,
                                                   "empty": ""}}
        return self.make_tree(layout)

    def find_largest(self, tree, n):
        out = subprocess.run(["find", tree, "-type", "f", "-printf", "%s\\t%p\\n"], capture_output=True,
                             check=True).stdout.decode()
        rows = [line.split("\t", 1) for line in out.splitlines()]
        rows.sort(key=lambda r: (-int(r[0]), r[1]))
        return [(int(size), path) for size, path in rows[:n]]

    def test_largest_files_equal_find(self):
        tree = self.make_sized_tree()
        out = os.path.join(self.tmp, "top.csv")
        run = self.run_tarvelo(tree, "/o", "/topfiles:5;" + out)
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        with open(out, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["Size on disk", "Size", "Modified", "File"])
        self.assertEqual([(int(r[1]), r[3]) for r in rows[1:]], self.find_largest(tree, 5))
        for r in rows[1:]:
            self.assertEqual(int(r[0]), os.stat(r[3]).st_blocks * 512)
            self.assertRegex(r[2], r"^\d{4}-\d\d-\d\d \d\d:\d\d$")

    def test_console_default_count_and_html_page(self):
        tree = self.make_sized_tree()
        run = self.run_tarvelo(tree, "/o", "/topfiles")
        self.assertEqual(run.code, 0, run.err)
        lines = run.out.split("\n")
        self.assertEqual(lines[0], 'Biggest files of "%s/", at any depth (7 of 7 files)' % tree)
        self.assertEqual(lines[2].split(), ["Size", "on", "disk", "Size", "Modified", "File"])
        self.assertEqual([l.split("  ")[-1] for l in lines[3:10]], [p for _, p in self.find_largest(tree, 7)])
        page = os.path.join(self.tmp, "top.htm")
        run = self.run_tarvelo(tree, "/o", "/topfiles:2;" + page)
        self.assertEqual(run.code, 0, run.err)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        self.assertIn("deep.bin</td>", html)
        self.assertNotIn("g <&", html)  # a name is text, never markup
        self.assertEqual(html.count("<tr>"), 3)


if __name__ == "__main__":
    harness.main()
