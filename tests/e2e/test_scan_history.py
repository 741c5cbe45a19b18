"""/updatescanhistory: the scan goes first into the scan history, in the
registry store by default and in scanhistory.dat in portable mode."""
import os
import re

import harness


class ScanHistoryTest(harness.TarveloTestCase):
    def registry_text(self):
        with open(os.path.join(self.home, ".config", "kestrovia", "registry.reg"), encoding="utf-8") as f:
            return f.read()

    def portable_install(self):
        """A private install in portable mode: the history in scanhistory.dat
        of its own data folder."""
        binary = self.private_install()
        data = os.path.join(self.tmp, "data")
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Main]\r\nPortableMode=1\r\nDataPath=%s\r\n" % data)
        os.makedirs(data)
        return binary, data

    def test_registry_mode_adds_each_scan_first(self):
        root = self.make_tree({"a.txt": "1"})
        other = self.make_tree({"b.txt": "1"}, root=os.path.join(self.tmp, "other"))
        plain = self.make_tree({"c.txt": "1"}, root=os.path.join(self.tmp, "plain"))
        run = self.run_tarvelo(plain, "/sqlite")
        self.assertEqual(run.code, 0, run.out)
        self.assertFalse(os.path.exists(os.path.join(self.home, ".config", "kestrovia", "registry.reg")),
                         "nothing is stored without /updatescanhistory")
        for folder in (root, other):
            run = self.run_tarvelo(folder, "/sqlite", "/updatescanhistory")
            self.assertEqual(run.code, 0, run.out)
            self.assertIn("Updating Quorvane Scan History...", run.out)
        text = self.registry_text()
        self.assertIn("[HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8\\SinglePaths]", text)
        self.assertIn('"PathX0"="%s/"' % other, text)
        self.assertIn('"PathX1"="%s/"' % root, text)
        self.assertRegex(text, r'"PathY0"="\d{8}"')
        self.assertRegex(text, r'"PathZ0"="\d{4}"')
        self.assertIn('"PathE10"=""', text)
        self.assertNotIn('"PathX2"', text)

    def test_store_with_an_odd_last_line_keeps_every_entry(self):
        # The registry fuzzer's finding: an unquoted last value ending in two
        # backslashes took in what was written after it.
        with open(os.path.join(harness.SOURCE, "fuzz", "seeds", "registry_file_fuzz",
                               "odd_last_line.reg"), "rb") as f:
            odd = f.read().replace(b"Quorvane8]", b"Quorvane8\\SinglePaths]")
        store = os.path.join(self.home, ".config", "kestrovia", "registry.reg")
        os.makedirs(os.path.dirname(store))
        with open(store, "wb") as f:
            f.write(odd)
        folders = [self.make_tree({"a.txt": "1"}, root=os.path.join(self.tmp, "f%d" % n)) for n in range(3)]
        for folder in folders:
            run = self.run_tarvelo(folder, "/sqlite", "/updatescanhistory")
            self.assertEqual(run.code, 0, run.out + run.err)
        text = self.registry_text()
        self.assertEqual(text.count("[HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8\\SinglePaths]"), 1, text)
        self.assertIn('\n"Dir"=C:\\\\\n', text)
        for n, folder in enumerate(reversed(folders)):
            self.assertIn('"PathX%d"="%s/"' % (n, folder), text)

    def test_file_mode_keeps_one_hundred_entries_newest_first(self):
        binary, data = self.portable_install()
        stored = "".join("/old%d/\r\n%s\r\n1200\r\n\r\n\r\n" % (i, "bad" if i == 0 else "20200101")
                         for i in range(100))
        history = os.path.join(data, "scanhistory.dat")
        with open(history, "w", newline="") as f:
            f.write(stored)
        root = self.make_tree({"a.txt": "1"})
        run = self.run_tarvelo(root, "/sqlite", "/updatescanhistory", binary=binary)
        self.assertEqual(run.code, 0, run.out)
        with open(history, "rb") as f:
            lines = f.read().decode().split("\r\n")
        self.assertEqual(lines[-1], "")
        lines = lines[:-1]
        self.assertEqual(len(lines), 500)
        self.assertEqual(lines[0], root + "/")
        self.assertRegex(lines[1], r"^\d{8}$")
        self.assertRegex(lines[2], r"^\d{4}$")
        self.assertEqual(lines[3:5], ["", ""])
        self.assertEqual(lines[5:7], ["/old0/", "19000101"], "a bad date is written back as 19000101")
        self.assertEqual(lines[495], "/old98/", "the oldest entry is dropped")
        self.assertEqual([n for n in os.listdir(data) if re.match(r"scanhistory\.dat.", n)], [])

    def test_store_exported_by_the_windows_editor_keeps_every_line(self):
        key = "[HKEY_CURRENT_USER\\Software\\kestrovia\\Quorvane8"
        old_entry = ['"PathX0"="C:\\\\Data\\\\"', '"PathY0"="20240102"', '"PathZ0"="0930"',
                     '"PathE10"="*.tmp"', '"PathE20"=""']
        lines = [
            "Windows Registry Editor Version 5.00", "",
            key + "]",
            '"Language"=dword:00000000',
            '"Prefs_TextOutput"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,\\',
            "  00,74,00,25,00,5c,00,6e,00,6f,00,74,00,65,00,70,00,61,00,64,00,2e,00,65,00,\\",
            "  78,00,65,00,00,00",
            '"WindowPlacement"=hex:2c,00,00,00,00,00,00,00,01,00,00,00,ff,ff,ff,ff,ff,ff,ff,\\',
            "  ff,ff,ff,ff,ff,ff,ff,ff,ff,16,00,00,00,16,00,00,00,96,04,00,00,5e,03,00,00",
            '"RecentDrives"=hex(7):43,00,3a,00,5c,00,00,00,44,00,3a,00,5c,00,00,00,00,00',
            '"LastRun"=hex(b):00,6c,2f,5d,13,5b,da,01',
            "", key + "\\SinglePaths]", *old_entry, "",
            key + "\\Colours]", '"Chart"=dword:00ff00ff', "",
        ]
        folder = os.path.join(self.home, ".config", "kestrovia")
        os.makedirs(folder)
        store = os.path.join(folder, "registry.reg")
        with open(store, "wb") as f:
            f.write(b"\xff\xfe" + "".join(l + "\r\n" for l in lines).encode("utf-16-le"))
        root = self.make_tree({"a.txt": "1"})
        run = self.run_tarvelo(root, "/sqlite", "/updatescanhistory")
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(store, "rb") as f:
            raw = f.read()
        self.assertTrue(raw.startswith(b"\xff\xfe"))
        text = raw[2:].decode("utf-16-le")
        self.assertTrue(text.endswith("\r\n"))
        after = text[:-2].split("\r\n")
        # Every line is still there, in its order; the old entry moved to 1.
        kept = [l for l in lines if l not in old_entry]
        self.assertEqual([l for l in after if l in kept], kept)
        self.assertIn('"PathX0"="%s/"' % root, after)
        self.assertIn('"PathX1"="C:\\\\Data\\\\"', after)
        self.assertIn('"PathE11"="*.tmp"', after)

    def test_failed_rewrite_keeps_the_history_and_leaves_no_new_file(self):
        binary, data = self.portable_install()
        # A history larger than the database, so a size limit below it stops
        # only the history's rewrite.
        stored = "".join("/old%d/\r\n20200101\r\n1200\r\n%s\r\n\r\n" % (i, "*.x;" * 500)
                         for i in range(100))
        history = os.path.join(data, "scanhistory.dat")
        with open(history, "w", newline="") as f:
            f.write(stored)
        root = self.make_tree({"a.txt": "1"})
        run = self.run_tarvelo(root, "/sqlite", "/updatescanhistory", binary=binary,
                               file_size_limit=len(stored) // 2)
        self.assertEqual(run.code, 1, run.out)
        self.assertIn("File too large", run.out)
        with open(history, newline="") as f:
            self.assertEqual(f.read(), stored)
        self.assertEqual([n for n in os.listdir(data) if n.startswith("scanhistory")], ["scanhistory.dat"])

    def test_unreadable_history_is_reported_with_its_cause_and_left_alone(self):
        binary = self.private_install()
        data = os.path.join(self.tmp, "data")
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Main]\r\nPortableMode=1\r\nDataPath=%s\r\n" % data)
        os.makedirs(data)
        history = os.path.join(data, "scanhistory.dat")
        # Opens, then fails on the first read: no end of file to mistake it for.
        os.symlink("/proc/self/mem", history)
        run = self.run_tarvelo(self.make_tree({"a.txt": "1"}), "/sqlite", "/updatescanhistory", binary=binary)
        self.assertEqual(run.code, 1, run.out)
        self.assertIn('  Unable to read the scan history "%s".\n' % history, run.out)
        self.assertIn('  EInOutError / Cannot read "%s": %s\n' % (history, os.strerror(5)), run.out)
        self.assertEqual(os.readlink(history), "/proc/self/mem", "nothing is written over it")


if __name__ == "__main__":
    harness.main()
