"""/direct on NTFS under Windows: the Windows program reads an NTFS image
(made with mkntfs, filled through ntfs-3g) from its master file table, with
the same parser as the Linux program, and exports the same entries."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import wine_support as ws
from wine_support import WineTestCase

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import ntfs_image  # noqa: E402
import test_direct_ntfs  # noqa: E402

WHY_NOT = ntfs_image.available()


@unittest.skipIf(WHY_NOT, WHY_NOT)
class DirectNtfsWineTest(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.mkdtemp(prefix="tarvelo-wine-ntfs-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.image = os.path.join(cls.folder, "ntfs.img")
        try:
            ntfs_image.make(cls.image, 64)
            with ntfs_image.mounted(cls.image) as m:
                test_direct_ntfs.fill(m)
        except subprocess.CalledProcessError as e:
            raise unittest.SkipTest("cannot make an NTFS image here: %s" % e.stderr.decode(errors="replace"))

    def test_the_windows_program_reads_what_the_linux_program_reads(self):
        linux_out = os.path.join(self.tmp, "linux.json")
        run = self.run_tarvelo("/", "/o", "/direct:" + self.image, "/ncdu;" + linux_out, binary=ws.LINUX_BIN)
        self.assertEqual(run.code, 0, run.err)
        windows_out = os.path.join(self.tmp, "windows.json")
        run = self.run_exe("\\", "/o", "/direct:" + ws.windows_path(self.image),
                           "/ncdu;" + ws.windows_path(windows_out))
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertNotIn("walked", run.err)
        linux, windows = ntfs_image.ncdu_entries(linux_out), ntfs_image.ncdu_entries(windows_out)
        for _, item in linux + windows:
            item.pop("dev", None)  # the volume's number: each system numbers it its own way
        self.assertGreater(len(linux), 2000)
        self.assertEqual([p for p, _ in linux[1:]], [p for p, _ in windows[1:]])
        self.assertEqual(linux[1:], windows[1:])

    def test_a_folder_inside_the_image_and_one_that_is_not_there(self):
        out = os.path.join(self.tmp, "a.json")
        run = self.run_exe("\\a", "/o", "/direct:" + ws.windows_path(self.image), "/ncdu;" + ws.windows_path(out))
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertEqual(sorted(p for p, _ in ntfs_image.ncdu_entries(out)), ["", "/shared.bin", "/tiny"])


if __name__ == "__main__":
    ws.harness.main()
