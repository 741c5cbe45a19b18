#!/usr/bin/env python3
"""Treemap page benchmark: on the synthetic trees of bench/scan_bench.py
(100,000 and 1,000,000 entries), the page's size beside the ncdu export of
the same scan (the peer format, a floor for the data), the time the run
spends on the page (tarvelo with /treemap against tarvelo alone), and in
headless Chromium: the time until the page answers (its ready mark, from
the start of the navigation), the floor for that (JSON.parse of its data
block alone, in the same page), the drawing after a zoom into the biggest
folder (the first, which also sorts every folder it opens up, and its parts;
then drawn again, median of 3), a redraw of the whole tree (median of 5), and
a search of the whole tree from the input event to the table's new rows (the
page waits 120 ms for more typing first), with the count it gives: a name
part many files share, and a rare one. Medians of --runs runs.

    python3 bench/treemap_bench.py [--bin build/tarvelo] [--sizes 100000 1000000] [--runs 3]
"""
import argparse
import importlib.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import browser  # noqa: E402

module_source = importlib.util.spec_from_file_location("scan_bench", os.path.join(HERE, "scan_bench.py"))
scan_bench = importlib.util.module_from_spec(module_source)
module_source.loader.exec_module(scan_bench)


# Name parts of the synthetic tree: one in about a third of the files, one in
# about one folder of ten.
SEARCHES = ["file_1", "longer_file_name_000123."]

# Types a search in one go and answers with the milliseconds until the table
# shows what it found (its rows are replaced in one task).
SEARCH = """
const done = arguments[arguments.length - 1];
const search = document.getElementById('search');
const body = document.querySelector('#table tbody');
const start = performance.now();
const seen = new MutationObserver(() => { seen.disconnect(); done(performance.now() - start); });
seen.observe(body, {childList: true});
search.value = arguments[0];
search.dispatchEvent(new Event('input'));
"""


def run(argv, env):
    start = time.perf_counter()
    subprocess.run(argv, check=True, env=env, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(HERE, "..", "build", "tarvelo"))
    ap.add_argument("--sizes", type=int, nargs="+", default=[100000, 1000000])
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    if browser.missing():
        sys.exit("not installed: " + browser.missing())
    binary = os.path.abspath(args.bin)
    home = tempfile.mkdtemp(prefix="tarvelo-bench-home-", dir="/tmp")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(home, ".state"))
    print("machine: %d processors, load average %.2f %.2f %.2f" % ((os.cpu_count(),) + os.getloadavg()))
    try:
        for size in args.sizes:
            root = tempfile.mkdtemp(prefix="tarvelo-bench-%d-" % size, dir="/tmp")
            page = os.path.join(home, "map.htm")
            ncdu = os.path.join(home, "export.json")
            try:
                n = scan_bench.build_tree(root, size)
                print("tree of %d entries" % n, flush=True)
                plain, with_page = [], []
                for _ in range(args.runs):
                    plain.append(run([binary, root, "/o"], env))
                    with_page.append(run([binary, root, "/o", "/treemap;" + page], env))
                run([binary, root, "/o", "/ncdu;" + ncdu], env)
                ready, parse, redraw, zoom, zoomed, zoom_parts = [], [], [], [], [], []
                searches = {query: [] for query in SEARCHES}
                matches = {}
                b = browser.Browser(1400, 900)
                try:
                    for _ in range(args.runs):
                        b.open(page, timeout=120)
                        d = b.driver
                        ready.append(float(d.execute_script("return document.documentElement.dataset.ready")))
                        parse.append(d.execute_script(
                            "const t = performance.now();"
                            "JSON.parse(document.getElementById('tm-data').textContent);"
                            "return performance.now() - t"))
                        biggest = max((t for t in d.execute_script("return tarveloTreemap.tiles()")
                                       if t["depth"] == 1 and t["kind"] == "folder"), key=lambda t: t["value"])
                        d.execute_script("location.hash = '#/' + encodeURIComponent(arguments[0].split('/').pop())",
                                         biggest["path"])
                        time.sleep(0.5)
                        zoom.append(d.execute_script("return tarveloTreemap.lastDrawMs()"))
                        zoom_parts.append(d.execute_script("return tarveloTreemap.drawParts()"))
                        # The zoomed folder drawn again: the first drawing also
                        # sorts the contents of every folder it opens up.
                        zoomed.append(statistics.median(
                            d.execute_script("return tarveloTreemap.redraw()") for _ in range(3)))
                        d.execute_script("location.hash = '#/'")
                        time.sleep(0.5)
                        redraw.append(statistics.median(
                            d.execute_script("return tarveloTreemap.redraw()") for _ in range(5)))
                        d.set_script_timeout(120)
                        for query, times in searches.items():
                            times.append(d.execute_async_script(SEARCH, query))
                            matches[query] = d.execute_script(
                                "const f = document.getElementById('found');"
                                "return f ? f.textContent.split(' ')[0] : '?'")
                            d.execute_async_script(SEARCH, "")
                finally:
                    b.close()
                print("  page %.1f MB (ncdu export of the same scan: %.1f MB)" %
                      (os.path.getsize(page) / 1e6, os.path.getsize(ncdu) / 1e6))
                print("  run: %.2f s with /treemap, %.2f s without (the page costs %.2f s)" %
                      (statistics.median(with_page), statistics.median(plain),
                       statistics.median(with_page) - statistics.median(plain)))
                print("  Chromium: ready %.0f ms after navigation start (JSON.parse of the data alone %.0f ms); "
                      "zoom into the biggest folder %.0f ms (drawn again: %.0f ms), redraw of the whole tree %.0f ms" %
                      (statistics.median(ready), statistics.median(parse), statistics.median(zoom),
                       statistics.median(zoomed), statistics.median(redraw)))
                parts = zoom_parts[len(zoom_parts) // 2]
                print("  the zoom's drawing: layout and shading %.0f ms, putImageData %.0f ms, labels %.0f ms, %d tiles" %
                      (parts["layoutAndShading"], parts["put"], parts["labels"], parts["tiles"]))
                print("  search from the input event to the new rows: " + ", ".join(
                    "%r %.0f ms (%s found)" % (q, statistics.median(t), matches[q]) for q, t in searches.items()))
                print("  (medians of %d runs; load average now %.2f)" % (args.runs, os.getloadavg()[0]), flush=True)
            finally:
                shutil.rmtree(root, True)
    finally:
        shutil.rmtree(home, True)


if __name__ == "__main__":
    main()
