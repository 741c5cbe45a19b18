"""Names that are not UTF-8 in every report that writes paths: each path,
read back by the rule the usage states (\\xHH is the byte HH), names the
real file, for bytes that are not UTF-8, a backslash that reads as an
escape, a plain backslash, a line break and valid UTF-8 alike."""
import csv
import html.parser
import io
import os
import xml.etree.ElementTree as ET

import harness

# Each name twice (a/ and b/, same content: one group of copies each), with
# sizes apart so the biggest files list them in a known order.
NAMES = [b"bad\xff\xfe", b"back\\slash", b"like\\xFFescape", "\u00e9t\u00e9 \u65e5\u672c".encode(),
         b"line\nbreak", b"cut\xe6\x97"]


class Texts(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.texts = []

    def handle_data(self, data):
        self.texts.append(data)


class NameEscapeTest(harness.TarveloTestCase):
    def setUp(self):
        super().setUp()
        layout = {}
        for folder in ("a/", "b/"):
            layout[folder] = {name: bytes([65 + i]) * (5000 + 1000 * i) for i, name in enumerate(NAMES)}
        layout[b"dir\xff\\xAB/"] = {"deep": "x" * 20000}
        self.tree = self.make_tree(layout)
        self.files = {os.path.join(os.fsencode(self.tree), f, n) for f in (b"a", b"b") for n in NAMES}

    def read(self, path):
        with open(path, "rb") as f:
            data = f.read()
        # Written whole by the program: text and CSV in UTF-8 after /utf8.
        return data.decode("utf-8-sig")

    def paths_in_lines(self, text):
        """Whatever follows the tree's path in each line, from it on, but in
        headings, which quote the scanned folder."""
        return [line[line.index(self.tree):] for line in text.splitlines()
                if self.tree in line and '"' + self.tree not in line]

    def check(self, shown, what, files=True):
        """Every path shown reads back to an entry there is; with `files`,
        every test file is among them."""
        self.assertTrue(shown, what)
        real = {harness.unescape_name(p) for p in shown}
        for path in real:
            self.assertTrue(os.path.lexists(path), (what, path))
        if files:
            self.assertEqual(self.files - real, set(), what)

    def test_every_report_names_the_real_files(self):
        out = lambda name: os.path.join(self.tmp, name)
        run = self.run_tarvelo(self.tree, "/o", "/utf8", "/dupes;" + out("d.txt"), "/dupes;" + out("d.csv"),
                               "/dupes;" + out("d.htm"), "/topfiles:100;" + out("t.txt"),
                               "/topfiles:100;" + out("t.csv"), "/topfiles:100;" + out("t.htm"),
                               "/top:100;" + out("top.txt"), "/txt;" + out("r.txt"), "/csv;" + out("l.csv"),
                               "/xfl;" + out("l.xml"))
        self.assertEqual(run.code, 0, run.out + run.err)
        for name in ("d.txt", "t.txt", "r.txt"):
            self.check(self.paths_in_lines(self.read(out(name))), name)
        self.check(self.paths_in_lines(self.read(out("top.txt"))), "top.txt", files=False)
        for name, column in (("d.csv", "path"), ("t.csv", "File"), ("l.csv", None)):
            rows = list(csv.reader(io.StringIO(self.read(out(name)), newline="")))
            shown = [field for row in rows for field in row if field.startswith(self.tree)]
            self.check(shown, name)
        for name in ("d.htm", "t.htm"):
            page = Texts()
            page.feed(self.read(out(name)))
            self.check([t[t.index(self.tree):] for t in page.texts if self.tree in t and '"' + self.tree not in t],
                       name)
        items = ET.parse(out("l.xml")).getroot()
        self.check([i.findtext("path") + i.findtext("name") for i in items], "l.xml")
        # The console forms of /dupes, /topfiles and /top too.
        for switch in ("/dupes", "/topfiles:100", "/top:100"):
            run = self.run_tarvelo(self.tree, "/o", switch)
            self.assertEqual(run.code, 0, run.out + run.err)
            self.check(self.paths_in_lines(run.out), switch, files=switch != "/top:100")

    def test_valid_names_are_written_as_they_are(self):
        run = self.run_tarvelo(self.tree, "/o", "/utf8", "/csv;" + os.path.join(self.tmp, "l.csv"))
        self.assertEqual(run.code, 0, run.out + run.err)
        text = self.read(os.path.join(self.tmp, "l.csv"))
        for name in ("back\\slash", "\u00e9t\u00e9 \u65e5\u672c", "line\nbreak"):
            self.assertIn("/a/" + name, text)
        for escaped in ("bad\\xFF\\xFE", "like\\x5CxFFescape", "cut\\xE6\\x97", "dir\\xFF\\x5CxAB"):
            self.assertIn(escaped, text)


if __name__ == "__main__":
    harness.main()
