#!/usr/bin/env python3
"""/direct against the walk on an ext4 volume: the real-shape tree of the scan
benchmark (bench/scan_bench.py) on an ext4 file system in an image file on a
loop device, timed against the bare floor walker (bench/floor_walk.c) and
Tarvelo's own walk, warm (everything in the page cache) and cold (the file
system unmounted, the loop device's buffers flushed, the image's pages
dropped, mounted again before each run); with the peak memory of each run
in bytes per entry. Needs root (losetup, mount).

The tree takes minutes to make: the image is kept (by default in /var/tmp)
and used again by later runs.

    python3 bench/direct_bench.py [--entries 1000000] [--runs 3] [--image PATH] [--bin build/tarvelo]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan_bench import build_floor, build_real_tree, count_tree, median, timed  # noqa: E402


def sh(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


class Volume:
    def __init__(self, image, entries):
        self.image = image
        self.mount = image + ".mnt"
        self.done = image + ".done"
        self.device = None
        os.makedirs(self.mount, exist_ok=True)
        fresh = not (os.path.exists(image) and os.path.exists(self.done))
        if fresh:
            with open(image, "wb") as f:
                f.truncate(max(4 << 30, entries * 8192))
            # Sparse files hold no blocks: the volume needs inodes, not room.
            sh("mkfs.ext4", "-q", "-F", "-N", str(int(entries * 1.2) + 1000), image)
        self.device = sh("losetup", "-f", "--show", image)
        self.attach()
        self.tree = os.path.join(self.mount, "tree")
        if fresh:
            os.makedirs(self.tree, exist_ok=True)
            t0 = time.perf_counter()
            n, folders = build_real_tree(self.tree, entries)
            os.sync()
            with open(self.done, "w") as f:
                f.write("%d %d\n" % (n, folders))
            print("real tree of %d entries, %d folders, built in %.0f s" % (n, folders, time.perf_counter() - t0),
                  flush=True)
        with open(self.done) as f:
            self.entries, self.folders = (int(x) for x in f.read().split())

    def attach(self):
        sh("mount", "-o", "noatime", self.device, self.mount)

    def cold(self):
        """Unmounted, the device's buffers and the image's pages dropped,
        mounted again: every block comes from the disk."""
        sh("umount", self.mount)
        sh("blockdev", "--flushbufs", self.device)
        fd = os.open(self.image, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
        self.attach()

    def close(self):
        subprocess.run(["umount", self.mount], capture_output=True)
        if self.device:
            subprocess.run(["losetup", "-d", self.device], capture_output=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--entries", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--image", default=None, help="the volume's image (default /var/tmp/tarvelo-direct-bench-N.img)")
    ap.add_argument("--bin", default=None)
    ap.add_argument("--no-cold", action="store_true")
    ap.add_argument("--make-only", action="store_true", help="make the volume's tree, time nothing")
    args = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("needs root: losetup and mount")
    here = os.path.dirname(os.path.abspath(__file__))
    binary = os.path.abspath(args.bin or os.path.join(here, "..", "build", "tarvelo"))
    image = args.image or "/var/tmp/tarvelo-direct-bench-%d.img" % args.entries
    home = tempfile.mkdtemp(prefix="tarvelo-bench-home-", dir="/tmp")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(home, ".state"))
    floor = build_floor(home)
    volume = Volume(image, args.entries)
    try:
        if args.make_only:
            return
        tree = volume.tree
        n = volume.entries
        print("machine: %d processors, load average %.2f %.2f %.2f" % ((os.cpu_count(),) + os.getloadavg()))
        print("volume %s on %s: %d entries, %d folders" % (image, volume.device, n, volume.folders), flush=True)
        tools = [("floor (C, 1 thread)", [floor, tree]),
                 ("tarvelo /o /direct", [binary, tree, "/o", "/direct"]),
                 ("tarvelo /o /direct /noprocess", [binary, tree, "/o", "/direct", "/noprocess"]),
                 ("tarvelo /o (walk, default threads)", [binary, tree, "/o"]),
                 ("tarvelo /o /threads:1 (walk)", [binary, tree, "/o", "/threads:1"])]
        modes = ["warm"] + ([] if args.no_cold else ["cold"])
        for mode in modes:
            if mode == "warm":
                for _, argv in tools:
                    timed(argv, env)
            wall = {name: [] for name, _ in tools}
            cpu = {name: [] for name, _ in tools}
            peak = {name: 0 for name, _ in tools}
            for r in range(args.runs):
                order = tools if r % 2 == 0 else list(reversed(tools))
                for name, argv in order:
                    if mode == "cold":
                        volume.cold()
                    w, u, s, m = timed(argv, env)
                    wall[name].append(w)
                    cpu[name].append(u + s)
                    peak[name] = max(peak[name], m)
            base = median(wall[tools[0][0]])
            print("\n%s, %d entries, median of %d runs (load average %.2f %.2f %.2f after)" %
                  ((mode, n, args.runs) + os.getloadavg()))
            print("| program | wall s | × floor | CPU s | peak MB | bytes/entry |")
            print("|---|---|---|---|---|---|")
            for name, _ in tools:
                w = median(wall[name])
                print("| %s | %.2f | %.2f | %.2f | %.1f | %.0f |" %
                      (name, w, w / base, median(cpu[name]), peak[name] / 1e6, peak[name] / n), flush=True)
    finally:
        volume.close()
        shutil.rmtree(home, True)


if __name__ == "__main__":
    main()
