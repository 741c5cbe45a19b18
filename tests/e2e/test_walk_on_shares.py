"""Walks on a file system where every call waits as on a file server (the
latency file system): the count of threads chosen there and why, a share
met inside a local tree, progress that names the folder the walk waits for,
and a folder moved while the walk is inside it."""
import glob
import os
import re
import shutil
import subprocess
import time
import xml.etree.ElementTree as ET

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

    def test_the_xml_report_calls_a_fuse_share_what_the_walk_takes_it_for(self):
        # One rule: the walk's network default and the report's drive type.
        tree = self.make_tree({"a.txt": "x"})
        with latency_mount.mounted(tree, delay_us=100) as share:
            out = os.path.join(self.tmp, "r.xml")
            run = self.run_tarvelo(share, "/o", "/xml;" + out)
            self.assertEqual(run.code, 0, run.out + run.err)
            info = ET.parse(out).getroot().find("information")
            self.assertEqual(info.findtext("drivetype"), "Network drive")

    def test_a_share_inside_a_local_tree_gets_the_network_default_when_entered(self):
        """The local part is walked with the local default; entering the
        share raises the threads to the network default (the log says so,
        and the large folder there is shared among more threads than the
        local default has), and every entry and figure equals the one-thread
        walk's."""
        served = self.make_tree({"big/": {"f%03d.%s" % (i, ("txt", "dat")[i % 2]): "b" * (i % 11)
                                          for i in range(400)},
                                 "docs/": {"d%d/" % d: {"n%d.txt" % n: "d" * (d * n) for n in range(5)}
                                           for d in range(4)},
                                 b"odd \xff<&>\n.txt": "q" * 9},
                                root=os.path.join(self.tmp, "served"))
        tree = self.make_tree({"local/": {"l%d.txt" % i: "l" * i for i in range(30)},
                               "share/": {}, "top.txt": "t" * 1234})
        binary = self.private_install()
        logs = os.path.join(os.path.dirname(binary), "logs")

        def scan(tag, *switches):
            out = os.path.join(self.tmp, tag)
            os.makedirs(out)
            shutil.rmtree(logs, True)
            run = self.run_tarvelo(tree, "/nouser", "/csv{1};%s/list.csv" % out, "/xfl;%s/list.xml" % out,
                                   "/txt;%s/report.txt" % out, *switches, binary=binary)
            self.assertEqual(run.code, 0, run.err)
            files = {}
            for name in ("list.csv", "list.xml", "report.txt"):
                with open(os.path.join(out, name), "rb") as f:
                    # Only the moment of the scan may differ.
                    files[name] = re.sub(rb"\d{4}/\d\d/\d\d \d\d:\d\d(:\d\d)?|\d\d:\d\d:\d\d", b"T", f.read())
            (log_file,) = glob.glob(os.path.join(logs, "*.log"))
            with open(log_file, encoding="utf-8", errors="replace") as f:
                return files, f.read()

        with latency_mount.mounted(served, delay_us=200, at=os.path.join(tree, "share")):
            many, log = scan("default")
            one, one_log = scan("one", "/threads:1")
        local = int(re.search(r"Walk: (\d+) threads? \(one per processor and one more\): the folder is on a "
                              r"local file system", log).group(1))
        self.assertIn("A network or FUSE file system is mounted at %s/share/: the walk takes up to 32 threads"
                      % tree, log)
        took = int(re.search(r"The walk took (\d+) threads of 32 allowed", log).group(1))
        self.assertGreater(took, local)
        self.assertNotIn("A network or FUSE file system is mounted", one_log)
        self.assertIn("The walk took 1 thread of 1 allowed", one_log)
        for name in many:
            self.assertEqual(many[name], one[name], name)
        # The share's entries are there, under the local tree.
        self.assertIn(b"odd ", many["list.csv"])
        self.assertEqual(many["list.csv"].count(b"/share/big/f"), 400)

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
