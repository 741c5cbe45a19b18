"""The release .zip of the Windows program: unpacked anywhere, the folder it
holds runs as it is (program, installation data and help together)."""
import glob
import os
import subprocess
import zipfile

import wine_support as ws
from wine_support import WineTestCase


class ReleaseZipTest(WineTestCase):
    def test_unpacked_zip_scans_and_reports(self):
        out = os.path.join(self.tmp, "package")
        os.makedirs(out)
        subprocess.run(["cpack", "--config", os.path.join(ws.BUILD, "CPackConfig.cmake"), "-G", "ZIP"],
                       cwd=out, check=True, capture_output=True, timeout=300)
        (package,) = glob.glob(os.path.join(out, "tarvelo-*-windows-*.zip"))
        with zipfile.ZipFile(package) as z:
            (top,) = {name.split("/")[0] for name in z.namelist()}
            for needed in ("tarvelo.exe", "help/usage.txt", "data/languages/uk/language.txt",
                           "data/system/DefaultExtensions/Audio.txt"):
                self.assertIn(top + "/" + needed, z.namelist())
            z.extractall(os.path.join(self.tmp, "unpacked"))
        exe = os.path.join(self.tmp, "unpacked", top, "tarvelo.exe")

        tree = self.make_tree({"song.mp3": b"m" * 5000, "notes.txt": b"n"})
        report = os.path.join(self.tmp, "r.txt")
        run = self.run_exe(ws.windows_path(tree), "/txt;" + ws.windows_path(report), exe=exe)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(report, encoding="cp1252") as f:
            text = f.read()
        self.assertIn("Writing report (Text)", run.out)
        # The extension table shipped in data/ puts mp3 in Audio and txt in Office.
        self.assertRegex(text, r"\n Audio +1 ")
        self.assertRegex(text, r"\n Office +1 ")


if __name__ == "__main__":
    ws.harness.main()
