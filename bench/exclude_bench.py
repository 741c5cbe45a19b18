#!/usr/bin/env python3
"""Exclude-pattern benchmark: on one synthetic tree (scan_bench's), in the
same run, each case timed in turn with the run without patterns, medians, times `tarvelo TREE /o /noprocess` and
`du -s` without patterns and with exclude files of N patterns each: plain
paths (a tenth of them in the tree, looked up whole), "text*" patterns, and
patterns with wildcards inside that are tried one by one. Only the ratios
count: each program's time with the patterns over its time without them.

    python3 bench/exclude_bench.py [--bin build/tarvelo] [--entries 100100] [--counts 1000 10000 100000] [--runs 3]
                                   [--kinds plain prefix wild] [--wild-limit 10000]
"""
import argparse
import os
import random
import shutil
import sys
import tempfile

from scan_bench import build_tree, median, timed


def pattern_file(folder, tree, kind, count, rnd):
    names = []
    for dirpath, dirs, files in os.walk(tree):
        rel = os.path.relpath(dirpath, tree)
        names += [os.path.join(rel, f) for f in files[:3]]
        if len(names) > count:
            break
    lines = []
    for k in range(count):
        if kind == "plain":
            lines.append(rnd.choice(names) if k % 10 == 0 else "folder_%05d/no_such_%d.txt" % (k, k))
        elif kind == "prefix":
            lines.append("no_such_%d_*" % k)
        else:
            lines.append("*/no_such_%d/*.txt" % k)
    path = os.path.join(folder, "%s-%d.txt" % (kind, count))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(here, "..", "build", "tarvelo"))
    ap.add_argument("--entries", type=int, default=100100)
    ap.add_argument("--counts", type=int, nargs="+", default=[1000, 10000, 100000])
    ap.add_argument("--kinds", nargs="+", default=["plain", "prefix", "wild"])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--wild-limit", type=int, default=10000, help="the most patterns of the wildcard kinds")
    args = ap.parse_args()
    if not shutil.which("du"):
        sys.exit("du is needed")
    work = tempfile.mkdtemp(prefix="tarvelo-exclude-bench-", dir="/tmp")
    try:
        tree = os.path.join(work, "tree")
        os.mkdir(tree)
        made = build_tree(tree, args.entries)
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home)
        rnd = random.Random(7)
        cases = []
        for kind in args.kinds:
            for count in args.counts:
                # Wildcards are tried one by one, by du as by the program: large counts take minutes.
                if kind != "plain" and count > args.wild_limit:
                    continue
                cases.append((kind, count, pattern_file(work, tree, kind, count, rnd)))
        programs = {
            "tarvelo": lambda f: [args.bin, tree, "/o", "/noprocess"] + (["/exclude-from:" + f] if f else []),
            "du": lambda f: ["du", "-s", tree] + (["--exclude-from=" + f] if f else []),
        }
        print("%d entries, %d runs each, medians in seconds; ratio: time over the same program's without patterns,"
              " timed in turn with it" % (made, args.runs))
        print("| patterns | kind | tarvelo | ratio | du | ratio |")
        print("|---:|---|---:|---:|---:|---:|", flush=True)
        for kind, count, path in cases:
            row = []
            for argv in programs.values():
                with_them, without = [], []
                for _ in range(args.runs):
                    without.append(timed(argv(None), env=env)[0])
                    with_them.append(timed(argv(path), env=env)[0])
                row += [median(with_them), median(with_them) / median(without)]
            print("| %d | %s | %.2f | %.2f | %.2f | %.2f |" % (count, kind, *row), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
