"""The command line as a user meets it: help that lists every switch the
usage document explains, one switch explained on request, a mistyped switch
answered with the one meant, and every mistake found before the scan."""
import glob
import os
import re
import shutil
import subprocess

import harness

I = "      "
SWITCH = re.compile(r"(?:/|--?)[A-Za-z?][\w?-]*")


def documented_switches(path=None):
    """Every switch the usage document lists: the names at the head of its
    entries (indented by four blanks, before the description). By default
    the document staged beside the program, the one its --help reads."""
    with open(path or os.path.join(os.path.dirname(harness.BIN), "help", "usage.txt"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    names = set()
    for line in lines:
        if not re.match(r"^ {4}[/-]", line):
            continue
        head = line[4:].split("  ")[0]
        for token in re.split(r"[ ,]+", head):
            match = SWITCH.match(token)
            if match:
                names.add(match.group(0).lower())
    return names


class HelpListsEverySwitchTest(harness.TarveloTestCase):
    def test_full_help_names_every_documented_switch(self):
        names = documented_switches()
        self.assertGreater(len(names), 30)  # the parser found the lists
        run = self.run_tarvelo("/?")
        self.assertEqual(run.code, 0, run.err)
        listed = set(m.group(0).lower() for m in SWITCH.finditer(run.out))
        self.assertEqual(sorted(names - listed), [])
        # The specified text stays first; the list follows it, grouped.
        lines = run.out.split("\n")
        at = lines.index(" (Quorvane data folder, or Tarvelo install)")
        rest = lines[at + 1:]
        for group in ("  Extra commands and help", "  Scan options", "  Database options", "  Reports",
                      "  Monitoring"):
            self.assertIn(group, rest)
        self.assertIn("    /top[:N][;filename]      : the N biggest folders at any depth", rest)
        # The central store is an ODBC data source or PostgreSQL (/pg, PgConnection): both are named.
        for switch in ("/flush", "/odbc[:totals]", "/spool"):
            line = next(l for l in rest if l.startswith("    %s " % switch))
            self.assertIn("ODBC data source or PostgreSQL", line)

    def test_one_switch_explained(self):
        for args in (["--help", "top"], ["/?", "/top"], [self.tmp, "/?", "TOP"]):
            with self.subTest(args=args):
                run = self.run_tarvelo(*args)
                self.assertEqual(run.code, 0, run.err)
                lines = run.out.split("\n")
                self.assertTrue(lines[0].startswith("    /top[:N][;filename]"), lines[:3])
                self.assertIn("BIGGEST FOLDERS", lines)
                self.assertNotIn("GROWTH REPORT", lines)
                self.assertNotIn("Usage:", run.out)
        # An entry of several names, and one without a section of its own.
        run = self.run_tarvelo("-h", "/h")
        self.assertTrue(run.out.startswith("    /? or /h "), run.out)
        run = self.run_tarvelo("--help", "nouser")
        self.assertEqual(run.out.split("\n")[0].split()[0], "/nouser")
        self.assertEqual(run.out.count("\n"), 2, run.out)

    def test_help_on_a_switch_that_does_not_exist(self):
        run = self.run_tarvelo("--help", "/sqllite")
        self.assertEqual((run.code, run.out), (2, ""))
        self.assertEqual(run.err, "tarvelo: no such switch: /sqllite (did you mean /sqlite?)\n")


class UsageOfEachSystemTest(harness.TarveloTestCase):
    def usage_for(self, system):
        out = os.path.join(self.tmp, system + ".txt")
        proc = subprocess.run(["cmake", "-DIN=" + os.path.join(harness.SOURCE, "help", "usage.txt"),
                               "-DOUT=" + out, "-DSYSTEM=" + system, "-P",
                               os.path.join(harness.SOURCE, "cmake", "usage_for_system.cmake")],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(out, encoding="utf-8") as f:
            return out, f.read()

    def test_windows_usage_documents_every_switch_with_windows_examples(self):
        linux_path, linux = self.usage_for("linux")
        windows_path, windows = self.usage_for("windows")
        self.assertEqual(documented_switches(windows_path), documented_switches(linux_path))
        self.assertGreater(len(documented_switches(windows_path)), 30)
        for text in (linux, windows):
            self.assertNotRegex(text, r"\{\{[a-z]+\}\}")
        # What only a Unix shell, cron or a Unix home folder needs stays out.
        for unix in ('Quote "/?"', "cron", "~/", "/var/", "/srv", "SIGKILL", "/usr/bin"):
            self.assertFalse(unix in windows, unix)
        for own in ("schtasks", "%LOCALAPPDATA%", "%USERPROFILE%", "ON WINDOWS", "D:\\Shares"):
            self.assertEqual((own in windows, own in linux), (True, False), own)
        # Each build stages its own.
        with open(os.path.join(os.path.dirname(harness.BIN), "help", "usage.txt"), encoding="utf-8") as f:
            self.assertTrue(f.read() == linux)


class MistakesBeforeTheScanTest(harness.TarveloTestCase):
    def test_every_mistake_ends_the_run_before_the_scan(self):
        tree = self.make_tree({"a.txt": "x"})
        binary = self.private_install()
        logs = os.path.join(os.path.dirname(binary), "logs")
        nodir = os.path.join(self.tmp, "nodir")
        out = os.path.join(self.tmp, "r.csv")
        cases = [("/top:abc", '"/top:abc": give /top, or /top:N with N a whole number from 1'),
                 ("/treemap;%s/x.htm" % nodir,
                  '"/treemap;%s/x.htm": cannot write in the folder "%s/": No such file or directory'
                  % (nodir, nodir)),
                 ("/txt;%s/x.txt" % nodir,
                  '"/txt;%s/x.txt": cannot write in the folder "%s/": No such file or directory'
                  % (nodir, nodir)),
                 ("/sqlitex", "unknown switch: /sqlitex (did you mean /sqlite?)"),
                 ("/odbcx", "unknown switch: /odbcx (did you mean /odbc?)"),
                 ("/nouser:", '"/nouser:": /nouser takes no value'),
                 ("/threads:many", '"/threads:many": give /threads:N with N a whole number from 1'),
                 ("/hardlinks:every", '"/hardlinks:every": the hard-link rule is once or each'),
                 ("/warn:days", None)]
        for switch, message in cases:
            with self.subTest(switch=switch):
                shutil.rmtree(logs, True)
                run = self.run_tarvelo(tree, "/csv;" + out, switch, "/o", binary=binary)
                self.assertEqual((run.code, run.out), (2, ""), run.err)
                first = run.err.splitlines()[0]
                if message:
                    self.assertEqual(first, "tarvelo: " + message)
                else:
                    self.assertIn(switch, first)
                self.assertFalse(os.path.exists(out))
                log_files = glob.glob(os.path.join(logs, "*.log"))
                self.assertEqual(len(log_files), 1)
                with open(log_files[0], encoding="utf-8", errors="replace") as f:
                    log = f.read()
                self.assertNotIn("Scan started", log)
                self.assertIn("the command line was refused", log)

    def test_parameter_test_checks_every_switch(self):
        tree = self.make_tree({})
        nodir = os.path.join(self.tmp, "nodir")
        run = self.run_tarvelo(tree, "/test", "/top:abc", "/top:3", "/sqlitex", "/threads:x",
                               "/treemap;%s/t.htm" % nodir, "/top;%s/top.txt" % self.tmp)
        self.assertEqual(run.code, 1, run.out)
        lines = run.out.split("\n")
        start = lines.index("    Reports") + 2
        reports = lines[start:lines.index("", start)]
        self.assertEqual(reports, [
            I + "Biggest folders : the console",
            I + "Biggest folders : the console",
            I + "Treemap : %s/t.htm" % nodir,
            I + "         ERROR Report folder cannot be written (No such file or directory): %s/" % nodir,
            I + "Biggest folders : %s/top.txt" % self.tmp])
        for line in [I + 'ERROR "/top:abc": give /top, or /top:N with N a whole number from 1',
                     I + 'Unknown command "/sqlitex" (did you mean /sqlite?)',
                     I + 'ERROR "/threads:x": give /threads:N with N a whole number from 1']:
            self.assertIn(line, lines)
        self.assertNotIn("No database update options set.\n" + I + "Unknown", run.out)
        self.assertTrue(run.out.endswith("\n    Errors found :(\n\n"), run.out)
        # Every switch well formed: no errors.
        run = self.run_tarvelo(tree, "/test", "/top:3", "/threads:2", "/sqlite", "/x", "/utf8",
                               "/treemap;%s/t.htm" % self.tmp)
        self.assertEqual(run.code, 0, run.out)


class PathsThatOpenTest(harness.TarveloTestCase):
    def test_every_path_printed_exists_and_the_last_line_lists_the_reports(self):
        tree = self.make_tree({"a.txt": "x", "sub/": {"b.bin": b"\0" * 5000}})
        run = self.run_tarvelo(tree, "/sqlite", "/csv", "/txt;rel.txt", "/treemap", "/top:3;top.txt",
                               "/growth")
        self.assertEqual(run.code, 0, run.out + run.err)
        printed = []
        for line in run.out.split("\n"):
            m = re.match(r"^  Writing[^:/]*?(?::|\.\.\.) (.*)$", line)
            if m:
                printed.append(m.group(1))
        self.assertEqual(len(printed), 6, run.out)  # the database and five reports
        for path in printed:
            self.assertTrue(os.path.isabs(path) and os.path.isfile(path), path)
        self.assertIn(os.path.join(self.tmp, "rel.txt"), printed)
        self.assertTrue(printed[0].startswith(run.data_folder), printed[0])
        last = [l for l in run.out.split("\n") if l.strip()][-1]
        self.assertTrue(last.startswith("  Reports written: "), last)
        self.assertEqual(re.findall(r'"([^"]*)"', last), printed[1:])


if __name__ == "__main__":
    harness.main()
