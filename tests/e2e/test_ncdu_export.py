"""The ncdu export (/ncdu) of real trees, read back by Python's json module and
by the real ncdu and gdu, and compared with the file system and with ncdu's
own export of the same tree."""
import codecs
import glob
import json
import os
import re
import shutil
import stat
import subprocess
import unittest

import harness

# Bytes that are not UTF-8 are written as lone surrogates (\udc80..\udcff), as
# Python's surrogateescape reads them; ncdu writes such a name back as the
# surrogate's own three bytes, and its own scans as the raw bytes.
def _export_bytes(error):
    b = error.object[error.start:error.start + 3]
    if len(b) == 3 and b[0] == 0xED and 0xA0 <= b[1] <= 0xBF and 0x80 <= b[2] <= 0xBF:
        return chr(0xD000 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F)), error.start + 3
    return chr(0xDC00 + error.object[error.start]), error.start + 1


codecs.register_error("export_bytes", _export_bytes)


def shown_name(raw):
    return raw.decode("utf-8", "surrogateescape")


def load(path):
    """An ncdu export; ncdu's own may hold bytes that are not UTF-8."""
    with open(path, "rb") as f:
        return json.loads(f.read().decode("utf-8", "export_bytes"))


def flatten(document):
    """{path below the root (a tuple of names): (info, is_folder)}, checking that
    no folder holds two items of one name."""
    major, minor, meta, root = document
    out = {}
    stack = [((), root)]
    while stack:
        prefix, folder = stack.pop()
        for item in folder[1:]:
            info, is_folder = (item[0], True) if isinstance(item, list) else (item, False)
            path = prefix + (info["name"],)
            assert path not in out, path
            out[path] = (info, is_folder)
            if is_folder:
                stack.append((path, item))
    return out


def needs(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    return unittest.skipIf(missing, "not installed: " + " ".join(missing))


class NcduExportTest(harness.TarveloTestCase):
    def setUp(self):
        super().setUp()
        # Readable by the unprivileged user the tree is scanned as.
        os.chmod(self.tmp, 0o755)

    def as_scanner(self, *command):
        """Runs a command as a user the closed folder shuts out: nobody when
        run as root, else the current user."""
        if os.geteuid() == 0:
            shutil.chown(self.home, 65534, 65534)
            command = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") + command
        return subprocess.run(command, capture_output=True, env=self.env(), cwd=self.home, timeout=300)

    def hostile_tree(self):
        tree = self.make_tree({
            "a.txt": "hello", "empty.dat": "", "emptydir/": {},
            "sub/": {"deep/": {"x.bin": "m" * 70000}, "ro.txt": "r"},
            b'q"uote\\back': "1", b"ctl\x01\x1b[2J\x7f": "22", b"nl\nx": "3",
            b"bad\xff\xfe": "4444", b"cut\xe2\x82": "5", "caf\u00e9 \U0001F600".encode(): "66",
            "closed/": {"secret.txt": "s"},
        })
        os.symlink("a.txt", os.path.join(tree, "link"))
        os.mkfifo(os.path.join(tree, "pipe"))
        os.link(os.path.join(tree, "a.txt"), os.path.join(tree, "sub", "hard"))
        os.chmod(os.path.join(tree, "closed"), 0o000)
        self.addCleanup(os.chmod, os.path.join(tree, "closed"), 0o755)
        return tree

    @needs("ncdu", "gdu", "setpriv")
    def test_ncdu_and_gdu_read_the_export_of_a_hostile_tree(self):
        tree = self.hostile_tree()
        ours = os.path.join(self.home, "scan.json")
        run = self.as_scanner(harness.BIN, tree, "/o", "/ncdu;" + ours)
        # The closed folder is named on standard error, and the status is 1.
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn(b"folder could not be read (Permission denied): " + os.fsencode(tree) + b"/closed\n",
                      run.stderr)

        # Python's json reads it as it is; the root is the scanned folder.
        with open(ours, "rb") as f:
            document = json.loads(f.read().decode("utf-8"))
        self.assertEqual(document[:2], [1, 2])
        self.assertEqual(document[2]["progname"], "tarvelo")
        self.assertIsInstance(document[2]["timestamp"], int)
        self.assertEqual(document[3][0]["name"], tree)
        items = flatten(document)

        # Every entry, with what the file system says of it.
        expected = set()
        for folder, dirs, files in os.walk(os.fsencode(tree)):
            for raw in dirs + files:
                full = os.path.join(folder, raw)
                path = tuple(shown_name(p) for p in os.path.relpath(full, os.fsencode(tree)).split(b"/"))
                if path[0] == "closed" and len(path) > 1:
                    continue  # the scanner cannot see in there
                expected.add(path)
                st = os.lstat(full)
                info, is_folder = items[path]
                where = repr(path)
                self.assertEqual(is_folder, stat.S_ISDIR(st.st_mode), where)
                self.assertEqual((info["uid"], info["gid"], info["mode"], info["mtime"]),
                                 (st.st_uid, st.st_gid, st.st_mode, int(st.st_mtime)), where)
                if not is_folder:
                    self.assertEqual(info.get("asize", 0), st.st_size, where)
                    self.assertEqual(info.get("dsize", 0), st.st_blocks * 512, where)
                    self.assertEqual(info.get("notreg", False), not stat.S_ISREG(st.st_mode), where)
                if st.st_nlink > 1 and not is_folder:
                    self.assertEqual((info["ino"], info["nlink"], info["hlnkc"]), (st.st_ino, 2, True), where)
        self.assertEqual(set(items), expected)
        self.assertTrue(items[("closed",)][0]["read_error"])
        self.assertEqual(items[("bad\udcff\udcfe",)][0]["asize"], 4)

        # ncdu reads it without a complaint and writes back the same tree.
        again = os.path.join(self.tmp, "again.json")
        back = subprocess.run(["ncdu", "-0", "-e", "-f", ours, "-o", again], capture_output=True)
        self.assertEqual((back.returncode, back.stderr), (0, b""))
        keep = ("asize", "dsize", "mtime", "mode", "notreg", "read_error", "ino", "nlink")
        def fields(tree_items):
            return {p: (f, {k: v for k, v in i.items() if k in keep}) for p, (i, f) in tree_items.items()}
        self.assertEqual(fields(flatten(load(again))), fields(items))

        # ncdu's own export of the tree: the same entries, file sizes and flags.
        native = os.path.join(self.home, "native.json")
        scan = self.as_scanner("ncdu", "-0", "-o", native, tree)
        self.assertEqual(scan.returncode, 0, scan.stderr)
        theirs = flatten(load(native))
        self.assertEqual(set(theirs), set(items))
        for path, (info, is_folder) in items.items():
            other = theirs[path][0]
            self.assertEqual(is_folder, theirs[path][1], path)
            for key in (("notreg", "read_error") if is_folder else ("asize", "dsize", "notreg", "nlink")):
                self.assertEqual(info.get(key), other.get(key), (path, key))

        # gdu gives both the same totals (it counts folders as 4 KiB each and
        # hard-linked files once).
        for flags in ([], ["-a"]):
            totals = [subprocess.run(["gdu", "-f", f, "-n", "-p", "-s", "--no-prefix", *flags],
                                     capture_output=True, text=True).stdout.split()[0] for f in (ours, native)]
            self.assertEqual(totals[0], totals[1], flags)
            self.assertGreater(int(totals[0]), 70000)

    def test_default_name_parameter_test_and_a_file_that_cannot_be_made(self):
        tree = self.make_tree({"a.txt": "x"})
        run = self.run_tarvelo(tree, "/ncdu")
        self.assertEqual(run.code, 0, run.out + run.err)
        made = glob.glob(run.data_folder + "Tarvelo/Reports/*/ncdu/*")
        self.assertEqual(len(made), 1, made)
        self.assertRegex(os.path.basename(made[0]), r"^qvcom_\d{8}_\d{6}\.json$")
        self.assertIn("(ncdu): ", run.out)
        self.assertEqual(load(made[0])[3][1]["name"], "a.txt")

        test = self.run_tarvelo(tree, "/test", "/NCDU{x};out_$yyyy.json")
        self.assertRegex(test.out, r"\n {6}ncdu : out_20\d\d\.json\n")
        self.assertNotIn("Unknown command", test.out)

        missing = os.path.join(self.tmp, "taken.json")  # a folder: only the write can fail
        os.mkdir(missing)
        failed = self.run_tarvelo(tree, "/ncdu;" + missing, "/csv;" + os.path.join(self.tmp, "after.csv"))
        self.assertEqual(failed.code, 1, failed.out)
        self.assertIn(missing, failed.out)
        self.assertTrue(os.path.exists(os.path.join(self.tmp, "after.csv")))  # the run went on

    @needs("ncdu")
    def test_pseudo_file_system_and_bind_mount_loop_are_marked_as_ncdu_marks_them(self):
        tree = self.make_tree({"f.txt": "1", "sub/": {"loop/": {}}, "proc/": {}})
        out = os.path.join(self.tmp, "scan.json")
        self.run_with_loop_and_proc(tree, "/ncdu;" + out)
        again = os.path.join(self.tmp, "again.json")
        back = subprocess.run(["ncdu", "-0", "-f", out, "-o", again], capture_output=True)
        self.assertEqual((back.returncode, back.stderr), (0, b""))
        for document in (load(out), load(again)):
            items = flatten(document)
            self.assertEqual([(items[p][0].get("excluded"), items[p][1]) for p in [("proc",), ("sub", "loop")]],
                             [("kernfs", True), ("frmlnk", True)])
            self.assertEqual(sorted(items), [("f.txt",), ("proc",), ("sub",), ("sub", "loop")])


if __name__ == "__main__":
    harness.main()
