"""Mounts the latency file system (tests/support/latency_fs.c, built as
latency_fs) over a folder: every metadata call then waits as on a file
server. Needs root and /dev/fuse; a test without them is skipped."""
import contextlib
import os
import shutil
import subprocess
import tempfile
import time

BUILD = os.environ.get("TARVELO_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "build")
BINARY = os.path.join(BUILD, "latency_fs")


def missing():
    """Why the latency file system cannot be mounted here; None when it can."""
    if not os.path.exists(BINARY):
        return "latency_fs is not built (needs libfuse3-dev)"
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        return "mounting the latency file system needs root and /dev/fuse"
    if not shutil.which("fusermount3"):
        return "fusermount3 is not installed (package fuse3)"
    return None


@contextlib.contextmanager
def mounted(source, delay_us=1000, plus=False, at=None):
    """The path where `source` is served with `delay_us` added to each
    metadata call (readdir-plus listings with `plus`): the folder `at`, else
    a new one; unmounted on the way out, also on failure."""
    point = at or tempfile.mkdtemp(prefix="tarvelo-latency-", dir="/tmp")
    options = "delay_us=%d" % delay_us + (",plus" if plus else "")
    subprocess.run([BINARY, source, point, "-o", options], check=True, timeout=30)
    try:
        yield point
    finally:
        for attempt in range(50):
            if subprocess.run(["fusermount3", "-u", point], capture_output=True).returncode == 0:
                break
            time.sleep(0.1)  # a walk that was stopped may still hold it a moment
        else:
            subprocess.run(["fusermount3", "-u", "-z", point], capture_output=True)
        if not at:
            os.rmdir(point)
