"""Walks on a file system where every call waits as on a file server (the
latency file system): the count of threads chosen there and why, progress
that names the folder the walk waits for, and a folder moved while the walk
is inside it."""
import os
import re
import subprocess
import time

import harness
import latency_mount


class WalkOnSharesTest(harness.TarveloTestCase):
    def setUp(self):
        super().setUp()
        if latency_mount.missing():
            self.skipTest(latency_mount.missing())

    def test_test_switch_says_which_count_and_why(self):
        tree = self.make_tree({"a.txt": "x"})
        with latency_mount.mounted(tree, delay_us=100) as share:
            for extra, want in (((), "32 threads (the default there): the folder is on a network or FUSE "
                                     "file system (fuse.latency_fs), where each call waits for the server."),
                                (("/threads:2",), "2 threads, as /threads:2 says.")):
                run = self.run_tarvelo(share, "/test", *extra)
                self.assertEqual(run.code, 0, run.out)
                self.assertIn("\n        " + want + "\n", run.out)

    def test_progress_names_the_folder_the_walk_waits_for(self):
        tree = self.make_tree({"big/": {"f%03d" % i: "" for i in range(500)}})
        with latency_mount.mounted(tree, delay_us=5000) as share:
            run = self.run_tarvelo(share, "/p", "/threads:1")
        self.assertEqual(run.code, 0, run.err)
        self.assertRegex(run.err, r"\n\d+ entries, [^\n]*: waiting \d+ s for %s/big/\n" % re.escape(share))
        self.assertRegex(run.err.splitlines()[-1], r"^501 entries, .* in [0-9.]+ s \(\d+ entries/s, \d+ folders/s\)")

    def test_a_folder_moved_while_the_walk_is_inside_fails_the_run(self):
        """Its entries are still counted, under the path they had, but the
        run says the tree changed under the walk and ends with status 1."""
        layout = {"first.txt": "1", "a/": {"b%02d/" % b: {"f%d.txt" % f: "x" * f for f in range(8)}
                                           for b in range(30)}}
        tree = self.make_tree(layout)
        csv = os.path.join(self.tmp, "list.csv")
        with latency_mount.mounted(tree, delay_us=3000) as share:
            proc = subprocess.Popen([harness.BIN, share, "/threads:1", "/csv{1};" + csv], env=self.env(),
                                    cwd=self.tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # Once the walk reads a sub-folder of a/ (it holds it open), a/ moves.
            inside = share + "/a/"
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and proc.poll() is None:
                try:
                    targets = [os.readlink("/proc/%d/fd/%s" % (proc.pid, fd))
                               for fd in os.listdir("/proc/%d/fd" % proc.pid)]
                except OSError:
                    targets = []
                if any(t.startswith(inside) for t in targets):
                    break
                time.sleep(0.005)
            os.rename(share + "/a", share + "/z")
            out, err = proc.communicate(timeout=300)
        self.assertEqual(proc.returncode, 1, out + err)
        self.assertEqual(err.decode(), "tarvelo: 1 folder moved during the scan (the tree changed under the walk; "
                                       "its entries carry the path it had): %s/a\n" % share)
        # Nothing is lost: every file was counted.
        with open(csv, encoding="utf-8", errors="replace") as f:
            rows = f.read()
        self.assertEqual(sum("f7.txt" in row for row in rows.splitlines()), 30)


if __name__ == "__main__":
    harness.main()
