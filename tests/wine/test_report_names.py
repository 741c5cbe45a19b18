"""Names outside the ANSI code page in the Windows program's reports: HTML
carries them as character references (Chromium shows them intact), text and
CSV reports say how many names they could not show, and /utf8 writes them
all; a long path does not widen the HTML page's largest-files table."""
import html
import json
import os
import re
import shutil
import subprocess
import tempfile

import wine_support as ws
from wine_support import WineTestCase

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
NAMES = ["\u6570\u636e.jpg", "\u5199\u771f.jpg", "emoji\U0001F600.png", "caf\u00e9.txt"]
LONG_DIR = "x" * 120
LONG_NAME = "y" * 150 + ".bin"

# Loads the report in a frame and writes the widest table's width into its own DOM.
MEASURE = """<html><body><iframe id="f" src="%s" style="width:1280px;height:800px"></iframe>
<script>
document.getElementById("f").onload = function () {
  var d = this.contentDocument, widest = 0, text = d.body.innerText;
  for (var t of d.querySelectorAll("table")) widest = Math.max(widest, t.getBoundingClientRect().width);
  var out = document.createElement("pre");
  out.id = "result";
  out.textContent = JSON.stringify({widest: widest, text: text});
  document.body.appendChild(out);
};
</script></body></html>"""


class ReportNamesTest(WineTestCase):
    def setUp(self):
        super().setUp()
        layout = {name: b"n" * 5000 for name in NAMES}
        layout[LONG_DIR + "/"] = {LONG_NAME: b"L" * 900_000}
        self.tree = self.make_tree(layout)

    def run_report(self, switch, name, *extra):
        report = os.path.join(self.tmp, name)
        run = self.run_exe(ws.windows_path(self.tree), switch + ";" + ws.windows_path(report), *extra)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(report, "rb") as f:
            return run, f.read()

    def test_text_and_csv_count_the_names_they_cannot_show_and_utf8_writes_them(self):
        for switch, name in (("/txt", "r.txt"), ("/csv{1}", "r.csv")):
            with self.subTest(switch=switch):
                run, data = self.run_report(switch, name)
                # The CSV lists each of the three names beyond the code page once
                # (café is in it); the text report may show a name in two lists.
                self.assertRegex(run.err, r"\b3 names in the report" if switch == "/csv{1}"
                                 else r"\b[1-9][0-9]* names in the report")
                self.assertIn("the ANSI code page cannot show", run.err)
                self.assertIn("caf\u00e9".encode("cp1252"), data)
                run, data = self.run_report(switch, "u" + name, "/utf8")
                self.assertTrue(data.startswith(b"\xef\xbb\xbf"), data[:10])
                self.assertNotIn("cannot show", run.err)
                text = data.decode("utf-8")
                if switch == "/csv{1}":
                    for n in NAMES:
                        self.assertIn(n, text)

    def test_html_shows_every_name_and_keeps_its_width(self):
        if not CHROMIUM:
            self.skipTest("chromium is not installed")
        run, data = self.run_report("/htm", "r.htm")
        self.assertNotIn("cannot show", run.err)
        wrapper = os.path.join(self.tmp, "measure.htm")
        with open(wrapper, "w") as f:
            f.write(MEASURE % "r.htm")
        profile = tempfile.mkdtemp(prefix="chromium-", dir=self.tmp)
        proc = subprocess.run([CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               "--disable-background-networking", "--disable-component-update",
                               "--disable-sync", "--disable-quic", "--allow-file-access-from-files",
                               "--window-size=1400,900", "--virtual-time-budget=5000",
                               "--user-data-dir=" + profile, "--dump-dom", "file://" + wrapper],
                              capture_output=True, timeout=180)
        dom = proc.stdout.decode("utf-8", "replace")
        found = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
        self.assertIsNotNone(found, proc.stderr.decode("utf-8", "replace")[-2000:])
        result = json.loads(html.unescape(found.group(1)))
        for n in NAMES:
            self.assertIn(n, result["text"])
        self.assertLessEqual(result["widest"], 1280)


if __name__ == "__main__":
    ws.harness.main()
