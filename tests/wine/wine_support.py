"""Helpers for the black-box tests of the Windows program under Wine: a
private Wine prefix of the build, Windows paths of host folders, and the
Linux program of the same tree for comparison."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
import harness  # noqa: E402

EXE = harness.BIN
BUILD = os.environ.get("TARVELO_BUILD_DIR") or os.path.dirname(EXE)
SOURCE = harness.SOURCE
# The Linux program built from the same tree (scripts/run-tests.sh builds it first).
LINUX_BIN = os.path.abspath(os.environ.get("TARVELO_LINUX_BIN") or os.path.join(SOURCE, "build", "tarvelo"))


def wine_env(**extra):
    env = dict(os.environ)
    env.setdefault("WINEPREFIX", os.path.join(BUILD, "wineprefix"))
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update(extra)
    return env


def windows_path(host_path):
    """The path Wine's Z: drive gives a host path."""
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


def wine(*args, timeout=600, env=None):
    proc = subprocess.run(["wine", *args], capture_output=True, env=env or wine_env(), timeout=timeout)
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), proc.stderr.decode("utf-8", "replace")


def prefix_user_folder():
    """The Wine prefix's profile folder of the running user."""
    users = os.path.join(wine_env()["WINEPREFIX"], "drive_c", "users")
    return os.path.join(users, os.environ.get("USER") or subprocess.run(
        ["id", "-un"], capture_output=True, text=True).stdout.strip())


class WineTestCase(harness.TarveloTestCase):
    @classmethod
    def setUpClass(cls):
        # The first program of a cold prefix starts Wine's background
        # services, which inherit its output pipes and would hold a captured
        # run open until they exit: start them here, with no pipes.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

    def run_exe(self, *args, exe=None, timeout=600):
        proc = subprocess.run(["wine", exe or EXE, *args], capture_output=True, env=wine_env(),
                              cwd=self.tmp, timeout=timeout)
        return harness.Run(proc, self.home)

    def private_exe(self, custom_ini_lines=(), folder_name="install"):
        """A copy of the program with its data and help in a folder of the
        test's own, with custom.ini beside it."""
        folder = os.path.join(self.tmp, folder_name)
        os.makedirs(folder)
        shutil.copy2(EXE, folder)
        for sub in ("data", "help"):
            shutil.copytree(os.path.join(os.path.dirname(EXE), sub), os.path.join(folder, sub))
        with open(os.path.join(folder, "custom.ini"), "w", newline="") as f:
            f.write("\r\n".join(custom_ini_lines) + "\r\n")
        return os.path.join(folder, os.path.basename(EXE))

    def reg(self, *args):
        code, out, err = wine("reg", *args)
        return code, out + err
