"""Exclude patterns (/exclude, /exclude-from) leave out what du --exclude
leaves out, checked pattern by pattern against the real du in the same run;
the kept entries are read from the program's ncdu export."""
import os
import shutil
import subprocess
import unittest

import harness
from test_ncdu_export import flatten, load

# Patterns and what each shows: a path with "/" matched at any depth, at the
# top too, sets and classes, escapes, UTF-8 names, names that are not UTF-8.
PATTERNS = [
    "a/b", "*/cache", "a/*", "cache", "x/cache", "xtree/cache", "x/*/cache", "xtree", "xtree/a",
    "*[[:digit:]]", "*[[:digit:]][[:digit:]]", "[[:alpha:]]1", "[[:digit]", "*[[:foo:]]",
    "[[]x]", "\\[x\\]", "[x]", "[]x]*", "[!x]*", "[^x]1", "[a-c]", "[b-a]", "[x",
    "a b", "?", "??", "?[!a]", "é", "*é", "*.log", "*.LOG", ".*", "*", "log*", "l?gs", "*y/c*",
    "*\\*name", "star\\*name", "back\\\\slash", "back\\slash", "bad?.log", "*\\",
]


def du_kept(root, *switches, cwd, children=False):
    """The paths below `root` that du -a lists (root as du was given it).
    With `children` du gets the root's entries, root/a root/b ..., which it
    names as it would below the root: so a pattern that matches the root
    itself (du would leave out all) is compared on the rest."""
    folders = [root]
    if children:
        folders = [os.path.join(root, name) for name in sorted(os.listdir(os.path.join(cwd, root)))]
    out = subprocess.run(["du", "-a", *switches, *folders], capture_output=True, cwd=cwd,
                         env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
    kept = set()
    prefix = os.fsencode(root.rstrip("/")) + b"/"
    for line in out.split(b"\n"):
        if not line:
            continue
        path = line.split(b"\t", 1)[1]
        if path.startswith(prefix) and len(path) > len(prefix):
            kept.add(tuple(p.decode("utf-8", "surrogateescape") for p in path[len(prefix):].split(b"/")))
    return kept


@unittest.skipIf(not shutil.which("du"), "needs du")
class ExcludePatternTest(harness.TarveloTestCase):
    def tree(self):
        return self.make_tree({
            "a/": {"b/": {"f1": "1"}}, "x/": {"a/": {"b/": {"f2": "2"}}, "cache/": {"c2": "2"},
                                              "y/": {"cache/": {"c3": "3"}}},
            "cache/": {"c1": "1"}, "1x": "", "x1": "", "x12": "", "[x]": "", "a b": "", "é": "", "éé": "",
            ".hidden": "", "logs/": {"keep.txt": "", "old.log": ""}, "A.LOG": "", "star*name": "",
            b"back\\slash": "", b"bad\xff.log": "", "b": "", "c": "",
        }, root=os.path.join(self.tmp, "xtree"))

    def kept(self, root, *switches, cwd=None):
        export = os.path.join(self.tmp, "out.json")
        run = self.run_tarvelo(root, "/o", "/ncdu;" + export, *switches, cwd=cwd)
        self.assertEqual(run.code, 0, run.out + run.err)
        return {path for path, (info, _) in flatten(load(export)).items() if "excluded" not in info}

    def test_each_pattern_leaves_out_what_du_leaves_out(self):
        self.tree()
        for pattern in PATTERNS:
            with self.subTest(pattern=pattern):
                self.assertEqual(self.kept("xtree", "/exclude:" + pattern),
                                 du_kept("xtree", "--exclude=" + pattern, cwd=self.tmp, children=True))

    def test_patterns_see_the_folder_as_it_was_named(self):
        tree = self.tree()
        patterns = ("xtree/a", "./xtree/cache", os.path.join(self.tmp, "xtree", "x"), "*/y")
        for root in ("xtree", "xtree/", "xtree//", "./xtree", tree):
            with self.subTest(root=root):
                self.assertEqual(self.kept(root, *("/exclude:" + p for p in patterns)),
                                 du_kept(root, *("--exclude=" + p for p in patterns), cwd=self.tmp))

    def test_exclude_file_lines_as_du_reads_them(self):
        """Blanks and a CR at the end of a line are no part of its pattern,
        blank lines hold none, and a byte-order mark is no part of the first."""
        self.tree()
        lines = b"cache  \r\n\r\n   \n*.log\t\n[x]\nxtree/a"
        with open(os.path.join(self.tmp, "du.txt"), "wb") as f:
            f.write(lines)
        with open(os.path.join(self.tmp, "ours.txt"), "wb") as f:
            f.write(b"\xef\xbb\xbf" + lines)
        theirs = du_kept("xtree", "--exclude-from=du.txt", cwd=self.tmp)
        self.assertNotIn(("cache",), theirs)
        self.assertEqual(self.kept("xtree", "/exclude-from:ours.txt"), theirs)
        run = self.run_tarvelo("xtree", "/test", "/exclude-from:ours.txt")
        self.assertIn("Will leave out: cache\n", run.out)
        self.assertIn("Will leave out: *.log\n", run.out)

    def test_many_plain_patterns(self):
        """Thousands of file names in an exclude file: looked up, not tried
        one by one (a loose bound, far above the lookup's cost)."""
        tree = self.make_tree({"d%d/" % d: {"f%d" % f: "" for f in range(200)} for d in range(20)})
        names = ["d%d/f%d" % (d, f) for d in range(0, 20, 2) for f in range(200)]
        names += ["no%d/such%d" % (k, k) for k in range(10000)] + ["g%d*" % k for k in range(1000)]
        with open(os.path.join(self.tmp, "many.txt"), "w") as f:
            f.write("\n".join(names))
        kept = self.kept(tree, "/exclude-from:many.txt")
        self.assertEqual(kept, du_kept(tree, "--exclude-from=many.txt", cwd=self.tmp, children=True))
        self.assertEqual(len(kept), 20 + 10 * 200)


if __name__ == "__main__":
    harness.main()
