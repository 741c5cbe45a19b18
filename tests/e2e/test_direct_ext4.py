"""/direct on ext4: an ext4 file system on a loop device, read from its own
tables, gives what the walk of the mounted tree gives, entry by entry and in
every report; where the volume cannot be read (another file system, a user
who may not open the device), the run says why on standard error and walks."""
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from ncdu_json import document as ncdu_document, entries as ncdu_entries

NOBODY = 65534
TOOLS = ("losetup", "mkfs.ext4", "mount", "umount", "setpriv")


def sh(*args):
    subprocess.run(args, check=True, capture_output=True)


class Volume:
    """An ext4 image on a loop device, mounted in a folder of its own and
    filled with the shapes that matter; cleaned up on every path."""

    def __init__(self, test_class, features):
        self.folder = tempfile.mkdtemp(prefix="tarvelo-direct-")
        test_class.addClassCleanup(shutil.rmtree, self.folder, True)
        os.chmod(self.folder, 0o755)
        self.image = os.path.join(self.folder, "ext4.img")
        self.mount = os.path.join(self.folder, "mnt")
        os.makedirs(self.mount)
        with open(self.image, "wb") as f:
            f.truncate(48 << 20)
        sh("mkfs.ext4", "-q", "-F", "-b", "1024", "-O", features, self.image)
        self.device = subprocess.run(["losetup", "-f", "--show", self.image], check=True,
                                     capture_output=True, text=True).stdout.strip()
        test_class.addClassCleanup(subprocess.run, ["losetup", "-d", self.device], capture_output=True)
        sh("mount", self.device, self.mount)
        test_class.addClassCleanup(subprocess.run, ["umount", "-l", self.mount], capture_output=True)
        os.chmod(self.mount, 0o755)
        self.fill()
        os.sync()

    def fill(self):
        m = os.fsencode(self.mount)

        def put(path, data=b"", mode=None, owner=None, mtime_ns=None):
            full = os.path.join(m, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
            if mode is not None:
                os.chmod(full, mode)
            if owner is not None:
                os.chown(full, *owner)
            if mtime_ns is not None:
                os.utime(full, ns=(mtime_ns - 7_000_000_123, mtime_ns))

        put(b"a/shared.bin", b"s" * 5000, owner=(1234, 5678), mtime_ns=1_600_000_000_123_456_789)
        os.makedirs(os.path.join(m, b"b"))
        os.link(os.path.join(m, b"a/shared.bin"), os.path.join(m, b"b/shared-again.bin"))
        os.link(os.path.join(m, b"a/shared.bin"), os.path.join(m, b"c.bin"))
        put(b"a/tiny", b"12", mode=0o444)
        put(b"a/.hidden", b"h")
        put(b"caf\xc3\xa9 \xe2\x82\xac.txt", b"euro")
        put(b"not-utf8-\xff\xfe.dat", b"x" * 70)
        put(b"old", b"o", mtime_ns=-86400 * 365 * 10**9 + 5)  # before 1970
        put(b"future", b"f", mtime_ns=4_300_000_000 * 10**9 + 42)  # past 2106: the epoch bits
        with open(os.path.join(m, b"sparse"), "wb") as f:
            f.truncate(20 << 20)
            f.seek(10 << 20)
            f.write(b"middle")
        os.makedirs(os.path.join(m, b"empty"))
        os.symlink(b"a/shared.bin", os.path.join(m, b"link"))
        os.symlink(b"x" * 200, os.path.join(m, b"long-link"))  # kept in a block: a slow link
        os.mkfifo(os.path.join(m, b"a/fifo"))
        deep = b"deep"
        for level in range(40):
            deep = os.path.join(deep, b"d%d" % level)
        put(os.path.join(deep, b"bottom"), b"b")
        for i in range(2500):  # an indexed folder (htree) of many blocks
            put(b"many/entry-%05d-%s" % (i, b"n" * (i % 40)), b"m" * (i % 300))
        for i in range(40):  # several names per inode in one folder
            os.link(os.path.join(m, b"many/entry-00001-n"), os.path.join(m, b"many/link-%d" % i))
        os.makedirs(os.path.join(m, b"mp"))
        os.makedirs(os.path.join(m, b"skip/inner"))
        put(b"skip/inner/f", b"f")


@unittest.skipUnless(os.geteuid() == 0 and all(shutil.which(t) for t in TOOLS),
                     "needs root, losetup, mkfs.ext4, mount and setpriv (e2fsprogs, util-linux)")
class DirectExt4Test(harness.TarveloTestCase):
    def setUp(self):
        super().setUp()
        os.chmod(self.tmp, 0o755)  # reached by the run as nobody

    @classmethod
    def setUpClass(cls):
        if not os.path.exists("/dev/loop-control"):
            raise unittest.SkipTest("no loop devices here")
        try:
            cls.plain = Volume(cls, "^inline_data")
            cls.inline = Volume(cls, "inline_data")
        except subprocess.CalledProcessError as e:
            raise unittest.SkipTest("cannot make a loop-mounted ext4 here: %s" % e.stderr.decode(errors="replace"))

    def export(self, folder, *switches, name="out.json", expect=0):
        out = os.path.join(self.tmp, name)
        run = self.run_tarvelo(folder, "/o", "/ncdu;" + out, *switches)
        self.assertEqual(run.code, expect, run.out + run.err)
        return run, ncdu_document(out)

    def assertSameEntries(self, walked, direct, device=True):
        a, b = ncdu_entries(walked), ncdu_entries(direct)
        if not device:  # another volume: the same files on another device
            for _, item in a + b:
                item.pop("dev", None)
        self.assertEqual([p for p, _ in a], [p for p, _ in b], "names or their order differ")
        for (path, x), (_, y) in zip(a, b):
            self.assertEqual(x, y, path)

    def test_export_matches_the_walk_entry_by_entry(self):
        for volume in (self.plain, self.inline):
            with self.subTest(volume=volume.device):
                _, walked = self.export(volume.mount, name="walk.json")
                run, direct = self.export(volume.mount, "/direct", name="direct.json")
                self.assertEqual(run.err, "")
                self.assertSameEntries(walked, direct)
                self.assertEqual(walked[3][0], direct[3][0])  # the scanned folder itself
                paths = [p for p, _ in ncdu_entries(direct)]
                self.assertEqual(len(paths), len(ncdu_entries(walked)))
                self.assertIn("/many/entry-02499-" + "n" * 19, paths)
                self.assertTrue(any(p.endswith("/d39/bottom") for p in paths))

    def test_a_folder_inside_the_volume_named_by_its_device(self):
        volume = self.plain
        _, walked = self.export(os.path.join(volume.mount, "many"), name="walk.json")
        _, direct = self.export("many", "/direct:" + volume.device, name="direct.json")
        self.assertSameEntries(walked, direct)
        self.assertEqual(walked[3][0], direct[3][0])

    def test_an_image_not_mounted_is_read_from_itself(self):
        volume = self.plain
        copy = os.path.join(self.tmp, "copy.img")
        shutil.copyfile(volume.image, copy)
        _, walked = self.export(os.path.join(volume.mount, "a"), name="walk.json")
        run, direct = self.export("/a", "/direct:" + copy, name="direct.json")
        self.assertSameEntries(walked, direct, device=False)
        run = self.run_tarvelo("/no/such", "/o", "/direct:" + copy)
        self.assertEqual(run.code, 1)
        self.assertIn("/direct cannot read", run.err)
        self.assertIn("no folder /no/such/ on the volume", run.err)

    def test_other_reports_are_the_same(self):
        volume = self.plain
        reports = {}
        for mode in ("walk", "direct"):
            csv_file = os.path.join(self.tmp, mode + ".csv")
            switches = ["/direct"] if mode == "direct" else []
            run = self.run_tarvelo(volume.mount, "/csv;" + csv_file, "/topfiles:8", "/top:5", *switches)
            self.assertEqual(run.code, 0, run.err)
            with open(csv_file, "rb") as f:
                csv_text = f.read()
            top = run.out[run.out.find("Biggest files"):run.out.find("Reports written")]
            reports[mode] = (csv_text, top)
        self.assertEqual(reports["walk"][0], reports["direct"][0])
        self.assertEqual(reports["walk"][1], reports["direct"][1])

    def test_excludes_and_other_file_systems(self):
        volume = self.plain
        mp = os.path.join(volume.mount, "mp")
        sh("mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mp)
        self.addCleanup(subprocess.run, ["umount", "-l", mp], capture_output=True)
        with open(os.path.join(mp, "on-tmpfs"), "w") as f:
            f.write("t")
        rules = ("/x", "/exclude:skip", "/exclude:*/d30")
        _, walked = self.export(volume.mount, *rules, name="walk.json")
        _, direct = self.export(volume.mount, "/direct", *rules, name="direct.json")
        self.assertSameEntries(walked, direct)
        items = dict(ncdu_entries(direct))
        self.assertIn("/mp", items)
        self.assertNotIn("/mp/on-tmpfs", items)
        self.assertIn("excluded", items["/skip"])
        self.assertNotIn("/skip/inner", items)
        # Without /x the mount is still not entered: it is not on this volume.
        _, direct = self.export(volume.mount, "/direct", name="direct2.json")
        self.assertNotIn("/mp/on-tmpfs", [p for p, _ in ncdu_entries(direct)])

    def test_where_the_volume_cannot_be_read_the_folder_is_walked(self):
        # Another file system: tmpfs lies on no device.
        tree = self.make_tree({"f.txt": "1", "sub/": {"g.txt": "22"}}, root="/dev/shm/tarvelo-direct-%d" % os.getpid())
        self.addCleanup(shutil.rmtree, tree, True)
        _, walked = self.export(tree, name="walk.json")
        run, direct = self.export(tree, "/direct", name="direct.json")
        self.assertSameEntries(walked, direct)
        lines = run.err.splitlines()
        self.assertEqual(len(lines), 1, run.err)
        self.assertRegex(lines[0], r"^tarvelo: /direct cannot read .* directly \(.*tmpfs.*\): the folder is walked")
        # A user who may not open the device: the walk's status and figures
        # (lost+found is shut to that user as well).
        shutil.chown(self.home, NOBODY, NOBODY)
        runs = {}
        for mode in ("walk", "direct"):
            out = os.path.join(self.home, mode + ".json")
            switches = ["/direct"] if mode == "direct" else []
            proc = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                                   harness.BIN, self.plain.mount, "/o", "/ncdu;" + out, *switches],
                                  capture_output=True, env=self.env(), cwd=self.home, timeout=300)
            runs[mode] = (proc.returncode, proc.stderr.decode().splitlines(), ncdu_document(out))
        self.assertEqual(runs["walk"][0], runs["direct"][0])
        first, *rest = runs["direct"][1]
        self.assertRegex(first, r"^tarvelo: /direct cannot read .*Permission denied.*: the folder is walked instead$")
        self.assertEqual(rest, runs["walk"][1])
        self.assertSameEntries(runs["walk"][2], runs["direct"][2])

    def test_the_test_switch_and_progress(self):
        run = self.run_tarvelo(self.plain.mount, "/test", "/direct")
        self.assertIn("Will read the volume directly (/direct): the ext4 inode tables", run.out)
        self.assertIn(self.plain.device, run.out)
        run = self.run_tarvelo("/dev/shm", "/test", "/direct")
        self.assertIn("Will walk the folder: /direct cannot read its volume directly", run.out)
        run = self.run_tarvelo(self.plain.mount, "/direct", "/p", "/sqlite")
        self.assertEqual(run.code, 0, run.err)
        self.assertRegex(run.err, r"Read the volume: \d+ of \d+ records in use")


if __name__ == "__main__":
    harness.main()
