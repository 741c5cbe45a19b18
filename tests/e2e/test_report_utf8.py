"""/utf8 reaches every text and CSV report, the growth, /top, /topfiles and
fleet files too (the fleet report in a run of its own): UTF-8 after a
byte-order mark, as the text report is; without it they are plain UTF-8
here, with every name."""
import os

import harness

NAME = "\u6570\u636e caf\u00e9"


class ReportUtf8Test(harness.TarveloTestCase):
    def test_utf8_switch_in_every_text_like_report(self):
        tree = self.make_tree({NAME + "/": {"a.bin": b"a" * 9000}, "b.txt": "b"})
        self.assertEqual(self.run_tarvelo(tree, "/o", "/sqlite").code, 0)
        out = lambda name: os.path.join(self.tmp, name)  # noqa: E731
        for utf8 in ((), ("/utf8",)):
            tag = "u" if utf8 else "p"
            with open(os.path.join(tree, NAME, tag + ".bin"), "wb") as f:  # a change to report
                f.write(b"n" * 50000)
            run = self.run_tarvelo(tree, "/o", "/sqlite", *utf8, "/growth;" + out(tag + "g.txt"),
                                   "/growth;" + out(tag + "g.csv"), "/top;" + out(tag + "t.txt"),
                                   "/topfiles;" + out(tag + "f.csv"))
            self.assertEqual((run.code, run.err), (0, ""), run.out)
            run = self.run_tarvelo(*utf8, "/fleet;" + out(tag + "fl.csv"))
            self.assertEqual((run.code, run.err), (0, ""), run.out)
            for name in ("g.txt", "g.csv", "t.txt", "f.csv", "fl.csv"):
                with self.subTest(report=tag + name):
                    with open(out(tag + name), "rb") as f:
                        data = f.read()
                    self.assertEqual(data.startswith(b"\xef\xbb\xbf"), bool(utf8), data[:20])
                    if name != "fl.csv":  # the fleet report names the scanned folder only
                        self.assertIn(NAME, data.decode("utf-8-sig"))


if __name__ == "__main__":
    harness.main()
