"""The scan catalogue and /fleet: three computers (own host names through
`unshare -u`) scan two folders each on a fixed clock (libfaketime) into one
history database, in both schemas; the fleet page, CSV and text are checked
figure by figure against a computation of their own from the catalogue rows;
the page is rendered in Chromium with its charts. The same through ODBC into
PostgreSQL, and Catalogue=0 leaves the catalogue out."""
import csv
import datetime
import decimal
import html.parser
import os
import re
import shutil
import sqlite3
import subprocess
import unittest
from zoneinfo import ZoneInfo

import browser
import harness
from db_support import (PG_CONNECTION, PG_SKIP_REASON, connection_as, fresh_pg_database, history_database,
                        odbc_install, path_key, pg_role, pg_tables, psql, sqlite_rows, sqlite_tables)
import test_html_report as html_support
from test_html_report import CHROMIUM, parse, png_size, read

DAY = 86400
START = 1772359200  # 2026-03-01 10:00:00 UTC
ZONE = "Europe/Berlin"
CATALOGUE_COLUMNS = ["ScanId", "Computer", "Folder", "PathKey", "TableSchema", "DataTable",
                     "FolderTable", "SystemTable", "StartUtc", "StartLocal", "DurationMs", "Files",
                     "Folders", "Bytes", "SizeOnDisk", "FoldersNotRead", "DriveTotal", "DriveFree",
                     "ProgramVersion"]
DRIVE_COLUMNS = ["DriveId", "MountPoint", "HostName"]
# du's figures of each scan (NULL in a row written before them).
DU_COLUMNS = ["DuBytes", "DuSizeOnDisk"]
PG_COLUMNS = CATALOGUE_COLUMNS + DRIVE_COLUMNS + DU_COLUMNS
PG_INTS = {"StartUtc", "StartLocal", "DurationMs", "Files", "Folders", "Bytes", "SizeOnDisk",
           "FoldersNotRead", "DriveTotal", "DriveFree"} | set(DU_COLUMNS)


def pg_catalogue(database):
    """The catalogue's rows in PostgreSQL as dicts, numbers as numbers."""
    return [{k: (int(v) if v != "" else None) if k in PG_INTS else v for k, v in zip(PG_COLUMNS, r)}
            for r in psql('SELECT %s FROM "TarveloScans"' % ", ".join(PG_COLUMNS), database)]


def shown(rows):
    """The figures the report gives each scan: du's where its row has them,
    else the files' alone (files_only)."""
    out = []
    for r in rows:
        du = r.get("DuSizeOnDisk")
        if du is not None and du >= 0:
            out.append(dict(r, SizeOnDisk=du, Bytes=r["DuBytes"], files_only=False))
        else:
            out.append(dict(r, files_only=True))
    return out
# Computer: (schema switches, days of its four scans). gamma stops after day 3.
COMPUTERS = {
    "alpha": ([], [0, 3, 8, 10]),
    "beta": (["/dbstructured"], [0, 1, 9, 10]),
    "gamma": ([], [0, 1, 2, 3]),
}
# A folder name with markup: it must reach every form as text.
FOLDERS = ["srv", "<b>&home"]
NOW = START + 10 * DAY + 3 * 3600


def can_fake_hosts():
    return os.geteuid() == 0 and shutil.which("unshare")


def useful(n):
    """Sizes as the reports write them."""
    if n < 0:
        return "0"
    if n < 1024:
        return "%d bytes" % n
    def fixed(value):  # two decimals, halves away from zero
        return str(decimal.Decimal(value).quantize(decimal.Decimal("0.01"), decimal.ROUND_HALF_UP))
    for power, unit in ((2, "KB"), (3, "MB"), (4, "GB")):
        if n < 1024 ** power:
            return fixed(n / 1024 ** (power - 1)) + unit
    return fixed(n / 1024 ** 4) + "TB"


def signed(n):
    return "0" if n == 0 else ("-" if n < 0 else "+") + useful(abs(n))


def day_text(day):
    return (datetime.date(1970, 1, 1) + datetime.timedelta(days=day)).isoformat()


WINDOW_DAYS = 30
DAY_TOLERANCE = 5 / (24 * 60)  # a daily run started a little early still spans a day


def weighted_rate(points):
    """The least-squares slope of (day, size) points, each weighed by the
    time it stands for (half the gap to each neighbour); None without the
    span of a day."""
    n = len(points)
    if n < 2 or points[-1][0] - points[0][0] < 1 - DAY_TOLERANCE:
        return None
    weights = [((points[i][0] - points[i - 1][0]) if i else 0) +
               ((points[i + 1][0] - points[i][0]) if i + 1 < n else 0) for i in range(n)]
    sw = sum(weights)
    mx = sum(w * x for w, (x, _) in zip(weights, points)) / sw
    my = sum(w * y for w, (_, y) in zip(weights, points)) / sw
    sxx = sum(w * (x - mx) ** 2 for w, (x, _) in zip(weights, points))
    if sxx <= 0:
        return None
    return sum(w * (x - mx) * (y - my) for w, (x, y) in zip(weights, points)) / sxx


def forecast_rate(series):
    """(bytes per day, window days) of [(utc, size)] by the forecast's rule:
    the scans of the last 30 days before the newest when they span a day
    (and older scans exist), else every scan."""
    points = [(t / DAY, size) for t, size in series]
    if not points:
        return None, None
    recent = [p for p in points if p[0] >= points[-1][0] - WINDOW_DAYS]
    if len(recent) < len(points):
        rate = weighted_rate(recent)
        if rate is not None:
            return rate, WINDOW_DAYS
    rate = weighted_rate(points)
    return (rate, 0) if rate is not None else (None, None)


def summed_series(folder_scans):
    """A drive's points: at each second one of its folders was scanned (once
    each has been), the sum of every folder's latest size so far; of scans
    in one second the larger counts."""
    events = sorted((r["StartUtc"], k, r["SizeOnDisk"])
                    for k, scans in enumerate(folder_scans) for r in scans)
    latest, out = {}, []
    for i, (t, k, size) in enumerate(events):
        latest[k] = size
        if len(latest) == len(folder_scans) and (i + 1 == len(events) or events[i + 1][0] != t):
            out.append((t, sum(latest.values())))
    return out


def full_forecast(rate, free, latest):
    """(full utc or None, beyond 100 years)."""
    if rate is None or abs(rate) < 0.5 or rate <= 0 or free < 0:
        return None, False
    if free / rate > 100 * 365.25:
        return None, True
    return latest + int(free / rate * DAY), False


def expected_drives(groups):
    """Per computer and drive (the DriveId of each folder's latest scan; a
    folder without one stands alone) its folders and forecast."""
    drives = {}
    for (computer, folder), scans in sorted(groups.items()):
        latest = max(scans, key=lambda r: r["StartUtc"])
        drive = latest.get("DriveId") or ("\1" + folder)
        drives.setdefault((computer, drive), []).append(folder)
    out = {}
    for (computer, drive), folders in drives.items():
        scans = [groups[(computer, f)] for f in folders]
        newest = max((r for ss in scans for r in ss), key=lambda r: r["StartUtc"])
        rate, window = forecast_rate(summed_series(scans))
        if rate is not None and abs(rate) < 0.5:
            rate = 0.0
        full, beyond = full_forecast(rate, newest["DriveFree"], newest["StartUtc"])
        out[(computer, drive)] = {
            "computer": computer, "folders": folders, "rate": rate, "window": window,
            "latest": newest["StartUtc"], "free": newest["DriveFree"], "full": full,
            "beyond": beyond, "mount": newest.get("MountPoint") or folders[0],
            "size": sum(max(ss, key=lambda r: (r["StartUtc"], r["SizeOnDisk"]))["SizeOnDisk"]
                        for ss in scans)}
    return out


def expected_fleet(rows, now, stale_days=2):
    """The fleet's figures computed from the catalogue rows (dicts); each
    folder's scans all have du's figures or none do."""
    rows = shown(rows)
    groups = {}
    for r in rows:
        groups.setdefault((r["Computer"], r["Folder"]), []).append(r)
    drives = expected_drives(groups)
    drive_of = {(d["computer"], f): d for d in drives.values() for f in d["folders"]}
    folders = []
    for (computer, folder), scans in groups.items():
        scans.sort(key=lambda r: r["StartUtc"])
        latest = scans[-1]
        t = latest["StartUtc"]

        def size_before(seconds):
            older = [r for r in scans if r["StartUtc"] <= t - seconds]
            return older[-1]["SizeOnDisk"] if older else None

        rate, window = forecast_rate(summed_series([scans]))
        if rate is not None and abs(rate) < 0.5:
            rate = 0.0
        drive = drive_of[(computer, folder)]
        week, month = size_before(7 * DAY), size_before(30 * DAY)
        folders.append({
            "computer": computer, "folder": folder, "latest_utc": t,
            "latest_local": latest["StartLocal"], "stale": (now - t) / DAY > stale_days,
            "age": (now - t) / DAY, "size": latest["SizeOnDisk"], "bytes": latest["Bytes"],
            "files": latest["Files"], "free": latest["DriveFree"], "total": latest["DriveTotal"],
            "week": None if week is None else latest["SizeOnDisk"] - week,
            "month": None if month is None else latest["SizeOnDisk"] - month,
            "rate": rate, "window": window, "full": drive["full"], "beyond": drive["beyond"],
            "drive_rate": drive["rate"], "scans": len(scans), "files_only": latest["files_only"]})

    def order(f):
        return (not f["stale"], f["latest_utc"] if f["stale"] else 0, f["full"] is None,
                f["full"] or 0, f["computer"], f["folder"])
    folders.sort(key=order)
    computers = {}
    for f in folders:
        c = computers.setdefault(f["computer"], {"folders": 0, "latest": 0, "stale": True,
                                                 "size": 0, "week": None, "month": None,
                                                 "rate": 0.0,
                                                 "full": None})
        c["folders"] += 1
        c["latest"] = max(c["latest"], f["latest_utc"])
        c["stale"] = c["stale"] and f["stale"]
        c["size"] += f["size"]
        for key in ("week", "month"):
            if f[key] is not None:
                c[key] = (c[key] or 0) + f[key]
        c["rate"] += f["rate"] or 0
        if f["full"] is not None and (c["full"] is None or f["full"] < c["full"]):
            c["full"] = f["full"]
    growers = sorted([f for f in folders if f["rate"] and f["rate"] > 0],
                     key=lambda f: -f["rate"])[:10]
    days = {}
    for (computer, folder), scans in groups.items():
        last = {}
        for r in scans:
            if r["StartUtc"] >= now - 365 * DAY:
                d = r["StartUtc"] // DAY
                if d not in last or r["StartUtc"] > last[d]["StartUtc"]:
                    last[d] = r
        for d, r in last.items():
            days.setdefault(d, [0, 0, 0])
            days[d][0] += r["SizeOnDisk"]
            days[d][1] += 1
        # A day the folder was not scanned carries its last size until it is stale.
        every = {}
        for r in scans:
            d = r["StartUtc"] // DAY
            every[d] = max(every.get(d, (0, 0)), (r["StartUtc"], r["SizeOnDisk"]))
        for d in range((now - 365 * DAY) // DAY + 1, now // DAY + 1):
            before = [p for p in every if p < d]
            if d not in every and before and d - max(before) <= stale_days:
                days.setdefault(d, [0, 0, 0])
                days[d][0] += every[max(before)][1]
                days[d][2] += 1
    return folders, computers, growers, sorted(days.items()), drives


def full_text(f, now=None):
    """The drive-full cell: a day already past is flagged as such."""
    rate = f.get("drive_rate", f["rate"])
    if f["full"] is None:
        return "beyond 100 years" if f["beyond"] else (
            "not growing" if rate is not None and rate <= 0 else "unknown")
    day = day_text(f["full"] // DAY)
    return "past (%s)" % day if f["full"] < (now or NOW) else day


def expected_summary(folders, computers, drives, now=None):
    """The counts the page opens with, and the drives that fill soonest."""
    now = now or NOW
    full = [d for d in drives.values() if d["full"] is not None]
    coming = [d["full"] - now for d in full if d["full"] >= now]
    counts = [len(computers), len(folders), len(drives), sum(c["stale"] for c in computers.values()),
              sum(f["stale"] for f in folders), sum(d <= 7 * DAY for d in coming),
              sum(d <= 30 * DAY for d in coming), len(full) - len(coming)]
    soonest = sorted(full, key=lambda d: d["full"])[:10]
    return counts, [(d["computer"], d["mount"], full_text(d, now)) for d in soonest]


def window_rows(rows):
    """The scans a forecast reads: per folder those of the 30 days before its
    latest, and the one before them."""
    groups = {}
    for r in rows:
        groups.setdefault((r["Computer"], r["Folder"]), []).append(r["StartUtc"])
    n = 0
    for times in groups.values():
        inside = [t for t in times if t >= max(times) - WINDOW_DAYS * DAY]
        n += len(inside) + (len(inside) < len(times))
    return n


def gap_rows(rows, now, stale_days=2):
    """The scans the chart reads to carry sizes forward: from the chart's
    first days, of the folders not scanned every day from first to latest."""
    groups = {}
    for r in rows:
        groups.setdefault((r["Computer"], r["Folder"]), []).append(r["StartUtc"])
    since = ((now - 365 * DAY) // DAY + 1 - stale_days) * DAY
    n = 0
    for times in groups.values():
        days = {t // DAY for t in times}
        if len(days) != max(days) - min(days) + 1:
            n += sum(t >= since for t in times)
    return n


def expected_sums(rows):
    """The running sums of catalogue rows: per folder its scans, first and
    latest time; per day each folder's last scan of the day (of scans in one
    second the largest), summed, and the number of such folders."""
    rows = shown(rows)
    folders, last = {}, {}
    for r in rows:
        key, t = (r["Computer"], r["Folder"]), r["StartUtc"]
        n, first, latest = folders.get(key, (0, t, t))
        folders[key] = (n + 1, min(first, t), max(latest, t))
        mark = (t, r["SizeOnDisk"])
        last[(key, t // DAY)] = max(last.get((key, t // DAY), mark), mark)
    days = {}
    for (_, d), (_, size) in last.items():
        days.setdefault(d, [0, 0])
        days[d][0] += size
        days[d][1] += 1
    return (sorted((c, f, n, a, b) for (c, f), (n, a, b) in folders.items()),
            sorted((d, s, n) for d, (s, n) in days.items()))


SUMS_SQL = ('SELECT Computer, Folder, Scans, FirstUtc, LatestUtc FROM "TarveloFolderSums" '
            'WHERE Scans > 0', 'SELECT Day, SizeOnDisk, Folders FROM "TarveloFleetDays" '
            'WHERE Folders > 0')


class FleetTest(harness.TarveloTestCase):
    chromium = html_support.HtmlReportTest.chromium
    check_png = html_support.HtmlReportTest.check_png

    def run_as(self, computer, utc, *args, binary=None):
        """The program as computer `computer` (its own host name) with its
        clock standing at `utc`."""
        script = 'hostname "$1" && shift && exec "$@"'
        proc = subprocess.run(
            ["unshare", "-u", "sh", "-c", script, "sh", computer, binary or harness.BIN, *args],
            capture_output=True, env=self.env_at(utc, ZONE), cwd=self.tmp, timeout=120)
        return harness.Run(proc, self.home)

    def grow(self, root, n):
        with open(os.path.join(root, "f%d.bin" % n), "wb") as f:
            f.write(b"x" * n)

    def fleet_scans(self, store_switches, binary=None, computers=COMPUTERS, folders=FOLDERS):
        """Every computer scans its folders on its days, each a little bigger
        than the time before; the trees' sizes at every scan."""
        sizes = {}
        for ci, (computer, (schema, days)) in enumerate(computers.items()):
            for fi, name in enumerate(folders):
                root = os.path.join(self.tmp, computer, name)
                os.makedirs(root)
                for k, day in enumerate(days):
                    self.grow(root, (ci + 1) * (fi + 1) * (k + 1) * 37000 + fi)
                    when = START + day * DAY + fi * 600 - k * 60
                    run = self.run_as(computer, when, root, *store_switches, *schema,
                                      binary=binary)
                    self.assertEqual(run.code, 0, run.out + run.err)
                    sizes[(computer, root + "/", k)] = sum(
                        os.path.getsize(os.path.join(root, f)) for f in os.listdir(root))
        return sizes

    def fleet(self, names, *switches, binary=None):
        out = os.path.join(self.tmp, "out")
        os.makedirs(out, exist_ok=True)
        paths = [os.path.join(out, n) for n in names]
        for p in paths:
            run = self.run_as("alpha", NOW, "/fleet;" + p, *switches, binary=binary)
            self.assertEqual(run.code, 0, run.out + run.err)
        return paths

    def check_catalogue(self, rows, sizes):
        self.assertEqual(len(rows), len(sizes))
        self.assertEqual(len({r["ScanId"] for r in rows}), len(rows))
        by_group = {}
        for r in rows:
            by_group.setdefault((r["Computer"], r["Folder"]), []).append(r)
        for (computer, folder), scans in by_group.items():
            scans.sort(key=lambda r: r["StartUtc"])
            schema, days = COMPUTERS[computer]
            for k, r in enumerate(scans):
                self.assertEqual(r["Bytes"], sizes[(computer, folder, k)])
                self.assertEqual(r["Files"], k + 1)
                self.assertEqual(r["PathKey"], path_key(folder))
                self.assertEqual(r["TableSchema"], "structured" if schema else "classic")
                # The clock: UTC seconds near the faked start; the local form in Berlin time.
                fi = FOLDERS.index(os.path.basename(folder.rstrip("/")))
                when = START + days[k] * DAY + fi * 600 - k * 60
                self.assertEqual(r["StartUtc"], when, r)
                self.assertEqual(str(r["StartLocal"]), datetime.datetime.fromtimestamp(
                    r["StartUtc"], ZoneInfo(ZONE)).strftime("%Y%m%d%H%M%S"))
                self.assertGreaterEqual(r["DriveTotal"], r["DriveFree"])
                self.assertGreater(r["DriveFree"], 0)
                # Both folders of a computer are on one drive, named with its mount point.
                self.assertEqual((r["DriveId"], r["MountPoint"]),
                                 (scans[0]["DriveId"], scans[0]["MountPoint"]))
                self.assertTrue(r["DriveId"] and r["MountPoint"].endswith("/"), r)
                self.assertEqual(r["HostName"], computer)
                if schema:
                    self.assertEqual((r["FolderTable"], r["SystemTable"]), ("", "QuorvaneSystem"))
                else:
                    self.assertEqual(r["FolderTable"], r["DataTable"] + "F")
                    self.assertTrue(r["DataTable"].endswith(computer), r)

    def csv_sections(self, path):
        with open(path, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        sections, columns = {}, {}
        for row in rows:
            if row[0] == "columns":
                columns[row[1]] = row[2:]
            else:
                # A problem or warning row is one text, with no titles.
                titles = columns.get(row[0], [row[0]])
                sections.setdefault(row[0], []).append(dict(zip(titles, row[1:])))
        return sections

    def check_csv(self, path, expected):
        folders, computers, growers, days, drives = expected
        s = self.csv_sections(path)
        self.assertEqual(int(s["report"][0]["scans"]), sum(f["scans"] for f in folders))
        got = s.get("folder", [])
        self.assertEqual([(r["computer"], r["folder"]) for r in got],
                         [(f["computer"], f["folder"]) for f in folders])
        for r, f in zip(got, folders):
            self.assertEqual(int(r["latest_utc"]), f["latest_utc"])
            self.assertEqual(int(r["latest_local"]), f["latest_local"])
            self.assertEqual(r["stale"], "1" if f["stale"] else "0", f)
            self.assertAlmostEqual(float(r["age_days"]), f["age"], delta=0.006)
            for key, want in (("size_on_disk", f["size"]), ("bytes", f["bytes"]),
                              ("files", f["files"]), ("drive_free", f["free"]),
                              ("drive_total", f["total"]), ("scans", f["scans"])):
                self.assertEqual(int(r[key]), want, key)
            for key, want in (("change_7_days", f["week"]), ("change_30_days", f["month"])):
                self.assertEqual(r[key], "" if want is None else str(want), (key, f))
            if f["rate"] is None:
                self.assertEqual((r["bytes_per_day"], r["rate_window_days"]), ("", ""))
            else:
                self.assertAlmostEqual(int(r["bytes_per_day"]), f["rate"], delta=1)
                self.assertEqual(int(r["rate_window_days"]), f["window"])
            if f["full"] is None:
                self.assertEqual(r["full_utc"], "")
            else:
                self.assertAlmostEqual(int(r["full_utc"]), f["full"], delta=2)
            self.assertEqual(r["files_only"], "1" if f["files_only"] else "0")
        got = {r["computer"]: r for r in s["computer"]}
        self.assertEqual(sorted(got), sorted(computers))
        for name, c in computers.items():
            r = got[name]
            self.assertEqual((int(r["folders"]), int(r["latest_utc"]), r["stale"] == "1",
                              int(r["size_on_disk"]), r["change_7_days"], r["change_30_days"]),
                             (c["folders"], c["latest"], c["stale"], c["size"],
                              "" if c["week"] is None else str(c["week"]),
                              "" if c["month"] is None else str(c["month"])))
            self.assertAlmostEqual(int(r["bytes_per_day"]), c["rate"], delta=2)
        self.assertEqual([(r["computer"], r["folder"]) for r in s["grower"]],
                         [(f["computer"], f["folder"]) for f in growers])
        self.assertEqual([(r["day"], int(r["size_on_disk"]), int(r["folders"]),
                           int(r["carried_folders"])) for r in s["day"]],
                         [(day_text(d), *v) for d, v in days])
        # Each drive forecast from the sum of its folders, over the window.
        got = sorted((r["computer"], r["mount_point"], r) for r in s["drive"])
        want = sorted((d["computer"], d["mount"], d) for d in drives.values())
        self.assertEqual([g[:2] for g in got], [w[:2] for w in want])
        for (_, _, r), (_, _, d) in zip(got, want):
            self.assertEqual((int(r["folders"]), int(r["latest_utc"]), int(r["size_on_disk"]),
                              int(r["drive_free"])),
                             (len(d["folders"]), d["latest"], d["size"], d["free"]), d)
            if d["rate"] is None:
                self.assertEqual(r["bytes_per_day"], "", d)
            else:
                self.assertAlmostEqual(int(r["bytes_per_day"]), d["rate"], delta=1)
                self.assertEqual(int(r["rate_window_days"]), d["window"], d)
            if d["full"] is None:
                self.assertEqual(r["full_utc"], "", d)
            else:
                self.assertAlmostEqual(int(r["full_utc"]), d["full"], delta=2)
        return s

    def row_texts(self, f, page=False):
        """The cells of a folder row as the text and HTML forms show them: a
        figure of the files alone is marked in the page's size cell, at the
        end of the text form's line."""
        local = str(f["latest_local"])
        mark = " (files only)" if page and f["files_only"] else ""
        return [f["computer"], f["folder"],
                "%s-%s-%s %s:%s:%s" % (local[:4], local[4:6], local[6:8], local[8:10],
                                       local[10:12], local[12:]),
                useful(f["size"]) + mark, "-" if f["week"] is None else signed(f["week"]),
                "-" if f["month"] is None else signed(f["month"]),
                "not enough history" if f["rate"] is None else
                "%s per day (%s)" % (signed(round(f["rate"])),
                                     "all scans" if f["window"] == 0 else "%d days" % f["window"]),
                useful(f["free"]), full_text(f)]

    def check_text(self, path, expected):
        folders = expected[0]
        with open(path, encoding="utf-8", newline="") as f:
            lines = f.read().split("\r\n")
        start = lines.index("Folders (what fills first and what went quiet first)") + 3
        for line, f in zip(lines[start:], folders):
            at = 0
            for cell in self.row_texts(f) + (["files only"] if f["files_only"] else []):
                found = line.find(cell, at)
                self.assertGreaterEqual(found, 0, (cell, line))
                at = found + len(cell)
            self.assertEqual("(stale)" in line, f["stale"], line)
        self.assertEqual(lines[start + len(folders)], "")

    def check_page(self, text, page, expected):
        folders = expected[0]
        dom = parse(text)
        rows = table_rows(text, "folders")[1:]
        self.assertEqual(len(rows), len(folders))
        for (cls, cells), f in zip(rows, folders):
            want = self.row_texts(f, page=True)
            self.assertEqual([cells[i] for i in (0, 1, 2, 4, 5, 6, 7, 8, 9)], want)
            self.assertEqual(cls == "stale", f["stale"])
            self.assertEqual(cells[3].endswith("(stale)"), f["stale"])
        counts, soonest = expected_summary(folders, expected[1], expected[4])
        self.assertEqual([int(c) for c in table_rows(text, "summary")[1][1]], counts)
        self.assertEqual([tuple(cells[:3]) for _, cells in table_rows(text, "soonest")[1:]],
                         soonest)
        # The summary opens the page: before every long table.
        self.assertLess(text.index('id="summary"'), text.index('id="folders"'))
        images = dom.attr_values("img", "src")
        self.assertEqual(len(images), 3 if expected[2] else 2)
        for src in images:
            self.check_png(os.path.join(os.path.dirname(page), src))
            w, h, _, _ = png_size(os.path.join(os.path.dirname(page), src))
            self.assertEqual((w, h), (950, 320))

    def check_filled(self, direct, filled):
        """/catalogue's rows against those the runs wrote: the same scans and
        figures, where the old tables hold them."""
        key = lambda r: (r["DataTable"], r["StartLocal"])
        filled = {key(r): r for r in filled}
        self.assertEqual(sorted(filled), sorted(key(r) for r in direct))
        for r in direct:
            f = filled[key(r)]
            same = ["Folder", "PathKey", "TableSchema", "DataTable", "FolderTable", "SystemTable",
                    "StartLocal", "Files", "Folders", "Bytes", "SizeOnDisk"]
            if r["TableSchema"] == "classic":
                same.append("Computer")
            self.assertEqual({k: f[k] for k in same}, {k: r[k] for k in same})
            # From the local time the tables carry, in the zone of the run.
            self.assertLessEqual(abs(f["StartUtc"] - r["StartUtc"]), 1)
            self.assertNotEqual(f["ScanId"], r["ScanId"])

    def check_sums(self, rows, stored_folders, stored_days):
        """The store's running sums against those of its catalogue rows."""
        folders, days = expected_sums(rows)
        self.assertEqual(sorted(tuple(r[:2]) + tuple(int(v) for v in r[2:]) for r in stored_folders),
                         folders)
        self.assertEqual(sorted(tuple(int(v) for v in r) for r in stored_days), days)

    def catalogue_rows(self, database):
        columns = PG_COLUMNS
        rows = sqlite_rows(database, "SELECT %s FROM TarveloScans" % ", ".join(columns))
        return [dict(zip(columns, r)) for r in rows]

    @unittest.skipUnless(can_fake_hosts(), "needs root and unshare")
    def test_fleet_from_the_history_database(self):
        sizes = self.fleet_scans(["/sqlite"])
        database = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        rows = self.catalogue_rows(database)
        self.check_catalogue(rows, sizes)
        expected = expected_fleet(rows, NOW)
        # The stale computer comes first; some changes and forecasts are known.
        self.assertTrue(all(f["stale"] for f in expected[0][:2]))
        self.assertEqual({f["computer"] for f in expected[0][:2]}, {"gamma"})
        self.assertTrue(any(f["week"] is not None for f in expected[0]))
        self.assertTrue(any(f["full"] is not None or f["beyond"] for f in expected[0]))

        text, table, page = self.fleet(["f.txt", "f.csv", "f.htm"])
        self.check_csv(table, expected)
        # The drive of each computer: both folders summed, forecast over the window.
        drives = expected[4]
        self.assertEqual(sorted(len(d["folders"]) for d in drives.values()), [2, 2, 2])
        self.assertTrue(all(d["rate"] for d in drives.values()), drives)
        # Carried until stale: with StaleDays=7 neither alpha's skipped days
        # nor gamma's silence is a drop in the chart, every tree only grows.
        binary = self.private_install()
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Main]\r\nStaleDays=7\r\nDataPath=%s\r\n" % os.path.join(self.home, "quorvane"))
        week = self.fleet(["week.csv"], binary=binary)[0]
        by_week = expected_fleet(rows, NOW, stale_days=7)
        self.check_csv(week, by_week)
        sizes = [v[0] for d, v in by_week[3] if d < NOW // DAY]
        self.assertEqual(sizes, sorted(sizes))
        self.assertGreater(sum(v[2] for _, v in by_week[3]), 0)
        # A store from before the catalogue: /catalogue makes the same rows, once.
        con = sqlite3.connect(database)
        con.execute("DROP TABLE TarveloScans")
        con.commit()
        con.close()
        for added in (len(rows), 0):
            run = self.run_tarvelo("/catalogue", env=self.env(TZ=ZONE))
            self.assertEqual(run.code, 0, run.out + run.err)
            self.assertIn("%d scan%s added" % (added, "" if added == 1 else "s were"), run.out)
        self.check_filled(rows, self.catalogue_rows(database))
        self.check_text(text, expected)
        self.check_page(read(page, "rb").decode("utf-8"), page, expected)
        # One line end throughout, the embedded style and script's too.
        self.assertNotIn(b"\n", read(page, "rb").replace(b"\r\n", b""))
        if CHROMIUM:
            rendered = self.chromium("--dump-dom", "file://" + page).decode("utf-8")
            self.check_page(rendered, page, expected)
            self.assertEqual({t for t, _ in parse(rendered).tags} - PAGE_TAGS, set())

    @unittest.skipIf(browser.missing(), "needs %s" % browser.missing())
    @unittest.skipUnless(can_fake_hosts(), "needs root and unshare")
    def test_first_screen_of_the_three_computers(self):
        """The three computers' page in headless Chromium at 1400 x 900: its
        first screen shows the summary and the drive that the independent
        computation says fills first. The drives of the test machine have room
        for centuries of these trees, so the catalogue says they are nearly
        full, each computer's a little fuller than the next."""
        self.fleet_scans(["/sqlite"])
        database = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        con = sqlite3.connect(database)
        for i, computer in enumerate(COMPUTERS):
            con.execute("UPDATE TarveloScans SET DriveFree = ? WHERE Computer = ?", (2000000 * (i + 1), computer))
        con.commit()
        con.close()
        expected = expected_fleet(self.catalogue_rows(database), NOW)
        soonest = expected_summary(expected[0], expected[1], expected[4])[1]
        self.assertEqual(len(soonest), len(COMPUTERS), soonest)
        page = self.fleet(["f.htm"])[0]
        b = browser.Browser(1400, 900)
        try:
            b.open(page)
            self.assertEqual(tuple(self.first_screen(b)[:3]), soonest[0])
        finally:
            b.close()

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    @unittest.skipUnless(can_fake_hosts(), "needs root and unshare")
    def test_fleet_from_postgresql(self):
        connection, database = fresh_pg_database(self)
        binary = odbc_install(self, connection, data_folder=os.path.join(self.tmp, "data"))
        computers = {"alpha": COMPUTERS["alpha"], "beta": COMPUTERS["beta"]}
        sizes = self.fleet_scans(["/odbc"], binary=binary, computers=computers, folders=FOLDERS[:1])
        rows = pg_catalogue(database)
        self.check_catalogue(rows, sizes)
        # Only the catalogue is new: the scans' own tables are those of each schema.
        tables = set(pg_tables(database, with_catalogue=True))
        named = {r["DataTable"] for r in rows} | {r["FolderTable"] for r in rows} | {
            r["SystemTable"] for r in rows}
        self.assertEqual(tables, (named - {""}) | {"TarveloScans", "TarveloTopFolders"})
        expected = expected_fleet(rows, NOW)
        text, table = self.fleet(["f.txt", "f.csv"], "/odbc", binary=binary)
        self.check_csv(table, expected)
        self.check_text(text, expected)
        # The report made the running sums; a scan stored now adds to them.
        def catalogue():
            return pg_catalogue(database)
        self.check_sums(rows, *(psql(sql, database) for sql in SUMS_SQL))
        root = os.path.join(self.tmp, "alpha", FOLDERS[0])
        self.grow(root, 999999)
        run = self.run_as("alpha", NOW - 3600, root, "/odbc", binary=binary)
        self.assertEqual(run.code, 0, run.out + run.err)
        rows = catalogue()
        self.check_sums(rows, *(psql(sql, database) for sql in SUMS_SQL))
        self.check_csv(self.fleet(["g.csv"], "/odbc", binary=binary)[0], expected_fleet(rows, NOW))
        # A writer of an older version adds catalogue rows only: the report,
        # which counts the catalogue while it reads the sums, finds them short
        # and reads them again once built.
        columns = PG_COLUMNS
        values = [{"ScanId": "md5(ScanId)", "StartUtc": "StartUtc + 60", "SizeOnDisk": "SizeOnDisk + 40960",
                   "DuSizeOnDisk": "DuSizeOnDisk + 40960"}.get(c, c) for c in columns]
        psql('INSERT INTO "TarveloScans" (%s) SELECT %s FROM "TarveloScans" WHERE StartUtc = '
             '(SELECT MAX(StartUtc) FROM "TarveloScans")' % (", ".join(columns), ", ".join(values)), database)
        more = catalogue()
        self.check_csv(self.fleet(["h.csv"], "/odbc", binary=binary)[0], expected_fleet(more, NOW))
        self.check_sums(more, *(psql(sql, database) for sql in SUMS_SQL))
        psql('DROP TABLE "TarveloScans"', database)
        run = self.run_tarvelo("/catalogue", "/odbc", binary=binary, env=self.env(TZ=ZONE))
        self.assertEqual(run.code, 0, run.out + run.err)
        filled = catalogue()
        self.check_filled(rows, filled)
        # Sums left from the dropped catalogue went with it; the filled scans added to them.
        self.check_sums(filled, *(psql(sql, database) for sql in SUMS_SQL))

    def written_catalogue(self):
        """Catalogue rows as many stored scans leave them: a year and more of
        history, folders scanned twice on some days (once twice in the same
        second), one folder quiet for a while."""
        rows, n = [], 0
        # West's /srv/ fills within a week; north went silent with its drive
        # forecast full on a day now past.
        free = {("west", "/srv/"): 10 ** 7, ("north", "/srv/"): 10 ** 6}
        for c, computer in enumerate(("east", "west", "north")):
            for f, folder in enumerate(("/srv/", "/home/")):
                if computer == "north" and f == 1:
                    continue
                size = 10 ** 9 * (c + 1) + f
                for day in list(range(-400, -350, 7)) + list(range(-40, 0)):
                    if c == 1 and f == 1 and -30 < day < -5:
                        continue
                    if computer == "north" and day > -10:
                        continue
                    # Scans of the day: a second one on some days, in the same second once.
                    later = [0] + ([3600] if day % 5 == 0 else []) + ([0] if day == -12 else [])
                    for k, extra in enumerate(later):
                        if not (k and extra == 0):  # the same second holds the same tree
                            size += 10 ** 6 * (2 * c + f + 1) + (day % 3) * 7777
                        n += 1
                        t = NOW + day * DAY + c * 60 + f * 7 + extra
                        rows.append({"ScanId": "%032x" % n, "Computer": computer, "Folder": folder,
                                     "PathKey": path_key(folder), "TableSchema": "classic",
                                     "DataTable": "T%d" % n, "FolderTable": "T%dF" % n,
                                     "SystemTable": "", "StartUtc": t, "StartLocal": 20260101000000 + n,
                                     "DurationMs": 10, "Files": n, "Folders": 1, "Bytes": size,
                                     "SizeOnDisk": size + 4096, "FoldersNotRead": 0,
                                     "DriveTotal": 10 ** 11,
                                     "DriveFree": free.get((computer, folder), 2 * 10 ** 10 - size),
                                     "ProgramVersion": "2.0.5"})
        return rows

    def test_catalogue_from_an_older_version(self):
        """A catalogue written before the fleet report's index, with several
        scans of a folder on some days: the report adds the index and shows
        each folder's last scan of each day once; through PostgreSQL a reader
        who may not create indexes gets the same report."""
        rows = self.written_catalogue()
        expected = expected_fleet(rows, NOW)
        self.assertTrue(any(f["week"] is not None and f["rate"] for f in expected[0]))
        root = self.make_tree({"a.txt": "a"})
        run = self.run_tarvelo(root, "/sqlite")
        self.assertEqual(run.code, 0, run.out + run.err)
        database = history_database(run)
        con = sqlite3.connect(database)
        con.execute("DROP INDEX TarveloScansSize")
        con.execute("CREATE INDEX TarveloScansLatest ON TarveloScans (Computer, Folder, StartUtc)")
        replace_catalogue(con, rows)
        out = os.path.join(self.tmp, "f.csv")
        run = self.run_tarvelo("/fleet;" + out, env=self.env_at(NOW, ZONE))
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        self.check_csv(out, expected)
        # The page opens with the counts and the drives that fill soonest: a
        # day already past flagged, one within a week counted.
        counts, soonest = expected_summary(expected[0], expected[1], expected[4])
        self.assertEqual((counts[5], counts[7]), (1, 1), counts)
        page = os.path.join(self.tmp, "f.htm")
        run = self.run_tarvelo("/fleet;" + page, env=self.env_at(NOW, ZONE))
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        self.check_page(read(page, "rb").decode("utf-8"), page, expected)
        self.assertTrue(soonest[0][2].startswith("past ("), soonest)
        self.assertIn("TarveloScansSize", [r[0] for r in sqlite_rows(
            database, "SELECT name FROM sqlite_master WHERE type = 'index'")])
        # The same file through the SQLite ODBC driver: a data source the
        # report knows nothing particular of, which builds the running sums
        # again with its own grouping.
        self.check_sums(rows, *(sqlite_rows(database, sql) for sql in SUMS_SQL))
        con = sqlite3.connect(database)
        con.execute("DROP TABLE TarveloFolderSums")
        con.execute("DROP TABLE TarveloFleetDays")
        con.commit()
        con.close()
        binary = odbc_install(self, "Driver={SQLite3};Database=%s;" % database)
        out = os.path.join(self.tmp, "odbc.csv")
        run = self.run_tarvelo("/fleet;" + out, "/odbc", binary=binary, env=self.env_at(NOW, ZONE))
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        self.check_csv(out, expected)
        self.check_sums(rows, *(sqlite_rows(database, sql) for sql in SUMS_SQL))
        if not PG_CONNECTION:
            return
        connection, name = fresh_pg_database(self)
        columns = ", ".join(c + (" BIGINT" if isinstance(rows[0][c], int) else " VARCHAR (1024)")
                            for c in CATALOGUE_COLUMNS)
        psql('CREATE TABLE "TarveloScans" (%s)' % columns, name)
        psql('CREATE INDEX "TarveloScansLatest" ON "TarveloScans" (Computer, Folder, StartUtc)',
             name)
        psql('INSERT INTO "TarveloScans" (%s) VALUES %s' % (", ".join(CATALOGUE_COLUMNS), ", ".join(
            "(%s)" % ", ".join(str(r[c]) if isinstance(r[c], int) else "'%s'" % r[c]
                               for c in CATALOGUE_COLUMNS) for r in rows)), name)
        reader = pg_role(self, name, ['GRANT SELECT ON "TarveloScans" TO "%s"'])
        indexes = 'SELECT indexname FROM pg_indexes WHERE tablename = \'TarveloScans\''
        for who, conn in (("reader", connection_as(connection, reader)), ("owner", connection)):
            with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
                f.write("[Main]\r\nuseodbc=1\r\nconnectionstring=%s\r\n" % conn)
            out = os.path.join(self.tmp, who + ".csv")
            run = self.run_tarvelo("/fleet;" + out, "/odbc", binary=binary,
                                   env=self.env_at(NOW, ZONE))
            self.assertEqual((run.code, run.err), (0, ""), run.out)
            self.check_csv(out, expected)
            added = {r[0] for r in psql(indexes, name)} & {"TarveloScansSize", "TarveloScansDay"}
            self.assertEqual(len(added), 2 if who == "owner" else 0, added)

    @unittest.skipIf(browser.missing(), "needs %s" % browser.missing())
    def test_page_sorts_and_filters_in_chromium(self):
        """The page under its own strict policy in headless Chromium: its first
        screen shows the summary and the drive that fills first; a click on a
        heading sorts, the filter box keeps the rows of a computer; FleetRows
        limits the rows with a note of how many more."""
        rows = self.written_catalogue()
        root = self.make_tree({"a.txt": "a"})
        binary = self.install_with(["FleetRows=3"])
        run = self.run_tarvelo(root, "/sqlite", binary=binary)
        self.assertEqual(run.code, 0, run.out + run.err)
        database = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        con = sqlite3.connect(database)
        replace_catalogue(con, rows)
        page = os.path.join(self.tmp, "f.htm")
        run = self.run_tarvelo("/fleet;" + page, binary=binary, env=self.env_at(NOW, ZONE))
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        text = read(page, "rb").decode("utf-8")
        self.assertIn("script-src 'sha256-", text)
        self.assertIn("2 more rows are left out here", text)  # 5 folders, 3 shown
        b = browser.Browser(1400, 900)
        try:
            b.open(page)
            d = b.driver
            self.first_screen(b)
            def column(table, k):
                return [r.find_elements("css selector", "td")[k].text
                        for r in d.find_elements("css selector", "#%s tbody tr" % table)
                        if r.is_displayed()]
            d.find_element("css selector", "#computers thead th").click()
            self.assertEqual(column("computers", 0), ["east", "north", "west"])
            d.find_element("css selector", "#computers thead th").click()
            self.assertEqual(column("computers", 0), ["west", "north", "east"])
            # Size on disk, by its bytes and not its text.
            d.find_elements("css selector", "#computers thead th")[3].click()
            computers = expected_fleet(rows, NOW)[1]
            self.assertEqual(column("computers", 0),
                             sorted(computers, key=lambda name: computers[name]["size"]))
            box = d.find_element("id", "filter")
            note = d.find_element("id", "filternote")
            self.assertFalse(note.is_displayed())
            self.assertIn("rows shown", box.get_attribute("placeholder"))
            box.send_keys("wes")
            self.assertEqual(set(column("computers", 0)), {"west"})
            self.assertEqual(set(column("folders", 0)) - {"west"}, set())
            # The two folder rows left out are not searched, and the page says so.
            self.assertTrue(note.is_displayed())
            self.assertIn("The filter looks only in the rows shown: 2 rows left out", note.text)
            box.clear()
            box.send_keys(" ")
            box.send_keys("\b")
            self.assertFalse(note.is_displayed())
        finally:
            b.close()

    def first_screen(self, b):
        """The page open in `b` shows on its first screen the summary and the
        drive that fills first; that drive's row, as the texts of its cells."""
        d = b.driver
        self.assertEqual([e for e in b.console() if e["level"] == "SEVERE"], [])
        self.assertTrue(d.execute_script(
            "var r = document.getElementById('summary').getBoundingClientRect();"
            "return r.top >= 0 && r.bottom <= window.innerHeight;"))
        first = d.find_element("css selector", "#soonest tbody tr")
        self.assertTrue(d.execute_script(
            "return arguments[0].getBoundingClientRect().bottom <= window.innerHeight;", first))
        return [cell.text for cell in first.find_elements("css selector", "td")]

    def fleet_run(self, binary, out, database):
        """/fleet from the history database, checked against its catalogue
        rows; the rows it read, and whether it built the running sums."""
        logs = os.path.join(os.path.dirname(binary), "logs")
        before = set(os.listdir(logs)) if os.path.isdir(logs) else set()
        run = self.run_tarvelo("/fleet;" + out, binary=binary, env=self.env_at(NOW, ZONE))
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        log = "".join(read(os.path.join(logs, name)) for name in set(os.listdir(logs)) - before)
        rows = self.catalogue_rows(database)
        self.check_csv(out, expected_fleet(rows, NOW))
        self.check_sums(rows, *(sqlite_rows(database, sql) for sql in SUMS_SQL))
        return int(re.search(r"Fleet report: (\d+) rows read", log).group(1)), "Fleet sums built" in log

    def test_running_sums_keep_up_with_the_catalogue(self):
        """/fleet builds running sums beside a catalogue written without them;
        each stored scan then adds to them, so later reports read a row per
        folder and per chart day, the same number however long the history
        grows, and every figure stays the catalogue's."""
        binary = self.private_install()
        root = self.make_tree({"a.txt": "a"})
        run = self.run_tarvelo(root, "/sqlite", binary=binary, env=self.env_at(NOW - 3 * DAY, ZONE))
        self.assertEqual(run.code, 0, run.out + run.err)
        database = history_database(run)
        written = self.written_catalogue()
        # A folder scanned on the chart's first day only before the chart begins.
        for k, t in enumerate((NOW - 365 * DAY - 3600, NOW - 300 * DAY)):
            written.append(dict(written[0], ScanId="%032x" % (5 * 10 ** 5 + k), Folder="/opt/",
                                StartUtc=t))
        insert = "INSERT INTO TarveloScans (%s) VALUES (%s)" % (
            ", ".join(CATALOGUE_COLUMNS), ", ".join("?" * len(CATALOGUE_COLUMNS)))
        con = sqlite3.connect(database)
        con.executemany(insert, [[r[k] for k in CATALOGUE_COLUMNS] for r in written])
        con.commit()
        con.close()
        out = os.path.join(self.tmp, "f.csv")
        read_rows, built = self.fleet_run(binary, out, database)
        self.assertTrue(built)
        self.assertGreater(read_rows, len(written))
        # Scans stored from now on add to the sums: two on one day, one the next.
        for k, when in enumerate((NOW - 2 * DAY, NOW - 2 * DAY + 60, NOW - DAY)):
            self.grow(root, 5000 * (k + 1))
            run = self.run_tarvelo(root, "/sqlite", binary=binary, env=self.env_at(when, ZONE))
            self.assertEqual(run.code, 0, run.out + run.err)
        read_rows, built = self.fleet_run(binary, out, database)
        self.assertFalse(built)
        rows = self.catalogue_rows(database)
        folders, _, _, days, _ = expected_fleet(rows, NOW)
        # A row per folder and per day, the scans of each folder's forecast window,
        # and the chart's scans of a folder that skipped a day.
        self.assertLessEqual(read_rows, len(folders) + len(days) + window_rows(rows) +
                             gap_rows(rows, NOW) + 3)
        # Ten times the history, all before the chart's year, written without
        # the sums (as an older version writes): built once more, then read
        # as before.
        older = []
        for r in written[:len(written) // 2]:
            for k in range(10):
                older.append(dict(r, ScanId="%032x" % (10 ** 6 + len(older)),
                                  StartUtc=r["StartUtc"] - (400 + k) * DAY))
        con = sqlite3.connect(database)
        con.executemany(insert, [[r[k] for k in CATALOGUE_COLUMNS] for r in older])
        con.commit()
        con.close()
        self.assertTrue(self.fleet_run(binary, out, database)[1])
        self.assertEqual(self.fleet_run(binary, out, database), (read_rows, False))

    def check_scan_dated_after_the_report(self, switches, catalogue, binary=None):
        """A computer whose clock was ten years ahead for one scan (a wrong
        BIOS clock): the report leaves that scan out of the latest size,
        changes, rate and forecast of its folder (the figures are those of the
        other scans), leaves out a folder scanned only then, and names both
        in one warning each."""
        root = self.make_tree({"a.txt": "a"})
        lost = self.make_tree({"b.txt": "b"}, root=os.path.join(self.tmp, "lost"))
        ahead = START + 3650 * DAY
        for k, (when, folder) in enumerate([(START, root), (START + DAY, root), (ahead, root),
                                            (ahead + 60, lost), (START + 2 * DAY, root),
                                            (START + 3 * DAY, root)]):
            self.grow(folder, 40000 * (k + 1) if when < ahead else 10 ** 7)
            run = self.run_tarvelo(folder, *switches, binary=binary, env=self.env_at(when, ZONE))
            self.assertEqual(run.code, 0, run.out + run.err)
        now = START + 3 * DAY + 3600
        expected = expected_fleet([r for r in catalogue() if r["StartUtc"] < ahead], now)
        self.assertEqual([(f["folder"], f["scans"]) for f in expected[0]], [(root + "/", 4)])
        self.assertGreater(expected[0][0]["rate"], 0)
        out = os.path.join(self.tmp, "f.csv")
        for sums in ("built", "read"):  # the first report builds the fleet sums
            with self.subTest(sums=sums):
                run = self.run_tarvelo("/fleet;" + out, *switches[:1], binary=binary,
                                       env=self.env_at(now, ZONE))
                self.assertEqual(run.code, 0, run.out + run.err)
                folder = expected[0][0]
                self.assertEqual([(r["folder"], int(r["latest_utc"]), int(r["size_on_disk"]))
                                  for r in self.csv_sections(out)["folder"]],
                                 [(folder["folder"], folder["latest_utc"], folder["size"])])
                s = self.check_csv(out, expected)
                warnings = [w for w in run.err.splitlines() if "dated after this run" in w]
                self.assertEqual(len(warnings), 2, run.err)
                self.assertIn('1 scan of "%s/" of computer "' % root, warnings[0] + warnings[1])
                self.assertIn('1 scan of "%s/" of computer "' % lost, warnings[0] + warnings[1])
                self.assertIn("(2036-02-", warnings[0])
                self.assertEqual(sorted(r["warning"] for r in s["warning"]),
                                 sorted(w.split("fleet report: ", 1)[1] for w in warnings))

    def test_a_scan_dated_after_the_report_anchors_nothing(self):
        database = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        self.check_scan_dated_after_the_report(["/sqlite"], lambda: self.catalogue_rows(database))

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_a_scan_dated_after_the_report_anchors_nothing_in_postgresql(self):
        connection, database = fresh_pg_database(self)
        binary = odbc_install(self, connection, data_folder=os.path.join(self.tmp, "data"))
        self.check_scan_dated_after_the_report(["/odbc", "/dbstructured"], lambda: pg_catalogue(database), binary)

    @unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
    def test_a_writer_without_rights_on_the_sums_still_stores_its_scan(self):
        """A computer that may add catalogue rows but not update the running
        sums stores its scan all the same (exit 0, nothing on stderr); the
        next report sees the sums fall short and builds them again."""
        connection, name = fresh_pg_database(self)
        binary = odbc_install(self, connection, data_folder=os.path.join(self.tmp, "data"))
        root = self.make_tree({"a.txt": "a" * 100})
        for args in ([root, "/odbc", "/dbstructured"], ["/fleet;" + os.path.join(self.tmp, "f.csv"),
                                                        "/odbc"]):
            run = self.run_tarvelo(*args, binary=binary, env=self.env_at(NOW - DAY, ZONE))
            self.assertEqual((run.code, run.err), (0, ""), run.out)
        writer = pg_role(self, name, ['GRANT SELECT, INSERT ON ALL TABLES IN SCHEMA public TO "%s"',
                                      'GRANT CREATE ON SCHEMA public TO "%s"'])
        ini = os.path.join(os.path.dirname(binary), "custom.ini")
        owner_ini = read(ini)
        with open(ini, "w") as f:
            f.write(owner_ini.replace(connection, connection_as(connection, writer)))
        self.grow(root, 5000)
        run = self.run_tarvelo(root, "/odbc", "/dbstructured", binary=binary, env=self.env_at(NOW, ZONE))
        self.assertEqual((run.code, run.err), (0, ""), run.out)
        rows = pg_catalogue(name)
        self.assertEqual(len(rows), 2)
        self.assertEqual(psql('SELECT Scans FROM "TarveloFolderSums"', name), [["1"]])
        with open(ini, "w") as f:
            f.write(owner_ini)
        out = self.fleet(["g.csv"], "/odbc", binary=binary)[0]
        self.check_csv(out, expected_fleet(rows, NOW))
        self.check_sums(rows, *(psql(sql, name) for sql in SUMS_SQL))

    def install_with(self, ini_lines):
        """A private install whose custom.ini holds these [Main] lines and
        shares the default data folder."""
        binary = self.private_install()
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Main]\r\n%sDataPath=%s\r\n" % ("".join(l + "\r\n" for l in ini_lines),
                                                   os.path.join(self.home, "quorvane")))
        return binary

    @unittest.skipUnless(can_fake_hosts(), "needs root and unshare")
    def test_two_hosts_with_one_short_name(self):
        """web01.dc1.example and web01.dc2.example both write as "web01": the
        report warns (standard error and page) naming both; ComputerName
        gives the second a name of its own, and the full host name is kept."""
        hosts = ["web01.dc1.example", "web01.dc2.example"]
        for k, host in enumerate(hosts):
            root = self.make_tree({"h%d.txt" % k: "x" * (100 + k)})
            for day in (0, 1):
                run = self.run_as(host, START + day * DAY + k * 60, root, "/sqlite")
                self.assertEqual(run.code, 0, run.out + run.err)
        database = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        rows = self.catalogue_rows(database)
        self.assertEqual({(r["Computer"], r["HostName"]) for r in rows},
                         {("web01", h) for h in hosts})
        page = os.path.join(self.tmp, "f.htm")
        run = self.run_as(hosts[0], START + 2 * DAY, "/fleet;" + page)
        self.assertEqual(run.code, 0, run.out + run.err)
        warning = 'computer "web01" is written by 2 hosts'
        self.assertIn("tarvelo: fleet report: " + warning, run.err)
        for h in hosts:
            self.assertIn(h, run.err)
        self.assertIn(warning.replace('"', "&quot;"), read(page, "rb").decode("utf-8"))
        # With a name of its own the second host's scans are its own.
        binary = self.install_with(["ComputerName=web01-dc2"])
        root = self.make_tree({"own.txt": "y"})
        run = self.run_as(hosts[1], START + 2 * DAY, root, "/sqlite", binary=binary)
        self.assertEqual(run.code, 0, run.out + run.err)
        newest = max(self.catalogue_rows(database), key=lambda r: r["StartUtc"])
        self.assertEqual((newest["Computer"], newest["HostName"]), ("web01-dc2", hosts[1]))
        self.assertTrue(newest["DataTable"].endswith("web01-dc2"), newest)

    def test_settings_the_fleet_report_cannot_take(self):
        """A StaleDays or ComputerName it cannot take is named and nothing is
        written (exit 2), also when /fleet is all the run does."""
        cases = [("StaleDays=abc", '"StaleDays": "abc"'), ("StaleDays=1.5", '"StaleDays": "1.5"'),
                 ("StaleDays=-3", '"StaleDays": "-3"'),
                 ("ComputerName=web/01", '"ComputerName": "web/01" cannot name')]
        for line, named in cases:
            with self.subTest(line=line):
                binary = self.install_with([line])
                out = os.path.join(self.tmp, "f.csv")
                for args in (["/fleet;" + out], [self.make_tree({"a": "a"}), "/sqlite"]):
                    run = self.run_tarvelo(*args, binary=binary)
                    self.assertEqual(run.code, 2, run.out + run.err)
                    self.assertIn(named, run.err)
                self.assertFalse(os.path.exists(out))
                shutil.rmtree(os.path.dirname(binary))

    def test_catalogue_0_leaves_the_catalogue_out(self):
        binary = self.private_install()
        data = os.path.join(self.tmp, "data")
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Main]\r\nCatalogue=0\r\nDataPath=%s\r\n" % data)
        root = self.make_tree({"a.txt": "a" * 10, "sub/": {"b.txt": "b"}})
        run = self.run_tarvelo(root, "/sqlite", binary=binary)
        self.assertEqual(run.code, 0, run.out + run.err)
        tables = sqlite_tables(os.path.join(data, "FolderHistory", "Database", "Quorvane.db"),
                               with_catalogue=True)
        self.assertEqual(len(tables), 2, tables)
        self.assertNotIn("TarveloScans", tables)
        # Without a catalogue the fleet report says how to get one, and fails.
        out = os.path.join(self.tmp, "f.txt")
        run = self.run_tarvelo("/fleet;" + out, binary=binary)
        self.assertEqual(run.code, 1, run.out + run.err)
        self.assertIn("tarvelo: fleet report: no scan catalogue", run.err)
        self.assertIn("/catalogue", read(out))


PAGE_TAGS = {"html", "head", "title", "meta", "style", "body", "h1", "h2", "table", "thead", "tbody", "tr",
             "th", "td", "p", "img", "input", "script", "br"}


class Tables(html.parser.HTMLParser):
    """The rows of each table with an id: (row class, [cell texts])."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.current, self.cell = {}, None, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table" and "id" in a:
            self.current = self.tables.setdefault(a["id"], [])
        elif tag == "tr" and self.current is not None:
            self.current.append((a.get("class"), []))
        elif tag in ("td", "th") and self.current is not None:
            self.cell = []

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.current[-1][1].append("".join(self.cell))
            self.cell = None
        elif tag == "table":
            self.current = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def replace_catalogue(con, rows):
    """Puts `rows` in place of every catalogue row of an SQLite store and closes it."""
    con.execute("DELETE FROM TarveloScans")
    con.executemany("INSERT INTO TarveloScans (%s) VALUES (%s)" % (
        ", ".join(CATALOGUE_COLUMNS), ", ".join("?" * len(CATALOGUE_COLUMNS))),
        [[r[k] for k in CATALOGUE_COLUMNS] for r in rows])
    con.commit()
    con.close()


def table_rows(text, table_id):
    t = Tables()
    t.feed(text)
    t.close()
    return t.tables.get(table_id, [])


if __name__ == "__main__":
    harness.main()
