"""Runs started together keep their own reports: eight runs of different
folders writing default-named HTML and growth pages in one second leave eight
pages of each, and every page links images no other page shares, drawn from
its own folder."""
import glob
import hashlib
import os
import re
import subprocess
import time

import harness


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def links(page):
    with open(page, "rb") as f:
        return re.findall(rb'src="(data/[^"]+\.png)"', f.read())


class ConcurrentReportsTest(harness.TarveloTestCase):
    RUNS = 8

    def trees(self):
        # Top-level folders of different sizes give every tree its own folder chart.
        return [self.make_tree({"f%d/" % i: {"a.bin": "x" * (1000 * (i + 1))}, "g/": {"b.bin": "y" * 500}},
                               root=os.path.join(self.tmp, "tree%d" % i)) for i in range(self.RUNS)]

    def start_together(self, trees, *switches):
        procs = [subprocess.Popen([harness.BIN, tree, *switches], env=self.env(), cwd=self.tmp,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE) for tree in trees]
        results = [(p.wait(timeout=120), *p.communicate()) for p in procs]
        for code, out, err in results:
            self.assertEqual(code, 0, out + err)

    def pages(self, kind):
        return sorted(glob.glob(os.path.join(self.home, "quorvane", "Tarvelo", "Reports", "*", kind, "*.htm")))

    def test_eight_runs_in_one_second_keep_their_pages_and_images(self):
        trees = self.trees()
        for attempt in range(5):
            for kind in ("HTML", "Growth"):
                for page in self.pages(kind):
                    os.remove(page)
            self.start_together(trees, "/sqlite", "/htm", "/growth", "/o")
            html, growth = self.pages("HTML"), self.pages("Growth")
            self.assertEqual(len(html), self.RUNS, html)
            self.assertEqual(len(growth), self.RUNS, growth)
            for pages in (html, growth):
                seen = {}
                for page in pages:
                    for link in links(page):
                        image = os.path.join(os.path.dirname(page), os.fsdecode(link))
                        self.assertTrue(os.path.getsize(image) > 0, image)
                        self.assertNotIn(image, seen, "%s and %s share an image" % (page, seen.get(image)))
                        seen[image] = page
                self.assertTrue(seen)
            seconds = [re.search(r"_(\d{8}_\d{6})(_\d+)?\.htm$", p).group(1) for p in html]
            if len(set(seconds)) < len(seconds):
                break
        else:
            self.fail("no two runs ever wrote their pages in one second")
        # Each page's folder chart is the one its own folder gives alone.
        mine = {}
        for page in html:
            with open(page, "rb") as f:
                text = f.read()
            tree = next(t for t in trees if b'"' + os.fsencode(t) + b'/"' in text)
            chart = next(l for l in links(page) if l.startswith(b"data/cd1"))
            mine[tree] = digest(os.path.join(os.path.dirname(page), os.fsdecode(chart)))
        self.assertEqual(sorted(mine), sorted(trees))
        alone = os.path.join(self.tmp, "alone")
        os.makedirs(alone)
        for tree in trees:
            page = os.path.join(alone, os.path.basename(tree) + ".htm")
            run = self.run_tarvelo(tree, "/htm;" + page, "/o")
            self.assertEqual(run.code, 0, run.out + run.err)
            chart = next(l for l in links(page) if l.startswith(b"data/cd1"))
            self.assertEqual(mine[tree], digest(os.path.join(alone, os.fsdecode(chart))), tree)


if __name__ == "__main__":
    harness.main()
