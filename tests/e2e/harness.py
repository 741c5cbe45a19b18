"""Shared helpers for the black-box tests: run the built program in a private
home folder against trees made in temporary folders."""
import glob
import os
import re
import resource
import shutil
import subprocess
import tempfile
import unittest

BIN = os.path.abspath(os.environ.get("TARVELO_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "tarvelo"))
SOURCE = os.environ.get("TARVELO_SOURCE") or os.path.join(os.path.dirname(__file__), "..", "..")
# libfaketime (Debian package faketime) stops a run's clock at a chosen
# moment: scans days apart, or in the same second, without waiting.
FAKETIME = next(iter(sorted(glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1"))), None)


class Run:
    def __init__(self, proc, home):
        self.code = proc.returncode
        self.out = proc.stdout.decode("utf-8", "replace")
        self.err = proc.stderr.decode("utf-8", "replace")
        self.home = home

    @property
    def data_folder(self):
        return os.path.join(self.home, "quorvane") + "/"


class TarveloTestCase(unittest.TestCase):
    """Each test gets a temporary folder (self.tmp) and its own HOME, so the
    data folder and the registry store are private to it."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tarvelo-test-")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def env(self, **extra):
        env = dict(os.environ)
        env["HOME"] = self.home
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        env["XDG_STATE_HOME"] = os.path.join(self.home, ".local", "state")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def env_at(self, when, tz="UTC", **extra):
        """The environment of a run whose wall clock stands still at `when`
        (seconds since 1970, UTC) in the time zone `tz`; the monotonic clock
        runs on, so waits and timeouts still work. Skips the test without
        libfaketime."""
        if not FAKETIME:
            self.skipTest("libfaketime is not installed (package faketime)")
        return self.env(LD_PRELOAD=FAKETIME, FAKETIME_FMT="%s", FAKETIME=str(int(when)),
                        FAKETIME_DONT_FAKE_MONOTONIC="1", FAKETIME_NO_CACHE="1", TZ=tz, **extra)

    def run_tarvelo(self, *args, binary=None, env=None, cwd=None, timeout=600, file_size_limit=None):
        """file_size_limit: bytes no file of the run may grow beyond (as a
        full disk would stop it)."""
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        proc = subprocess.run([binary or BIN, *args], capture_output=True,
                              env=env or self.env(), cwd=cwd or self.tmp, timeout=timeout,
                              preexec_fn=limit if file_size_limit is not None else None)
        return Run(proc, self.home)

    def make_tree(self, layout, root=None):
        """layout: {"name": bytes-or-str-content, "dir/": {...}}; names may be bytes."""
        root = root or os.path.join(self.tmp, "tree")
        os.makedirs(root, exist_ok=True)
        for name, content in layout.items():
            bname = name if isinstance(name, bytes) else name.encode()
            path = os.path.join(os.fsencode(root), bname.rstrip(b"/"))
            if isinstance(content, dict):
                os.makedirs(path, exist_ok=True)
                self.make_tree(content, root=os.fsdecode(path))
            else:
                with open(path, "wb") as f:
                    f.write(content if isinstance(content, bytes) else content.encode())
        return root

    def run_with_loop_and_proc(self, tree, *switches):
        """Runs the program on `tree` as root in a private mount namespace in
        which tree/sub/loop is a bind mount of the tree itself and tree/proc a
        proc file system; skips the test where that cannot be set up."""
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare for a private mount namespace")
        script = ('mount --make-rprivate / && mount --bind "$1" "$1/sub/loop" && '
                  'mount -t proc proc "$1/proc" && shift && exec "$@"')
        proc = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", tree, BIN, tree, *switches],
                              capture_output=True, env=self.env(), timeout=120)
        if proc.returncode != 0 and b"mount" in proc.stderr:
            self.skipTest("mounts not permitted here: " + proc.stderr.decode(errors="replace"))
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    def private_install(self):
        """A copy of the program and its installation data in a folder of the
        test's own, for tests that put custom.ini beside the program or remove
        installation files."""
        folder = os.path.join(self.tmp, "install")
        os.makedirs(folder)
        shutil.copy2(BIN, folder)
        bindir = os.path.dirname(os.path.abspath(BIN))
        for sub in ("data", "help"):
            if os.path.isdir(os.path.join(bindir, sub)):
                shutil.copytree(os.path.join(bindir, sub), os.path.join(folder, sub))
        return os.path.join(folder, "tarvelo")


HEX_ESCAPE = re.compile(r"\\x([0-9A-F]{2})")


def unescape_name(text):
    """The bytes on disk a name or path in a report stands for, by the rule
    the usage states: every \\xHH (two upper-case hexadecimal digits) is the
    byte HH; everything else is UTF-8."""
    out, at = bytearray(), 0
    for m in HEX_ESCAPE.finditer(text):
        out += text[at:m.start()].encode()
        out.append(int(m.group(1), 16))
        at = m.end()
    return bytes(out + text[at:].encode())


def escape_name(raw, keep=None, markup=False):
    """A name as reports write it, worked out independently: bytes that are
    not UTF-8 and a backslash that would read as an escape as \\xHH; with
    `keep` (the control characters a form keeps), the other control
    characters too; with `markup`, the non-characters U+FFFE and U+FFFF,
    which XML does not allow, too."""
    text = raw.decode("utf-8", "surrogateescape") if isinstance(raw, bytes) else raw
    out = []
    for i, c in enumerate(text):
        if 0xDC80 <= ord(c) <= 0xDCFF:
            out.append("\\x%02X" % (ord(c) - 0xDC00))
        elif c == "\\" and HEX_ESCAPE.match(text, i):
            out.append("\\x5C")
        elif keep is not None and (ord(c) < 0x20 or c == "\x7f") and c not in keep:
            out.append("\\x%02X" % ord(c))
        elif markup and c in "\ufffe\uffff":
            out.append("".join("\\x%02X" % b for b in c.encode()))
        else:
            out.append(c)
    return "".join(out)


def main():
    unittest.main(verbosity=2)
