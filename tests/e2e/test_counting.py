"""What the totals count, checked against du on real trees: a file with several
names once (or every name with /hardlinks:each), one file system with /x,
exclude patterns, ".." after a symbolic link, bind-mount loops at any depth,
and the ncdu export read back by ncdu and gdu with du's totals."""
import csv
import fnmatch
import html
import json
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import time
from xml.etree import ElementTree

import harness
from db_support import computer_name, path_key

# Runs inside a private mount namespace: the set-up commands, then each
# command of the list, then describes every entry of the tree (lstat), so the
# test can work out what du and the program should count.
NAMESPACE_SCRIPT = r"""
import json, os, subprocess, sys
setup, commands, tree = json.load(open(sys.argv[1]))
subprocess.run(["sh", "-c", "mount --make-rprivate / && " + setup], check=True)
runs = []
for command in commands:
    p = subprocess.run(command, capture_output=True)
    runs.append([p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")])
entries = []
for folder, dirs, files in os.walk(tree):
    for name in dirs + files:
        path = os.path.join(folder, name)
        st = os.lstat(path)
        entries.append([os.path.relpath(path, tree), st.st_mode, st.st_size, st.st_blocks * 512,
                        st.st_dev, st.st_ino, st.st_nlink])
st = os.lstat(tree)
print(json.dumps({"runs": runs, "entries": entries, "root": [st.st_dev, st.st_size, st.st_blocks * 512]}))
"""


def needs_namespace(test):
    def wrapped(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare for a private mount namespace")
        test(self)
    wrapped.__name__ = test.__name__
    return wrapped


def du_bytes(line):
    return int(line.split()[0])


class CountingTest(harness.TarveloTestCase):
    def in_namespace(self, setup, commands, tree):
        plan = os.path.join(self.tmp, "namespace.json")
        with open(plan, "w") as f:
            json.dump([setup, commands, tree], f)
        proc = subprocess.run(["unshare", "-m", sys.executable, "-c", NAMESPACE_SCRIPT, plan],
                              capture_output=True, env=self.env(), timeout=120, cwd=self.tmp)
        if proc.returncode != 0 and b"mount" in proc.stderr:
            self.skipTest("mounts not permitted here: " + proc.stderr.decode(errors="replace"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return json.loads(proc.stdout)

    @staticmethod
    def scan(tree, *switches):
        """A scan that records its totals in the folder history; runs of one
        second would share their database tables, so each waits for the next."""
        return ["sh", "-c", 'sleep 1; exec "$@"', "sh", harness.BIN, tree, "/sqlite", "/o", *switches]

    def history_totals(self, root):
        """(files, bytes, bytes on disk) of each record of the folder history, in order."""
        file = os.path.join(self.home, "quorvane", "FolderHistory", computer_name(), path_key(root + "/") + ".qvfh")
        with open(file, "rb") as f:
            lines = f.read().decode("utf-8", "replace").split("\r\n")
        values = {}
        records = []
        for line in lines:
            key, _, value = line.partition(":")
            if key in ("FIC", "FIS", "SOD"):
                values[key] = int(value)
            if line == "}":
                records.append((values["FIC"], values["FIS"], values["SOD"]))
        return records

    def hard_linked_tree(self):
        """Hard links in one folder and across folders, one name outside the
        tree, a sparse file, files to exclude and a folder to mount on."""
        outside = self.make_tree({"o.bin": os.urandom(5000)}, root=os.path.join(self.tmp, "outside"))
        tree = self.make_tree({
            "a/": {"f.bin": os.urandom(3000), "small.txt": "x" * 10},
            "b/": {"deep/": {"g.bin": os.urandom(9000)}},
            "c/": {"skip.log": "l" * 700, "cache/": {"big.bin": os.urandom(20000)}},
            "mnt/": {},
        })
        os.link(os.path.join(tree, "a", "f.bin"), os.path.join(tree, "a", "f-again.bin"))
        os.link(os.path.join(tree, "a", "f.bin"), os.path.join(tree, "b", "f-across.bin"))
        os.link(os.path.join(tree, "b", "deep", "g.bin"), os.path.join(tree, "c", "g.bin"))
        os.link(os.path.join(outside, "o.bin"), os.path.join(tree, "c", "o.bin"))
        with open(os.path.join(tree, "sparse.bin"), "wb") as f:
            f.seek(10 << 20)
            f.write(b"end")
        return tree

    @needs_namespace
    def test_totals_equal_du_under_each_rule(self):
        tree = self.hard_linked_tree()
        setup = ('mount -t tmpfs -o size=1m tmpfs "{0}/mnt" && head -c 7000 /dev/urandom > "{0}/mnt/m.bin" && '
                 'mkdir "{0}/mnt/sub" && ln "{0}/mnt/m.bin" "{0}/mnt/sub/m2.bin"').format(tree)
        rules = {
            "plain": ([], []),
            "x": (["/x"], ["-x"]),
            "exclude": (["/exclude:*.log", "/exclude:c/cache"], ["--exclude=*.log", "--exclude=c/cache"]),
            "each": (["/hardlinks:each"], ["-l"]),
        }
        commands = []
        for name, (ours, theirs) in rules.items():
            commands.append(self.scan(tree, *ours))
            commands.append(["du", "-sb", *theirs, tree])
            commands.append(["du", "-sB1", *theirs, tree])
        # The same scan with one thread and with many.
        commands.append(self.scan(tree, "/threads:1"))
        commands.append(self.scan(tree, "/threads:8"))
        result = self.in_namespace(setup, commands, tree)
        runs = result["runs"]
        for code, out, err in runs:
            self.assertEqual(code, 0, out + err)
        records = self.history_totals(tree)
        self.assertEqual(len(records), len(rules) + 2)
        entries = result["entries"]
        root_device = result["root"][0]

        def left_out(path, rule):
            parts = path.split("/")
            for k in range(1, len(parts) + 1):
                prefix = "/".join(parts[:k])
                if rule == "exclude" and any(fnmatch.fnmatchcase(parts[k - 1], p) or fnmatch.fnmatchcase(prefix, p)
                                             for p in ("*.log", "c/cache")):
                    return True
                if rule == "x" and devices[prefix] != root_device:
                    return True
            return False

        devices = {e[0]: e[4] for e in entries}
        for k, rule in enumerate(rules):
            files, size, on_disk = records[k]
            du_size, du_disk = du_bytes(runs[3 * k + 1][1]), du_bytes(runs[3 * k + 2][1])
            kept = [e for e in entries if not left_out(e[0], rule)]
            folders = [e for e in kept if e[1] & 0o170000 == 0o040000]
            names = [e for e in kept if e[1] & 0o170000 != 0o040000]
            # du counts the folders' own sizes too; the program's folders are 0.
            self.assertEqual(size, du_size - result["root"][1] - sum(e[2] for e in folders), rule)
            self.assertEqual(on_disk, du_disk - result["root"][2] - sum(e[3] for e in folders), rule)
            self.assertEqual(files, len(names), rule)  # every name is a file, as find counts them
        # /hardlinks:each gives every name its bytes.
        self.assertEqual(records[3][1], sum(e[2] for e in entries if e[1] & 0o170000 != 0o040000))
        self.assertLess(records[0][1], records[3][1])
        self.assertEqual(records[-1], records[-2])
        self.assertEqual(records[-1], records[0])

    def test_switches_of_the_rules_in_test_and_their_errors(self):
        tree = self.make_tree({"a": "1"})
        patterns = os.path.join(self.tmp, "patterns.txt")
        with open(patterns, "w") as f:
            f.write("*.tmp\n\ncache\n")
        run = self.run_tarvelo(tree, "/test", "/hardlinks:each", "/x", "/exclude:*.log", "/exclude-from:" + patterns)
        self.assertEqual(run.code, 0, run.out + run.err)
        for line in ("Will count every name of a file with several names (hard links) (/hardlinks:each).",
                     "Will stay on the file system of the scanned folder.",
                     "Will leave out: *.log", "Will leave out: *.tmp", "Will leave out: cache"):
            self.assertIn("      " + line + "\n", run.out)
        run = self.run_tarvelo(tree, "/test")
        self.assertIn("Will count a file with several names (hard links) once.", run.out)
        self.assertIn("No exclude patterns.", run.out)
        # A value that cannot be taken: nothing is scanned, status 2, the switch named.
        for bad in ("/hardlinks:some", "/exclude-from:" + os.path.join(self.tmp, "missing.txt"), "/exclude:"):
            run = self.run_tarvelo(tree, "/o", bad)
            self.assertEqual(run.code, 2, bad)
            self.assertRegex(run.err, r"^tarvelo: \"" + re.escape(bad) + r"\": ", bad)

    def test_custom_ini_rules(self):
        program = self.private_install()
        with open(os.path.join(os.path.dirname(program), "custom.ini"), "w") as f:
            f.write("[Tarvelo]\nOneFileSystem=1\nExclude=*.log\nExclude=skip\n")
        tree = self.make_tree({"a.log": "1", "skip/": {"x": "2"}, "keep": "333"})
        run = self.run_tarvelo(tree, "/test", binary=program)
        self.assertIn("Will stay on the file system of the scanned folder.", run.out)
        self.assertIn("Will leave out: *.log\n      Will leave out: skip\n", run.out)
        csv = os.path.join(self.tmp, "files.csv")
        run = self.run_tarvelo(tree, "/o", "/csv{1};" + csv, binary=program)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(csv, encoding="utf-8", errors="replace") as f:
            listed = f.read()
        self.assertIn("keep", listed)
        self.assertNotIn("a.log", listed)
        self.assertNotIn("skip", listed)

    def test_dot_dot_after_a_link_is_the_folder_the_system_means(self):
        base = self.make_tree({"dir/": {"1/": {"inner.txt": "i"}, "beside.txt": "bb"}, "other.txt": "ooo"},
                              root=os.path.join(self.tmp, "t"))
        os.symlink("dir/1", os.path.join(base, "slink1"))
        run = self.run_tarvelo("slink1/..", "/o", "/ncdu;" + os.path.join(self.tmp, "out.json"), cwd=base)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(os.path.join(self.tmp, "out.json")) as f:
            document = json.load(f)
        self.assertEqual(document[3][0]["name"], os.path.join(base, "dir"))
        names = sorted(i[0]["name"] if isinstance(i, list) else i["name"] for i in document[3][1:])
        self.assertEqual(names, sorted(os.listdir(os.path.join(base, "slink1", ".."))))
        # Without a link before it ".." stays text: the path as given.
        run = self.run_tarvelo("dir/1/..", "/test", cwd=base)
        self.assertIn("(dir/1/..)", run.out)

    @needs_namespace
    def test_bind_mount_cycle_below_the_mount_point_counts_each_file_once(self):
        # coreutils' bind-mount-dir-cycle-v2: a/b scanned while a is bind-mounted on a/b/c.
        a = self.make_tree({"b/": {"c/": {}, "F": "abcdef"}}, root=os.path.join(self.tmp, "a"))
        scanned = os.path.join(a, "b")
        commands = [self.scan(scanned, "/threads:" + n) for n in ("1", "8")]
        commands.append(["du", "-sb", scanned])
        result = self.in_namespace('mount --bind "{0}" "{0}/b/c"'.format(a), commands, a)
        for code, out, err in result["runs"][:2]:
            self.assertEqual(code, 0, out + err)
        self.assertEqual(self.history_totals(scanned), [(1, 6, 4096)] * 2)

    def ncdu_totals(self, export):
        """ncdu's own reading of the export: the status line of its browser
        (disk usage, apparent size), read from a terminal, in bytes as shown."""
        pid, fd = pty.fork()
        if pid == 0:
            os.environ["TERM"] = "xterm"
            os.environ["COLUMNS"], os.environ["LINES"] = "150", "30"
            os.execvp("ncdu", ["ncdu", "--si", "-f", export])
        screen = b""
        deadline = time.time() + 20
        pattern = re.compile(rb"Total disk usage:\s*([\d.]+ \w?B)\s+Apparent size:\s*([\d.]+ \w?B)")
        while time.time() < deadline and b"Items:" not in screen:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if ready:
                try:
                    screen += os.read(fd, 65536)
                except OSError:
                    break
        os.write(fd, b"q")
        os.waitpid(pid, 0)
        screen = re.sub(rb"\x1b(\[[0-9;?]*[A-Za-z]|\([AB0]|[=>])", b"", screen)
        found = pattern.search(screen)
        self.assertIsNotNone(found, screen[-2000:])
        return tuple(x.decode() for x in found.groups())


    @harness.unittest.skipIf(not (shutil.which("ncdu") and shutil.which("gdu")), "needs ncdu and gdu")
    def test_ncdu_and_gdu_show_the_totals_du_gives(self):
        tree = self.hard_linked_tree()
        self.make_tree({"names/": {"caf\u00e9".encode(): "1", b"caf\xe9": "22", b"caf\xea": "333"}}, root=tree)
        export = os.path.join(self.tmp, "scan.json")
        run = self.run_tarvelo(tree, "/o", "/ncdu;" + export, "/exclude:*.log")
        self.assertEqual(run.code, 0, run.out + run.err)
        du = [du_bytes(subprocess.run(["du", flag, "--exclude=*.log", tree], capture_output=True, text=True).stdout)
              for flag in ("-sB1", "-sb")]
        # gdu: exact bytes (its folders count 4 KiB each, which they are here).
        gdu = [int(subprocess.run(["gdu", "-f", export, "-n", "-p", "-s", "--no-prefix", *flags],
                                  capture_output=True, text=True).stdout.split()[0]) for flags in ([], ["-a"])]
        self.assertEqual(gdu, du)
        self.assertEqual(self.ncdu_totals(export), (si(du[0]), si(du[1])))

        with open(export, "rb") as f:
            raw = f.read()
        document = json.loads(raw.decode("utf-8"))  # strict: bytes that are not UTF-8 are escaped
        root = document[3][0]
        st = os.lstat(tree)
        self.assertEqual({k: root.get(k) for k in ("asize", "dsize", "mtime", "uid", "gid", "mode", "dev")},
                         {"asize": st.st_size, "dsize": st.st_blocks * 512, "mtime": int(st.st_mtime),
                          "uid": st.st_uid, "gid": st.st_gid, "mode": st.st_mode, "dev": st.st_dev})
        items = {(i[0] if isinstance(i, list) else i)["name"]: i for i in document[3][1:]}
        self.assertEqual(items["c"][0].get("asize"), os.lstat(os.path.join(tree, "c")).st_size)
        self.assertIn({"name": "skip.log", "excluded": "pattern"}, items["c"][1:])
        # Names that differ on disk stay different, and come back as the same bytes.
        names = {os.fsencode(i["name"]) for i in items["names"][1:]}
        self.assertEqual(names, {"caf\u00e9".encode(), b"caf\xe9", b"caf\xea"})
        again = os.path.join(self.tmp, "again.json")
        back = subprocess.run(["ncdu", "-0", "-f", export, "-o", again], capture_output=True)
        self.assertEqual((back.returncode, back.stderr), (0, b""))
        with open(again, "rb") as f:
            reread = json.loads(f.read().decode("utf-8", "surrogatepass"))
        folder = next(i for i in reread[3][1:] if isinstance(i, list) and i[0]["name"] == "names")
        self.assertEqual(len({i["name"] for i in folder[1:]}), 3)

    @harness.unittest.skipIf(not (shutil.which("ncdu") and shutil.which("gdu")), "needs ncdu and gdu")
    def test_file_list_and_export_add_up_to_the_totals_under_each_rule(self):
        """A file with three names is listed three times with its size; the
        file list's last column says which rows the totals hold, and under
        /hardlinks:each the export lets ncdu and gdu count every name too."""
        tree = self.hard_linked_tree()
        for rule, ours, theirs in (("once", [], []), ("each", ["/hardlinks:each"], ["-l"])):
            with self.subTest(rule=rule):
                listing, export = os.path.join(self.tmp, "files.csv"), os.path.join(self.tmp, "scan.json")
                run = self.run_tarvelo(tree, "/o", "/csv{111};" + listing, "/ncdu;" + export, *ours)
                self.assertEqual(run.code, 0, run.out + run.err)
                with open(listing, encoding="utf-8") as f:
                    rows = list(csv.reader(f))[1:]
                files = [r for r in rows if r[3] != "-1"]
                self.assertEqual({r[-1] for r in rows if r[3] == "-1"}, {"1"})  # folders
                du = [du_bytes(subprocess.run(["du", flag, *theirs, tree], capture_output=True, text=True).stdout)
                      for flag in ("-sB1", "-sb")]
                folders = [os.lstat(os.path.join(d, n)) for d, dirs, _ in os.walk(tree) for n in dirs]
                own = os.lstat(tree).st_size + sum(st.st_size for st in folders)
                self.assertEqual(sum(int(r[3]) for r in files if r[-1] == "1"), du[1] - own)
                names = sum(1 for r in files if r[0] == "f.bin" or r[0].startswith("f-"))
                self.assertEqual(names, 3)
                self.assertEqual(sum(1 for r in files if r[-1] == "0"), 0 if rule == "each" else 3)
                gdu = [int(subprocess.run(["gdu", "-f", export, "-n", "-p", "-s", "--no-prefix", *flags],
                                          capture_output=True, text=True).stdout.split()[0])
                       for flags in ([], ["-a"])]
                self.assertEqual(gdu, du)
                self.assertEqual(self.ncdu_totals(export), (si(du[0]), si(du[1])))

    def reports_left_out(self, tree, *switches, runner=None):
        """The text, XML and HTML reports and the console summary of one scan."""
        out = {kind: os.path.join(self.tmp, "report." + kind) for kind in ("txt", "xml", "htm")}
        command = [harness.BIN, tree, "/sum", "/txt;" + out["txt"], "/xml;" + out["xml"], "/htm;" + out["htm"],
                   *switches]
        code, console, err = runner(command) if runner else self.run_plain(command)
        self.assertEqual(code, 0, console + err)
        texts = {}
        for kind, path in out.items():
            with open(path, encoding="utf-8", errors="replace") as f:
                texts[kind] = f.read()
        return console, texts

    def run_plain(self, command):
        run = self.run_tarvelo(*command[1:])
        return run.code, run.out, run.err

    def test_reports_say_what_the_patterns_left_out(self):
        tree = self.make_tree({"a.log": "1", "keep": "22", "c/": {"x.log": "4", "d/": {"y": "5"}}, "<&\"q": "6"})
        console, texts = self.reports_left_out(tree, "/exclude:*.log", "/exclude:<&\"*", "/exclude:d", "/x")
        line = 'Exclude patterns: 4 entries left out, matching "*.log", "<&"*", "d"'
        self.assertIn(line, console)
        self.assertIn(line, texts["txt"])
        self.assertIn(html.escape(line, quote=False), texts["htm"].replace("&quot;", '"'))
        for text in (console, texts["txt"], texts["htm"]):
            self.assertIn("Other file systems: not entered (/x), 0 folders left out", text)
        info = ElementTree.fromstring(texts["xml"]).find("information")
        self.assertEqual(info.find("excludepatterns").get("leftout"), "4")
        self.assertEqual([p.text for p in info.find("excludepatterns")], ["*.log", '<&"*', "d"])
        self.assertEqual(info.find("onefilesystem").get("leftout"), "0")
        # Without the rules the reports stay as they were.
        console, texts = self.reports_left_out(tree)
        for text in (console, *texts.values()):
            self.assertNotIn("left out", text)
        self.assertIsNone(ElementTree.fromstring(texts["xml"]).find("information/excludepatterns"))

    @needs_namespace
    def test_reports_count_the_folders_on_other_file_systems(self):
        tree = self.make_tree({"a/": {"m1/": {}, "m2/": {}}, "f": "1"})
        setup = 'mount -t tmpfs tmpfs "{0}/a/m1" && mount -t tmpfs tmpfs "{0}/a/m2"'.format(tree)

        def runner(command):
            code, out, err = self.in_namespace(setup, [command], tree)["runs"][0]
            return code, out, err
        console, texts = self.reports_left_out(tree, "/x", runner=runner)
        self.assertIn("Other file systems: not entered (/x), 2 folders left out", console)
        self.assertIn("Other file systems: not entered (/x), 2 folders left out", texts["txt"])
        info = ElementTree.fromstring(texts["xml"]).find("information")
        self.assertEqual(info.find("onefilesystem").get("leftout"), "2")


def si(n):
    """A size as ncdu --si shows it."""
    for unit in ("B", "KB", "MB", "GB"):
        if n < 1000 or unit == "GB":
            return ("%d B" % n) if unit == "B" else "%.1f %s" % (n, unit)
        n /= 1000.0


if __name__ == "__main__":
    harness.main()
