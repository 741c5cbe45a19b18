#!/usr/bin/env python3
"""/direct on NTFS: an image of ENTRIES files and folders in the shape of
real trees (bench/scan_bench.py's generator: folders of 5-60 entries, median
10), made with mkntfs and filled through ntfs-3g once, kept in a cache
folder (filling takes minutes). Then, in one run, medians of RUNS:
  - the physical floor: reading the bytes of the master file table alone
    (its runs as the image's first record gives them, 4 MiB at a time);
  - `tarvelo / /direct:IMAGE /o`, the whole run (read, assembly, analysis);
  each cold (the image's pages dropped with posix_fadvise DONTNEED first)
  and warm (the image in the page cache); records in use per second warm;
  - the walk of the same image mounted read-only through ntfs-3g
    (`tarvelo MOUNT /o`) and the floor walker (bench/floor_walk.c) on it, warm,
    for their peak memory and times;
with the peak memory of each run in bytes per entry.

    python3 bench/direct_ntfs_bench.py [--bin build/tarvelo] [--entries 200000] [--runs 5]
                                       [--cache /tmp/tarvelo-ntfs-bench]
Needs root, /dev/fuse, mkntfs and ntfs-3g (Debian package ntfs-3g).
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import ntfs_image  # noqa: E402
import scan_bench  # noqa: E402


def build_image(image, entries):
    # The master file table takes 1 KiB an entry; folders' indexes and the
    # volume's own files a few hundred more.
    megabytes = max(64, entries * 3 // 1024)
    # The generator gives files sizes up to 16 GiB by truncation; ntfs-3g
    # keeps them sparse, so the image stays small.
    ntfs_image.make(image + ".part", megabytes)
    t0 = time.perf_counter()
    with ntfs_image.mounted(image + ".part") as m:
        made, folders = scan_bench.build_real_tree(m, entries)
    os.rename(image + ".part", image)
    print("image of %d entries (%d folders) filled through ntfs-3g in %.0f s" %
          (made, folders, time.perf_counter() - t0), flush=True)


def mft_extents(image):
    """(offset, length) of the master file table's runs, from its first record."""
    with open(image, "rb") as f:
        boot = f.read(512)
        sector = struct.unpack_from("<H", boot, 0x0B)[0]
        cluster = sector * boot[0x0D]
        record_size = 1 << -struct.unpack_from("<b", boot, 0x40)[0]
        f.seek(struct.unpack_from("<Q", boot, 0x30)[0] * cluster)
        r = bytearray(f.read(record_size))
    usa, count = struct.unpack_from("<HH", r, 4)
    for i in range(1, count):
        r[i * 512 - 2:i * 512] = r[usa + 2 * i:usa + 2 * i + 2]
    at = struct.unpack_from("<H", r, 0x14)[0]
    while True:
        kind, length = struct.unpack_from("<II", r, at)
        if kind == 0x80 and r[at + 8] and r[at + 9] == 0:
            p = at + struct.unpack_from("<H", r, at + 0x20)[0]
            size = struct.unpack_from("<Q", r, at + 0x30)[0]
            extents, lcn = [], 0
            while r[p]:
                lb, ob = r[p] & 15, r[p] >> 4
                n = int.from_bytes(r[p + 1:p + 1 + lb], "little")
                lcn += int.from_bytes(r[p + 1 + lb:p + 1 + lb + ob], "little", signed=True)
                extents.append((lcn * cluster, n * cluster))
                p += 1 + lb + ob
            return extents, size
        at += length


def drop_pages(image):
    fd = os.open(image, os.O_RDONLY)
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def read_floor(image, extents, size):
    """Seconds to read the table's bytes, 4 MiB at a time."""
    fd = os.open(image, os.O_RDONLY)
    t0 = time.perf_counter()
    left = size
    for offset, length in extents:
        at = 0
        while at < length and left > 0:
            piece = min(4 << 20, length - at, left)
            os.pread(fd, piece, offset + at)
            at += piece
            left -= piece
    elapsed = time.perf_counter() - t0
    os.close(fd)
    return elapsed


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(here, "..", "build", "tarvelo"))
    ap.add_argument("--entries", type=int, default=200000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cache", default="/tmp/tarvelo-ntfs-bench")
    args = ap.parse_args()
    why = ntfs_image.available()
    if why:
        sys.exit(why)
    binary = os.path.abspath(args.bin)
    os.makedirs(args.cache, exist_ok=True)
    image = os.path.join(args.cache, "real-%d.img" % args.entries)
    if not os.path.exists(image):
        build_image(image, args.entries)
    extents, mft_bytes = mft_extents(image)
    home = tempfile.mkdtemp(prefix="tarvelo-bench-home-", dir="/tmp")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(home, ".state"))
    floor_walker = scan_bench.build_floor(home)
    direct = [binary, "/", "/direct:" + image, "/o"]
    print("machine: %d processors, load average %.2f %.2f %.2f" % ((os.cpu_count(),) + os.getloadavg()))
    print("image %s: master file table of %.1f MiB in %d run(s)" % (image, mft_bytes / 2**20, len(extents)))

    times = {k: [] for k in ("floor cold", "floor warm", "direct cold", "direct warm")}
    cpu = {"direct cold": [], "direct warm": []}
    peak = 0
    scan_bench.timed(direct, env)  # the program's own pages warm
    for _ in range(args.runs):
        drop_pages(image)
        times["floor cold"].append(read_floor(image, extents, mft_bytes))
        times["floor warm"].append(read_floor(image, extents, mft_bytes))
        drop_pages(image)
        wall, user, system, p = scan_bench.timed(direct, env)
        times["direct cold"].append(wall)
        cpu["direct cold"].append(user + system)
        wall, user, system, p2 = scan_bench.timed(direct, env)
        times["direct warm"].append(wall)
        cpu["direct warm"].append(user + system)
        peak = max(peak, p, p2)
    with ntfs_image.mounted(image, read_only=True) as m:
        entries, folders = scan_bench.count_tree(m)
        walk = [binary, m, "/o"]
        scan_bench.timed(walk, env)
        walk_runs = [scan_bench.timed(walk, env) for _ in range(max(1, args.runs // 2))]
        floor_runs = [scan_bench.timed([floor_walker, m], env) for _ in range(max(1, args.runs // 2))]
    records = (mft_bytes // 1024)
    med = {k: scan_bench.median(v) for k, v in times.items()}
    med_cpu = {k: scan_bench.median(v) for k, v in cpu.items()}
    walk_wall = scan_bench.median([r[0] for r in walk_runs])
    walk_cpu = scan_bench.median([r[1] + r[2] for r in walk_runs])
    walk_peak = max(r[3] for r in walk_runs)
    floor_wall = scan_bench.median([r[0] for r in floor_runs])
    print("%d entries (%d folders); master file table %d records" % (entries, folders, records))
    print("| run | wall s | vs. reading the table | CPU s | peak MiB | bytes/entry |")
    print("|---|---:|---:|---:|---:|---:|")
    print("| read the table's bytes alone, cold | %.3f | 1.00x | | | |" % med["floor cold"])
    print("| tarvelo /direct, cold | %.3f | %.2fx | %.3f | %.0f | %.0f |" %
          (med["direct cold"], med["direct cold"] / med["floor cold"], med_cpu["direct cold"], peak / 2**20,
           peak / entries))
    print("| read the table's bytes alone, warm | %.3f | 1.00x | | | |" % med["floor warm"])
    print("| tarvelo /direct, warm | %.3f | %.2fx | %.3f | %.0f | %.0f |" %
          (med["direct warm"], med["direct warm"] / med["floor warm"], med_cpu["direct warm"], peak / 2**20,
           peak / entries))
    print("| tarvelo walk of the ntfs-3g mount, warm | %.3f | | %.3f | %.0f | %.0f |" %
          (walk_wall, walk_cpu, walk_peak / 2**20, walk_peak / entries))
    print("| floor walker (C) on the ntfs-3g mount, warm | %.3f | | | | |" % floor_wall)
    print("warm: %.0f records a second of wall time, %.0f of CPU time (the whole run; %d records in the table)" %
          (records / med["direct warm"], records / med_cpu["direct warm"], records))


if __name__ == "__main__":
    main()
