"""/prom and /check with the real clients: promtool lints every metrics file,
a node exporter of the test's own serves it, and the plugin line is read by a
parser of the plugin grammar. Histories over days come from scans under a
fixed clock (libfaketime) on a drive of known size (a tmpfs in a private mount
namespace), so "full in 40 days" is a real figure of a real drive."""
import glob
import json
import math
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import time
import unittest
import urllib.parse
import urllib.request

import harness

PROMTOOL = shutil.which("promtool")
NODE_EXPORTER = shutil.which("prometheus-node-exporter") or shutil.which("node_exporter")
PROMETHEUS = shutil.which("prometheus")
MIB = 1 << 20
DAY = 86400
MARCH_1 = 1772366400  # 2026-03-01 12:00 UTC

# The plugin line: "TARVELO STATE - text", then " | " and the performance data;
# lines after it are long output, none of which may start performance data.
LINE = re.compile(r"^TARVELO (OK|WARNING|CRITICAL|UNKNOWN) - ([^|\n]*?)(?: \| (.*))?$")
NUMBER = r"-?\d+(?:\.\d+)?"
RANGE = r"@?(?:(?:~|%s):)?(?:%s)?" % (NUMBER, NUMBER)
PERF_ITEM = re.compile(r"'([^'=]+)'=(%s)(%%|B|s|ms|us|c)?;(%s)?;(%s)?;(%s)?;(%s)?$"
                       % (NUMBER, RANGE, RANGE, NUMBER, NUMBER))
STATES = {"OK": 0, "WARNING": 1, "CRITICAL": 2, "UNKNOWN": 3}


def parse_plugin_line(test, text, long_output=None):
    """The state, text and performance data {label: (value, uom, warn, crit, min, max)}
    of a plugin's output, checked against the grammar. The status line is the
    first line; long output after it only where `long_output` (a list) takes it."""
    test.assertTrue(text.endswith("\n"), repr(text))
    first, _, rest = text.partition("\n")
    if long_output is None:
        test.assertEqual(rest, "", repr(text))
    else:
        long_output.extend(rest.splitlines())
        test.assertNotIn("|", rest, repr(text))
    m = LINE.match(first)
    test.assertIsNotNone(m, repr(text))
    perf = {}
    for item in (m.group(3) or "").split(" "):
        if not item:
            continue
        p = PERF_ITEM.match(item)
        test.assertIsNotNone(p, "perfdata item %r of %r" % (item, text))
        perf[p.group(1)] = (float(p.group(2)),) + p.group(3, 4, 5, 6, 7)
    return m.group(1), m.group(2), perf


def range_alerts(text, value):
    """Whether a value alerts against a range in the plugin guidelines' own
    meaning (used to judge the program, not taken from it)."""
    inside = text.startswith("@")
    text = text.lstrip("@")
    if ":" in text:
        start, end = text.split(":")
        start = -math.inf if start == "~" else float(start or 0)
        end = math.inf if end == "" else float(end)
    else:
        start, end = 0.0, float(text)
    within = start <= value <= end
    return within if inside else not within


def parse_metrics(text):
    """{(name, frozenset(labels)): value} of an exposition text."""
    sample = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$')
    label = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')
    out = {}
    for line in text.split("\n"):
        if not line or line.startswith("#"):
            continue
        m = sample.match(line)
        assert m, line
        labels = frozenset((k, re.sub(r"\\(.)", lambda e: "\n" if e.group(1) == "n" else e.group(1), v))
                           for k, v in label.findall(m.group(2) or ""))
        out[(m.group(1), labels)] = float(m.group(3))
    return out


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]



def du_bytes(path, *flags):
    """du's figure of a folder, in bytes."""
    return int(subprocess.run(["du", "-sB1", *flags, path], capture_output=True, check=True).stdout.split()[0])

class MonitoringTest(harness.TarveloTestCase):
    def promtool(self, path):
        with open(path, "rb") as f:
            check = subprocess.run([PROMTOOL, "check", "metrics"], stdin=f, capture_output=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def scrape(self, folder):
        """The text a node exporter of our own serves with `folder` as its textfile
        directory; the exporter is stopped again."""
        port = free_port()
        proc = subprocess.Popen([NODE_EXPORTER, "--web.listen-address=127.0.0.1:%d" % port,
                                 "--collector.disable-defaults", "--collector.textfile",
                                 "--collector.textfile.directory=" + folder],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            for _ in range(100):
                try:
                    with urllib.request.urlopen("http://127.0.0.1:%d/metrics" % port, timeout=5) as r:
                        return r.read().decode("utf-8")
                except OSError:
                    if proc.poll() is not None:
                        self.fail("node exporter ended: " + proc.stderr.read().decode())
                    time.sleep(0.1)
            self.fail("node exporter did not answer")
        finally:
            proc.terminate()
            proc.wait(timeout=10)
            proc.stderr.close()

    def on_small_drive(self, size_mib, steps):
        """Runs shell `steps` in a private mount namespace with $T a fresh tmpfs of
        size_mib MiB (a drive of known size), $BIN the program and $OUT a folder
        outside it; `scan WHEN NAME SWITCHES...` scans $T/tree with the clock
        standing at WHEN (seconds since 1970, UTC), leaving NAME.out, NAME.err
        and NAME.rc in $OUT."""
        clock = self.env_at(0)  # skips without libfaketime
        out = os.path.join(self.tmp, "out")
        drive = os.path.join(self.tmp, "drive")
        os.makedirs(out, exist_ok=True)
        os.makedirs(drive, exist_ok=True)
        script = ('set -e; mount --make-rprivate / ; mount -t tmpfs -o size=%dm tmpfs "$T"; mkdir "$T/tree"\n'
                  'scan() { d="$1"; n="$2"; shift 2; rc=0\n'
                  '  FAKETIME="$d" LD_PRELOAD="$FAKETIME_LIB" "$BIN" "$T/tree" "$@" >"$OUT/$n.out" 2>"$OUT/$n.err" || rc=$?\n'
                  '  echo $rc >"$OUT/$n.rc"; }\n'
                  'grow() { head -c "$2" /dev/urandom >"$T/tree/$1"; }\n' % size_mib) + steps
        unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
        # The clock is set for the program alone, not for mount, head or truncate.
        env = self.env(T=drive, BIN=harness.BIN, OUT=out, TZ="UTC", FAKETIME_LIB=clock["LD_PRELOAD"],
                       **{k: v for k, v in clock.items() if k.startswith("FAKETIME_")})
        proc = subprocess.run(unshare + ["sh", "-c", script], capture_output=True, env=env, timeout=300)
        if proc.returncode != 0 and b"mount" in proc.stderr + proc.stdout:
            self.skipTest("no private mount namespace here: " + proc.stderr.decode(errors="replace"))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        return out

    def result(self, out, name):
        with open(os.path.join(out, name + ".out"), encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(out, name + ".rc")) as f:
            code = int(f.read())
        with open(os.path.join(out, name + ".err"), encoding="utf-8", errors="replace") as f:
            err = f.read()
        return code, text, err

    def three_days(self, base, daily, extra_steps=""):
        """Scans on three days in a row, `daily` bytes more each day (fewer when
        negative), each with the check; returns the output folder."""
        steps = ['mkdir "$T/tree/data" "$T/tree/logs"', "grow data/base %d" % base]
        for day in range(3):
            if day and daily > 0:
                steps.append("grow data/day%d %d" % (day, daily))
            if day and daily < 0:
                steps.append('truncate -s %d "$T/tree/data/base"' % (base + daily * day))
            steps.append('scan %d day%d /o /sqlite /check /warn:days=60 /crit:days=10 '
                         '"/prom;$OUT/textfile/tree.prom" "/growth;$OUT/day%d.csv"' % (MARCH_1 + day * DAY, day, day))
        os.makedirs(os.path.join(self.tmp, "out", "textfile"), exist_ok=True)
        return self.on_small_drive(64, "\n".join(steps) + "\n" + extra_steps)

    @unittest.skipUnless(PROMTOOL and NODE_EXPORTER, "promtool and the node exporter are not installed")
    def test_a_drive_full_in_forty_days(self):
        # 1 MiB, then 1.5 MiB a day on a 64 MiB drive: about 60 MiB free after
        # the third scan, full in about 40 days.
        ranges = ["60", "60:", "~:60", "10:60", "@10:60", "@50:60", "50:60", "10:20", "~:10"]
        later = MARCH_1 + 2 * DAY + 1800
        extra = "".join('scan %d range%d /o /check "/warn:days=%s" "/crit:free=1KB"\n'
                        % (later, i, r) for i, r in enumerate(ranges))
        extra += 'scan %d sizes' % later + ' /o /check /warn:free=1GB "/crit:size=@1MB:1TB" "/warn:used=~:1%"\n'
        out = self.three_days(MIB, 3 * MIB // 2, extra)

        # A first scan is a new check, not a broken one.
        code, text, err = self.result(out, "day0")
        self.assertEqual(code, 0, text + err)
        state, words, perf = parse_plugin_line(self, text)
        self.assertEqual(state, "OK")
        self.assertIn("forecast needs one day of history", words)
        self.assertNotIn("days", perf)

        code, text, err = self.result(out, "day2")
        self.assertEqual(code, 1, text + err)
        state, words, perf = parse_plugin_line(self, text)
        self.assertEqual(state, "WARNING")
        self.assertIn("days until full", words)
        self.assertIn("at the rate of all scans", words)
        days = perf["days"][0]
        self.assertTrue(35 < days < 45, text)
        self.assertEqual(perf["days"][2:4], ("60:", "10:"))
        self.assertEqual(perf["size"][1], "B")
        self.assertEqual(perf["used"][1], "%")
        self.assertEqual(err, "")

        # The same figure in the metrics, the growth report and the node exporter.
        prom = os.path.join(out, "textfile", "tree.prom")
        self.promtool(prom)
        with open(prom, "rb") as f:
            raw = f.read()
        self.assertTrue(raw.endswith(b"\n") and b"\r" not in raw and not raw.startswith(b"\xef\xbb\xbf"))
        metrics = parse_metrics(raw.decode("utf-8"))
        root = os.path.join(self.tmp, "drive", "tree")
        base = frozenset({("path", root), ("computer", socket.gethostname())})
        # The drive series carry node_exporter's labels of the file system.
        drive = base | {("mountpoint", os.path.join(self.tmp, "drive")), ("device", "tmpfs"), ("fstype", "tmpfs")}
        self.assertEqual(metrics[("tarvelo_scan_success", base)], 1)
        until_full = metrics[("tarvelo_drive_time_until_full_seconds", drive)]
        self.assertAlmostEqual(until_full / 86400, days, delta=0.01)
        with open(os.path.join(out, "day2.csv"), encoding="utf-8") as f:
            report = f.read()
        self.assertEqual(self.forecast_of(report), math.floor(until_full / 86400))
        # du's figure: the files and the two folders' own space (a few
        # hundred bytes on tmpfs; the drive is gone by now).
        self.assertTrue(MIB + 3 * MIB < metrics[("tarvelo_scan_size_bytes", base)] < MIB + 3 * MIB + 8192)
        self.assertEqual(metrics[("tarvelo_scan_files", base)], 3)
        self.assertEqual(metrics[("tarvelo_scan_folders", base)], 2)
        self.assertEqual(metrics[("tarvelo_scan_end_time_seconds", base)], MARCH_1 + 2 * DAY)
        self.assertEqual(metrics[("tarvelo_drive_size_bytes", drive)], 64 * MIB)
        free = metrics[("tarvelo_drive_avail_bytes", drive)]
        self.assertTrue(59 * MIB < free < 61 * MIB, free)
        # The older name of the same figure stays for dashboards that use it.
        self.assertEqual(metrics[("tarvelo_drive_free_bytes", drive)], free)
        for window in ("7d", "30d"):
            rate = metrics[("tarvelo_growth_bytes_per_second", base | {("window", window)})]
            self.assertAlmostEqual(rate * 86400 / MIB, 1.5, delta=0.01)
        data = metrics[("tarvelo_folder_size_bytes", base | {("folder", "data")})]
        self.assertTrue(4 * MIB < data < 4 * MIB + 4096, data)  # with the folder's own space
        self.assertEqual(metrics[("tarvelo_folder_files", base | {("folder", "logs")})], 0)

        # node_exporter serves every series as written, with no scrape error.
        served = self.scrape(os.path.join(out, "textfile"))
        self.assertIn("node_textfile_scrape_error 0", served)
        scraped = parse_metrics(served)
        for key, value in metrics.items():
            self.assertEqual(scraped.get(key), value, key)
        # The wasted bytes of duplicates come only with /dupes (test_duplicates.py).
        self.assertEqual(self.documented_series() - {"tarvelo_duplicate_wasted_bytes"}, {name for name, _ in metrics})

        # Each range form judged as the plugin guidelines say, on the value reported.
        for i, r in enumerate(ranges):
            with self.subTest(range=r):
                code, text, err = self.result(out, "range%d" % i)
                state, _, perf = parse_plugin_line(self, text)
                value = perf["days"][0]
                expected = r + ":" if re.fullmatch(NUMBER, r) else r  # bare: below it for days
                self.assertEqual(code, 1 if range_alerts(expected, value) else 0, text)
                self.assertEqual(STATES[state], code)
                self.assertEqual(perf["days"][2], expected)
                self.assertEqual(perf["free"][3], "1024:")
        code, text, err = self.result(out, "sizes")
        state, words, perf = parse_plugin_line(self, text)
        self.assertEqual((code, state), (2, "CRITICAL"), text)  # 4 MiB on disk lies within 1MB:1TB
        self.assertEqual(perf["size"][3], "@1048576:1099511627776")
        self.assertIn("free", words)

    def test_five_days_is_critical(self):
        out = self.three_days(MIB, 9 * MIB)
        code, text, err = self.result(out, "day2")
        state, words, perf = parse_plugin_line(self, text)
        self.assertEqual((code, state), (2, "CRITICAL"), text + err)
        self.assertTrue(4 < perf["days"][0] < 6, text)
        self.assertIn("(critical: below 10)", words)

    def test_a_shrinking_tree_is_ok(self):
        out = self.three_days(20 * MIB, -5 * MIB)
        code, text, err = self.result(out, "day2")
        state, words, perf = parse_plugin_line(self, text)
        self.assertEqual((code, state), (0, "OK"), text + err)
        self.assertIn("not growing", words)
        self.assertNotIn("days", perf)
        self.assertLess(perf["growth"][0], 0)

    def forecast_of(self, csv_text):
        """The whole days until full that the growth report's CSV form gives."""
        import csv
        import io
        for row in csv.reader(io.StringIO(csv_text)):
            if row and row[0] == "days_until_full":
                return int(row[1])
        self.fail("no forecast in the growth report:\n" + csv_text)

    def documented_series(self):
        """The metric names of the table in help/usage.txt."""
        with open(os.path.join(harness.SOURCE, "help", "usage.txt"), encoding="utf-8") as f:
            text = f.read()
        return set(re.findall(r"^\s+(tarvelo_[a-z_]+)\s", text, re.M))

    @unittest.skipUnless(PROMTOOL and NODE_EXPORTER, "promtool and the node exporter are not installed")
    def test_hostile_names_and_the_top_count(self):
        names = [b'q"uote', b"back\\slash", b"new\nline", b"bad\xff\xfe", b"bad\xff\xfd", b"other",
                 "caf\u00e9".encode()]
        root = self.make_tree({n + b"/": {"f.bin": "x" * (10 * (i + 1))} for i, n in enumerate(names)})
        folder = os.path.join(self.tmp, "textfile")
        os.makedirs(folder)
        prom = os.path.join(folder, "hostile.prom")
        run = self.run_tarvelo(root, "/o", "/prom;" + prom)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.promtool(prom)
        with open(prom, "rb") as f:
            metrics = parse_metrics(f.read().decode("utf-8"))
        folders = {dict(k[1])["folder"]: v for k, v in metrics.items() if k[0] == "tarvelo_folder_size_bytes"}
        # du's figures: the folder's own space and its file.
        own = du_bytes(os.path.join(root, "other"), "--apparent-size") - 60
        self.assertEqual(folders['q"uote'], own + 10)
        self.assertEqual(folders["new\nline"], own + 30)
        self.assertEqual(folders["bad\u00ff\u00fe"], own + 40)
        self.assertEqual(folders["bad\u00ff\u00fd"], own + 50)
        self.assertEqual(folders["other"], own + 60)  # a folder's name, not the rest
        served = self.scrape(folder)
        self.assertIn("node_textfile_scrape_error 0", served)

        # Two series of their own, the rest summed as "other".
        reg = os.path.join(self.home, ".config", "kestrovia")
        os.makedirs(reg)
        with open(os.path.join(reg, "registry.reg"), "w") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Kestrovia\\Quorvane8]\r\n\"MetricsTopN\"=dword:00000002\r\n")
        run = self.run_tarvelo(root, "/o", "/prom;" + prom)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.promtool(prom)
        with open(prom, encoding="utf-8") as f:
            metrics = parse_metrics(f.read())
        folders = {dict(k[1])["folder"]: v for k, v in metrics.items() if k[0] == "tarvelo_folder_size_bytes"}
        whole = du_bytes(root, "--apparent-size")
        self.assertEqual(folders, {"caf\u00e9": own + 70, "other": own + 60,
                                   "__other__": whole - (own + 70) - (own + 60)})

    def test_unknown_without_a_folder_or_with_a_bad_threshold(self):
        missing = os.path.join(self.tmp, "missing")
        for args, why in [((missing, "/check"), "folder not found"),
                          ((self.tmp, "/check", "/warn:days=soon"), "invalid threshold /warn:days=soon")]:
            with self.subTest(args=args):
                run = self.run_tarvelo(*args)
                self.assertEqual(run.code, 3, run.out + run.err)
                state, words, perf = parse_plugin_line(self, run.out)
                self.assertEqual(state, "UNKNOWN")
                self.assertIn(why, words)
        # /test names the thresholds and finds the bad one, with its own status.
        run = self.run_tarvelo(self.tmp, "/test", "/check", "/warn:days=30", "/crit:disk=1", "/prom;x.prom")
        self.assertEqual(run.code, 1, run.out + run.err)
        self.assertIn("      Threshold /warn:days=30\n", run.out)
        self.assertIn('ERROR invalid threshold /crit:disk=1: unknown figure "disk"', run.out)
        self.assertIn("      Prometheus : x.prom\n", run.out)
        self.assertNotIn("TARVELO", run.out)
        # Outside /check the ordinary statuses hold.
        self.assertEqual(self.run_tarvelo(self.tmp, "/o", "/warn:days=soon").code, 2)
        self.assertEqual(self.run_tarvelo(missing, "/o").code, 1)

    @unittest.skipUnless(PROMTOOL and os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs promtool, and root to scan as an unprivileged user")
    def test_folders_not_read_are_a_figure_not_a_failure(self):
        os.chmod(self.tmp, 0o755)
        root = self.make_tree({"open/": {"a.txt": "abc"}, "closed/": {"b.txt": "x"}, "half/": {"c.txt": "y"}})
        os.chmod(os.path.join(root, "closed"), 0)
        os.chmod(os.path.join(root, "half"), 0o644)  # listed, but nothing in it can be looked at
        for folder in (root, os.path.join(root, "closed"), os.path.join(root, "half")):
            self.addCleanup(os.chmod, folder, 0o755)
        shutil.chown(self.home, 65534, 65534)
        prom = os.path.join(self.home, "tree.prom")

        def as_nobody(*args):
            run = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", harness.BIN,
                                  root, *args], capture_output=True, env=self.env(), cwd=self.home, timeout=300)
            return run.returncode, run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")

        for thresholds, code, state in [((), 0, "OK"), (("/warn:unread=5",), 0, "OK"),
                                        (("/warn:unread=0",), 1, "WARNING"),
                                        (("/crit:unread=1:",), 0, "OK"), (("/crit:unread=1",), 2, "CRITICAL")]:
            with self.subTest(thresholds=thresholds):
                got, text, err = as_nobody("/check", "/prom;" + prom, *thresholds)
                self.assertEqual(got, code, text + err)
                found, words, perf = parse_plugin_line(self, text)
                self.assertEqual(found, state)
                self.assertEqual(perf["unread"][0], 2)
                if code:
                    self.assertIn("folders not read 2", words)
                self.assertIn(", 2 folders not read", words)
                self.assertIn("2 folders could not be read", err)
        self.promtool(prom)
        with open(prom, encoding="utf-8") as f:
            metrics = parse_metrics(f.read())
        base = frozenset({("path", root), ("computer", socket.gethostname())})
        self.assertEqual(metrics[("tarvelo_scan_unread_folders", base)], 2)
        self.assertEqual(metrics[("tarvelo_scan_success", base)], 1)  # folders not read are a figure
        # A run that reads everything says 0, not nothing.
        run = self.run_tarvelo(root, "/o", "/prom;" + prom)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(prom, encoding="utf-8") as f:
            self.assertEqual(parse_metrics(f.read())[("tarvelo_scan_unread_folders", base)], 0)

    def test_a_report_that_cannot_be_written_makes_the_check_unknown(self):
        root = self.make_tree({"a.txt": "abc"})
        # A folder in the file's place: the run starts (the folder it goes to
        # can be written) and the report fails after the scan.
        os.makedirs(os.path.join(self.tmp, "x.prom", "sub"))
        run = self.run_tarvelo(root, "/check", "/prom;" + os.path.join(self.tmp, "x.prom"))
        state, words, perf = parse_plugin_line(self, run.out)
        self.assertEqual((run.code, state), (3, "UNKNOWN"), run.out + run.err)
        self.assertIn("size", perf)

    def test_a_full_data_drive_does_not_hide_a_crossed_threshold(self):
        # The data folder on a full 1 MB tmpfs in a private mount namespace:
        # the history cannot be written, yet a crossed threshold is CRITICAL;
        # without one the check is UNKNOWN and names the cause.
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare for a private mount namespace")
        root = self.make_tree({"a.txt": "abc"})
        first = self.run_tarvelo(root, "/sqlite:totals")
        self.assertEqual(first.code, 0, first.out + first.err)
        data = os.path.join(self.home, "quorvane")
        copy = os.path.join(self.tmp, "data-copy")
        shutil.copytree(data, copy, symlinks=True)
        script = ('mount --make-rprivate / && mount -t tmpfs -o size=1m tmpfs "$1" && cp -a "$2"/. "$1"/ '
                  '&& { dd if=/dev/zero of="$1/fill" bs=4k 2>/dev/null; shift 2; exec "$@"; }')
        for thresholds, expected in (["/crit:size=1"], (2, "CRITICAL")), ([], (3, "UNKNOWN")):
            with self.subTest(thresholds=thresholds):
                proc = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", data, copy, harness.BIN,
                                       root, "/sqlite:totals", "/check", *thresholds],
                                      capture_output=True, env=self.env(), timeout=120)
                out = proc.stdout.decode("utf-8", "replace")
                err = proc.stderr.decode("utf-8", "replace")
                if proc.returncode not in (2, 3) and "mount" in err:
                    self.skipTest("mounts not permitted here: " + err)
                state, words, perf = parse_plugin_line(self, out)
                self.assertEqual((proc.returncode, state), expected, out + err)
                self.assertIn("full", out.splitlines()[0])
                self.assertIn("size", perf)

    def test_the_status_line_comes_first_and_the_console_after_it(self):
        root = self.make_tree({"big/": {"a.bin": "x" * 5000}, "small|bar/": {"b.txt": "y"}})
        run = self.run_tarvelo(root, "/check", "/top:5", "/crit:size=1TB")
        self.assertEqual(run.code, 0, run.out + run.err)
        rest = []
        state, words, perf = parse_plugin_line(self, run.out, rest)
        self.assertEqual(state, "OK")
        self.assertIn("size", perf)
        self.assertTrue(any("big" in line for line in rest), run.out)
        self.assertTrue(any("small?bar" in line for line in rest), run.out)

    def test_without_enough_history_a_check_is_ok_unless_asked(self):
        root = self.make_tree({"a.txt": "abc"})
        for switches, code, state in [(("/warn:days=60",), 0, "OK"),
                                      (("/warn:days=60", "/nohistory:unknown"), 3, "UNKNOWN"),
                                      (("/warn:used=101", "/nohistory:unknown"), 0, "OK")]:
            with self.subTest(switches=switches):
                run = self.run_tarvelo(root, "/check", *switches)
                self.assertEqual(run.code, code, run.out + run.err)
                found, words, perf = parse_plugin_line(self, run.out)
                self.assertEqual(found, state)
                self.assertIn("forecast needs one day of history", words)
        run = self.run_tarvelo(root, "/check", "/nohistory:maybe")
        self.assertEqual(run.code, 3, run.out + run.err)
        self.assertIn("invalid switch /nohistory:maybe", parse_plugin_line(self, run.out)[1])

    def test_a_flat_tree_is_never_full_and_a_day_less_a_second_is_a_day(self):
        root = self.make_tree({"a.bin": "x" * 4096})
        start = MARCH_1
        first = self.run_tarvelo(root, "/o", "/sqlite", env=self.env_at(start))
        self.assertEqual(first.code, 0, first.out + first.err)
        for when, switches, code, state, said in [
                # Ten minutes short of a day: too little history, and said so.
                (start + DAY - 601, ("/crit:days=@365:",), 0, "OK", "forecast needs one day of history"),
                # A daily run a second early still has its day.
                (start + DAY - 1, ("/crit:days=30",), 0, "OK", "days until full never"),
                (start + DAY - 1, ("/crit:days=@365:",), 2, "CRITICAL",
                 "days until full never (critical: 365 or more)"),
                (start + DAY, ("/warn:days=~:30",), 1, "WARNING", "days until full never (warning: above 30)")]:
            with self.subTest(when=when - start, switches=switches):
                run = self.run_tarvelo(root, "/check", *switches, env=self.env_at(when))
                self.assertEqual(run.code, code, run.out + run.err)
                found, words, perf = parse_plugin_line(self, run.out)
                self.assertEqual(found, state)
                self.assertIn(said, words)
                self.assertNotIn("days", perf)  # infinity has no number

    def test_a_year_of_five_minute_checks_is_read_from_its_end(self):
        # A year of checks every five minutes leaves a folder history of some
        # 60 MB; the check's figures need its last 30 days, and it runs in an
        # address space that a whole read of the year does not fit in.
        root = self.make_tree({"a.bin": b"x" * (2 << 20)})
        now = MARCH_1 + 365 * DAY
        first = self.run_tarvelo(root, "/o", "/sqlite:totals", env=self.env_at(now - 300))
        self.assertEqual(first.code, 0, first.out + first.err)
        [history] = glob.glob(os.path.join(first.data_folder, "FolderHistory", "*", "*.qvfh"))
        with open(history, "rb") as f:
            path_line, record = f.read().split(b"\r\n", 1)
        # The record as written, its date and size on disk set for each check:
        # 10 bytes more every five minutes, up to this tree's size now.
        sod = int(re.search(rb"\r\nSOD:(\d+)", record).group(1))
        head = record[:record.index(b"DAT:")]
        counts = record[record.index(b"FIC:"):record.index(b"SOD:")]
        rest = record[record.index(b"\r\nX00:") + 2:]
        checks = 365 * 288
        with open(history, "wb") as f:
            f.write(path_line + b"\r\n")
            for i in range(checks, 0, -1):
                at = time.gmtime(now - i * 300)
                f.write(b"%sDAT:%s\r\nDAX:%s\r\n%sSOD:%d\r\n%s" % (
                    head, time.strftime("%Y/%m/%d %H:%M:%S", at).encode(),
                    time.strftime("%Y%m%d%H%M%S", at).encode(), counts, sod - i * 10, rest))
        self.assertGreater(os.path.getsize(history), 55 << 20)
        limit = 128 << 20

        def cap():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        proc = subprocess.run([harness.BIN, root, "/check", "/threads:1"], capture_output=True,
                              env=self.env_at(now), cwd=self.tmp, preexec_fn=cap, timeout=120)
        out = proc.stdout.decode("utf-8", "replace")
        self.assertEqual(proc.returncode, 0, out + proc.stderr.decode("utf-8", "replace"))
        found, words, perf = parse_plugin_line(self, out)
        self.assertIn("at the rate of the last 30 days", words)
        self.assertAlmostEqual(perf["growth"][0], 2880, delta=1)  # bytes a day

    def test_a_fresh_metrics_file_per_folder_replaced_by_each_run(self):
        root = self.make_tree({"a.txt": "abc"})
        other = self.make_tree({"b.txt": "b"}, root=os.path.join(self.tmp, "other"))
        for folder in (root, root, other, root):
            run = self.run_tarvelo(folder, "/o", "/prom")
            self.assertEqual(run.code, 0, run.out + run.err)
        files = [os.path.join(d, n) for d, _, names in os.walk(self.home) for n in names if n.endswith(".prom")]
        self.assertEqual(len(files), 2, files)
        self.assertEqual(len({os.path.dirname(f) for f in files}), 1, files)
        if PROMTOOL:
            for f in files:
                self.promtool(f)

    @unittest.skipUnless(PROMTOOL, "promtool is not installed")
    def test_a_failed_run_rewrites_its_metrics_with_success_0(self):
        root = self.make_tree({"a.txt": "abc", "pics/": {"b.jpg": "xy"}})
        prom = os.path.join(self.tmp, "t.prom")
        base = frozenset({("path", root), ("computer", socket.gethostname())})

        def metrics():
            self.promtool(prom)
            with open(prom, encoding="utf-8") as f:
                return parse_metrics(f.read())

        run = self.run_tarvelo(root, "/o", "/prom;" + prom)
        self.assertEqual(run.code, 0, run.out + run.err)
        good = metrics()
        self.assertEqual(good[("tarvelo_scan_success", base)], 1)
        self.assertIn(("tarvelo_build_info", base | {("version", self.version())}), good)
        # Categories by fixed identifiers; no series for custom categories no list defines.
        categories = {dict(k[1])["category"] for k in good if k[0] == "tarvelo_category_files"}
        self.assertIn("graphics", categories)
        self.assertIn("other", categories)
        self.assertFalse({c for c in categories if c.startswith("custom")}, categories)
        # A report after the metrics fails: the metrics say the run failed, figures kept.
        taken = os.path.join(self.tmp, "x.txt")
        os.makedirs(taken)  # a folder where the report should go
        run = self.run_tarvelo(root, "/o", "/prom;" + prom, "/txt;" + taken)
        self.assertEqual(run.code, 1, run.out + run.err)
        failed = metrics()
        self.assertEqual(failed[("tarvelo_scan_success", base)], 0)
        self.assertEqual(failed[("tarvelo_scan_files", base)], 2)
        # A run that measured nothing: success 0 and nothing faked.
        shutil.rmtree(root)
        run = self.run_tarvelo(root, "/o", "/prom;" + prom)
        self.assertEqual(run.code, 1, run.out + run.err)
        gone = metrics()
        self.assertEqual(gone[("tarvelo_scan_success", base)], 0)
        self.assertNotIn(("tarvelo_scan_files", base), gone)

    def version(self):
        with open(os.path.join(harness.SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
            return re.search(r"project\(\S+ VERSION (\S+)", f.read()).group(1)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root to run as an unprivileged user")
    def test_a_check_needs_nothing_writable_and_says_what_it_cannot_read(self):
        os.chmod(self.tmp, 0o755)
        root = self.make_tree({"a.txt": "abc", "sub/": {"b.txt": "b"}})
        os.chmod(self.home, 0o555)  # the user cannot write the home, nor beside the program
        self.addCleanup(os.chmod, self.home, 0o755)

        def as_nobody(*args):
            run = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", harness.BIN,
                                  *args], capture_output=True, env=self.env(), cwd="/", timeout=120)
            return run.returncode, run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")

        code, text, err = as_nobody(root, "/check", "/crit:size=1GB", "/warn:days=30")
        self.assertEqual(code, 0, text + err)
        state, words, perf = parse_plugin_line(self, text, long_output=[])  # the data folder's complaint
        self.assertEqual(state, "OK")
        self.assertEqual(perf["size"][0], du_bytes(root))
        # The scanned folder itself cannot be read: nothing measured is UNKNOWN, naming it.
        os.chmod(root, 0)
        self.addCleanup(os.chmod, root, 0o755)
        code, text, err = as_nobody(root, "/check", "/crit:size=1KB")
        self.assertEqual(code, 3, text + err)
        state, words, perf = parse_plugin_line(self, text, long_output=[])
        self.assertEqual(state, "UNKNOWN")
        self.assertIn("cannot read the folder " + root, words)

    def stuck(self, delay, *args, popen=False):
        """The program run with every folder listing held `delay` seconds (a
        share that hangs); skips where system calls cannot be traced."""
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        probe = subprocess.run(["strace", "-o", "/dev/null", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("system calls cannot be traced here: " + probe.stderr.decode(errors="replace"))
        command = ["strace", "-f", "-o", "/dev/null", "-e", "trace=getdents64",
                   "-e", "inject=getdents64:delay_enter=%d" % (delay * 1000000), "--", *args]
        if popen:
            return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env())
        return subprocess.run(command, capture_output=True, env=self.env(), timeout=120)

    def test_a_stuck_scan_answers_unknown_within_its_timeout(self):
        root = self.make_tree({"d%d/" % i: {"f": "x"} for i in range(4)})
        started = time.monotonic()
        proc = self.stuck(5, harness.BIN, root, "/check", "/timeout:1", "/crit:size=1GB", popen=True)
        # The whole answer (standard output closed) within the limit; the
        # process itself may go only once the stuck call lets its thread go.
        text = proc.stdout.read().decode("utf-8", "replace")
        elapsed = time.monotonic() - started
        err = proc.stderr.read().decode("utf-8", "replace")
        proc.stdout.close()
        proc.stderr.close()
        self.assertEqual(proc.wait(timeout=60), 3, text + err)
        state, words, perf = parse_plugin_line(self, text)
        self.assertEqual((state, words), ("UNKNOWN", "timed out after 1 s"))
        self.assertLess(elapsed, 2)

    def test_a_check_ended_by_its_monitor_answers_unknown(self):
        root = self.make_tree({"d%d/" % i: {"f": "x"} for i in range(4)})
        pid_file = os.path.join(self.tmp, "pid")
        proc = self.stuck(5, "sh", "-c", 'echo $$ >"$0"; exec "$@"', pid_file, harness.BIN, root, "/check",
                          popen=True)
        try:
            for _ in range(100):
                if os.path.exists(pid_file) and os.path.getsize(pid_file):
                    break
                time.sleep(0.05)
            time.sleep(1)  # the program is in its walk, held by the first listing
            with open(pid_file) as f:
                os.kill(int(f.read()), signal.SIGTERM)
            out, err = proc.communicate(timeout=20)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        text = out.decode("utf-8", "replace")
        self.assertEqual(proc.returncode, 3, text + err.decode(errors="replace"))
        state, words, perf = parse_plugin_line(self, text)
        self.assertEqual(state, "UNKNOWN")
        self.assertIn("SIGTERM", words)

    @unittest.skipUnless(NODE_EXPORTER and PROMETHEUS, "Prometheus and the node exporter are not installed")
    def test_drive_series_join_node_exporter_in_prometheus(self):
        root = self.make_tree({"a.bin": "x" * 1000})
        folder = os.path.join(self.tmp, "textfile")
        os.makedirs(folder)
        run = self.run_tarvelo(root, "/o", "/prom;" + os.path.join(folder, "t.prom"))
        self.assertEqual(run.code, 0, run.out + run.err)
        exporter_port, prometheus_port = free_port(), free_port()
        # Pseudo file systems aside, every mount is served (a container's root is often overlay).
        exporter = subprocess.Popen(
            [NODE_EXPORTER, "--web.listen-address=127.0.0.1:%d" % exporter_port, "--collector.disable-defaults",
             "--collector.textfile", "--collector.textfile.directory=" + folder, "--collector.filesystem",
             "--collector.filesystem.mount-points-exclude=^/(dev|proc|sys)($|/)",
             "--collector.filesystem.fs-types-exclude=^(autofs|binfmt_misc|bpf|cgroup2?|configfs|debugfs|devpts|"
             "devtmpfs|fusectl|hugetlbfs|mqueue|nsfs|proc|procfs|pstore|rpc_pipefs|securityfs|selinuxfs|"
             "sysfs|tracefs)$"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (exporter.terminate(), exporter.wait(timeout=10)))
        config = os.path.join(self.tmp, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: node\n"
                    "    static_configs:\n      - targets: ['127.0.0.1:%d']\n" % exporter_port)
        server = subprocess.Popen(
            [PROMETHEUS, "--config.file=" + config, "--storage.tsdb.path=" + os.path.join(self.tmp, "tsdb"),
             "--web.listen-address=127.0.0.1:%d" % prometheus_port], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait(timeout=20)))
        # One to one on node_exporter's own labels, no label_replace.
        query = ("tarvelo_drive_size_bytes - on(mountpoint, device, fstype) node_filesystem_size_bytes")
        url = "http://127.0.0.1:%d/api/v1/query?query=%s" % (prometheus_port, urllib.parse.quote(query))
        rows = []
        for _ in range(120):
            try:
                with urllib.request.urlopen(url, timeout=5) as r:
                    answer = json.loads(r.read().decode("utf-8"))
                self.assertEqual(answer["status"], "success", answer)
                rows = answer["data"]["result"]
                if rows:
                    break
            except OSError:
                self.assertIsNone(server.poll(), "Prometheus ended")
            time.sleep(0.25)
        self.assertEqual(len(rows), 1, rows)
        self.assertEqual(float(rows[0]["value"][1]), 0, rows)
        mount = os.path.realpath(root)
        while not os.path.ismount(mount):
            mount = os.path.dirname(mount)
        self.assertEqual(rows[0]["metric"]["mountpoint"], mount)


if __name__ == "__main__":
    harness.main()
