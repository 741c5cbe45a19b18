#!/usr/bin/env python3
"""Duplicate-finding benchmark: builds a tree of files with real content (by
default 200,000 files, 25 % of them copies in groups of 2 to 50, sizes from
1 KB to 50 MB, most small, a few GB in all), then times in one run, each
after the page cache is dropped (where the system allows it; the table says
whether it did):

  tarvelo TREE /o /dupes;FILE     first run (no hash cache) and second run
  tarvelo TREE /o                 the scan alone, for its share
  floor_walk TREE                 the bare walk (bench/floor_walk.c, built
                                  here): what no second run can go below
  floor_dupes TREE                the bare search on one thread (bench/
                                  floor_dupes.c): walk, edges, whole files
  jdupes -r -q TREE, rdfind -dryrun true TREE, fdupes -r -q TREE

and checks that tarvelo's groups equal jdupes' (files named by device and
inode). The second run is shown whole and beyond the scan alone (its
duplicate stage: the cache read and every file looked up in it). tarvelo's runs are repeated (--runs, the median shown; the first run
each time without the hash cache), the peers' are long and run once. Peers that are not installed are named and left out. The tree is
deleted at the end unless --keep.

With --page-cache-only it also times, in turns, the scan alone and the
second run after dropping the page cache only (file contents and folder
blocks), with the kernel's inode and name caches kept: the night after a day
of other work, where the default (the inode and name caches dropped too) is
the night after a reboot.

With --threads 2,4,8,... it also times, in turns, the second run and the
scan alone with /threads:N for each N (cold, as above): whether more threads
hide the disk's latency in a cold walk.

    python3 bench/dupes_bench.py [--bin build/tarvelo] [--files 200000] [--total-gb 3]
                                 [--tree /var/tmp/dupes-tree] [--keep] [--threads 2,3,4,8,16,32]
"""
import argparse
import csv
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

MIN_SIZE, MAX_SIZE = 1000, 50_000_000


def plan_tree(files, k, seed):
    """(size, offset) per file, copies sharing one: sizes 1 KB * 50000^(u^k),
    u uniform, so most files are small and a few large."""
    import math
    rnd = random.Random(seed)
    span = math.log(MAX_SIZE / MIN_SIZE)

    def sample():
        return int(MIN_SIZE * math.exp(span * rnd.random() ** k))

    plan = []
    copies = int(files * 0.25)
    while copies >= 2:
        n = min(copies, rnd.choice([2] * 8 + [3] * 4 + [4, 5, 8, 12, 20, 50]))
        if n < 2:
            break
        plan += [(sample(), rnd.randrange(MAX_SIZE))] * n
        copies -= n
    while len(plan) < files:
        plan.append((sample(), rnd.randrange(MAX_SIZE)))
    rnd.shuffle(plan)
    return plan


def build_tree(root, files, total_bytes, seed=7):
    # The exponent whose plan comes nearest the total asked: a few large
    # copies weigh more than any mean says.
    lo, hi = 0.0, 12.0  # log2 of the exponent
    for _ in range(14):
        mid = (lo + hi) / 2
        if sum(s for s, _ in plan_tree(files, 2 ** mid, seed)) > total_bytes:
            lo = mid
        else:
            hi = mid
    plan = plan_tree(files, 2 ** hi, seed)
    rnd = random.Random(seed)
    pool = os.urandom(2 * MAX_SIZE + 1)  # content is a slice of it: unique by its offset
    written = 0
    for i, (size, offset) in enumerate(plan):
        folder = os.path.join(root, "d%03d" % (i % 97), "e%02d" % (i // 97 % 23))
        if i < 97 * 23:
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%06d.%s" % (i, rnd.choice(["jpg", "txt", "dat", "mp3", "doc"]))), "wb") as f:
            f.write(memoryview(pool)[offset:offset + size])
        written += size
    return written


def drop_caches(level=3):
    """3: the page cache and the inode and name caches; 1: the page cache only."""
    try:
        subprocess.run(["sync"], check=True)
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("%d\n" % level)
        return True
    except OSError:
        return False


def timed(cmd, env=None, level=3):
    dropped = drop_caches(level)
    start = time.monotonic()
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    return time.monotonic() - start, proc, dropped


def build_floor(folder, name):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".c")
    binary = os.path.join(folder, name)
    subprocess.run(["cc", "-O2", "-o", binary, source], check=True)
    return binary


def identity(path):
    st = os.lstat(path)
    return (st.st_dev, st.st_ino)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default="build/tarvelo")
    ap.add_argument("--files", type=int, default=200_000)
    ap.add_argument("--total-gb", type=float, default=3.0)
    ap.add_argument("--tree")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--threads", help="counts of /threads:N to time the second run and the scan with, e.g. 2,4,8")
    ap.add_argument("--no-peers", action="store_true", help="leave the peers out (they take minutes)")
    ap.add_argument("--page-cache-only", action="store_true",
                    help="also time the scan and the second run with only the page cache dropped")
    args = ap.parse_args()
    binary = os.path.abspath(args.bin)
    work = tempfile.mkdtemp(prefix="tarvelo-dupes-bench-", dir="/var/tmp")
    tree = args.tree or os.path.join(work, "tree")
    try:
        if not os.path.isdir(tree):
            os.makedirs(tree)
            t = time.monotonic()
            total = build_tree(tree, args.files, int(args.total_gb * 1e9))
            print("tree: %d files, %.2f GB, built in %.0f s" % (args.files, total / 1e9, time.monotonic() - t),
                  flush=True)
        home = os.path.join(work, "home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"))
        report = os.path.join(work, "dupes.csv")
        rows = []
        runs = [("tarvelo scan alone", [binary, tree, "/o"]),
                ("tarvelo /dupes, first run", [binary, tree, "/o", "/dupes;" + report]),
                ("tarvelo /dupes, second run", [binary, tree, "/o", "/dupes;" + report]),
                ("floor: bare walk, one thread", [build_floor(work, "floor_walk"), tree]),
                ("floor: bare search, one thread", [build_floor(work, "floor_dupes"), tree])]
        peers = [("jdupes -r -q", ["jdupes", "-r", "-q", tree]),
                 ("rdfind -dryrun true", ["rdfind", "-dryrun", "true", "-outputname",
                                          os.path.join(work, "rdfind.txt"), tree]),
                 ("fdupes -r -q", ["fdupes", "-r", "-q", tree])]
        if args.threads:
            counts = [int(n) for n in args.threads.split(",")]
            for n in counts:
                runs.append(("tarvelo /dupes, second run, /threads:%d" % n,
                             [binary, tree, "/o", "/threads:%d" % n, "/dupes;" + report]))
                runs.append(("tarvelo scan alone, /threads:%d" % n, [binary, tree, "/o", "/threads:%d" % n]))
        page_only = " [page cache only dropped]"
        if args.page_cache_only:
            runs.append(("tarvelo scan alone" + page_only, [binary, tree, "/o"]))
            runs.append(("tarvelo /dupes, second run" + page_only, [binary, tree, "/o", "/dupes;" + report]))
        if args.no_peers:
            peers = []
        jdupes_out = None
        cache = os.path.join(home, "quorvane", "Tarvelo", "Duplicates")
        for name, cmd in [r for _ in range(args.runs) for r in runs] + peers:
            if not shutil.which(cmd[0]):
                print("%s: not installed, left out" % cmd[0])
                continue
            if name.endswith("first run"):
                shutil.rmtree(cache, ignore_errors=True)
            seconds, proc, dropped = timed(cmd, env if cmd[0] == binary else None,
                                           1 if name.endswith(page_only) else 3)
            if proc.returncode not in (0,) and not (cmd[0] == "jdupes" and proc.returncode == 1):
                print("%s failed (%d): %s" % (name, proc.returncode, proc.stderr.decode(errors="replace")[:500]))
            if cmd[0] == "jdupes":
                jdupes_out = proc.stdout
            rows.append((name, seconds, dropped))
            print("%-28s %8.2f s" % (name, seconds), flush=True)

        # The median of each program's runs.
        medians = []
        for name in dict.fromkeys(n for n, _, _ in rows):
            times = sorted(s for n, s, _ in rows if n == name)
            medians.append((name, times[len(times) // 2], all(d for n, _, d in rows if n == name)))
        rows = medians
        peer_times = [s for n, s, _ in rows if not n.startswith(("tarvelo", "floor"))]
        fastest = min(peer_times) if peer_times else None
        first = next((s for n, s, _ in rows if n.endswith("first run")), None)
        second = next((s for n, s, _ in rows if n.endswith("second run")), None)
        scan = next((s for n, s, _ in rows if n.endswith("scan alone")), None)
        print()
        print("| program | seconds | × fastest peer | page cache dropped |")
        print("|---|---:|---:|---|")
        for name, seconds, dropped in rows:
            ratio = "%.2f" % (seconds / fastest) if fastest else "-"
            if "second run" in name and first:
                ratio += " (%.3f × first run)" % (seconds / first)
            print("| %s | %.2f | %s | %s |" % (name, seconds, ratio, "yes" if dropped else "no"))
        if first and second and scan:
            print()
            print("second run: %.3f × first run whole; beyond the scan alone %.2f s (%.3f × first run)"
                  % (second / first, second - scan, (second - scan) / first))
        second_page = next((s for n, s, _ in rows if n.endswith("second run" + page_only)), None)
        if first and second_page:
            print("second run, page cache only dropped: %.3f × first run" % (second_page / first))

        if jdupes_out is not None:
            theirs = set()
            for block in jdupes_out.split(b"\n\n"):
                names = [n for n in block.split(b"\n") if n]
                if names:
                    theirs.add(frozenset(identity(n) for n in names))
            ours = {}
            with open(report, encoding="utf-8-sig", newline="") as f:
                for r in csv.DictReader(f):
                    if r["kind"] in ("copy", "link"):
                        ours.setdefault(r["group"], set()).add(identity(r["path"]))
            ours = {frozenset(g) for g in ours.values()}
            print()
            print("groups: tarvelo %d, jdupes %d, %s" % (len(ours), len(theirs),
                                                        "identical" if ours == theirs else "DIFFERENT"))
            if ours != theirs:
                return 1
        return 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
