"""/growth: a real tree scanned three times with changes between the scans,
read back from each kind of history (classic and structured schema, the
history database and PostgreSQL through ODBC), in its text, CSV and HTML
forms."""
import csv
import io
import os
import re
import shutil
import subprocess
import time
import unittest

import harness
from db_support import PG_CONNECTION, PG_SKIP_REASON, fresh_pg_database, odbc_install
import test_html_report as html_support
from test_html_report import CHROMIUM, parse, png_size, read

# The folder that grows carries markup and quotes in its name: it must reach
# every form as text.
GROW = "<i>grow&\"x'"
NEW_LINE_FILE = "line\nbreak<b>.bin"
DAY = 86400
DAY0 = 1772359200  # 2026-03-01 10:00:00 UTC


def du_bytes(root):
    """du --apparent-size -sB1 of the tree."""
    out = subprocess.run(["du", "-sb", root], capture_output=True, check=True).stdout.decode()
    return int(out.split("\t", 1)[0])


class GrowthReportTest(harness.TarveloTestCase):
    chromium = html_support.HtmlReportTest.chromium
    check_png = html_support.HtmlReportTest.check_png

    def scan(self, root, switches, names, binary=None, when=None, code=0):
        """when: the moment of the scan (seconds since 1970), or the real clock."""
        out = os.path.join(self.tmp, "out")
        os.makedirs(out, exist_ok=True)
        reports = [os.path.join(out, n) for n in names]
        run = self.run_tarvelo(root, *switches, *["/growth;" + r for r in reports], binary=binary,
                               env=None if when is None else self.env_at(when))
        self.assertEqual(run.code, code, run.out + run.err)
        # The series gives each scan du's figure: the folders' own space too.
        self.du_sizes = getattr(self, "du_sizes", []) + [du_bytes(root)]
        self.du_tops = getattr(self, "du_tops", []) + [{n: du_bytes(os.path.join(root, n)) for n in os.listdir(root)}]
        return run, reports

    def three_scans(self, switches, binary=None):
        """Scan 1, a small change, scan 2 ten days later, then files added in
        one folder, a folder removed and a file grown, scan 3 ten days after."""
        root = self.make_tree({
            GROW + "/": {"a.txt": "a" * 100},
            "gone/": {"g.txt": "g" * 50},
            "keep/": {"big.bin": "k" * 1000},
        })
        self.scan(root, switches, ["first.txt"], binary, when=DAY0)
        with open(os.path.join(root, "keep", "x"), "w") as f:
            f.write("x" * 10)
        self.scan(root, switches, ["second.txt"], binary, when=DAY0 + 10 * DAY)
        with open(os.path.join(root, GROW, "b.bin"), "wb") as f:
            f.write(b"b" * 30000)
        with open(os.path.join(root, GROW, NEW_LINE_FILE), "wb") as f:
            f.write(b"c" * 20000)
        shutil.rmtree(os.path.join(root, "gone"))
        with open(os.path.join(root, "keep", "big.bin"), "ab") as f:
            f.write(b"k" * 4000)
        run, reports = self.scan(root, switches, ["g.txt", "g.csv", "g.htm"], binary,
                                 when=DAY0 + 20 * DAY)
        return root + "/", reports

    def csv_rows(self, path):
        with open(path, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0][0], "kind")
        sections = {}
        for row in rows[1:]:
            sections.setdefault(row[0], []).append(row[1:])
        return sections

    def check_csv(self, path, root):
        s = self.csv_rows(path)
        self.assertEqual(s["folder"], [[root]])
        scans = s["scan"]
        du = self.du_sizes[-3:]
        self.assertEqual([(r[2], int(r[5])) for r in scans], list(zip(("3", "4", "5"), du)))
        self.assertEqual([int(r[6]) for r in scans], [0, du[1] - du[0], du[2] - du[1]])
        self.assertEqual([r[9] for r in scans], ["", "", ""])
        self.assertTrue(all(r[8] != "" for r in scans), scans)
        self.assertEqual(s["previous"][0][0], scans[1][0])
        # The top-level folders as du counts them (their own space too).
        self.assertNotIn("folder_files_only", s)
        then, now = self.du_tops[-2], self.du_tops[-1]
        grew = s["folder_grew"]
        self.assertEqual(grew[0][:7], [GROW, "1", "3", "2", str(then[GROW]), str(now[GROW]),
                                       str(now[GROW] - then[GROW])])
        self.assertEqual(grew[1][:7], ["keep", "2", "2", "0", str(then["keep"]), str(now["keep"]),
                                       str(now["keep"] - then["keep"])])
        self.assertEqual(now["keep"] - then["keep"], 4000)
        self.assertEqual(s["folder_gone"], [["gone"]])
        self.assertEqual(s["folder_shrank"][0][:7], ["gone", "1", "0", "-1", str(then["gone"]), "0",
                                                     str(-then["gone"])])
        self.assertNotIn("folder_new", s)
        files = [(os.path.basename(r[0]), r[4], r[5], r[6]) for r in s["file"]]
        self.assertEqual(files, [("b.bin", "", "30000", "30000"),
                                 (NEW_LINE_FILE, "", "20000", "20000"),
                                 ("big.bin", "1000", "5000", "4000")])
        rates = {r[0]: r for r in s["rate"]}
        self.assertEqual(rates["all"][2], "3")
        self.assertGreater(int(rates["all"][6]), 0)
        return s

    def test_three_scans_in_the_history_database(self):
        root, (text, table, page) = self.three_scans(["/sqlite"])
        s = self.check_csv(table, root)
        with open(text, encoding="utf-8", newline="") as f:
            report = f.read()
        self.assertTrue(all(line.endswith("\r") or line == "" for line in report.split("\n")))
        lines = report.split("\r\n")
        # The same order in the text form; the name's line break shows as "?".
        grown = lines[lines.index("Top-level folders that grew most") + 3:][:2]
        self.assertTrue(grown[0].startswith(GROW) and grown[1].startswith("keep"), grown)
        self.assertIn("+48.83KB", grown[0])
        gone = lines[lines.index("Top-level folders that are gone") + 2]
        self.assertEqual(gone, "gone")
        self.assertIn("line\\x0Abreak<b>.bin", report)
        # Newest first, as on the page.
        self.assertEqual([l.split()[2] for l in self.series_lines(report)], ["5", "4", "3"])
        # The forecast's rate names the size it measures.
        rate = [l for l in lines[:12] if " per day (" in l]
        self.assertEqual(len(rate), 1, lines[:12])
        self.assertTrue(rate[0].endswith("), Size on disk"), rate)

        dom = parse(read(page, "rb").decode("utf-8"))
        self.check_html(dom, page, s)

    @unittest.skipUnless(CHROMIUM, "chromium is not installed")
    def test_html_parses_in_chromium_with_no_element_from_a_name(self):
        root, (_, table, page) = self.three_scans(["/sqlite"])
        dom = parse(self.chromium("--dump-dom", "file://" + page).decode("utf-8"))
        self.check_html(dom, page, self.csv_rows(table))

    def check_html(self, dom, page, csv_sections):
        tags = {t for t, _ in dom.tags}
        self.assertLessEqual(tags, {"html", "head", "title", "meta", "style", "body", "h1", "h2",
                                    "h3", "table", "tbody", "tr", "th", "td", "p", "ul", "li",
                                    "img", "div"})
        for tag, attrs in dom.tags:
            for name, value in attrs:
                self.assertIn(name, {"name", "content", "type", "class", "src", "width", "height",
                                     "alt", "charset", "style"}, (tag, name, value))
        text = dom.all_text
        self.assertIn(GROW, text)
        self.assertIn(NEW_LINE_FILE.replace("\n", "\\x0A"), text)
        # The rows of the folders that grew, in the order of the CSV form.
        order = [text.index(r[0]) for r in csv_sections["folder_grew"]]
        self.assertEqual(order, sorted(order))
        images = {}
        for tag, attrs in dom.tags:
            if tag == "img":
                a = dict(attrs)
                path = os.path.join(os.path.dirname(page), a["src"])
                self.check_png(path)
                self.assertEqual(png_size(path)[:2], (int(a["width"]), int(a["height"])))
                images[os.path.basename(a["src"])[:2]] = path
        self.assertEqual(set(images), {"gl"})

    def test_structured_schema_in_the_history_database(self):
        root, (_, table, _) = self.three_scans(["/sqlite", "/dbstructured"])
        # The system table keeps no size on disk; the scan catalogue does.
        self.check_csv(table, root)

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_both_schemas_in_postgresql(self):
        for structured in (False, True):
            with self.subTest(structured=structured):
                connection, _ = fresh_pg_database(self)
                binary = odbc_install(self, connection,
                                      data_folder=os.path.join(self.tmp, "data%d" % structured))
                switches = ["/odbc"] + (["/dbstructured"] if structured else [])
                root, (_, table, _) = self.three_scans(switches, binary)
                self.check_csv(table, root)
                shutil.rmtree(os.path.dirname(binary))
                shutil.rmtree(os.path.join(self.tmp, "tree"))

    def test_first_scan_says_there_is_no_earlier_scan(self):
        root = self.make_tree({"a.txt": "abc"})
        for switches in ([], ["/sqlite"]):
            with self.subTest(switches=switches):
                run, (text, table) = self.scan(root, switches, ["first.txt", "first.csv"])
                with open(text, encoding="utf-8") as f:
                    report = f.read()
                self.assertIn("No earlier scan of this folder", report)
                s = self.csv_rows(table)
                self.assertEqual(len(s["scan"]), 1)
                self.assertEqual(s["scan"][0][2], "1")

    def test_page_names_its_character_set_before_a_long_title(self):
        # A browser reads the character set from the first 1,024 bytes only.
        root = os.path.join(self.tmp, *["caf\u00e9" + "d" * 240] * 5)
        os.makedirs(root)
        run, (page,) = self.scan(root, [], ["g.htm"])
        with open(page, "rb") as f:
            head = f.read(1024)
        self.assertIn(b'<meta charset="', head)

    def test_page_whose_chart_cannot_be_written_fails_and_leaves_nothing(self):
        root = self.make_tree({"a.txt": "abc", "b/": {"c.txt": "x" * 3000}})
        self.scan(root, [], ["first.txt"])
        time.sleep(1.1)
        out = os.path.join(self.tmp, "small")
        os.makedirs(out)
        page = os.path.join(out, "g.htm")
        # The page fits in the limit, its line chart does not.
        run = self.run_tarvelo(root, "/growth;" + page, file_size_limit=8192)
        self.assertEqual(run.code, 1, run.out + run.err)
        # Under the same limit fontconfig may fail to write its own cache and
        # say so first; the program's line is what counts.
        self.assertRegex(run.err, r'(?m)^tarvelo: cannot write "%s": .*data/gl\d{14}\.png": File too large\n'
                         % re.escape(page))
        self.assertEqual(os.listdir(out), ["data"])
        self.assertEqual(os.listdir(os.path.join(out, "data")), [])

    def test_unreadable_history_is_named_and_fails_the_run(self):
        root = self.make_tree({"a.txt": "abc"})
        self.scan(root, ["/sqlite"], ["first.txt"])
        run = self.run_tarvelo(root, "/o")  # the data folder exists now
        db = os.path.join(run.data_folder, "FolderHistory", "Database", "Quorvane.db")
        with open(db, "wb") as f:
            f.write(b"this is no database" * 100)
        time.sleep(1.1)
        report = os.path.join(self.tmp, "out", "second.txt")
        run = self.run_tarvelo(root, "/growth;" + report)
        self.assertEqual(run.code, 1, run.out + run.err)
        with open(report, encoding="utf-8", newline="") as f:
            text = f.read()
        self.assertIn("The history could not be read: cannot read the scan before", text)
        # The series still comes from the folder's history file.
        self.assertEqual(len(self.series_lines(text)), 2)

    def series_lines(self, text):
        lines = text.split("\r\n")
        series = lines[lines.index("Scans of this folder") + 3:]
        return series[:series.index("")]

    def test_default_name_and_parameter_test(self):
        root = self.make_tree({"a.txt": "abc"})
        run = self.run_tarvelo(root, "/o", "/growth")
        self.assertEqual(run.code, 0, run.out + run.err)
        folder = os.path.join(run.data_folder, "Tarvelo", "Reports")
        pages = [os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs if f.endswith(".htm")]
        self.assertEqual(len(pages), 1, pages)
        self.assertRegex(pages[0], r"/Growth/qvcom_\d{8}_\d{6}\.htm$")
        test = self.run_tarvelo(root, "/growth;x.csv", "/sqlite", "/test")
        self.assertIn("      Growth : x.csv", test.out)
        self.assertIn("folder-history file", test.out)
        self.assertNotIn("Unknown command", test.out)


if __name__ == "__main__":
    harness.main()
