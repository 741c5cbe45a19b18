#!/usr/bin/env python3
"""Share benchmark: how the walk hides a file server's latency. Builds a tree
under /tmp (ENTRIES entries: one folder holding a fifth of them, the rest in
folders of 20 entries, 20 folders to a parent), serves it through the latency
file system (tests/support/latency_fs.c, built as build/latency_fs) with each
metadata call delayed, in plain and in readdir-plus listings, and times in
the same run, on one mount per delay and kind of listing, walked once
before the timed runs (the kernel then knows the names, as a share's client
keeps them; every call still goes to the server, and attributes a
readdir-plus listing brought are stale before the next run starts):
`tarvelo TREE /o` with the default threads, /threads:1 and /threads:64,
`du -s`, `ncdu -0 -o /dev/null`, `gdu -n -p`, and the large folder alone with
tarvelo's default and one thread. Only ratios in one run count. Needs root
and /dev/fuse; peers that are not installed are named and left out; a run
longer than --timeout is stopped and shown as more than that.

By default the kernel keeps no name or attribute (every call travels, as on
NFS mounted with actimeo=0): a status call then costs a lookup, the
attributes of the file and those of its folder for the permission check,
three round trips. --cache S lets it keep them S seconds, as a share's
client does (NFS keeps them 3 to 60 s): one lookup per entry.

    python3 bench/share_bench.py [--bin build/tarvelo] [--entries 100000] [--delays 0.2 1 5]
                                 [--modes plain plus] [--timeout 1800] [--only tarvelo]
                                 [--cache 0.5]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def build_tree(root, entries):
    """`entries` entries: the folder big/ with a fifth of them, the rest in
    folders of 20 (19 files and a folder or 20 files), 20 to a parent.
    Files are sparse, so the tree costs inodes only."""
    big = os.path.join(root, "big")
    os.mkdir(big)
    made = 1
    fd = os.open(big, os.O_RDONLY | os.O_DIRECTORY)
    for i in range(entries // 5):
        f = os.open("file_%06d.dat" % i, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
        os.ftruncate(f, (i * 7919) % 100000)
        os.close(f)
        made += 1
    os.close(fd)
    parent, siblings, top = None, 20, 0
    while made < entries:
        if siblings == 20:
            parent = os.path.join(root, "top_%04d" % top)
            top += 1
            os.mkdir(parent)
            made += 1
            siblings = 0
        folder = os.path.join(parent, "folder_%02d" % siblings)
        siblings += 1
        os.mkdir(folder)
        made += 1
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        for i in range(min(19, entries - made)):
            f = os.open("f%02d.txt" % i, os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=fd)
            os.ftruncate(f, i * 1000)
            os.close(f)
            made += 1
        os.close(fd)
    return made


class Mount:
    """The tree served with a delay."""

    def __init__(self, binary, source, delay_us, plus, cache=None):
        self.binary, self.source, self.delay_us, self.plus, self.cache = binary, source, delay_us, plus, cache

    def __enter__(self):
        self.point = tempfile.mkdtemp(prefix="share-bench-mnt-", dir="/tmp")
        options = "delay_us=%d" % self.delay_us + (",plus" if self.plus else "")
        if self.cache is not None:
            options += ",timeout=%g" % self.cache
        subprocess.run([self.binary, self.source, self.point, "-o", options], check=True)
        return self.point

    def __exit__(self, *exc):
        for _ in range(100):
            if subprocess.run(["fusermount3", "-u", self.point], capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        else:
            subprocess.run(["fusermount3", "-u", "-z", self.point], capture_output=True)
        os.rmdir(self.point)


def timed(argv, timeout, env=None):
    """Wall seconds of one run; None when it ran longer than `timeout`."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                            start_new_session=True)
    try:
        _, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        return None
    seconds = time.monotonic() - start
    if proc.returncode not in (0, 1):
        sys.exit("%s failed (%d): %s" % (" ".join(argv), proc.returncode, err.decode(errors="replace")))
    return seconds


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", default=os.path.join(HERE, "..", "build", "tarvelo"))
    ap.add_argument("--latency-fs", default=None, help="default: latency_fs beside --bin")
    ap.add_argument("--entries", type=int, default=100000)
    ap.add_argument("--delays", type=float, nargs="+", default=[0.2, 1, 5], help="milliseconds")
    ap.add_argument("--modes", nargs="+", default=["plain", "plus"], choices=["plain", "plus"])
    ap.add_argument("--timeout", type=float, default=1800)
    ap.add_argument("--only", default="", help="the programs whose name holds the text")
    ap.add_argument("--cache", type=float, default=None,
                    help="seconds the kernel keeps names and attributes (default 0; readdir-plus 1)")
    args = ap.parse_args()
    binary = os.path.abspath(args.bin)
    latency_fs = os.path.abspath(args.latency_fs or os.path.join(os.path.dirname(binary), "latency_fs"))
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        sys.exit("needs root and /dev/fuse to mount the latency file system")
    for need in (binary, latency_fs):
        if not os.path.exists(need):
            sys.exit("not built: " + need)

    home = tempfile.mkdtemp(prefix="share-bench-home-", dir="/tmp")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(home, ".state"))
    programs = [("tarvelo", lambda t: [binary, t, "/o"], False),
                ("tarvelo /threads:1", lambda t: [binary, t, "/o", "/threads:1"], False),
                ("tarvelo /threads:64", lambda t: [binary, t, "/o", "/threads:64"], False),
                ("du -s", lambda t: ["du", "-s", t], False),
                ("ncdu -0 -o /dev/null", lambda t: ["ncdu", "-0", "-o", "/dev/null", t], False),
                ("gdu -n -p", lambda t: ["gdu", "-n", "-p", t], False),
                ("tarvelo, big/ alone", lambda t: [binary, os.path.join(t, "big"), "/o"], True),
                ("tarvelo /threads:1, big/ alone", lambda t: [binary, os.path.join(t, "big"), "/o", "/threads:1"],
                 True)]
    programs = [p for p in programs if args.only in p[0]]
    for name, _, _ in programs:
        tool = name.split()[0].rstrip(",")
        if tool != "tarvelo" and not shutil.which(tool):
            print("left out (not installed): " + name)
    programs = [p for p in programs if p[0].startswith("tarvelo") or shutil.which(p[0].split()[0])]

    tree = tempfile.mkdtemp(prefix="share-bench-tree-", dir="/tmp")
    try:
        made = build_tree(tree, args.entries)
        print("tree: %d entries, big/ holds %d; machine: %d processors, load %.1f" %
              (made, args.entries // 5, os.cpu_count() or 0, os.getloadavg()[0]))
        for delay in args.delays:
            for mode in args.modes:
                results = {}
                with Mount(latency_fs, tree, int(delay * 1000), mode == "plus", args.cache) as point:
                    # A fresh FUSE mount queues a folder's first lookups of
                    # each name: walked once, every program meets the same.
                    timed([binary, point, "/o", "/noprocess"], args.timeout, env)
                    for name, argv, _ in programs:
                        # Past the time the kernel keeps what the last program looked up.
                        time.sleep(max(1.2, (args.cache or 0) + 0.2))
                        results[name] = timed(argv(point), args.timeout, env)
                        print("  %s ms %s: %s: %s" % (delay, mode, name,
                                                      "%.2f s" % results[name] if results[name] else "timeout"),
                              file=sys.stderr)
                print()
                print("%s ms per call, %s listings%s" % (delay, "readdir-plus" if mode == "plus" else "plain",
                                                       ", names and attributes kept %g s" % args.cache
                                                       if args.cache else ""))
                print()
                print("| program | seconds | ratio to tarvelo's default |")
                print("|---|---:|---:|")
                for name, _, alone in programs:
                    base = results.get("tarvelo, big/ alone" if alone else "tarvelo")
                    s = results[name]
                    text = "%.2f" % s if s is not None else "> %.0f" % args.timeout
                    ratio = ("%.1f" % (s / base) if s is not None else "> %.0f" % (args.timeout / base)) \
                        if base else "-"
                    print("| %s | %s | %s |" % (name, text, ratio))
                sys.stdout.flush()
    finally:
        shutil.rmtree(tree, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
