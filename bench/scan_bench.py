#!/usr/bin/env python3
"""Scan benchmark: builds synthetic trees under /tmp and times, on the same
tree in the same run (warm cache, runs alternating, medians), the floor (a
minimal single-thread C walker: openat, getdents64, fstatat per entry,
bench/floor_walk.c, built here), `du -s`, `ncdu -0 -o /dev/null`,
`gdu -n -p`, and `tarvelo TREE /o` with /threads:1 and with the default
threads, with the peak memory of each run; then the ncdu export: ncdu's own
(`ncdu -0 -e -o FILE`) against `tarvelo TREE /ncdu;FILE /o`. Peers that are not installed
are named and left out. The trees are deleted at the end.

Three shapes of tree: "bench" (folders of 200 entries), "real" (the shape
of /usr and file servers: folders of 5-60 entries, median 10, one folder per
12 files, depth up to 12, names of 5-20 characters, log-normal sizes) and
"folders" (the real shape's number of entries in ten times as many folders),
then an existing tree as it is (/usr). From "real" and "folders" comes the
cost of a folder: user and system time per added folder.

    python3 bench/scan_bench.py [--bin build/tarvelo [--bin other/tarvelo]] [--sizes 100000 1000000] [--runs 5]
                                [--tree /cache/tree-1M]   # a kept tree of one size (built when missing)
                                [--only ncdu]             # the programs whose name holds the text
                                [--shapes bench real folders] [--real-tree /usr]
"""
import argparse
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

EXTENSIONS = ["txt", "doc", "jpg", "mp3", "c", "h", "zip", "log", "dat", "xyz%d", ""]


def random_name(rnd, low=5, high=20):
    letters = "abcdefghijklmnopqrstuvwxyz0123456789_-"
    return "".join(rnd.choice(letters) for _ in range(rnd.randint(low, high)))


def build_real_tree(root, entries, seed=1, spread=1, most_depth=12):
    """The shape of real trees (/usr, file servers): folders of 5 to 60
    entries, median 10; about one folder per 12 files; depth up to
    `most_depth`; names of 5 to 20 characters; log-normal sizes. Files are
    sparse. `spread` 10: the same number of entries in about ten times as
    many folders (of about 1.3 entries each), for the cost of a folder.
    Returns (entries, folders)."""
    rnd = random.Random(seed)
    folder_share = min(0.8, spread / 13)
    least, most, middle = max(1, 5 // spread), max(2, 60 // spread), max(1.0, 10 / spread)
    made = 0
    folders = 0
    open_folders = [(root, 0)]  # made, not yet filled
    filled = []                 # (path, depth) of folders with room below
    while made < entries:
        if not open_folders:
            # Every folder filled and entries still to make: a new folder in
            # one of the shallower ones.
            path, depth = rnd.choice(filled)
            sub = os.path.join(path, random_name(rnd))
            if os.path.exists(sub):
                continue
            os.mkdir(sub)
            made += 1
            folders += 1
            open_folders.append((sub, depth + 1))
            continue
        path, depth = open_folders.pop(rnd.randrange(len(open_folders)))
        count = min(most, max(least, int(rnd.lognormvariate(math.log(middle), 0.7))))
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
        names = set()
        for _ in range(count):
            if made >= entries:
                break
            name = random_name(rnd)
            if name in names:
                continue
            names.add(name)
            if depth < most_depth and rnd.random() < folder_share:
                os.mkdir(name, dir_fd=fd)
                open_folders.append((os.path.join(path, name), depth + 1))
                folders += 1
            else:
                ext = rnd.choice(EXTENSIONS)
                if "%d" in ext:
                    ext = ext % rnd.randrange(50)
                f = os.open(name + ("." + ext if ext else ""), os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
                os.ftruncate(f, int(rnd.lognormvariate(8, 3)) % (1 << 34))
                os.close(f)
            made += 1
        os.close(fd)
        if depth < most_depth:
            filled.append((path, depth))
    return made, folders


def count_tree(root):
    """Entries and folders below `root`, links not followed."""
    entries = folders = 0
    for _, dirs, files in os.walk(root):
        entries += len(dirs) + len(files)
        folders += len(dirs)
    return entries, folders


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
    ap.add_argument("--shapes", nargs="+", choices=["bench", "real", "folders"], default=["bench", "real", "folders"],
                    help="bench: folders of 200 entries; real: folders of 5-60 entries (median 10), one folder "
                         "per 12 files, depth up to 12; folders: the real shape's entries in ten times as many "
                         "folders (the cost of a folder)")
    ap.add_argument("--real-tree", default="/usr", help="an existing tree timed as it is (empty: none)")
    args = ap.parse_args()
    if args.tree and (len(args.sizes) != 1 or len(args.shapes) != 1):
        sys.exit("--tree takes one size and one shape")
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
    per_folder = {}  # program -> (shape, size) -> (folders, user s, system s)
    try:
        runs = [(shape, size) for shape in args.shapes for size in args.sizes]
        if args.real_tree and os.path.isdir(args.real_tree):
            runs.append(("existing", 0))
        for shape, size in runs:
            existing = shape == "existing"
            root = args.real_tree if existing else (
                args.tree or tempfile.mkdtemp(prefix="tarvelo-bench-%s-%d-" % (shape, size), dir="/tmp"))
            try:
                if existing or (args.tree and os.path.isdir(root) and os.listdir(root)):
                    n, folders = count_tree(root)
                    print("tree %s (%d entries, %d folders)" % (root, n, folders), flush=True)
                else:
                    os.makedirs(root, exist_ok=True)
                    t0 = time.perf_counter()
                    if shape == "bench":
                        n = build_tree(root, size)
                        folders = (n + 199) // 200
                    else:
                        n, folders = build_real_tree(root, size, spread=10 if shape == "folders" else 1)
                    print("%s tree of %d entries, %d folders, built in %.1f s" %
                          (shape, n, folders, time.perf_counter() - t0), flush=True)
                # The new tree's inodes go to disk now, not during the timed
                # runs (a tree of many folders takes tens of seconds).
                os.sync()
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
                    if shape == "bench":
                        summary.setdefault(name, []).append((n, w, peak[name]))
                    per_folder.setdefault(name, {})[(shape, size)] = (
                        folders, median(user[name]), median(system[name]))
                pairs = [("tarvelo /ncdu;FILE /o", "ncdu -0 -e -o FILE"),
                         ("tarvelo /o /threads:1", "floor (C, 1 thread)"),
                         ("tarvelo /o (default threads)", "floor (C, 1 thread)")]
                for mine, theirs in pairs:
                    if wall.get(mine) and wall.get(theirs):
                        print("  %s / %s: %.2f" % (mine, theirs, median(wall[mine]) / median(wall[theirs])))
                print("  (medians of %d runs, alternating order; load average now %.2f)" %
                      (args.runs, os.getloadavg()[0]), flush=True)
            finally:
                if not args.tree and not existing:
                    t0 = time.perf_counter()
                    shutil.rmtree(root)
                    os.sync()
                    print("  tree removed in %.1f s" % (time.perf_counter() - t0), flush=True)
    finally:
        shutil.rmtree(home, True)

    # The cost of a folder: the same entries in ten times as many folders,
    # against the real shape, in user and system time per added folder.
    for size in args.sizes:
        for name, rows in per_folder.items():
            if ("real", size) in rows and ("folders", size) in rows:
                (f1, u1, s1), (f2, u2, s2) = rows[("real", size)], rows[("folders", size)]
                if f2 > f1:
                    print("per folder (%d entries), %s: user %.2f us, system %.2f us" %
                          (size, name, (u2 - u1) / (f2 - f1) * 1e6, (s2 - s1) / (f2 - f1) * 1e6))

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
