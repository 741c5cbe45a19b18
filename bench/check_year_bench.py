#!/usr/bin/env python3
"""A year of five-minute checks: what one `/check` and one `/prom` run cost
after a day of them (288 scans) and after a year (105,120), with the clock
fixed by libfaketime at the next five-minute step.

The history is made, not waited for: one real `/check /sqlite:totals` run
writes the folder-history file and the catalogue row, and its record and row
are then repeated every five minutes back over the length asked (the bytes
growing a little each time), as the checks would have left them. Each
measured run is `TREE /check /sqlite:totals` or `TREE /prom;FILE
/sqlite:totals`, as a monitoring system would start it; the floor is the
same check of the same tree with no history at all. Shown: the processor
time (user + system) and the peak memory of each run, medians of RUNS, and
the ratio to day 1. The machine is shared and noisy: only ratios hold.

With --growth the measured run is `TREE /growth;FILE.csv /sqlite` (the
nightly growth report of a folder also checked every five minutes), after
one `TREE /sqlite` scan as with --treemap.

With --treemap the measured run is `TREE /treemap;FILE /sqlite` instead, a
page coloured by the growth since the scan before: after the same history of
checks one `TREE /sqlite` run stores a scan with its detail, the one before
each measured run (which stores its own).

    python3 bench/check_year_bench.py [--bin build/tarvelo] [--runs 5] [--days 1,30,365] [--treemap | --growth]
"""
import argparse
import os
import re
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

STEP = 300  # five minutes
START = 1767236400  # 2026-01-01 03:00 UTC
FAKETIME = next((os.path.join(d, "faketime", "libfaketimeMT.so.1") for d in
                 ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib")
                 if os.path.exists(os.path.join(d, "faketime", "libfaketimeMT.so.1"))), None)


def environment(home, when):
    return dict(os.environ, HOME=home, TZ="UTC", LD_PRELOAD=FAKETIME, FAKETIME_FMT="%s",
                FAKETIME=str(when), FAKETIME_DONT_FAKE_MONOTONIC="1", FAKETIME_NO_CACHE="1")


def measured(tarvelo, home, when, *args):
    env = environment(home, when)
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)
        os.execve(tarvelo, [tarvelo, *args], env)
    _, status, usage = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    if code != 0:  # no threshold is given: a check that ran answers OK
        sys.exit("tarvelo %s failed (%d)" % (" ".join(args), code))
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def make_history(tarvelo, home, tree, scans):
    """`scans` checks five minutes apart, the last at START + (scans - 1) * STEP."""
    last = START + (scans - 1) * STEP
    subprocess.run([tarvelo, tree, "/check", "/sqlite:totals"], env=environment(home, last),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for root, _, files in os.walk(home):
        for name in files:
            if name.endswith(".qvfh"):
                qvfh = os.path.join(root, name)
            if name.endswith(".db") and "Spool" not in name:
                database = os.path.join(root, name)
    with open(qvfh, "rb") as f:
        head, record = f.read().split(b"\r\n", 1)
    fis = int(re.search(rb"FIS:(\d+)", record).group(1))
    sod = int(re.search(rb"SOD:(\d+)", record).group(1))
    with open(qvfh, "wb") as f:
        f.write(head + b"\r\n")
        for i in range(scans):
            when = START + i * STEP
            stamp = time.gmtime(when)
            text = record
            text = re.sub(rb"DAT:[^\r]*", b"DAT:" + time.strftime(
                "%Y/%m/%d %H:%M:%S", stamp).encode(), text)
            text = re.sub(rb"DAX:\d+", b"DAX:" + time.strftime(
                "%Y%m%d%H%M%S", stamp).encode(), text)
            # Ten bytes more a check, up to the real run's figures.
            text = re.sub(rb"FIS:\d+", b"FIS:%d" % (fis - (scans - 1 - i) * 10), text)
            text = re.sub(rb"SOD:\d+", b"SOD:%d" % (sod - (scans - 1 - i) * 10), text)
            f.write(text)
    db = sqlite3.connect(database)
    columns = [row[1] for row in db.execute("PRAGMA table_info(TarveloScans)")]
    changed = {
        "ScanId": "ScanId || '-' || n.i",
        "StartUtc": "StartUtc - n.i * %d" % STEP,
        "StartLocal": "CAST(strftime('%%Y%%m%%d%%H%%M%%S', StartUtc - n.i * %d, 'unixepoch') AS INTEGER)"
                      % STEP,
        "Bytes": "Bytes - n.i * 10",
        "SizeOnDisk": "SizeOnDisk - n.i * 10",
    }
    select = ", ".join(changed.get(c, c) for c in columns)
    db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
               "INSERT INTO TarveloScans (%s) SELECT %s FROM TarveloScans, n" % (scans - 1, ", ".join(columns), select))
    db.commit()
    db.close()
    return last + STEP


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default="build/tarvelo")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--days", default="1,30,365")
    parser.add_argument("--treemap", action="store_true", help="measure /treemap /sqlite, not /check and /prom")
    parser.add_argument("--growth", action="store_true", help="measure /growth /sqlite, not /check and /prom")
    args = parser.parse_args()
    if not FAKETIME:
        sys.exit("libfaketime is needed (scripts/install-deps.sh --test)")
    tarvelo = os.path.abspath(args.bin)
    work = tempfile.mkdtemp(prefix="check_year_")
    try:
        tree = os.path.join(work, "tree")
        os.makedirs(os.path.join(tree, "logs"))
        for i in range(50):
            with open(os.path.join(tree, "logs", "f%d.log" % i), "wb") as f:
                f.truncate(1000 * i)
        floor_home = os.path.join(work, "floor")
        os.makedirs(floor_home)
        if args.treemap:
            runs = (("treemap", ["/treemap;" + os.path.join(work, "t.htm"), "/sqlite"]),)
        elif args.growth:
            runs = (("growth", ["/growth;" + os.path.join(work, "g.csv"), "/sqlite"]),)
        else:
            runs = (("check", ["/check", "/sqlite:totals"]),
                    ("prom", ["/prom;" + os.path.join(work, "m.prom"), "/sqlite:totals"]))
        rows = []
        base = None
        for day in [int(d) for d in args.days.split(",")]:
            home = os.path.join(work, "home%d" % day)
            os.makedirs(home)
            when = make_history(tarvelo, home, tree, day * 288)
            size = sum(os.path.getsize(os.path.join(r, n)) for r, _, fs in os.walk(home)
                       for n in fs if n.endswith(".qvfh"))
            line = {"day": day, "scans": day * 288, "qvfh MB": size / 1e6}
            if args.treemap or args.growth:
                measured(tarvelo, home, when, tree, "/sqlite")
                when += STEP
            for name, switches in runs:
                cpu, mem, floor_cpu, floor_mem = [], [], [], []
                for i in range(args.runs):
                    c, m = measured(tarvelo, home, when + i * STEP, tree, *switches)
                    cpu.append(c)
                    mem.append(m)
                    shutil.rmtree(floor_home)
                    os.makedirs(floor_home)
                    c, m = measured(tarvelo, floor_home, when + i * STEP, tree, *switches)
                    floor_cpu.append(c)
                    floor_mem.append(m)
                line[name] = (statistics.median(cpu), statistics.median(mem),
                              statistics.median(floor_cpu), statistics.median(floor_mem))
            rows.append(line)
            if base is None:
                base = line
        print("| day | scans | history file | run | CPU s | floor CPU s | CPU ÷ day 1 | peak MB | floor MB | MB ÷ day 1 |")
        print("|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|")
        for line in rows:
            for name, _ in runs:
                cpu, mem, fcpu, fmem = line[name]
                print("| %d | %d | %.1f MB | /%s | %.3f | %.3f | %.2f | %.1f | %.1f | %.2f |" % (
                    line["day"], line["scans"], line["qvfh MB"], name, cpu, fcpu,
                    cpu / base[name][0], mem, fmem, mem / base[name][1]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
