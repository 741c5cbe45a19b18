"""/direct on NTFS: an image made with mkntfs and filled through ntfs-3g,
read from its master file table, gives what the walk of the same image
mounted read-only through ntfs-3g gives, entry by entry: names, sizes,
times, link counts. Where ntfs-3g reports a figure otherwise than Windows,
the read follows Windows, and the comparison says where:
  - a folder's own size: ntfs-3g gives its index's bytes, Windows 0;
  - the size on disk of a file kept inside its record: ntfs-3g gives a
    block, Windows 0;
  - modes, owner and group numbers: ntfs-3g makes them up, Windows has none;
  - symbolic links and junctions: ntfs-3g gives the length of the target,
    Windows the link's own data (none); both are links, never entered;
  - a file with a DOS short name beside its long name: ntfs-3g counts two
    links, Windows one;
  - the order of a folder's entries: Windows lists its index in order (by
    upper case), ntfs-3g lists a large folder's index block by block."""
import csv
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
import ntfs_image

WHY_NOT = ntfs_image.available()

# Sizes the walk reports through ntfs-3g and Windows does not (see above).
WINDOWS_HAS_NONE = ("uid", "gid", "mode", "dev")


def fill(m):
    def put(path, data=b"", mtime=None):
        full = os.path.join(m, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(full, (mtime, mtime))

    put("a/shared.bin", b"s" * 5000, mtime=1600000000)
    os.makedirs(os.path.join(m, "b"))
    os.link(os.path.join(m, "a/shared.bin"), os.path.join(m, "b/shared-again.bin"))
    os.link(os.path.join(m, "a/shared.bin"), os.path.join(m, "c.bin"))
    put("a/tiny", b"12")  # kept inside its record
    put("caf\u00e9 \u20ac.txt", b"euro")
    put("\u65e5\u672c\u8a9e/\u00c9t\u00e9.txt", b"x" * 3000)
    put("old", b"o", mtime=-86400 * 365 * 10)  # before 1970
    with open(os.path.join(m, "sparse"), "wb") as f:
        f.truncate(20 << 20)
        f.seek(10 << 20)
        f.write(b"middle" * 1000)
    os.makedirs(os.path.join(m, "packed"))
    ntfs_image.set_attributes(os.path.join(m, "packed"), 0x810)  # new files inherit compression
    put("packed/text", b"compress me " * 40000)
    put("packed/small", b"tiny")
    os.makedirs(os.path.join(m, "empty"))
    put("target.txt", b"target")
    ntfs_image.make_symlink(os.path.join(m, "link"), "target.txt")
    ntfs_image.make_junction(os.path.join(m, "junction"), "C:\\Windows")
    put("Long File Name.txt", b"long")
    ntfs_image.set_dos_name(os.path.join(m, "Long File Name.txt"), "LONGFI~1.TXT")
    put("streams", b"data")  # a named stream beside: not counted, as a listing does not
    subprocess.run(["setfattr", "-n", "user.extra", "-v", "x" * 3000, os.path.join(m, "streams")], check=True)
    deep = "deep"
    for level in range(40):
        deep = os.path.join(deep, "d%d" % level)
    put(os.path.join(deep, "bottom"), b"b")
    for i in range(2000):  # a folder whose index needs blocks of its own
        put("many/Entry-%05d-%s" % (i, "n" * (i % 40)), b"m" * (i % 1500))
    for i in range(60):  # a file of many names: an attribute list
        os.link(os.path.join(m, "many/Entry-00001-n"),
                os.path.join(m, "many/a-rather-long-name-for-another-link-%d" % i))
    put("CaseB", b"1")
    put("casea", b"2")
    put("_under", b"3")


@unittest.skipIf(WHY_NOT, WHY_NOT)
class DirectNtfsTest(harness.TarveloTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tarvelo-direct-ntfs-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.image = os.path.join(cls.folder, "ntfs.img")
        try:
            ntfs_image.make(cls.image, 64)
            with ntfs_image.mounted(cls.image) as m:
                fill(m)
        except subprocess.CalledProcessError as e:
            raise unittest.SkipTest("cannot make an NTFS image here: %s" % e.stderr.decode(errors="replace"))

    def export(self, folder, *switches, name, expect=0):
        out = os.path.join(self.tmp, name)
        run = self.run_tarvelo(folder, "/o", "/ncdu;" + out, *switches)
        self.assertEqual(run.code, expect, run.out + run.err)
        return run, ntfs_image.ncdu_entries(out)

    def walk(self, inside="", name="walk.json"):
        with ntfs_image.mounted(self.image, read_only=True) as m:
            _, entries = self.export(os.path.join(m, inside), name=name)
        return entries

    def assertAsWindowsSees(self, walked, direct):
        """The export of the direct read against the walk through ntfs-3g,
        entry by entry, the figures ntfs-3g gives otherwise set aside."""
        self.assertEqual(sorted(p for p, _ in walked), sorted(p for p, _ in direct))
        folders = {p for p, item in walked if item.get("mode", 0) & 0o170000 == 0o040000}
        by_path = dict(direct)
        for path, w in walked:
            d, w = dict(by_path[path]), dict(w)
            for key in WINDOWS_HAS_NONE:
                w.pop(key, None)
                d.pop(key, None)
            with self.subTest(path=path):
                if path == "" or path in folders or "notreg" in w:
                    # A folder's own sizes, and a link's: see above.
                    for item in (w, d):
                        item.pop("asize", None)
                        item.pop("dsize", None)
                elif "dsize" in w and "dsize" not in d:
                    # Kept inside its record: no cluster of its own.
                    self.assertLess(w["asize"], 1024)
                    w.pop("dsize")
                if path.endswith("Long File Name.txt"):
                    self.assertEqual(w.get("nlink"), 2)  # its DOS name counted by ntfs-3g
                    self.assertNotIn("nlink", d)
                    for key in ("ino", "hlnkc", "nlink"):
                        w.pop(key, None)
                self.assertEqual(w, d)

    def assertListedAsWindows(self, direct):
        """Each folder's entries in the order of its index, where the export
        keeps the walk's order: among the sub-folders (and links), and among
        files of one size (it lists files by size)."""
        runs = {}
        for path, item in direct[1:]:
            parent, _, name = path.rpartition("/")
            group = runs.setdefault(parent, [])
            size = item.get("asize")
            if not group or group[-1][0] != size:
                group.append((size, []))
            group[-1][1].append(name)
        for parent, groups in runs.items():
            for _, names in groups:
                self.assertEqual(names, sorted(names, key=ntfs_image.listing_key), parent)

    def test_the_whole_volume_as_the_walk_sees_it(self):
        walked = self.walk()
        run, direct = self.export("/", "/direct:" + self.image, name="direct.json")
        self.assertEqual(run.err, "")
        self.assertAsWindowsSees(walked, direct)
        self.assertListedAsWindows(direct)
        items = dict(direct)
        # What each shape gives, as Windows reports it.
        self.assertEqual(items["/a/tiny"], {"asize": 2, "mtime": items["/a/tiny"]["mtime"]})
        self.assertEqual(items["/sparse"]["asize"], 20 << 20)
        self.assertLess(items["/sparse"]["dsize"], 64 << 10)
        self.assertLess(items["/packed/text"]["dsize"], 100 << 10)
        self.assertEqual(items["/packed/text"]["asize"], 480000)
        self.assertEqual(items["/streams"]["asize"], 4)
        self.assertNotIn("mtime", items["/old"])  # before 1970, which ncdu cannot take
        self.assertEqual(items["/a/shared.bin"]["mtime"], 1600000000)
        self.assertEqual(items["/a/shared.bin"]["nlink"], 3)
        self.assertEqual(items["/many/Entry-00001-n"]["nlink"], 61)
        for link in ("/link", "/junction"):
            self.assertIn("notreg", items[link])
        self.assertNotIn("/junction/", " ".join(items))  # never entered
        self.assertIn("/many/Entry-01999-" + "n" * 39, items)
        self.assertTrue(any(p.endswith("/d39/bottom") for p in items))
        self.assertFalse([p for p in items if p.startswith("/$")])  # the system's files

    def test_a_folder_inside_the_volume(self):
        walked = self.walk("\u65e5\u672c\u8a9e")
        _, direct = self.export("/\u65e5\u672c\u8a9e", "/direct:" + self.image, name="direct.json")
        self.assertAsWindowsSees(walked, direct)

    def test_other_reports_are_the_same(self):
        reports = {}
        with ntfs_image.mounted(self.image, read_only=True) as m:
            for mode, args in (("walk", [m + "/a"]), ("direct", ["/a", "/direct:" + self.image])):
                run = self.run_tarvelo(*args, "/topfiles:8", "/top:5")
                self.assertEqual(run.code, 0, run.err)
                reports[mode] = run.out[run.out.find("Biggest files"):run.out.find("Reports written")]
        self.assertEqual(reports["walk"], reports["direct"])

    def test_owners_are_the_volumes_own(self):
        # ntfs-3g gives every file the mounting user; the volume's security
        # descriptors name the owner (mkntfs's root folder's, which the
        # files ntfs-3g made inherit): what a Windows walk reports.
        out = os.path.join(self.tmp, "files.csv")
        run = self.run_tarvelo("/a", "/o", "/direct:" + self.image, "/csv;" + out)
        self.assertEqual(run.code, 0, run.err)
        with open(out, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual({r["File name"]: r["Owner"] for r in rows},
                         {"shared.bin": "Administrators", "tiny": "Administrators"})

    def test_what_is_no_readable_ntfs_volume_is_said_and_walked(self):
        other = os.path.join(self.tmp, "zeros.img")
        with open(other, "wb") as f:
            f.truncate(4 << 20)
        run = self.run_tarvelo("/", "/o", "/direct:" + other)
        self.assertEqual(run.code, 1, run.err)
        self.assertIn("no file system that /direct reads", run.err)
        self.assertIn("NTFS", run.err)
        # A record in use whose sectors do not belong together.
        damaged = os.path.join(self.tmp, "damaged.img")
        shutil.copyfile(self.image, damaged)
        with open(damaged, "r+b") as f:
            boot = f.read(512)
            cluster = int.from_bytes(boot[0x0B:0x0D], "little") * boot[0x0D]
            mft = int.from_bytes(boot[0x30:0x38], "little") * cluster
            f.seek(mft + 70 * 1024 + 510)
            f.write(b"\xEE\xEE")
        run = self.run_tarvelo("/", "/o", "/direct:" + damaged)
        self.assertIn("record 70 of the master file table is damaged", run.err)


if __name__ == "__main__":
    harness.main()
