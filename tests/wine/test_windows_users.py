"""What a Windows user types and expects: exclude patterns written with "/"
or in another case than the names, a data folder made only by a run that
uses it, a log that names the build, a custom.ini saved as UTF-16 big
endian."""
import os

import wine_support as ws
from wine_support import WineTestCase


class WindowsUsersTest(WineTestCase):
    def test_exclude_patterns_take_either_slash_and_any_case(self):
        tree = self.make_tree({"data/": {"plain/": {"f.bin": b"x" * 1000}, "keep/": {"g.bin": b"y" * 1000}},
                               "logs/": {"a.log": b"z" * 1000, "b.txt": b"w" * 1000}})
        top = os.path.join(self.tmp, "top.txt")
        for pattern, gone in (("data/plain", "f.bin"), ("data\\plain", "f.bin"), ("DATA/Plain", "f.bin"),
                              ("*.LOG", "a.log"), ("*.log", "a.log")):
            with self.subTest(pattern=pattern):
                run = self.run_exe(ws.windows_path(tree), "/exclude:" + pattern,
                                   "/topfiles:10;" + ws.windows_path(top))
                self.assertEqual(run.code, 0, run.out + run.err)
                with open(top, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                self.assertNotIn(gone, text)
                self.assertIn("b.txt", text)
                self.assertIn("g.bin", text)

    def test_data_folder_is_made_only_by_a_run_that_uses_it(self):
        data = os.path.join(self.tmp, "data folder")
        exe = self.private_exe(["[Main]", "DataPath=" + ws.windows_path(data)])
        tree = self.make_tree({"a.txt": b"a"})
        for args, code in ((["--version"], 0), ([ws.windows_path(tree), "/test"], 0),
                           ([ws.windows_path(tree), "/nosuchswitch"], 2)):
            run = self.run_exe(*args, exe=exe)
            self.assertEqual(run.code, code, (args, run.out, run.err))
            self.assertFalse(os.path.exists(data), args)
        run = self.run_exe(ws.windows_path(tree), exe=exe)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertTrue(os.path.isdir(os.path.join(data, "FolderHistory", "Database")))

    def test_custom_ini_in_utf16_big_endian_is_read(self):
        data = os.path.join(self.tmp, "d\u00fcrer")
        exe = self.private_exe()
        text = "[Main]\r\nDataPath=%s\r\n" % ws.windows_path(data)
        with open(os.path.join(os.path.dirname(exe), "custom.ini"), "wb") as f:
            f.write(b"\xfe\xff" + text.encode("utf-16-be"))
        tree = self.make_tree({"a.txt": b"a"})
        run = self.run_exe(ws.windows_path(tree), exe=exe)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertNotIn("not a text file", run.out + run.err)
        self.assertTrue(os.path.isdir(os.path.join(data, "FolderHistory")))


if __name__ == "__main__":
    import unittest
    unittest.main()
