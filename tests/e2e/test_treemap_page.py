"""/treemap: the page of a real tree in headless Chromium (Debian's chromium
and chromium-driver through python3-selenium): tiles proportional to the
sizes on disk, zoom by click, breadcrumb, back, sorting, search, tooltip,
hostile names kept as text, and no request beyond the file itself."""
import os
import time
import unittest

import browser
import harness

HOSTILE = ["<img src=x onerror=alert(1)>", "<script>alert(2)<", "\"'&amp;<b>bold", "line\nbreak",
           "<!-- x", "bad\xff.bin"]


def on_disk(path):
    st = os.lstat(path)
    return st.st_blocks * 512


@unittest.skipIf(browser.missing(), "not installed: %s" % browser.missing())
class TreemapPageTest(harness.TarveloTestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = browser.Browser(1280, 800)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def page(self, tree):
        out = os.path.join(self.tmp, "map.htm")
        run = self.run_tarvelo(tree, "/o", "/treemap;" + out)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.browser.open(out)
        self.browser.requests()  # what loading the page asked for is checked by the test that wants it
        d = self.browser.driver
        for _ in range(100):
            if d.execute_script("return document.documentElement.dataset.ready"):
                break
            time.sleep(0.05)
        return out, d

    def js(self, script, *args):
        return self.browser.driver.execute_script("return " + script, *args)

    def tiles(self, depth=1):
        return [t for t in self.js("tarveloTreemap.tiles()") if t["depth"] == depth]

    def click_at(self, x, y):
        from selenium.webdriver.common.action_chains import ActionChains
        d = self.browser.driver
        canvas = d.find_element("id", "map")
        ActionChains(d).move_to_element_with_offset(canvas, x - canvas.size["width"] / 2,
                                                    y - canvas.size["height"] / 2).click().perform()

    def rows(self):
        return [[td.text for td in tr.find_elements("tag name", "td")]
                for tr in self.browser.driver.find_elements("css selector", "#table tbody tr")]

    def test_map_table_navigation_search_and_tooltip(self):
        tree = self.make_tree({
            "video/": {"a.mp4": os.urandom(300_000), "b.mkv": os.urandom(120_000), "deep/": {"c.avi": os.urandom(90_000)}},
            "docs/": {"report.doc": os.urandom(60_000), "notes.txt": os.urandom(9_000), "findme_42.txt": os.urandom(20_000)},
            "tiny/": {"t%d.txt" % i: b"x" for i in range(5)},
            "root.bin": os.urandom(40_000),
        })
        page, d = self.page(tree)
        # Nothing but the page itself was loaded.
        self.browser.open(page)
        requests = self.browser.requests()
        self.assertEqual(set(requests), {"file://" + page}, requests)

        # The tiles of the root's contents fill the map, each in proportion to
        # its size on disk, which is what the file system says.
        size = self.js("tarveloTreemap.size()")
        area = size["width"] * size["height"]
        tiles = self.tiles()
        total = sum(t["value"] for t in tiles)
        expected = {tree + "/video": sum(on_disk(os.path.join(p, f)) for p, _, fs in os.walk(tree + "/video") for f in fs),
                    tree + "/root.bin": on_disk(tree + "/root.bin")}
        for t in tiles:
            self.assertAlmostEqual(t["w"] * t["h"], area * t["value"] / total, delta=t["w"] + t["h"] + 1, msg=t)
            if t["path"] in expected:
                self.assertEqual(t["value"], expected.pop(t["path"]))
        self.assertEqual(expected, {})
        self.assertAlmostEqual(sum(t["w"] * t["h"] for t in tiles), area, delta=1)
        # A folder's name is shown, not hidden by the label of its biggest file
        # in the same corner.
        labels = {l["path"]: l for l in self.js("tarveloTreemap.labels()")}
        self.assertEqual(labels[tree + "/video"]["text"], "video")
        self.assertIn(tree + "/docs", labels)

        # A click on the video folder zooms into it; the breadcrumb and the
        # table follow; back returns.
        video = next(t for t in tiles if t["path"] == tree + "/video")
        self.click_at(video["x"] + video["w"] / 2, video["y"] + video["h"] / 2)
        self.assertEqual(self.js("tarveloTreemap.current()"), tree + "/video")
        self.assertTrue(d.current_url.endswith("#/video"), d.current_url)
        crumbs = [b.text for b in d.find_elements("css selector", "#crumbs button")]
        self.assertEqual(crumbs[-1], "video")
        self.assertEqual([r[0] for r in self.rows()], ["a.mp4", "b.mkv", "deep"])
        d.back()
        time.sleep(0.2)
        self.assertEqual(self.js("tarveloTreemap.current()"), tree)
        # A breadcrumb button leads back up too.
        d.get("file://" + page + "#/video/deep")
        time.sleep(0.2)
        self.assertEqual(self.js("tarveloTreemap.current()"), tree + "/video/deep")
        d.find_elements("css selector", "#crumbs button")[0].click()
        self.assertEqual(self.js("tarveloTreemap.current()"), tree)

        # Sorting by any column, both ways.
        headings = {th.text.strip(" \u25B2\u25BC"): th for th in d.find_elements("css selector", "#table th")}
        self.assertEqual([r[0] for r in self.rows()][:2], ["video", "docs"])  # by size on disk
        headings["Name"].click()
        names = [r[0] for r in self.rows()]
        self.assertEqual(names, sorted(names, key=str.lower))
        d.find_element("css selector", "#table th[data-key=name]").click()
        self.assertEqual([r[0] for r in self.rows()], sorted(names, key=str.lower, reverse=True))
        d.find_element("css selector", "#table th[data-key=files]").click()
        files = [int(r[3].replace(",", "")) for r in self.rows()]
        self.assertEqual(files, sorted(files, reverse=True))

        # Search finds a name below the current folder.
        d.find_element("id", "search").send_keys("FINDME")
        time.sleep(0.4)
        self.assertEqual([r[0] for r in self.rows()], ["docs/findme_42.txt"])
        d.find_element("id", "search").clear()
        d.find_element("id", "search").send_keys("x")  # the input event of clear()
        d.execute_script("const s = document.getElementById('search'); s.value = ''; s.dispatchEvent(new Event('input'))")
        time.sleep(0.3)

        # Hovering a tile shows its path and figures.
        root_file = next(t for t in self.tiles() if t["path"] == tree + "/root.bin")
        from selenium.webdriver.common.action_chains import ActionChains
        canvas = d.find_element("id", "map")
        ActionChains(d).move_to_element_with_offset(
            canvas, root_file["x"] + root_file["w"] / 2 - canvas.size["width"] / 2,
            root_file["y"] + root_file["h"] / 2 - canvas.size["height"] / 2).perform()
        tip = d.find_element("id", "tip")
        self.assertTrue(tip.is_displayed())
        self.assertIn(tree + "/root.bin", tip.text)
        self.assertIn("Size on disk", tip.text)
        self.assertIn("Modified", tip.text)

    def test_growth_since_the_scan_before(self):
        tree = self.make_tree({"grows/": {"x": os.urandom(50_000)}, "same/": {"y": os.urandom(80_000)},
                               "shrinks/": {"z": os.urandom(70_000)}})
        run = self.run_tarvelo(tree, "/o", "/sqlite")
        self.assertEqual(run.code, 0, run.out + run.err)
        time.sleep(1.1)  # a scan of another second
        with open(os.path.join(tree, "grows", "x"), "ab") as f:
            f.write(os.urandom(100_000))
        with open(os.path.join(tree, "shrinks", "z"), "r+b") as f:
            f.truncate(10_000)
        self.make_tree({"new/": {"n": os.urandom(30_000)}}, root=tree)
        _, d = self.page(tree)
        from selenium.webdriver.support.ui import Select
        Select(d.find_element("id", "colouring")).select_by_value("growth")
        change = {r[0]: r[-1] for r in self.rows()}
        self.assertEqual(change["grows"], "+97.66KB")
        self.assertEqual(change["same"], "\u00b10 bytes")
        self.assertEqual(change["shrinks"], "\u221258.59KB")
        self.assertEqual(change["new"], "new")
        legend = d.find_element("id", "legend").text
        self.assertIn("grown", legend)

    def test_hostile_names_stay_text(self):
        layout = {name.encode("latin-1") if "\xff" in name else name: os.urandom(5000 + 1000 * i)
                  for i, name in enumerate(HOSTILE)}
        layout["<b>folder&amp;/"] = {"x": os.urandom(4000)}
        tree = self.make_tree(layout)
        page, d = self.page(tree)
        with open(page, "rb") as f:
            html = f.read()
        # The data block holds no markup of its own.
        self.assertEqual(html.count(b"</script>"), 2)
        self.assertNotIn(b"<img", html)
        self.assertEqual(self.js("document.querySelectorAll('img, b, iframe').length"), 0)
        self.assertEqual(self.js("document.scripts.length"), 2)
        names = [r[0] for r in self.rows()]
        shown = [n.replace("\n", " ") for n in names]
        for name in HOSTILE + ["<b>folder&amp;"]:
            if "\xff" in name:  # a byte that is not UTF-8 shows as U+FFFD
                self.assertTrue(any(n.startswith("bad") and n.endswith(".bin") for n in shown), shown)
            else:
                self.assertIn(name.replace("\n", " "), shown)
        self.assertEqual(self.browser.console(), [])


if __name__ == "__main__":
    harness.main()
