"""/growth names the folders that grew and shrank most at any depth: the
deepest folder that holds the change, not its ancestors."""
import csv
import io
import math
import os
import re
import shutil
import subprocess

import harness


def du_bytes(folder):
    return int(subprocess.run(["du", "-sb", folder], capture_output=True, check=True).stdout.split()[0])


class DeepGrowthTest(harness.TarveloTestCase):
    def test_the_deep_folder_that_grew_is_named_in_every_form(self):
        root = self.make_tree({
            "a/": {"b/": {"c/": {"deep/": {"old.txt": "o" * 100}}, "side.txt": "s" * 10}},
            "x/": {"y/": {"big.bin": b"y" * 200000, "keep.txt": "k"}},
            "top.txt": "t" * 5,
            "tiny/": {"one": "1"},
        })
        first = self.run_tarvelo(root, "/o", "/sqlite")
        self.assertEqual(first.code, 0, first.err)
        tiny_before = du_bytes(os.path.join(root, "tiny"))
        with open(os.path.join(root, "a", "b", "c", "deep", "new.bin"), "wb") as f:
            f.write(b"n" * 300000)
        with open(os.path.join(root, "a", "b", "c", "small.txt"), "w") as f:
            f.write("z" * 50)  # 50 bytes beside it: the ancestors still stand for less than 95 % more
        os.remove(os.path.join(root, "x", "y", "big.bin"))
        with open(os.path.join(root, "tiny", "one"), "a") as f:
            f.write("2" * 200000)  # 1 byte to 200,001: +20,000,000 %
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        run = self.run_tarvelo(root, "/sqlite", *["/growth;%s/g.%s" % (out, e) for e in ("csv", "txt", "htm")])
        self.assertEqual(run.code, 0, run.out + run.err)
        deep, gone_from = root + "/a/b/c/deep/", root + "/x/y/"
        with open(os.path.join(out, "g.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        grew = [r for r in rows if r[0] == "folder_deep_grew"]
        shrank = [r for r in rows if r[0] == "folder_deep_shrank"]
        self.assertEqual(grew[0][1], deep)
        # Sizes as du gives them: the folder's own space too.
        after = int(subprocess.run(["du", "-sB1", "--apparent-size", deep], capture_output=True,
                                   check=True).stdout.split()[0])
        self.assertGreater(after, 300100)
        self.assertEqual((grew[0][5], grew[0][6], grew[0][7]), (str(after - 300000), str(after), "300000"))
        # Its ancestors (300,050 of 300,050 bytes more, 99.98 %) are left out.
        self.assertNotIn(root + "/a/", [r[1] for r in grew])
        self.assertNotIn(root + "/a/b/", [r[1] for r in grew])
        self.assertEqual(shrank[0][1], gone_from)
        self.assertEqual(shrank[0][7], "-200000")
        # Top-level folders as du counts them too: a large change is a whole
        # number of per cent.
        tiny_after = du_bytes(os.path.join(root, "tiny"))
        tiny = [r for r in rows if r[0] == "folder_grew" and r[1] == "tiny"]
        self.assertEqual(tiny[0][8], "+%d%%" % math.floor((tiny_after - tiny_before) * 100 / tiny_before + 0.5))
        # Every kind of row is in the usage's table of the CSV form.
        with open(os.path.join(harness.SOURCE, "help", "usage.txt"), encoding="utf-8") as f:
            usage = f.read()
        table = usage[usage.index("The CSV form has one row per line"):usage.index("Scans, rates and problems")]
        documented = set(re.findall(r"^    ([a-z_]+(?:, [a-z_]+)*,?)", table, re.M))
        documented = {k for line in documented for k in re.split(r",\s*", line) if k}
        documented |= set(re.findall(r"\b([a-z]+_[a-z_]+)\b", table))
        self.assertEqual({r[0] for r in rows[1:]} - documented, set())
        self.assertFalse([r for r in rows if any("E+" in c for c in r[2:])])
        with open(os.path.join(out, "g.txt"), encoding="utf-8", errors="replace") as f:
            text = f.read()
        self.assertNotIn("E+0", text)
        self.assertIn("Folders that grew most, at any depth", text)
        self.assertIn(deep, text)
        with open(os.path.join(out, "g.htm"), encoding="utf-8", errors="replace") as f:
            self.assertIn("<td>%s</td>" % deep, f.read())
        # The console names them as the biggest folders are listed.
        lines = run.out.split("\n")
        at = next(i for i, l in enumerate(lines) if "Folders that grew most, at any depth" in l)
        self.assertTrue(lines[at + 1].endswith("  " + deep), lines[at:at + 3])
        self.assertIn("+292.97KB", lines[at + 1])


if __name__ == "__main__":
    harness.main()
