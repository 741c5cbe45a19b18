"""The folder to scan may itself carry any name Linux allows."""
import csv
import os

import harness


class ScanFolderNameTest(harness.TarveloTestCase):
    def test_markup_blanks_and_controls_in_the_scanned_folder_itself(self):
        for name in ["t<i>", "a>b", " lead and trail ", "tab\there", "x\x01y"]:
            with self.subTest(name=name):
                root = os.path.join(self.tmp, name)
                self.make_tree({"one.txt": "1", "sub/": {"two.txt": "22"}}, root=root)
                run = self.run_tarvelo(root, "/csv;" + os.path.join(self.tmp, "out.csv"), "/o")
                self.assertEqual(run.code, 0, run.out)
                with open(os.path.join(self.tmp, "out.csv"), encoding="utf-8", newline="") as f:
                    rows = list(csv.reader(f))
                # Title row, then the three entries of this tree and no other.
                self.assertEqual(sorted(r[0] for r in rows[1:]), ["one.txt", "sub", "two.txt"])


    def test_scan_folder_longer_than_the_system_path_limit(self):
        # 21 folders of 200 bytes: a path of more than 4,096 bytes, which the
        # kernel takes only in pieces.
        top = os.path.join(self.tmp, "deep")
        os.makedirs(top)
        fd = os.open(top, os.O_RDONLY)
        try:
            for level in range(21):
                name = "%03d" % level + "d" * 197
                os.mkdir(name, dir_fd=fd)
                inner = os.open(name, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = inner
            for name in ("x.txt", "y.txt"):
                with open(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "w") as f:
                    f.write("data")
        finally:
            os.close(fd)
        folder = top + "".join("/%03d" % level + "d" * 197 for level in range(21))
        self.assertGreater(len(folder), 4096)
        out = os.path.join(self.tmp, "list.xml")
        run = self.run_tarvelo(folder, "/xfl;" + out)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertNotIn("not found", run.out)
        with open(out, "rb") as f:
            text = f.read()
        self.assertIn(b"x.txt", text)
        self.assertIn(b"y.txt", text)


if __name__ == "__main__":
    harness.main()
