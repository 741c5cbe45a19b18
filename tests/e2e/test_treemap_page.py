"""/treemap: the page of a real tree in headless Chromium (Debian's chromium
and chromium-driver through python3-selenium): tiles proportional to the
sizes on disk, zoom by click, breadcrumb, back, keys, sorting, search,
tooltip, the list beside the map, colours by type and by duplicates, hostile
names kept as text, and no request beyond the file itself."""
import math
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

    def page(self, tree, *switches):
        out = os.path.join(self.tmp, "map.htm")
        run = self.run_tarvelo(tree, "/o", "/treemap;" + out, *switches)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.browser.console()  # what an earlier page said is not this page's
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

    def wait_for(self, script, expected, timeout=5):
        """Waits until the script's value is the one expected; the last value."""
        for _ in range(int(timeout / 0.05)):
            value = self.js(script)
            if value == expected:
                break
            time.sleep(0.05)
        return value

    def legend(self):
        """The legend's colours by their names."""
        out = {}
        for item in self.browser.driver.find_elements("css selector", "#legend > span"):
            swatch = item.find_element("css selector", "span.key")
            rgb = swatch.value_of_css_property("background-color")
            out[item.text.strip()] = [int(v) for v in rgb[rgb.index("(") + 1:rgb.index(")")].split(",")[:3]]
        return out

    def colour_of(self, path, legend):
        """The legend name of the colour drawn in the middle of path's tile.
        The shading makes a tile lighter or darker, never another hue, so
        the colour nearest in direction is the tile's."""
        tile = next(t for t in self.js("tarveloTreemap.tiles()") if t["path"] == path)
        rgb = self.browser.driver.execute_script(
            "const d = document.getElementById('map').getContext('2d')"
            ".getImageData(Math.floor(arguments[0]), Math.floor(arguments[1]), 1, 1).data;"
            "return [d[0], d[1], d[2]]", tile["x"] + tile["w"] / 2, tile["y"] + tile["h"] / 2)

        def cos(a, b):
            return sum(x * y for x, y in zip(a, b)) / (math.hypot(*a) * math.hypot(*b) or 1)
        return max(legend, key=lambda name: cos(rgb, legend[name]))

    def point_at(self, x, y):
        from selenium.webdriver.common.action_chains import ActionChains
        d = self.browser.driver
        canvas = d.find_element("id", "map")
        ActionChains(d).move_to_element_with_offset(canvas, x - canvas.size["width"] / 2,
                                                    y - canvas.size["height"] / 2).perform()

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
        # A folder's figure is du's: its files and its folders' own space.
        expected = {tree + "/video": sum(on_disk(p) + sum(on_disk(os.path.join(p, f)) for f in fs)
                                         for p, _, fs in os.walk(tree + "/video")),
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
        # A folder below the first level is named too where it has room.
        self.assertEqual(labels[tree + "/video/deep"]["text"], "deep")

        # A click on the video folder zooms into it; the breadcrumb and the
        # table follow; back returns.
        video = next(t for t in tiles if t["path"] == tree + "/video")
        self.click_at(video["x"] + video["w"] / 2, video["y"] + video["h"] / 2)
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree + "/video"), tree + "/video")
        self.assertTrue(d.current_url.endswith("#/video"), d.current_url)
        crumbs = [b.text for b in d.find_elements("css selector", "#crumbs button")]
        self.assertEqual(crumbs[-1], "video")
        self.assertEqual([r[0] for r in self.rows()], ["a.mp4", "b.mkv", "deep"])
        d.back()
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree), tree)
        # A breadcrumb button leads back up too.
        d.get("file://" + page + "#/video/deep")
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree + "/video/deep"), tree + "/video/deep")
        d.find_elements("css selector", "#crumbs button")[0].click()
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree), tree)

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

    def test_search_counts_every_match_and_lists_the_largest_first(self):
        # 3,000 names hold "hit" in three folders; the largest of each folder
        # and so of all comes last in its folder's order.
        layout = {}
        for folder, big in (("a/", 300_000), ("b/", 500_000), ("c/", 400_000)):
            files = {"hit_%04d.dat" % i: b"x" * (1 + i % 50) for i in range(999)}
            files["zz_hit_big.dat"] = os.urandom(big)
            files["other.dat"] = os.urandom(1000)
            layout[folder] = files
        tree = self.make_tree(layout)
        _, d = self.page(tree)
        d.find_element("id", "search").send_keys("HIT")
        count = self.wait_for("document.getElementById('found').textContent.split(' ')[0]", "3,000")
        self.assertEqual(count, "3,000", self.js("document.getElementById('found').textContent"))
        names = [r[0] for r in self.rows()]
        self.assertEqual(names[:3], ["b/zz_hit_big.dat", "c/zz_hit_big.dat", "a/zz_hit_big.dat"])
        self.assertEqual(len(names), 300)
        self.assertTrue(all("hit" in n for n in names), names)
        self.assertEqual(d.find_element("id", "more").text, "and 2,700 more")

    def test_backspace_and_escape_go_up_a_level(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        tree = self.make_tree({"a/": {"b/": {"c/": {"f": os.urandom(5000)}}}, "g": os.urandom(3000)})
        page, d = self.page(tree)
        d.get("file://" + page + "#/a/b/c")
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree + "/a/b/c"), tree + "/a/b/c")
        ActionChains(d).send_keys(Keys.BACKSPACE).perform()
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree + "/a/b"), tree + "/a/b")
        ActionChains(d).send_keys(Keys.ESCAPE).perform()
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree + "/a"), tree + "/a")
        # In the search box Backspace edits the text, and Escape empties it
        # before it goes up.
        search = d.find_element("id", "search")
        search.send_keys("fx", Keys.BACKSPACE)
        time.sleep(0.3)
        self.assertEqual((search.get_attribute("value"), self.js("tarveloTreemap.current()")), ("f", tree + "/a"))
        search.send_keys(Keys.ESCAPE)
        time.sleep(0.3)
        self.assertEqual((search.get_attribute("value"), self.js("tarveloTreemap.current()")), ("", tree + "/a"))
        search.send_keys(Keys.ESCAPE)
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree), tree)

    def test_libraries_and_programs_take_the_colours_of_their_kind(self):
        tree = self.make_tree({"libfoo.so.1": os.urandom(200_000), "libbar.so": os.urandom(180_000),
                               "tool": os.urandom(160_000), "setup.exe": os.urandom(150_000),
                               "README": os.urandom(140_000)})
        os.chmod(os.path.join(tree, "tool"), 0o755)
        _, d = self.page(tree)
        legend = self.legend()
        colour = {name: self.colour_of(tree + "/" + name, legend) for name in os.listdir(tree)}
        self.assertEqual(colour["libfoo.so.1"], colour["libbar.so"], colour)
        self.assertEqual(colour["tool"], colour["setup.exe"], colour)
        self.assertNotEqual(colour["libbar.so"], colour["setup.exe"], colour)
        self.assertNotIn(colour["README"], (colour["libbar.so"], colour["setup.exe"]), colour)
        # Only the colour changes: the tooltip gives the category the reports
        # count the file in, and why it is coloured otherwise.
        for name, why in (("tool", "an executable file"), ("libfoo.so.1", "a shared library by its name")):
            tile = next(t for t in self.tiles() if t["path"] == tree + "/" + name)
            self.point_at(tile["x"] + tile["w"] / 2, tile["y"] + tile["h"] / 2)
            self.assertIn("Other \u2014 coloured as %s: %s" % (colour[name], why), d.find_element("id", "tip").text)

    def test_the_list_beside_the_map_hides_and_resizes(self):
        from selenium.webdriver.common.action_chains import ActionChains
        d = self.browser.driver
        d.set_window_size(1024, 768)
        self.addCleanup(d.set_window_size, 1280, 800)
        tree = self.make_tree({"a/": {"x": os.urandom(50_000)}, "b": os.urandom(20_000)})
        _, d = self.page(tree)
        width = d.execute_script("return window.innerWidth")
        map_width = self.js("tarveloTreemap.size().width")
        self.assertGreater(map_width, width / 2)
        # Hidden, the map takes the window's width; shown again, its own.
        d.find_element("id", "panel").click()
        self.assertFalse(d.find_element("id", "side").is_displayed())
        self.assertTrue(self.wait_for("tarveloTreemap.size().width > %d" % (width - 40), True))
        d.find_element("id", "panel").click()
        self.assertEqual(self.wait_for("tarveloTreemap.size().width", map_width), map_width)
        # Dragged 150 pixels to the left, the list grows by as much as the
        # map gives up, and the map is drawn again at its new size.
        side = self.js("document.getElementById('side').getBoundingClientRect().width")
        ActionChains(d).drag_and_drop_by_offset(d.find_element("id", "splitter"), -150, 0).perform()
        self.assertEqual(self.wait_for("tarveloTreemap.size().width", map_width - 150), map_width - 150)
        self.assertAlmostEqual(self.js("document.getElementById('side').getBoundingClientRect().width"),
                               side + 150, delta=1)
        tiles = self.tiles()
        self.assertAlmostEqual(sum(t["w"] * t["h"] for t in tiles), (map_width - 150) * self.js("tarveloTreemap.size().height"), delta=1)

    def test_tooltip_follows_the_pointer_after_a_zoom(self):
        from selenium.webdriver.common.action_chains import ActionChains
        tree = self.make_tree({"big/": {"one.bin": os.urandom(300_000), "two.bin": os.urandom(200_000)},
                               "small.bin": os.urandom(100_000)})
        _, d = self.page(tree)
        tip = d.find_element("id", "tip")
        point_at = self.point_at

        def check_tip(x, y):
            """The tooltip names the innermost tile at x, y and is beside it."""
            under = [t["path"] for t in self.js("tarveloTreemap.tiles()")
                     if t["x"] <= x < t["x"] + t["w"] and t["y"] <= y < t["y"] + t["h"]]
            self.assertTrue(tip.is_displayed())
            self.assertEqual(tip.text.split("\n")[0], under[-1])
            pane = self.js("document.getElementById('map-pane').getBoundingClientRect().toJSON()")
            box = self.js("document.getElementById('tip').getBoundingClientRect().toJSON()")
            px, py = pane["left"] + x, pane["top"] + y
            gap = math.hypot(max(box["left"] - px, 0, px - box["right"]), max(box["top"] - py, 0, py - box["bottom"]))
            self.assertLess(gap, 30, (box, px, py))

        def innermost(tiles, x, y):
            return [t["path"] for t in tiles if t["x"] <= x < t["x"] + t["w"] and t["y"] <= y < t["y"] + t["h"]][-1]

        # Where the map zoomed into big shows another tile than the whole map.
        whole = self.js("tarveloTreemap.tiles()")
        d.execute_script("location.hash = '#/big'")
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree + "/big"), tree + "/big")
        zoomed = self.js("tarveloTreemap.tiles()")
        d.back()
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree), tree)
        big = next(t for t in whole if t["path"] == tree + "/big")
        grid = [(big["x"] + big["w"] * i / 10, big["y"] + big["h"] * j / 10) for i in range(1, 10) for j in range(1, 10)]
        x, y = next(p for p in grid if innermost(whole, *p) != innermost(zoomed, *p))
        # Zoomed in by a click and out by the browser's back, with the pointer
        # still: the tooltip names the tile under it each time.
        point_at(x, y)
        check_tip(x, y)
        ActionChains(d).click().perform()
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree + "/big"), tree + "/big")
        time.sleep(0.2)
        check_tip(x, y)
        d.back()
        self.assertEqual(self.wait_for("tarveloTreemap.current()", tree), tree)
        time.sleep(0.2)
        check_tip(x, y)
        # Moved, it follows.
        for t in self.tiles(2) + self.tiles(1):
            point_at(t["x"] + t["w"] / 2, t["y"] + t["h"] / 2)
            check_tip(t["x"] + t["w"] / 2, t["y"] + t["h"] / 2)

    def test_duplicate_colouring_marks_the_copies(self):
        same = os.urandom(200_000)
        tree = self.make_tree({"a/": {"same.bin": same}, "b/": {"copy.bin": same}, "c.bin": os.urandom(150_000)})
        _, d = self.page(tree, "/dupes")
        from selenium.webdriver.support.ui import Select
        Select(d.find_element("id", "colouring")).select_by_value("dupes")
        time.sleep(0.2)
        legend = self.legend()
        colour = {p: self.colour_of(tree + p, legend) for p in ("/a/same.bin", "/b/copy.bin", "/c.bin")}
        self.assertEqual(sorted([colour["/a/same.bin"], colour["/b/copy.bin"]]),
                         ["copy kept", "copy wasting space"], colour)
        self.assertEqual(colour["/c.bin"], "no copy", colour)

    def test_growth_since_the_scan_before(self):
        tree = self.make_tree({"grows/": {"x": os.urandom(50_000)}, "same/": {"y": os.urandom(80_000)},
                               "a folder with a rather long name, as folders often have/": {"z": b"z"},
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
        # With the change column the list still fits a window of 1024 pixels,
        # long names cut short.
        d.set_window_size(1024, 768)
        self.addCleanup(d.set_window_size, 1280, 800)
        time.sleep(0.3)
        self.assertLessEqual(self.js("document.getElementById('side').scrollWidth"),
                             self.js("document.getElementById('side').clientWidth"))

    def test_chains_of_one_folder_folders_are_named_down_to_their_end(self):
        # A library folder at the end of a chain of folders that each hold
        # only the next, about a quarter of the map, as under /usr/local.
        long_a = "a-folder-with-a-rather-long-name-as-vendors-like"
        long_b = "and-another-one-of-them-just-as-long-as-the-first"
        tree = self.make_tree({
            "local/": {"pkg/": {"lib/": {"lib%d.so" % i: os.urandom(60_000) for i in range(10)}}},
            long_a + "/": {long_b + "/": {"lib64/": {"big.so": os.urandom(300_000)}}},
            "share/": {"doc/": {"d%d" % i: os.urandom(50_000) for i in range(8)},
                       "man/": {"m%d" % i: os.urandom(40_000) for i in range(8)}, "x": os.urandom(200_000)},
            "bin/": {"b%d" % i: os.urandom(100_000) for i in range(4)},
        })
        self.page(tree)
        labels = {l["path"]: l["text"] for l in self.js("tarveloTreemap.labels()")}
        self.assertEqual(labels.get(tree + "/local/pkg/lib"), "local/pkg/lib", labels)
        # Where the chain's names do not fit, its deepest ones are shown.
        deep = tree + "/%s/%s/lib64" % (long_a, long_b)
        self.assertIn(deep, labels, labels)
        self.assertTrue(labels[deep].startswith("\u2026/") and labels[deep].endswith("/lib64"), labels[deep])
        # Folders inside the chain get no label of their own at its corner.
        self.assertNotIn("local", labels.values())
        self.assertNotIn(tree + "/local", labels)
        # A folder with more than one entry is named alone.
        self.assertEqual(labels.get(tree + "/share"), "share", labels)

    def test_search_results_are_cut_in_the_middle(self):
        tree = self.make_tree({"srv/": {"www/": {"logs/": {"apache2/": {
            "access.log.%d" % i: os.urandom(3000 + 500 * i) for i in range(20)}}}},
            "other.bin": os.urandom(50_000)})
        d = self.browser.driver
        d.set_window_size(1024, 768)
        self.addCleanup(d.set_window_size, 1280, 800)
        _, d = self.page(tree)
        d.find_element("id", "search").send_keys("access")
        self.wait_for("document.getElementById('found').textContent.split(' ')[0]", "20")
        visible = """
            return [...document.querySelectorAll('#table tbody td[data-key=name]')].map((td) => {
              const texts = [];
              const walk = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
              while (walk.nextNode()) if (walk.currentNode.data) texts.push(walk.currentNode);
              const last = texts[texts.length - 1];
              const range = document.createRange();
              range.setStart(last, last.data.length - 1);
              range.setEnd(last, last.data.length);
              const cell = td.getBoundingClientRect();
              const pad = parseFloat(getComputedStyle(td).paddingRight);
              // Is the text's last character inside the cell's visible box?
              return {text: td.textContent, title: td.title,
                      endShown: range.getBoundingClientRect().right <= cell.right - pad + 0.5};
            })"""

        def check():
            rows = d.execute_script(visible)
            self.assertEqual(len(rows), 20)
            for row in rows:
                name = row["title"].rsplit("/", 1)[1]
                self.assertEqual(row["title"], tree + "/srv/www/logs/apache2/" + name)
                self.assertTrue(row["endShown"], row)
                self.assertTrue(row["text"].endswith(name), row)
                self.assertTrue(row["text"].startswith("s"), row)
            return rows
        narrow = check()
        # The list is narrow: the paths are cut in their middle, the end shown.
        self.assertTrue(all("\u2026" in r["text"] for r in narrow), narrow)
        self.assertEqual(len({r["text"] for r in narrow}), 20, narrow)
        # Wider, they are cut again to the new width.
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(d).drag_and_drop_by_offset(d.find_element("id", "splitter"), -300, 0).perform()
        time.sleep(0.4)
        wide = check()
        self.assertTrue(all(len(w["text"]) > len(n["text"]) for w, n in zip(wide, narrow)), (narrow, wide))
        self.assertIn("srv/www/logs/apache2/access.log.0", [r["text"] for r in wide])

    def test_search_hits_are_marked_on_the_map(self):
        tree = self.make_tree({"docs/": {"findme_big.bin": os.urandom(300_000), "other.bin": os.urandom(200_000)},
                               "video/": {"a.mp4": os.urandom(400_000), "b.mkv": os.urandom(300_000),
                                          "tiny/": {"findme_small.txt": b"x", "x": b"y"}},
                               "z.bin": os.urandom(100_000)})
        _, d = self.page(tree)
        from selenium.webdriver.support.ui import Select
        from selenium.webdriver.common.keys import Keys
        # By size, the one-byte hit is too small to draw: its folder is marked.
        Select(d.find_element("id", "measure")).select_by_value("size")
        big = next(t for t in self.js("tarveloTreemap.tiles()") if t["path"] == tree + "/docs/findme_big.bin")
        self.assertNotIn(tree + "/video/tiny/findme_small.txt", [t["path"] for t in self.js("tarveloTreemap.tiles()")])
        # The pixels across the big hit's left edge, at half its height.
        edge = ("const d = document.getElementById('map').getContext('2d')"
                ".getImageData(Math.floor(arguments[0]) - 1, Math.floor(arguments[1]), 8, 1).data;"
                "return [...Array(8).keys()].map((i) => [d[4 * i], d[4 * i + 1], d[4 * i + 2]])")
        at = (big["x"], big["y"] + big["h"] / 2)
        before = d.execute_script(edge, *at)
        colour = self.js("tarveloTreemap.hitColour()")
        self.assertNotIn(colour, before)
        search = d.find_element("id", "search")
        search.send_keys("findme")
        self.wait_for("document.getElementById('found').textContent.split(' ')[0]", "2")
        self.wait_for("tarveloTreemap.hits().length", 2)
        marked = sorted(t["path"] for t in self.js("tarveloTreemap.hits()"))
        self.assertEqual(marked, [tree + "/docs/findme_big.bin", tree + "/video/tiny"])
        self.assertIn(colour, d.execute_script(edge, *at))
        # Cleared with the search.
        search.send_keys(Keys.ESCAPE)
        self.assertEqual(self.wait_for("tarveloTreemap.hits().length", 0), 0)
        self.assertEqual(d.execute_script(edge, *at), before)

    def test_hostile_names_stay_text(self):
        layout = {name.encode("latin-1") if "\xff" in name else name: os.urandom(5000 + 1000 * i)
                  for i, name in enumerate(HOSTILE)}
        layout["<b>folder&amp;/"] = {"x": os.urandom(4000)}
        layout["<i>chain/"] = {"\"'&lt;\n/": {"<img src=y onerror=alert(3)>/": {"y": os.urandom(60_000)}}}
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
        # A chain of such folders is labelled on the map, and a search lists
        # their paths, still as text.
        labels = {l["path"]: l["text"] for l in self.js("tarveloTreemap.labels()")}
        self.assertEqual(labels.get(tree + "/<i>chain/\"'&lt;\n/<img src=y onerror=alert(3)>"),
                         "<i>chain/\"'&lt;\n/<img src=y onerror=alert(3)>", labels)
        d.find_element("id", "search").send_keys("<")
        self.wait_for("document.getElementById('found').textContent.split(' ')[0]", "7")
        self.assertEqual(len(self.rows()), 7)
        self.assertEqual(len(self.js("tarveloTreemap.hits()")), 7)
        self.assertEqual(self.js("document.querySelectorAll('img, b, i, iframe').length"), 0)
        self.assertEqual(self.browser.console(), [])


if __name__ == "__main__":
    harness.main()
