"""The release .zip of the Windows program: unpacked anywhere, the folder it
holds runs as it is (program, installation data and help together)."""
import glob
import os
import re
import struct
import subprocess
import zipfile

import wine_support as ws
from wine_support import WineTestCase


def untracked_files():
    """What git does not track in the source tree (None outside a checkout)."""
    proc = subprocess.run(["git", "-C", ws.SOURCE, "status", "--porcelain", "--untracked-files=all"],
                          capture_output=True, text=True)
    return None if proc.returncode else sorted(l for l in proc.stdout.splitlines() if l.startswith("??"))


def pe_facts(exe):
    """(COFF symbol-table pointer, symbol count, the whole file) of a PE program."""
    with open(exe, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    pointer, count = struct.unpack_from("<II", data, pe + 4 + 8)
    return pointer, count, data


def version_string(data, key):
    """The value of `key` in the program's version resource (UTF-16 strings)."""
    found = re.search(re.escape(key.encode("utf-16-le")) + rb"(?:\0\0)+((?:[^\0].|\0[^\0])+?)\0\0", data, re.S)
    return found.group(1).decode("utf-16-le") if found else None


class ReleaseZipTest(WineTestCase):
    def test_unpacked_zip_scans_and_reports(self):
        out = os.path.join(self.tmp, "package")
        os.makedirs(out)
        before = untracked_files()
        subprocess.run(["cpack", "--config", os.path.join(ws.BUILD, "CPackConfig.cmake"), "-G", "ZIP"],
                       cwd=out, check=True, capture_output=True, timeout=300)
        self.assertEqual(untracked_files(), before)
        (package,) = glob.glob(os.path.join(out, "tarvelo-*-windows-*.zip"))
        with zipfile.ZipFile(package) as z:
            (top,) = {name.split("/")[0] for name in z.namelist()}
            for needed in ("tarvelo.exe", "help/usage.txt", "README.txt", "LICENSE.txt",
                           "data/languages/uk/language.txt", "data/system/DefaultExtensions/Audio.txt"):
                self.assertIn(top + "/" + needed, z.namelist())
            self.assertFalse([n for n in z.namelist() if n.endswith(".1")], "no Unix manual page")
            usage = z.read(top + "/help/usage.txt")
            self.assertNotRegex(usage, rb"[^\r]\n", "usage.txt has CR LF line ends")
            self.assertIn(b"ON WINDOWS", usage)
            self.assertIn(b"HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8", usage)
            self.assertIn(b"\r\n", z.read(top + "/README.txt"))
            z.extractall(os.path.join(self.tmp, "unpacked"))
        exe = os.path.join(self.tmp, "unpacked", top, "tarvelo.exe")

        pointer, count, data = pe_facts(exe)
        self.assertEqual((pointer, count), (0, 0), "the program is stripped")
        self.assertEqual(version_string(data, "ProductName"), "Tarvelo")
        self.assertEqual(version_string(data, "ProductVersion"), "2.0.6")
        self.assertRegex(version_string(data, "LegalCopyright") or "", r"^Copyright \(c\) Kestrovia Software 2008-\d{4}$")
        self.assertIn(b"<longPathAware", data)
        self.assertIn(b"supportedOS", data)
        run = self.run_exe("/?", exe=exe)
        self.assertIn("Tarvelo (64-bit) 2.0.6 64-bit", run.out)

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
