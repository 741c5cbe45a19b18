"""A folder the user may not read, under Wine run as an unprivileged user
(root reads everything): Windows answers "access denied", and the folder is
counted, not walked, and named on standard error; the run ends with status 1."""
import os
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ET

import wine_support as ws
from wine_support import WineTestCase

USER = "nobody"
HOME = os.path.join(ws.BUILD, "wine-" + USER)  # the user's own Wine prefix lives here


def as_user(*args, quiet=False, timeout=600):
    """Runs a command as USER in USER's Wine prefix; quiet: no output pipes."""
    env = ws.wine_env(HOME=HOME, WINEPREFIX=os.path.join(HOME, "prefix"))
    output = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) if quiet else dict(capture_output=True)
    return subprocess.run(["runuser", "-u", USER, "--", "env", *("%s=%s" % kv for kv in env.items()), *args],
                          stdin=subprocess.DEVNULL, timeout=timeout, **output)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("runuser"), "needs root to run Wine as another user")
class UnreadableFolderTest(WineTestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(HOME, exist_ok=True)
        shutil.chown(HOME, USER)
        # Starts the user's Wine services with no pipes to hold (see WineTestCase).
        as_user("wine", "cmd", "/c", "exit", quiet=True, timeout=300)

    @classmethod
    def tearDownClass(cls):
        as_user("wineserver", "-k")

    def test_denied_folder_is_counted_not_walked_and_reported(self):
        os.chmod(self.tmp, 0o755)
        tree = self.make_tree({"open/": {"a.txt": "abc"}, "locked/": {"b.txt": "x", "inner/": {"c.txt": "y"}},
                               "top.txt": "z"})
        os.chmod(os.path.join(tree, "locked"), 0)
        self.addCleanup(os.chmod, os.path.join(tree, "locked"), 0o755)
        exe = self.private_exe()
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        for folder, _, files in os.walk(self.tmp):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                if not name.startswith(tree):
                    shutil.chown(name, USER)
        report = os.path.join(out, "r.xml")
        run = as_user("wine", exe, ws.windows_path(tree), "/xml;" + ws.windows_path(report))
        text = run.stdout.decode("utf-8", "replace")
        err = run.stderr.decode("utf-8", "replace")
        self.assertEqual(run.returncode, 1, text + err)
        self.assertRegex(err, r"tarvelo: 1 folder could not be read \(.+\): .*locked\r?\n")
        info = ET.parse(report).getroot().find("information")
        # open/ and locked/ are counted; only the files outside locked/ are.
        self.assertEqual((info.findtext("numberfolders"), info.findtext("numberfiles")), ("2", "2"))


if __name__ == "__main__":
    ws.harness.main()
