"""The report step: switch grammar, default names and macros, /open, /sum,
unknown arguments and failing reports."""
import csv
import datetime
import glob
import os
import re
import signal
import socket
import subprocess
import time

import harness


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


class ReportDriverTest(harness.TarveloTestCase):
    def setUp(self):
        super().setUp()
        self.tree = self.make_tree({"a.txt": "hello", "sub/": {"b.bin": b"\0" * 2048}})

    def run_in_tmp(self, *args, **kw):
        return self.run_tarvelo(self.tree, *args, **kw)

    def test_default_names_below_the_data_folder_with_the_time_stamp(self):
        # Every report with a default name, in a data folder made by this run.
        kinds = (("/csv", "CSV", "csv"), ("/txt", "Text", "txt"), ("/htm", "HTML", "htm"),
                 ("/xml", "XML", "xml"), ("/ncdu", "ncdu", "json"), ("/growth", "Growth", "htm"),
                 ("/treemap", "Treemap", "htm"), ("/prom", "Prometheus", "prom"))
        before = datetime.datetime.now().replace(microsecond=0)
        run = self.run_in_tmp("/sqlite", *[switch for switch, _, _ in kinds])
        self.assertEqual(run.code, 0, run.out + run.err)
        fleet = self.run_tarvelo("/fleet")
        self.assertEqual(fleet.code, 0, fleet.out + fleet.err)
        after = datetime.datetime.now()
        pc = socket.gethostname().split(".")[0]
        for _, folder, ext in kinds + (("/fleet", "Fleet", "htm"),):
            found = [f for f in glob.glob(os.path.join(run.data_folder, "Tarvelo", "Reports", pc, folder, "*"))
                     if os.path.isfile(f)]
            self.assertEqual(len(found), 1, (folder, found))
            name = os.path.basename(found[0])
            if ext == "prom":
                # One fixed name per scanned folder, replaced by each run.
                self.assertRegex(name, r"^tarvelo_[A-Za-z0-9_]*_[0-9a-f]{8}\.prom$")
                continue
            m = re.fullmatch(r"qvcom_(\d{8})_(\d{6})\." + ext, name)
            self.assertIsNotNone(m, name)
            stamp = datetime.datetime.strptime(m.group(1) + m.group(2), "%Y%m%d%H%M%S")
            self.assertTrue(before <= stamp <= after, (before, stamp, after))
        # The console names the file by a path that opens it.
        self.assertIn(" (CSV): %sTarvelo/Reports/%s/CSV/qvcom_" % (run.data_folder, pc), run.out)

    def test_option_strings_choose_the_csv_form(self):
        # {0}: category summary with titles (the string is shorter than 2).
        run = self.run_in_tmp("/csv{0};x.csv", "/CSV{00};y.csv", "/csv}0{;z.csv")
        self.assertEqual(run.code, 0, run.out + run.err)
        rows = read_csv(os.path.join(self.tmp, "x.csv"))
        self.assertEqual(len(rows), 20)
        self.assertTrue(all(len(r) == 6 for r in rows))
        self.assertEqual(len(read_csv(os.path.join(self.tmp, "y.csv"))), 19)  # titles off
        # Braces written backwards give no options: the file list with titles.
        rows = read_csv(os.path.join(self.tmp, "z.csv"))
        self.assertEqual(len(rows[0]), 20)  # the last column: counted in the totals

    def test_semicolon_inside_braces_starts_the_file_name(self):
        run = self.run_in_tmp("/csv{1;0}")
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "0}")))

    def test_file_name_macros(self):
        run = self.run_in_tmp("/txt;$QvD%s/r_$yyyy_$DD_$PC_$User.txt" % self.tmp)
        self.assertEqual(run.code, 0, run.out + run.err)
        now = datetime.datetime.now()
        day = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"][now.weekday()]
        pc = socket.gethostname().split(".")[0]
        names = [n for n in os.listdir(self.tmp) if n.startswith("r_")]
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], r"^r_%d_%s_%s_.+\.txt$" % (now.year, day, re.escape(pc)))
        self.assertNotIn("$", names[0])

    def test_unknown_arguments_end_the_run_before_any_report(self):
        run = self.run_in_tmp("/foo", "/csv;a.csv", "/odbc=1", "/p", "/Debug")
        self.assertEqual(run.code, 2, run.out + run.err)
        self.assertIn("tarvelo: unknown switch: /foo\n", run.err)
        # Not /odbc, nor /o: a switch is named whole.
        self.assertIn("tarvelo: unknown switch: /odbc=1 (did you mean /odbc?)\n", run.err)
        self.assertNotIn("/Debug", run.err)  # a switch of the scan engine
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "a.csv")))

    def test_failing_report_makes_exit_status_1_and_later_reports_are_written(self):
        # Folders in the reports' places: the folder they go to can be
        # written, so the run starts, but the reports cannot be put there.
        missing = os.path.join(self.tmp, "missing")
        os.makedirs(os.path.join(missing, "a.csv", "x"))
        os.makedirs(os.path.join(missing, "b.txt", "x"))
        run = self.run_in_tmp("/csv;%s/a.csv" % missing, "/txt;%s/b.txt" % missing, "/csv;ok.csv")
        self.assertEqual(run.code, 1)
        self.assertIn("  Error writing: %s/a.csv\n  EInOutError / " % missing, run.out)
        self.assertRegex(run.out, r'\n\n  [^\n]+ "%s/b\.txt"\.\n\n' % re.escape(missing))
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "ok.csv")))

    def test_write_errors_are_reported_not_hidden(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        run = self.run_in_tmp("/txt;/dev/full", "/csv;/dev/full", "/csv;ok.csv")
        self.assertEqual(run.code, 1, run.out)
        self.assertEqual(run.out.count("  Error writing: /dev/full\n  EInOutError / "), 2, run.out)
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "ok.csv")))

    def test_default_names_never_replace_a_report(self):
        pc = socket.gethostname().split(".")[0]
        reports = os.path.join(self.home, "quorvane", "Tarvelo", "Reports", pc)
        # Text reports of other runs for this second and the next few.
        text = os.path.join(reports, "Text")
        os.makedirs(text)
        now = time.time()
        taken = [os.path.join(text, time.strftime("qvcom_%Y%m%d_%H%M%S.txt", time.localtime(now + s)))
                 for s in range(4)]
        for name in taken:
            with open(name, "w") as f:
                f.write("other run")
        run = self.run_in_tmp("/xml", "/xfl", "/csv", "/csv{0}", "/txt")
        self.assertEqual(run.code, 0, run.out + run.err)
        xml = sorted(glob.glob(os.path.join(reports, "XML", "*")))
        self.assertEqual(len(xml), 2, xml)
        roots = set()
        for name in xml:
            with open(name, encoding="utf-8") as f:
                roots.add(re.search(r"<(quorvane\w+)", f.read()).group(1))
        self.assertEqual(roots, {"quorvanereport", "quorvanefilelist"})
        self.assertEqual(len(glob.glob(os.path.join(reports, "CSV", "*.csv"))), 2)
        for name in taken:
            with open(name) as f:
                self.assertEqual(f.read(), "other run")
        new = [n for n in glob.glob(os.path.join(text, "*")) if n not in taken]
        self.assertEqual(len(new), 1, new)
        self.assertRegex(new[0], r"qvcom_\d{8}_\d{6}_2\.txt$")
        # A name the user gives replaces the file.
        for content in ("first", "second"):
            run = self.run_in_tmp("/csv{0};given.csv", "/txt;given.txt")
            self.assertEqual(run.code, 0, run.out + run.err)
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if n.startswith("given")),
                         ["given.csv", "given.txt"])

    def test_report_names_as_long_as_the_file_system_allows(self):
        tree = self.make_tree({"a.txt": "abc"})
        out = os.path.join(self.tmp, "long")
        os.makedirs(out)
        names = ["t" * (n - 4) + ".txt" for n in (245, 250, 255)] + ["\u00e9" * 125 + ".csv"]
        for replace in (False, True):  # a new file, then one replaced
            run = self.run_tarvelo(tree, *["%s;%s" % ("/csv" if n.endswith("csv") else "/txt",
                                                      os.path.join(out, n)) for n in names])
            self.assertEqual(run.code, 0, run.out + run.err)
            self.assertEqual(sorted(os.listdir(out)), sorted(names))

    def test_reports_are_replaced_whole_or_not_at_all(self):
        tree = self.make_tree({"d%d/" % d: {"file_%04d.txt" % i: "x" * i for i in range(d, 400, 10)}
                               for d in range(10)}, root=os.path.join(self.tmp, "big"))
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        # The file list goes last: its failure ends the run.
        switches = [("/csv", "r.csv"), ("/txt", "r.txt"), ("/xml", "r.xml"), ("/html", "r.htm"),
                    ("/xfl", "r.xfl")]
        for _, name in switches:
            with open(os.path.join(out, name), "w") as f:
                f.write("old " + name)
        # Every report of this tree is larger than the limit; several charts
        # are too.
        run = self.run_tarvelo(tree, *["%s;%s" % (s, os.path.join(out, n)) for s, n in switches],
                               file_size_limit=10000)
        self.assertEqual(run.code, 1, run.out + run.err)
        for _, name in switches:
            # The page fails on its first chart image, which is larger too.
            failed = os.path.join(out, "data", "cm1") if name == "r.htm" else os.path.join(out, name)
            self.assertRegex(run.out, 'Cannot write "%s[0-9_]*(.png)?": File too large' % re.escape(failed))
            with open(os.path.join(out, name)) as f:
                self.assertEqual(f.read(), "old " + name)
        self.assertEqual(sorted(os.listdir(out)), sorted(["data"] + [n for _, n in switches]))
        # A failed page takes its images with it.
        self.assertEqual(os.listdir(os.path.join(out, "data")), [])

    def test_killed_run_leaves_the_previous_report(self):
        tree = self.make_tree({"d%d/" % d: {"f%05d" % i: "" for i in range(d, 5000, 50)}
                               for d in range(50)}, root=os.path.join(self.tmp, "many"))
        report = os.path.join(self.tmp, "list.xml")
        with open(report, "w") as f:
            f.write("previous")
        for attempt in range(5):
            proc = subprocess.Popen([harness.BIN, tree, "/xfl;" + report], env=self.env(),
                                    cwd=self.tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            caught = False
            fds = "/proc/%d/fd" % proc.pid
            while proc.poll() is None and not caught:
                try:
                    targets = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
                except OSError:
                    continue
                # The report being written: the file itself, or a new file
                # beside it (the tree's folders are open during the scan).
                caught = any(os.path.dirname(t) == self.tmp and not os.path.isdir(t) for t in targets)
                if caught:
                    proc.send_signal(signal.SIGKILL)
            proc.wait()
            with open(report) as f:
                self.assertEqual(f.read(), "previous")
            if caught:
                break
        self.assertTrue(caught, "the run always ended before it could be stopped")
        self.assertEqual(sorted(n for n in os.listdir(self.tmp) if "list" in n), ["list.xml"])

    def test_quiet_run_writes_reports_without_console_lines(self):
        run = self.run_in_tmp("/o", "/csv;a.csv")
        self.assertEqual((run.code, run.out), (0, ""))
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "a.csv")))


class SummaryTest(harness.TarveloTestCase):
    """The console summary: for /sum, or once at the end when no report was asked."""

    def setUp(self):
        super().setUp()
        self.tree = self.make_tree({"a.txt": "hello"})
        with open(os.path.join(harness.SOURCE, "data", "languages", "uk", "language.txt"),
                  encoding="utf-8-sig") as f:
            self.scan_of = f.read().splitlines()[556]

    def summaries(self, text):
        return text.count('%s "%s/"' % (self.scan_of, self.tree))

    def test_summary_printed_once(self):
        for args in ((), ("/sum",), ("/csv;a.csv", "/sum"), ("/sum", "/csv;b.csv")):
            with self.subTest(args=args):
                run = self.run_tarvelo(self.tree, *args)
                self.assertEqual(run.code, 0, run.out + run.err)
                self.assertEqual(self.summaries(run.out), 1, run.out)
        run = self.run_tarvelo(self.tree, "/csv;c.csv")
        self.assertEqual(self.summaries(run.out), 0, run.out)

    def test_quiet_summary_goes_to_the_log_only(self):
        binary = self.private_install()
        logs = os.path.join(os.path.dirname(binary), "logs")

        def log_text():
            text = ""
            for name in sorted(os.listdir(logs)):
                with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
                    text += f.read()
                os.remove(os.path.join(logs, name))
            return text

        run = self.run_tarvelo(self.tree, "/o", "/sum", binary=binary)
        self.assertEqual((run.code, run.out), (0, ""))
        self.assertEqual(self.summaries(log_text()), 1)
        run = self.run_tarvelo(self.tree, "/o", binary=binary)
        self.assertEqual((run.code, run.out), (0, ""))
        self.assertEqual(self.summaries(log_text()), 0)


class OpenTest(harness.TarveloTestCase):
    """/open runs xdg-open; a stub first on PATH records each call."""

    def setUp(self):
        super().setUp()
        self.tree = self.make_tree({"a.txt": "x"})
        bindir = os.path.join(self.tmp, "bin")
        os.makedirs(bindir)
        self.record = os.path.join(self.tmp, "opened")
        stub = os.path.join(bindir, "xdg-open")
        with open(stub, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.record)
        os.chmod(stub, 0o755)
        # A display the opener would show the file on.
        self.stub_env = self.env(PATH=bindir + os.pathsep + os.environ["PATH"], DISPLAY=":99")

    def opened(self, expect, timeout=10):
        """Waits for `expect` opens (the opener is detached), then a little longer."""
        deadline = time.time() + timeout
        lines = []
        while time.time() < deadline:
            if os.path.exists(self.record):
                with open(self.record) as f:
                    lines = f.read().splitlines()
                if len(lines) >= expect:
                    break
            time.sleep(0.05)
        time.sleep(0.5)
        with open(self.record) if os.path.exists(self.record) else open(os.devnull) as f:
            return f.read().splitlines()

    def test_open_acts_only_directly_after_a_report(self):
        run = self.run_tarvelo(self.tree, "/open", "/csv;a.csv", "/p", "/open", "/txt;b.txt",
                               "/open", "/sum", "/open", env=self.stub_env)
        self.assertEqual(run.code, 0, run.out + run.err)
        # Relative names are opened by their absolute path.
        self.assertEqual(self.opened(1), [os.path.join(self.tmp, "b.txt")])

    def test_open_after_each_of_two_reports(self):
        run = self.run_tarvelo(self.tree, "/csv;a.csv", "/OPEN", "/csv;%s/c.csv" % self.tmp,
                               "/open", env=self.stub_env)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertEqual(sorted(self.opened(2)),
                         [os.path.join(self.tmp, "a.csv"), os.path.join(self.tmp, "c.csv")])

    def test_open_without_a_desktop_says_so(self):
        env = dict(self.stub_env)
        env.pop("DISPLAY")
        run = self.run_tarvelo(self.tree, "/csv;a.csv", "/open", env=env)
        self.assertEqual(run.code, 0, run.out + run.err)
        name = os.path.join(self.tmp, "a.csv")
        self.assertIn('  Cannot open "%s": no desktop session to show it in.\n' % name, run.out)
        self.assertEqual(run.err, 'tarvelo: /open: cannot open "%s": no desktop session to show it in\n'
                         % name)
        self.assertEqual(self.opened(0, timeout=0.5), [])


if __name__ == "__main__":
    harness.main()
