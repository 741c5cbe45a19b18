"""NTFS images for the tests of /direct: made with mkntfs (ntfs-3g) on an
image file, filled through ntfs-3g (FUSE) and unmounted before they are
read; and the ncdu exports they are compared by."""
import contextlib
import os
import shutil
import struct
import subprocess
import tempfile

import ncdu_json

TOOLS = ("mkntfs", "ntfs-3g", "setfattr", "fusermount")


def available():
    """Why NTFS images cannot be made here, or None."""
    missing = [t for t in TOOLS if not shutil.which(t) and not shutil.which("/usr/sbin/" + t)]
    if missing:
        return "needs %s (packages ntfs-3g, attr, fuse3)" % ", ".join(missing)
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        return "needs root and /dev/fuse to mount an image through ntfs-3g"
    return None


def sh(*args):
    subprocess.run(args, check=True, capture_output=True)


def make(image, megabytes):
    with open(image, "wb") as f:
        f.truncate(megabytes << 20)
    sh("mkntfs", "-F", "-q", "-f", image)


@contextlib.contextmanager
def mounted(image, read_only=False):
    """The image mounted through ntfs-3g in a folder of its own."""
    folder = tempfile.mkdtemp(prefix="tarvelo-ntfs-mnt-")
    options = "ro" if read_only else "compression"
    sh("ntfs-3g", "-o", options, image, folder)
    try:
        yield folder
    finally:
        subprocess.run(["fusermount", "-u", folder], capture_output=True)
        if os.path.ismount(folder):
            subprocess.run(["umount", "-l", folder], capture_output=True)
        os.rmdir(folder)


def set_attributes(path, bits):
    """The Windows attribute bits of a file or folder (0x800: compressed)."""
    sh("setfattr", "-n", "system.ntfs_attrib_be", "-v", "0x%08x" % bits, path)


def _reparse(path, tag, body):
    data = struct.pack("<IHH", tag, len(body), 0) + body
    sh("setfattr", "-n", "system.ntfs_reparse_data", "-v", "0x" + data.hex(), path)


def make_symlink(path, target):
    """A Windows symbolic link (a reparse point; `ln -s` through ntfs-3g
    makes an Interix link, which Windows shows as a plain system file)."""
    with open(path, "wb"):
        pass
    t = target.encode("utf-16-le")
    _reparse(path, 0xA000000C, struct.pack("<HHHHI", 0, len(t), len(t), len(t), 1) + t + t)


def make_junction(path, target):
    """A junction (mount-point reparse point) to `target` ("C:\\Windows")."""
    os.mkdir(path)
    s, p = ("\\??\\" + target).encode("utf-16-le"), target.encode("utf-16-le")
    _reparse(path, 0xA0000003, struct.pack("<HHHH", 0, len(s), len(s) + 2, len(p)) + s + b"\0\0" + p + b"\0\0")


def set_dos_name(path, short):
    sh("setfattr", "-n", "system.ntfs_dos_name", "-v", short, path)


def ncdu_entries(path):
    """[(path, item)] of the ncdu export at `path`; the root's path is ""."""
    return ncdu_json.entries(ncdu_json.document(path))


def listing_key(name):
    """Where NTFS lists a name in its folder: by the upper case of each
    UTF-16 unit (for the names the tests use, what Python's upper() of one
    character gives), then by the units themselves."""
    units = struct.unpack("<%dH" % (len(name.encode("utf-16-le")) // 2), name.encode("utf-16-le"))

    def upper(u):
        if 0xD800 <= u <= 0xDFFF:
            return u
        up = chr(u).upper()
        return ord(up) if len(up) == 1 and ord(up) <= 0xFFFF else u

    return ([upper(u) for u in units], list(units))
