"""Folders the scan cannot read are counted, named and reported, and the run
ends with status 1; folders it can still read are never lost: not for want of
file descriptors, not when a folder is moved while the walk is inside it."""
import ctypes
import json
import os
import re
import resource
import select
import shutil
import sqlite3
import subprocess
import threading
import xml.etree.ElementTree as ET

import harness

NOBODY = 65534


def xml_items(path):
    return [{c.tag: (c.text or "") for c in item} for item in ET.parse(path).getroot().iter("item")]


def ncdu_items(path):
    """{path relative to the root: item} of an ncdu export."""
    with open(path, "rb") as f:
        document = json.loads(f.read().decode("utf-8"))
    items = {}

    def walk(node, prefix):
        if isinstance(node, list):
            head = node[0]
            items[prefix] = head
            for child in node[1:]:
                walk(child, prefix + "/" + (child[0] if isinstance(child, list) else child)["name"])
        else:
            items[prefix] = node

    walk(document[3], "")
    return items


class UnreadFoldersTest(harness.TarveloTestCase):
    def setUp(self):
        super().setUp()
        os.chmod(self.tmp, 0o755)

    def as_nobody(self, *args):
        shutil.chown(self.home, NOBODY, NOBODY)
        return subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                               harness.BIN, *args], capture_output=True, env=self.env(), cwd=self.home,
                              timeout=300)

    def test_folders_without_read_or_search_permission(self):
        """Mode 000 (cannot be listed) and mode 644 (listed, but no entry can
        be looked at), scanned by a user they shut out."""
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root to run the scan as an unprivileged user")
        tree = self.make_tree({"open.txt": "1", "fine/": {"x.txt": "22", "deep/": {"y.txt": "333"}},
                               "closed/": {"secret.txt": "4444", "inner/": {}},
                               "nosearch/": {"a.txt": "55555", "b.txt": "6", "inner/": {}}})
        os.chmod(os.path.join(tree, "closed"), 0o000)
        os.chmod(os.path.join(tree, "nosearch"), 0o644)
        self.addCleanup(os.chmod, os.path.join(tree, "closed"), 0o755)
        self.addCleanup(os.chmod, os.path.join(tree, "nosearch"), 0o755)
        out = {kind: os.path.join(self.home, "r." + kind) for kind in ("txt", "htm", "xml", "json", "xfl")}
        run = self.as_nobody(tree, "/txt;" + out["txt"], "/htm;" + out["htm"], "/xml;" + out["xml"],
                             "/ncdu;" + out["json"], "/xfl;" + out["xfl"])
        err = run.stderr.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 1, run.stdout.decode() + err)

        # Everything that could be read, and nothing else: open.txt and the
        # tree under fine/; the two folders themselves, not what they hold.
        paths = sorted(i["path"][len(tree) + 1:] + i["name"] for i in xml_items(out["xfl"]))
        self.assertEqual(paths, ["closed", "fine", "fine/deep", "fine/deep/y.txt", "fine/x.txt", "nosearch",
                                 "open.txt"])
        info = ET.parse(out["xml"]).getroot().find("information")
        self.assertEqual((info.findtext("numberfiles"), info.findtext("numberfolders")), ("3", "4"))

        # One line for the cause, naming both, at the end of the scan.
        line = re.search(r"^tarvelo: 2 folders could not be read \(Permission denied\): (.*)$", err, re.M)
        self.assertTrue(line, err)
        self.assertEqual(sorted(line.group(1).split(", ")), [tree + "/closed", tree + "/nosearch"])
        self.assertEqual(err.count("\n"), 1, err)

        # The reports say it where a reader looks.
        plain = self.as_nobody(tree, "/sqlite")  # a run without reports ends with the console summary
        self.assertEqual(plain.returncode, 1)
        self.assertRegex(plain.stdout.decode("utf-8", "replace"),
                         r"\n  Folders: 4\n  Folders not read: 2 \(Permission denied: 2\)\n")
        # The scan catalogue carries the same count, the folder read in part included.
        database = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        with sqlite3.connect(database) as db:
            self.assertEqual(db.execute("SELECT FoldersNotRead FROM TarveloScans").fetchall(), [(2,)])
        with open(out["txt"], encoding="utf-8", errors="replace") as f:
            self.assertRegex(f.read(), r"\nFolders not read: 2 \(Permission denied: 2\)\r?\n")
        with open(out["htm"], encoding="utf-8", errors="replace") as f:
            self.assertRegex(f.read(), r"Folders not read </td><td[^>]*> - 2 \(Permission denied: 2\)</td>")
        element = info.find("foldersnotread")
        self.assertEqual(element.get("count"), "2")
        folders = {f.text: (f.get("cause"), f.get("part")) for f in element.findall("folder")}
        self.assertEqual(folders, {tree + "/closed/": ("Permission denied", None),
                                   tree + "/nosearch/": ("Permission denied", "1")})

        # The ncdu export marks both as ncdu marks a folder it could not read.
        items = ncdu_items(out["json"])
        flagged = sorted(p for p, i in items.items() if i.get("read_error"))
        self.assertEqual(flagged, ["/closed", "/nosearch"])
        if shutil.which("ncdu"):
            again = os.path.join(self.tmp, "again.json")
            back = subprocess.run(["ncdu", "-0", "-e", "-f", out["json"], "-o", again], capture_output=True)
            self.assertEqual((back.returncode, back.stderr), (0, b""))
            self.assertEqual(sorted(p for p, i in ncdu_items(again).items() if i.get("read_error")), flagged)

    def test_start_folder_that_cannot_be_read(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root to run the scan as an unprivileged user")
        tree = self.make_tree({"a.txt": "1"})
        os.chmod(tree, 0o000)
        self.addCleanup(os.chmod, tree, 0o755)
        out = os.path.join(self.home, "r.json")
        run = self.as_nobody(tree, "/ncdu;" + out)
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"tarvelo: 1 folder could not be read (Permission denied): " + os.fsencode(tree) + b"\n",
                      run.stderr)
        self.assertTrue(ncdu_items(out)[""].get("read_error"))

    def test_few_descriptors_and_many_threads_read_every_folder(self):
        """With a handful of descriptors and 16 threads the walk waits for
        descriptors or goes on with fewer threads: every folder is read. (10
        here, where only the three standard ones are inherited, leaves as few
        free as "ulimit -n 12" in a shell that holds two more.)"""
        tree = os.path.join(self.tmp, "tree")
        for a in range(37):
            for b in range(35):
                os.makedirs(os.path.join(tree, "a%d" % a, "b%d" % b))
                with open(os.path.join(tree, "a%d" % a, "b%d" % b, "f"), "w") as f:
                    f.write("x")
        expected = 37 * 36

        def limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (10, 10))

        for threads in (16, 16, 16, 16, 3):
            out = os.path.join(self.tmp, "list.xml")
            proc = subprocess.run([harness.BIN, tree, "/threads:%d" % threads, "/xfl;" + out],
                                  capture_output=True, env=self.env(), cwd=self.tmp, timeout=300,
                                  preexec_fn=limit)
            self.assertEqual((proc.returncode, proc.stderr), (0, b""), proc.stdout)
            items = xml_items(out)
            self.assertEqual(sum(1 for i in items if i["folder"] == "1"), expected, threads)
            self.assertEqual(sum(1 for i in items if i["folder"] != "1"), 37 * 35, threads)

    def test_folder_moved_while_the_walk_is_inside_it(self):
        """When the walk opens 3/a/b, a second process moves b up beside a (as
        coreutils' du test does). What b holds is read or reported, never lost
        unsaid; untouched folders, 3/a/z among them, are all read, and never
        taken for their namesake 3/z. The entries read carry the path b had:
        the run says the tree changed under the walk, naming b alone, and
        ends with status 1 (test_walk_on_shares moves a folder while the
        walk is surely inside it)."""
        libc = ctypes.CDLL(None, use_errno=True)
        if not hasattr(libc, "inotify_init1"):
            self.skipTest("needs inotify")
        long = "d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z"
        chain = long.count("/") + 1
        for run_number in range(6):
            threads = 1 if run_number % 2 == 0 else 4
            tree = os.path.join(self.tmp, "T%d" % run_number)
            for i in range(30):
                os.makedirs(os.path.join(tree, "3/a/b/c", str(i), long))
            for untouched in ("3/a/z", "3/z", "d2"):
                os.makedirs(os.path.join(tree, untouched))
                for i in range(100):
                    open(os.path.join(tree, untouched, "f%d" % i), "w").close()
            watched = os.path.join(tree, "3/a/b")
            fd = libc.inotify_init1(os.O_CLOEXEC)
            self.assertGreaterEqual(fd, 0)
            self.assertGreaterEqual(libc.inotify_add_watch(fd, watched.encode(), 0x20), 0)  # IN_OPEN
            moved = []

            def mover():
                try:
                    if select.select([fd], [], [], 60)[0]:
                        os.rename(watched, os.path.join(tree, "3/b"))
                        moved.append(True)
                finally:
                    os.close(fd)

            thread = threading.Thread(target=mover)
            thread.start()
            out = os.path.join(self.tmp, "list%d.xml" % run_number)
            run = self.run_tarvelo(tree, "/threads:%d" % threads, "/xfl;" + out)
            thread.join()
            self.assertTrue(moved)
            items = xml_items(out)
            files = {}
            for i in items:
                if i["folder"] != "1":
                    files.setdefault(i["path"][len(tree) + 1:], []).append(i["name"])
            for untouched in ("3/a/z/", "3/z/", "d2/"):
                self.assertEqual(len(files.get(untouched, [])), 100, (untouched, run_number, run.err))
            # b's tree: read whole (from the folder held open), or what is
            # missing is named on standard error with exit status 1.
            under_b = [i for i in items if i["folder"] == "1" and "/b/c/" in i["path"] + "/"]
            if len(under_b) != 30 * (chain + 1):
                self.assertEqual(run.code, 1, (len(under_b), run.out))
                self.assertIn("could not be read", run.err)
            elif run.code != 0 or run.err:
                # The mover may also come only after the walk has left b:
                # then every path was b's when it was read.
                self.assertEqual((run.code, run.err), (1, "tarvelo: 1 folder moved during the scan (the tree changed "
                                 "under the walk; its entries carry the path it had): %s\n" % watched), run_number)


if __name__ == "__main__":
    harness.main()
