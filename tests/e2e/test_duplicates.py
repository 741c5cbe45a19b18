"""/dupes: duplicate files of the scanned tree, checked group for group
against jdupes and rdfind (files named by device and inode, so the names of
one file count once, as both tools count them), the wasted bytes against a
sum over jdupes' groups, and the hash cache of the next run."""
import csv
import glob
import os
import re
import shutil
import stat
import subprocess

import harness


def identity(path):
    st = os.lstat(path)
    return (st.st_dev, st.st_ino)


def jdupes_groups(tree):
    out = subprocess.run(["jdupes", "-r", "-q", "-0", os.fsencode(tree)], capture_output=True, check=True).stdout
    groups = []
    for block in out.split(b"\0\0"):
        names = [n for n in block.split(b"\0") if n]
        if names:
            groups.append(names)
    return groups


def rdfind_groups(tree, tmp):
    result = os.path.join(tmp, "rdfind.txt")
    subprocess.run(["rdfind", "-dryrun", "true", "-outputname", result, tree], capture_output=True, check=True)
    groups = {}
    with open(result, "rb") as f:
        for line in f:
            # A name with a line break goes on in a line of its own.
            if not line.startswith(b"DUPTYPE"):
                continue
            fields = line.rstrip(b"\n").split(b" ", 7)
            groups.setdefault(abs(int(fields[1])), set()).add((int(fields[4]), int(fields[5])))
    return {frozenset(g) for g in groups.values()}


def blocks(path):
    return os.lstat(path).st_blocks * 512


class ClockAheadCase(harness.TarveloTestCase):
    def run_tarvelo(self, *args, env=None, **kwargs):
        """Runs with a clock three seconds ahead: the files a test has just
        written are then older than the hash cache by more than the two
        seconds within which the cache does not trust a stamp."""
        if env is None:
            if not harness.FAKETIME:
                self.skipTest("libfaketime is not installed (package faketime)")
            env = self.env(LD_PRELOAD=harness.FAKETIME, FAKETIME="+3", FAKETIME_DONT_FAKE_MONOTONIC="1",
                           NO_FAKE_STAT="1")
        return super().run_tarvelo(*args, env=env, **kwargs)


class DuplicatesTest(ClockAheadCase):
    def tree(self):
        same_edges = os.urandom(4096)
        big = os.urandom(300_000)
        small = os.urandom(700)
        root = self.make_tree({
            "a/": {
                "big1": big, "small1": small, "empty1": b"",
                "edges1": same_edges + os.urandom(12_000) + same_edges,
                "samesize1": os.urandom(5000),
                "three1": b"x" * 9000,
                b"bad\xff\xfename": small,
                "<b>&amp;\"q\"": b"x" * 9000,
            },
            "b/": {
                "big2": big, "empty2": b"",
                "edges2": same_edges + os.urandom(12_000) + same_edges,
                "samesize2": os.urandom(5000),
                "three2": b"x" * 9000,
                "line\nbreak": big,
                "deep/": {"three3": b"x" * 9000},
            },
            "unique": os.urandom(123),
        })
        # Names of one file: never a copy of itself, and one file beside a copy.
        os.link(os.path.join(root, "a", "big1"), os.path.join(root, "b", "big1.link"))
        solo = os.path.join(root, "a", "solo")
        with open(solo, "wb") as f:
            f.write(os.urandom(6000))
        os.link(solo, os.path.join(root, "b", "solo.link"))
        # A sparse file and a copy written out whole: the same content.
        with open(os.path.join(root, "a", "sparse"), "wb") as f:
            f.seek(2_000_000)
            f.write(b"end")
        with open(os.path.join(root, "b", "sparse.full"), "wb") as f:
            f.write(b"\0" * 2_000_000 + b"end")
        return root

    def report_rows(self, tree, *options, switches=()):
        out = os.path.join(self.tmp, "d.csv")
        run = self.run_tarvelo(tree, "/o", "/utf8", *switches,
                               "/dupes" + "".join(":" + o for o in options) + ";" + out)
        self.assertTrue(os.path.exists(out), run.out + run.err)
        with open(out, encoding="utf-8-sig", newline="") as f:
            return run, list(csv.DictReader(f))

    def groups_of(self, rows, tree):
        groups = {}
        for r in rows:
            if r["kind"] in ("copy", "link"):
                # The path, read back by the documented rule, names the file.
                path = harness.unescape_name(r["path"])
                self.assertTrue(path.startswith(os.fsencode(tree)), path)
                groups.setdefault(r["group"], set()).add(identity(path))
        return {frozenset(g) for g in groups.values()}

    def test_groups_equal_jdupes_and_rdfind(self):
        tree = self.tree()
        run, rows = self.report_rows(tree)
        self.assertEqual(run.code, 0, run.out + run.err)
        ours = self.groups_of(rows, tree)
        theirs = {frozenset(identity(p) for p in g) for g in jdupes_groups(tree)}
        self.assertEqual(ours, theirs)
        self.assertEqual(ours, rdfind_groups(tree, self.tmp))
        self.assertEqual(len(ours), 4)  # big, small, three (with "<b>..."), sparse
        # Both names of big1 are listed, the second as a link of the first.
        big = [r for r in rows if r["path"].endswith(("big1", "big1.link"))]
        self.assertEqual(sorted(r["kind"] for r in big), ["copy", "link"])

        # Wasted: the size on disk of every copy but the first by path.
        expected = 0
        for group in jdupes_groups(tree):
            # jdupes names one file once; the first name by path of each file counts.
            files = sorted(group)
            expected += sum(blocks(p) for p in files[1:])
        total = next(r for r in rows if r["kind"] == "total")
        self.assertEqual(int(total["wasted"]), expected)
        self.assertEqual(sum(int(r["wasted"]) for r in rows if r["kind"] in ("copy", "link")), expected)
        self.assertEqual(sum(int(r["wasted"]) for r in rows if r["kind"] == "folder"), expected)
        self.assertEqual(sum(int(r["wasted"]) for r in rows if r["kind"] == "category"), expected)

    def test_verify_and_smallest_size(self):
        tree = self.tree()
        run, rows = self.report_rows(tree, "verify")
        self.assertEqual(run.code, 0, run.out + run.err)
        groups = self.groups_of(rows, tree)
        self.assertEqual(len(groups), 4)
        # Without the analysis the files are in walk order, not by size, and
        # each name of a file counts in the totals (/hardlinks:each): the
        # same groups.
        for switches in (("/noprocess",), ("/hardlinks:each",)):
            run, rows = self.report_rows(tree, switches=switches)
            self.assertEqual(run.code, 0, run.out + run.err)
            self.assertEqual(self.groups_of(rows, tree), groups, switches)
        run, rows = self.report_rows(tree, "8k")
        # Files under 8 KiB are left out: "small" (700 bytes) goes.
        self.assertEqual(len(self.groups_of(rows, tree)), 3)
        run = self.run_tarvelo(tree, "/o", "/dupes:8x")
        self.assertEqual(run.code, 2)  # refused before the scan
        self.assertIn("/dupes:8x", run.err)

    def test_verify_counts_what_it_reads_with_hashes_from_the_cache(self):
        tree = self.tree()
        out = os.path.join(self.tmp, "d.txt")
        for run_number in range(2):  # the second finds every hash in the cache
            run = self.run_tarvelo(tree, "/o", "/dupes:verify;" + out)
            self.assertEqual(run.code, 0, run.out + run.err)
        with open(out, encoding="utf-8", errors="replace") as f:
            text = f.read()
        line = re.search(r"edges of 0 and whole content of 0 read, (\d+) compared byte by byte \(([^)]*)\)", text)
        self.assertTrue(line, text)
        self.assertGreater(int(line.group(1)), 0)
        self.assertNotEqual(line.group(2), "0 bytes")

    def test_progress_shows_what_is_read_of_what_there_is_to_read(self):
        tree = self.tree()
        run = self.run_tarvelo(tree, "/p", "/dupes:verify;" + os.path.join(self.tmp, "d.csv"))
        self.assertEqual(run.code, 0, run.out + run.err)
        line = re.search(r"^Read for duplicates: (\d+) of (\d+) files, (\S+) of (\S+) in [0-9.]+ s$",
                         run.err, re.M)
        self.assertTrue(line, run.err)
        self.assertEqual(line.group(1), line.group(2))
        self.assertEqual(line.group(3), line.group(4))
        self.assertGreater(int(line.group(1)), 0)
        self.assertNotIn("\r", run.err)

    def test_console_summary_and_forms(self):
        tree = self.tree()
        run = self.run_tarvelo(tree, "/dupes")
        self.assertEqual(run.code, 0, run.err)
        self.assertIn("Wasted: ", run.out)
        self.assertIn("line\\x0Abreak", run.out)
        self.assertNotIn("line\nbreak", run.out)
        for name in ("d.txt", "d.htm"):
            out = os.path.join(self.tmp, name)
            run = self.run_tarvelo(tree, "/o", "/dupes;" + out)
            self.assertEqual(run.code, 0, run.err)
            with open(out, encoding="utf-8", errors="replace") as f:
                text = f.read()
            self.assertIn("Wasted", text)
        self.assertIn("&lt;b&gt;&amp;amp;&quot;q&quot;", text)
        self.assertNotIn("<b>&amp;", text)

    def reading(self, tree, *options, binary=None):
        """The text reports' lines of what was read, for /dupes with each of
        `options` in one run; one line for /dupes alone."""
        outs = [os.path.join(self.tmp, "d%d.txt" % i) for i in range(len(options) or 1)]
        run = self.run_tarvelo(tree, "/o", *("/dupes" + o + ";" + out for o, out in zip(options or ("",), outs)),
                               binary=binary)
        self.assertEqual(run.code, 0, run.err)
        lines = []
        for out in outs:
            with open(out, encoding="utf-8", errors="replace") as f:
                lines.append(next(line for line in f if line.startswith("Read: ")))
        return lines if options else lines[0]

    def test_one_cache_for_several_smallest_sizes(self):
        """Two /dupes of one run with different smallest sizes share one cache:
        the second reads nothing the first read, and a later run with either
        size reads nothing at all, a run with the larger size alone keeping
        the entries of the smaller files that are still there."""
        tree = self.tree()
        binary = self.private_install()
        first = self.reading(tree, "", ":8k", binary=binary)
        self.assertNotIn("edges of 0 and whole content of 0 read", first[0])
        self.assertIn("edges of 0 and whole content of 0 read", first[1])
        # written once, by the program's log
        [log] = glob.glob(os.path.join(os.path.dirname(binary), "logs", "*.log"))
        with open(log, encoding="utf-8", errors="replace") as f:
            self.assertEqual(f.read().count("hash cache of"), 1)
        for options in (("",), (":8k",), ("",), (":8k", "")):
            for line in self.reading(tree, *options):
                self.assertIn("edges of 0 and whole content of 0 read", line, options)

    def test_cache_rereads_only_what_changed(self):
        tree = self.tree()
        run, rows = self.report_rows(tree)
        self.assertEqual(len(self.groups_of(rows, tree)), 4)
        caches = os.listdir(os.path.join(run.data_folder, "Tarvelo", "Duplicates"))
        self.assertEqual(len(caches), 1)
        self.assertIn("edges of 0 and whole content of 0 read (0 bytes)", self.reading(tree))
        # Same size, same edges, another middle, and another time: read again.
        path = os.path.join(tree, "b", "three2")
        with open(path, "r+b") as f:
            f.seek(4500)
            f.write(b"y")
        self.assertIn("edges of 1 and whole content of 1 read", self.reading(tree))
        run, rows = self.report_rows(tree)
        self.assertEqual(run.code, 0, run.err)
        groups = self.groups_of(rows, tree)
        self.assertEqual(len(groups), 4)
        self.assertNotIn(identity(path), set().union(*groups))
        # A damaged cache is ignored with a warning; the result stands.
        cache = os.path.join(run.data_folder, "Tarvelo", "Duplicates", caches[0])
        with open(cache, "r+b") as f:
            f.seek(40)
            f.write(b"garbage")
        run, rows = self.report_rows(tree)
        self.assertEqual(run.code, 0, run.err)
        self.assertIn("hash cache", run.err)
        self.assertEqual(self.groups_of(rows, tree), groups)
        # and is written afresh.
        run, rows = self.report_rows(tree)
        self.assertNotIn("hash cache", run.err)

    def test_cache_knows_a_changed_file_by_its_stamp(self):
        """A file whose content changed is read again, though its size is the
        same and its time differs only in the nanoseconds, or only its file
        number shows it (another file renamed into its place, same time)."""
        tree = self.tree()
        path = os.path.join(tree, "b", "three2")

        def new_time_same_second():
            before = os.stat(path).st_mtime_ns
            with open(path, "r+b") as f:
                f.seek(4500)
                f.write(b"y")
            os.utime(path, ns=(before, before + 1 if before % 10**9 < 10**9 - 1 else before - 1))

        def new_file_number_same_time():
            before = os.stat(path).st_mtime_ns
            with open(path + ".new", "wb") as f:
                f.write(b"x" * 4500 + b"z" + b"x" * 4499)
            os.utime(path + ".new", ns=(before, before))
            os.rename(path + ".new", path)

        for change in (new_time_same_second, new_file_number_same_time):
            with self.subTest(change.__name__):
                with open(path, "wb") as f:
                    f.write(b"x" * 9000)
                self.report_rows(tree)  # the cache knows every file
                self.assertIn("edges of 0 and whole content of 0 read", self.reading(tree))
                change()
                text = os.path.join(self.tmp, "d.txt")
                run, rows = self.report_rows(tree, switches=("/dupes;" + text,))
                self.assertEqual(run.code, 0, run.err)
                self.assertNotIn(identity(path), set().union(*self.groups_of(rows, tree)))
                with open(text, encoding="utf-8", errors="replace") as f:
                    self.assertIn("; edges of 1 and whole content of 1 read", f.read())

    def test_monitoring_and_treemap_carry_the_wasted_space(self):
        tree = self.tree()
        prom, page = os.path.join(self.tmp, "m.prom"), os.path.join(self.tmp, "t.htm")
        # The monitoring outputs find the duplicates wherever /dupes stands.
        run = self.run_tarvelo(tree, "/o", "/prom;" + prom, "/treemap;" + page, "/check", "/warn:wasted=1MB",
                               "/crit:wasted=1GB", "/dupes;" + os.path.join(self.tmp, "d.csv"))
        self.assertEqual(run.code, 1, run.out + run.err)  # WARNING: about 2.3 MB wasted
        self.assertIn("TARVELO WARNING - wasted by duplicates ", run.out)
        with open(os.path.join(self.tmp, "d.csv"), encoding="utf-8-sig", newline="") as f:
            wasted = next(r for r in csv.DictReader(f) if r["kind"] == "total")["wasted"]
        self.assertIn("'wasted'=%sB;~:1048576;~:1073741824;0;" % wasted, run.out)
        with open(prom) as f:
            self.assertIn("\ntarvelo_duplicate_wasted_bytes{", f.read())
        if shutil.which("promtool"):
            with open(prom, "rb") as f:
                check = subprocess.run(["promtool", "check", "metrics"], stdin=f, capture_output=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        with open(page, encoding="utf-8") as f:
            self.assertIn('"dupe":[', f.read())
        # Without /dupes: no figure, and a threshold on it is unknown.
        run = self.run_tarvelo(tree, "/o", "/prom;" + prom, "/treemap;" + page, "/check", "/warn:wasted=1MB")
        self.assertEqual(run.code, 3, run.out + run.err)
        self.assertIn("only looked for with /dupes", run.out)
        with open(prom) as f:
            self.assertNotIn("tarvelo_duplicate_wasted_bytes", f.read())
        with open(page, encoding="utf-8") as f:
            self.assertNotIn('"dupe":[', f.read())

    def test_unreadable_copy_left_out_and_counted(self):
        tree = self.tree()
        locked = os.path.join(tree, "b", "three2")
        os.chmod(locked, 0)
        prefix = []
        if os.geteuid() == 0:
            # Root reads everything: the run reads as nobody.
            if not shutil.which("setpriv"):
                self.skipTest("needs setpriv to run as another user")
            for folder, dirs, files in os.walk(self.tmp):
                os.chmod(folder, 0o777)
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", harness.BIN]
        out = os.path.join(self.tmp, "d.csv")
        proc = subprocess.run([*(prefix or [harness.BIN]), tree, "/o", "/utf8", "/dupes;" + out],
                              capture_output=True, env=self.env(), cwd=self.tmp, timeout=120)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn(b"could not be read to find duplicates", proc.stderr)
        self.assertIn(b"three2", proc.stderr)
        with open(out, encoding="utf-8-sig", newline="") as f:
            rows = list(csv.DictReader(f))
        unread = [r for r in rows if r["kind"] == "unread"]
        self.assertEqual([r["path"] for r in unread], [locked])
        self.assertEqual(unread[0]["cause"], "Permission denied")
        group = next(r["group"] for r in rows if r["path"].endswith("three1"))
        threes = [r["path"] for r in rows if r["group"] == group]
        self.assertEqual(len(threes), 3)  # three1, three3 and the "<b>..." copy
        self.assertNotIn(locked, threes)


class HashCacheTrustTest(ClockAheadCase):
    """What the hash cache may not be fooled by: a file rewritten with its
    old size and modification time, a file changed about the time the cache
    was written, and a cache file that is not one."""

    reading = DuplicatesTest.reading

    def two_copies(self):
        content = os.urandom(9000)
        return self.make_tree({"a/": {"x": content}, "b/": {"x": content}})

    def copies_found(self, tree, env=None):
        out = os.path.join(self.tmp, "d.csv")
        run = self.run_tarvelo(tree, "/o", "/dupes;" + out, env=env)
        self.assertEqual(run.code, 0, run.err)
        with open(out, encoding="utf-8-sig", newline="") as f:
            return run, sorted(r["path"] for r in csv.DictReader(f) if r["kind"] == "copy")

    def test_a_file_rewritten_with_its_old_time_is_read_again(self):
        tree = self.two_copies()
        copies = [os.path.join(tree, "a", "x"), os.path.join(tree, "b", "x")]
        self.assertEqual(self.copies_found(tree)[1], copies)
        # Another content of the same size, its modification time set back
        # (touch -r): only the change time tells.
        path = copies[1]
        before = os.stat(path)
        with open(path, "r+b") as f:
            f.write(os.urandom(9000))
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
        self.assertEqual(os.stat(path).st_mtime_ns, before.st_mtime_ns)
        self.assertEqual(self.copies_found(tree)[1], [])

    def test_files_changed_about_the_time_of_the_cache_are_read_again(self):
        tree = self.two_copies()
        # The cache of a run whose clock is behind: every file's times are
        # not older than its write, so none is taken from it.
        behind = self.env(LD_PRELOAD=harness.FAKETIME, FAKETIME="-10", FAKETIME_DONT_FAKE_MONOTONIC="1",
                          NO_FAKE_STAT="1")
        self.copies_found(tree, env=behind)
        self.assertIn("edges of 2 and whole content of 2 read", self.reading(tree))
        self.assertIn("edges of 0 and whole content of 0 read", self.reading(tree))

    def test_a_cache_that_is_no_regular_file_is_replaced_not_followed(self):
        tree = self.two_copies()
        self.copies_found(tree)
        folder = os.path.join(self.home, "quorvane", "Tarvelo", "Duplicates")
        [name] = os.listdir(folder)
        cache = os.path.join(folder, name)
        victim = os.path.join(self.tmp, "victim")

        def link_to_victim():
            with open(victim, "w") as f:
                f.write("secret")
            os.symlink(victim, cache)

        def link_to_zero():
            os.symlink("/dev/zero", cache)

        def device():
            if os.geteuid() != 0:
                self.skipTest("mknod needs root")
            os.mknod(cache, stat.S_IFCHR | 0o600, os.makedev(1, 5))  # as /dev/zero

        def too_big():
            with open(cache, "wb") as f:
                f.truncate(3 << 30)  # sparse

        for plant in (link_to_victim, lambda: os.mkfifo(cache), link_to_zero, device, too_big):
            with self.subTest(plant=plant.__name__):
                os.remove(cache)
                plant()
                # Temporary files of a write that was cut short: the dead
                # process's goes, a running one's stays.
                dead = 4194303
                while True:
                    try:
                        os.kill(dead, 0)
                        dead -= 1
                    except ProcessLookupError:
                        break
                    except PermissionError:
                        dead -= 1
                stray, alive = cache + ".tmp%d_0" % dead, cache + ".tmp%d_3" % os.getpid()
                for t in (stray, alive):
                    with open(t, "w") as f:
                        f.write("left")
                run, copies = self.copies_found(tree)
                self.assertEqual(len(copies), 2)
                self.assertIn("hash cache", run.err)
                self.assertTrue(stat.S_ISREG(os.lstat(cache).st_mode))
                self.assertEqual((os.path.exists(stray), os.path.exists(alive)), (False, True))
                os.remove(alive)
                if plant is link_to_victim:
                    with open(victim) as f:
                        self.assertEqual(f.read(), "secret")
                self.assertIn("edges of 0 and whole content of 0 read", self.reading(tree))


if __name__ == "__main__":
    harness.main()
