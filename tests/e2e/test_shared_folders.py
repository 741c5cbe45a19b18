"""Reports in a folder every user may write to (sticky, as /tmp): a name
that another user made a symbolic link is not followed, and a report file
another user created first is not written, whatever the machine's
fs.protected_symlinks and fs.protected_regular say; the run says which file
and ends with exit status 1. Run as root, with the user nobody planting."""
import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness

NOBODY = 65534


def as_nobody(*command):
    subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", *command],
                   check=True, capture_output=True)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
class SharedFolderTest(harness.TarveloTestCase):
    def setUp(self):
        super().setUp()
        try:
            pwd.getpwuid(NOBODY)
        except KeyError:
            self.skipTest("no user nobody")
        # The shared folder of the test, as /tmp is: sticky, writable by all.
        self.shared = tempfile.mkdtemp(prefix="tarvelo-shared-")
        self.addCleanup(shutil.rmtree, self.shared, True)
        os.chmod(self.shared, 0o1777)
        self.tree = self.make_tree({"a/": {"f.txt": "x" * 3000, "g.txt": "x" * 3000}, "b.txt": "y" * 100})
        # Root's file elsewhere that a planted link points at.
        self.victim = os.path.join(self.tmp, "victim")
        with open(self.victim, "w") as f:
            f.write("root's own")
        os.chmod(self.victim, 0o600)

    REPORTS = ["/txt;%s", "/csv;%s", "/htm;%s", "/xml;%s", "/xfl;%s", "/ncdu;%s", "/growth;%s", "/treemap;%s",
               "/prom;%s", "/dupes;%s", "/top;%s"]

    def test_a_link_another_user_planted_is_not_followed(self):
        for i, report in enumerate(self.REPORTS):
            with self.subTest(report=report):
                name = os.path.join(self.shared, "report%d" % i)
                as_nobody("ln", "-s", self.victim, name)
                run = self.run_tarvelo(self.tree, report % name)
                self.assertEqual(run.code, 1, run.out + run.err)
                self.assertIn(name, run.err)
                self.assertIn("another user", run.err)
                with open(self.victim) as f:
                    self.assertEqual(f.read(), "root's own")
                self.assertTrue(os.path.islink(name))

    def test_a_file_another_user_created_first_is_not_written(self):
        name = os.path.join(self.shared, "metrics.prom")
        as_nobody("sh", "-c", "echo theirs > '%s' && chmod 666 '%s'" % (name, name))
        run = self.run_tarvelo(self.tree, "/prom;" + name)
        self.assertEqual(run.code, 1, run.out + run.err)
        self.assertIn(name, run.err)
        with open(name) as f:
            self.assertEqual(f.read(), "theirs\n")
        self.assertEqual(os.stat(name).st_uid, NOBODY)

    def test_what_users_rely_on_still_works(self):
        # A new report in the shared folder is the running user's.
        name = os.path.join(self.shared, "new.csv")
        run = self.run_tarvelo(self.tree, "/csv;" + name)
        self.assertEqual(run.code, 0, run.err)
        self.assertEqual(os.stat(name).st_uid, 0)
        # A link the user made there, and a link of another user elsewhere.
        own = os.path.join(self.shared, "own.txt")
        os.symlink(self.victim, own)
        elsewhere = os.path.join(self.tmp, "web")
        os.makedirs(elsewhere)
        os.chown(elsewhere, NOBODY, NOBODY)
        os.chmod(self.tmp, 0o755)
        as_nobody("ln", "-s", self.victim, os.path.join(elsewhere, "page.htm"))
        for report in ("/txt;" + own, "/htm;" + os.path.join(elsewhere, "page.htm")):
            with self.subTest(report=report):
                run = self.run_tarvelo(self.tree, report)
                self.assertEqual(run.code, 0, run.err)
                self.assertTrue(os.path.islink(report.split(";")[1]))
        with open(self.victim) as f:
            self.assertIn("<html", f.read().lower())
        # Standard output through /dev/stdout.
        run = self.run_tarvelo(self.tree, "/csv;/dev/stdout")
        self.assertEqual(run.code, 0, run.err)
        self.assertIn("b.txt", run.out)


if __name__ == "__main__":
    harness.main()
