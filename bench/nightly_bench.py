#!/usr/bin/env python3
"""Nightly-run benchmark: `tarvelo TREE /sqlite /htm /xml /csv{1} /ncdu /growth /o`
on a synthetic tree (bench/scan_bench.py builds it) whose history already
holds one earlier scan, as a nightly run finds it. Every timed run starts
from the same history (a copy of the database after the earlier scan) and
no reports; the floor walker (bench/floor_walk.c) runs alternating with it.
Reports the wall time against the floor, the peak memory, and each step's
share of the run from the "Step ... took ... s" lines of the run's log.

    python3 bench/nightly_bench.py [--bin build/tarvelo [--bin other/tarvelo]] [--entries 1000000] [--runs 5]
                                   [--tree /cache/tree-1M]   # kept: built only when missing
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_bench import build_floor, build_tree, median, timed  # noqa: E402

REPORTS = ["/sqlite", "/htm", "/xml", "/csv{1}", "/ncdu", "/growth", "/o"]
STEP = re.compile(r"\[Step (.+) took ([0-9.]+) s\]")


def log_folders(binary, home):
    return [os.path.join(os.path.dirname(binary), "logs"), os.path.join(home, ".state", "tarvelo", "logs")]


def logs(folders):
    found = set()
    for folder in folders:
        if os.path.isdir(folder):
            found.update(os.path.join(folder, name) for name in os.listdir(folder))
    return found


def step_times(log):
    steps = {}
    with open(log, errors="replace") as f:
        for line in f:
            m = STEP.search(line)
            if m:
                steps[m.group(1)] = steps.get(m.group(1), 0.0) + float(m.group(2))
    return steps


def disk_use(folder):
    total = 0
    for top, _, names in os.walk(folder):
        for name in names:
            try:
                total += os.lstat(os.path.join(top, name)).st_blocks * 512
            except OSError:
                pass
    return total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", action="append",
                    help="the program (build/tarvelo); given twice or more, each is timed in turn")
    ap.add_argument("--entries", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--tree", help="a cache folder for the tree, kept (built when missing)")
    args = ap.parse_args()
    binaries = [os.path.abspath(b) for b in (args.bin or [os.path.join(here, "..", "build", "tarvelo")])]

    home = tempfile.mkdtemp(prefix="tarvelo-nightly-home-", dir="/tmp")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(home, ".state"))
    own_tree = not args.tree
    root = args.tree or tempfile.mkdtemp(prefix="tarvelo-nightly-%d-" % args.entries, dir="/tmp")
    folders = sorted({f for b in binaries for f in log_folders(b, home)})
    made_logs = set()
    try:
        if own_tree or not os.path.isdir(root) or not os.listdir(root):
            os.makedirs(root, exist_ok=True)
            t0 = time.perf_counter()
            n = build_tree(root, args.entries)
            print("tree of %d entries built in %.1f s, %.1f MB on disk" %
                  (n, time.perf_counter() - t0, disk_use(root) / 1e6), flush=True)
        else:
            n = args.entries
            print("tree %s reused (%d entries)" % (root, n))
        floor = build_floor(home)
        nightly = {("tarvelo" if len(binaries) == 1 else "tarvelo %d" % (k + 1)): [b, root] + REPORTS
                   for k, b in enumerate(binaries)}
        print("machine: %d processors, load average %.2f %.2f %.2f" % ((os.cpu_count(),) + os.getloadavg()))

        # The earlier scan: the history every timed run starts from.
        before = logs(folders)
        timed([binaries[0], root] + REPORTS, env)
        made_logs |= logs(folders) - before
        history = [os.path.join(home, name) for name in os.listdir(home) if name not in (".state",
                                                                                         "floor_walk")]

        def reset():
            for path in history:
                if os.path.isdir(path):
                    shutil.rmtree(path)
                elif os.path.exists(path):
                    os.unlink(path)
            for path in saved:
                dest = os.path.join(home, os.path.basename(path))
                shutil.copytree(path, dest) if os.path.isdir(path) else shutil.copy2(path, dest)

        # Keep the history of the earlier scan, drop its reports.
        saved_home = tempfile.mkdtemp(prefix="tarvelo-nightly-saved-", dir="/tmp")
        for path in history:
            shutil.move(path, saved_home)
        for top, dirs, _ in os.walk(saved_home):
            for d in list(dirs):
                if d == "Reports":
                    shutil.rmtree(os.path.join(top, d))
                    dirs.remove(d)
        saved = [os.path.join(saved_home, name) for name in os.listdir(saved_home)]
        history = [os.path.join(home, os.path.basename(p)) for p in saved]

        timed([floor, root], env)  # warm
        programs = ["floor"] + ["tarvelo" if len(binaries) == 1 else "tarvelo %d" % (k + 1)
                                for k in range(len(binaries))]
        wall = {p: [] for p in programs}
        peak = {p: 0 for p in programs}
        steps = {p: [] for p in programs}
        for r in range(args.runs):
            for which in (programs if r % 2 == 0 else list(reversed(programs))):
                if which == "floor":
                    wall["floor"].append(timed([floor, root], env)[0])
                    continue
                reset()
                before = logs(folders)
                t, _, _, m = timed(nightly[which], env)
                new = logs(folders) - before
                made_logs.update(new)
                wall[which].append(t)
                peak[which] = max(peak[which], m)
                run_steps = {}
                for log in new:
                    run_steps.update(step_times(log))
                steps[which].append(run_steps)
        reports_use = disk_use(home)
        base = median(wall["floor"])
        print("  %-24s %9s %7s   (medians of %d runs, alternating)" % ("program", "wall s", "/floor", args.runs))
        print("  %-24s %9.3f %7.2f" % ("floor (C, 1 thread)", base, 1.0))
        for k, which in enumerate(programs[1:]):
            w = median(wall[which])
            print("  %-24s %9.3f %7.2f   peak %.1f MB, %.0f bytes/entry   %s" %
                  (which, w, w / base, peak[which] / 1e6, peak[which] / n, binaries[k]))
        if len(programs) > 2:
            first = median(wall[programs[1]])
            for which in programs[2:]:
                print("  %s / %s: %.3f" % (programs[1], which, first / median(wall[which])))
        for which in programs[1:]:
            runs = steps[which]
            names = [name for name in runs[0] if name != "run"] if runs else []
            if not names:
                continue
            run = median([r.get("run", 0.0) for r in runs]) or median(wall[which])
            print("  %-24s %9s %7s   (run %.3f s by its own timing)" % ("step of " + which, "s", "share", run))
            for name in names:
                v = median([r.get(name, 0.0) for r in runs])
                over = v / run > 0.10 and name not in ("walk", "database")
                print("  %-24s %9.3f %6.1f%%%s" % (name, v, 100 * v / run, "  > 10%" if over else ""))
            rest = run - sum(median([r.get(name, 0.0) for r in runs]) for name in names)
            print("  %-24s %9.3f %6.1f%%" % ("(start-up, freeing, rest)", rest, 100 * rest / run))
        print("  history and reports of one run: %.1f MB on disk; load average now %.2f" %
              (reports_use / 1e6, os.getloadavg()[0]), flush=True)
    finally:
        shutil.rmtree(home, True)
        if "saved_home" in locals():
            shutil.rmtree(saved_home, True)
        for log in made_logs:
            try:
                os.unlink(log)
            except OSError:
                pass
        if own_tree:
            shutil.rmtree(root, True)


if __name__ == "__main__":
    main()
