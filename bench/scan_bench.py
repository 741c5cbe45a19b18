#!/usr/bin/env python3
"""Scan benchmark: builds synthetic trees under /tmp and times, on the same
tree in the same run (warm cache, runs alternating, medians), the floor (a
minimal single-thread C walker: openat, getdents64, fstatat per entry,
bench/floor_walk.c, built here), `du -s`, `ncdu -0 -o /dev/null`,
`gdu -n -p`, and `tarvelo TREE /o` with /threads:1 and with the default
threads, with the peak memory of each run; then the ncdu export: ncdu's own
(`ncdu -0 -e -o FILE`) against `tarvelo TREE /ncdu;FILE /o`. Peers that are not installed
are named and left out. The trees are deleted at the end.

    python3 bench/scan_bench.py [--bin build/tarvelo [--bin other/tarvelo]] [--sizes 100000 1000000] [--runs 5]
                                [--tree /cache/tree-1M]   # a kept tree of one size (built when missing)
                                [--only ncdu]             # the programs whose name holds the text
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

EXTENSIONS = ["txt", "doc", "jpg", "mp3", "c", "h", "zip", "log", "dat", "xyz%d", ""]


def build_tree(root, entries, seed=1):
    """`entries` files and folders: folders of 200 entries, 40 folders per parent.
    Files are sparse (sizes without data blocks), so the tree costs inodes only."""
    rnd = random.Random(seed)
    made = 0
    folder_index = 0
    parents = [root]
    pending = [root]
    while made < entries:
        parent = pending.pop(0) if pending else parents[-1]
        for g in range(40):
            if made >= entries:
                break
            folder = os.path.join(parent, "folder_%05d" % folder_index)
            folder_index += 1
            os.mkdir(folder)
            made += 1
            parents.append(folder)
            pending.append(folder)
            fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
            for i in range(199):
                if made >= entries:
                    break
                ext = rnd.choice(EXTENSIONS)
                if "%d" in ext:
                    ext = ext % rnd.randrange(50)
                stem = "file_%d" % i if rnd.random() < 0.7 else "a_rather_longer_file_name_%06d" % i
                name = stem + ("." + ext if ext else "")
                f = os.open(name, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
                os.ftruncate(f, int(rnd.lognormvariate(8, 3)) % (1 << 34))
                os.close(f)
                made += 1
            os.close(fd)
    return made


TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def timed(argv, env=None):
    """Wall time, user and system CPU time, and peak resident memory in bytes
    of one run. /usr/bin/time reports the peak of the program itself; the
    fallback (rusage of the child) also counts the forked interpreter."""
    out = tempfile.NamedTemporaryFile(prefix="tarvelo-bench-time-", dir="/tmp", delete=False)
    out.close()
    cmd = [TIME, "-f", "%M", "-o", out.name] + argv if TIME else argv
    try:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
        err = proc.stderr.read()
        proc.stderr.close()
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("%s failed: %s" % (argv[0], err.decode(errors="replace")))
        with open(out.name) as f:
            text = f.read().split()
        peak = int(text[-1]) * 1024 if TIME and text else usage.ru_maxrss * 1024
    finally:
        os.unlink(out.name)
    return elapsed, usage.ru_utime, usage.ru_stime, peak


def build_floor(folder):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor_walk.c")
    binary = os.path.join(folder, "floor_walk")
    subprocess.run(["cc", "-O2", "-o", binary, source], check=True)
    return binary


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", action="append",
                    help="a tarvelo build to time (default build/tarvelo); given twice or more, each is "
                         "timed in the same run, named by its path, the first as in the ratios")
    ap.add_argument("--sizes", type=int, nargs="+", default=[100000, 1000000])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--tree", help="a cache folder for the tree of the one size given, kept")
    ap.add_argument("--only", help="only the programs whose name holds this text (the floor always runs)")
    args = ap.parse_args()
    if args.tree and len(args.sizes) != 1:
        sys.exit("--tree takes one size")
    binaries = [os.path.abspath(b) for b in (args.bin or [os.path.join(here, "..", "build", "tarvelo")])]
    binary = binaries[0]

    home = tempfile.mkdtemp(prefix="tarvelo-bench-home-", dir="/tmp")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(home, ".state"))
    floor = build_floor(home)
    tools = [("floor (C, 1 thread)", lambda t: [floor, t]),
             ("du -s", lambda t: ["du", "-s", t]),
             ("ncdu -0 -o /dev/null", lambda t: ["ncdu", "-0", "-o", "/dev/null", t]),
             ("gdu -n -p", lambda t: ["gdu", "-n", "-p", t]),
             ("tarvelo /o /threads:1", lambda t: [binary, t, "/o", "/threads:1"]),
             # The walk alone: what the records cost beside the floor, apart
             # from the analysis and the size order.
             ("tarvelo /o /threads:1 /noprocess", lambda t: [binary, t, "/o", "/threads:1", "/noprocess"]),
             ("tarvelo /o (default threads)", lambda t: [binary, t, "/o"]),
             ("ncdu -0 -e -o FILE", lambda t: ["ncdu", "-0", "-e", "-o", os.path.join(home, "ncdu.json"), t]),
             ("tarvelo /ncdu;FILE /o", lambda t: [binary, t, "/ncdu;" + os.path.join(home, "tarvelo.json"), "/o"])]
    for other in binaries[1:]:
        tools += [("tarvelo /o /threads:1 [%s]" % other, lambda t, b=other: [b, t, "/o", "/threads:1"]),
                  ("tarvelo /o (default threads) [%s]" % other, lambda t, b=other: [b, t, "/o"])]
    if args.only:
        tools = tools[:1] + [(name, argv) for name, argv in tools[1:] if args.only in name]
    missing = [name for name, argv in tools if not shutil.which(argv("x")[0])]
    if missing:
        print("not installed, left out: " + ", ".join(missing))
    tools = [(name, argv) for name, argv in tools if name not in missing]
    print("machine: %d processors, load average %.2f %.2f %.2f" % ((os.cpu_count(),) + os.getloadavg()))
    summary = {}
    try:
        for size in args.sizes:
            root = args.tree or tempfile.mkdtemp(prefix="tarvelo-bench-%d-" % size, dir="/tmp")
            try:
                if args.tree and os.path.isdir(root) and os.listdir(root):
                    n = size
                    print("tree %s reused (%d entries)" % (root, n), flush=True)
                else:
                    os.makedirs(root, exist_ok=True)
                    t0 = time.perf_counter()
                    n = build_tree(root, size)
                    print("tree of %d entries built in %.1f s" % (n, time.perf_counter() - t0), flush=True)
                for name, argv in tools:  # warm the cache and every program
                    timed(argv(root), env)
                wall = {name: [] for name, _ in tools}
                user = {name: [] for name, _ in tools}
                system = {name: [] for name, _ in tools}
                peak = {name: 0 for name, _ in tools}
                for r in range(args.runs):
                    order = tools if r % 2 == 0 else list(reversed(tools))
                    for name, argv in order:
                        t, u, k, m = timed(argv(root), env)
                        wall[name].append(t)
                        user[name].append(u)
                        system[name].append(k)
                        peak[name] = max(peak[name], m)
                base = median(wall[tools[0][0]])
                width = max(30, max(len(name) for name, _ in tools))
                print("  %-*s %9s %7s %8s %8s %9s %11s" % (width, "program", "wall s", "/floor", "user s", "sys s",
                                                           "peak MB", "bytes/entry"))
                for name, _ in tools:
                    w = median(wall[name])
                    print("  %-*s %9.3f %7.2f %8.3f %8.3f %9.1f %11.0f" %
                          (width, name, w, w / base, median(user[name]), median(system[name]), peak[name] / 1e6,
                           peak[name] / n))
                    summary.setdefault(name, []).append((n, w, peak[name]))
                pairs = [("tarvelo /ncdu;FILE /o", "ncdu -0 -e -o FILE"),
                         ("tarvelo /o /threads:1", "floor (C, 1 thread)"),
                         ("tarvelo /o (default threads)", "floor (C, 1 thread)")]
                for mine, theirs in pairs:
                    if wall.get(mine) and wall.get(theirs):
                        print("  %s / %s: %.2f" % (mine, theirs, median(wall[mine]) / median(wall[theirs])))
                print("  (medians of %d runs, alternating order; load average now %.2f)" %
                      (args.runs, os.getloadavg()[0]), flush=True)
            finally:
                if not args.tree:
                    t0 = time.perf_counter()
                    shutil.rmtree(root)
                    print("  tree removed in %.1f s" % (time.perf_counter() - t0), flush=True)
    finally:
        shutil.rmtree(home, True)

    if len(args.sizes) >= 2:
        for name, rows in summary.items():
            if not name.startswith("tarvelo"):
                continue
            (n1, t1, m1), (n2, t2, m2) = rows[0], rows[-1]
            print("linearity of %s: wall per entry %.2f us at %d, %.2f us at %d (x%.2f); "
                  "marginal memory %.0f bytes per entry" %
                  (name, t1 / n1 * 1e6, n1, t2 / n2 * 1e6, n2, (t2 / n2) / (t1 / n1), (m2 - m1) / (n2 - n1)))


if __name__ == "__main__":
    main()
