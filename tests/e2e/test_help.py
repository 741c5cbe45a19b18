"""Banners, full help, the usage document and the manual page."""
import os
import re
import shutil
import sqlite3
import stat
import subprocess
import time

import harness

VERSION = "Tarvelo (64-bit) 2.0.6 64-bit"  # the build's bitness


class HelpTest(harness.TarveloTestCase):
    def app_path(self, binary=None):
        return os.path.dirname(os.path.realpath(binary or harness.BIN)) + "/"

    def test_no_argument_prints_the_short_banner(self):
        run = self.run_tarvelo()
        self.assertEqual(run.code, 0, run.err)
        lines = run.out.split("\n")
        self.assertEqual(lines[:3], ["", "  " + VERSION, lines[2]])
        self.assertTrue(lines[2].startswith(" " * 14) and lines[2].strip())
        self.assertRegex(lines[4], r"^  \S.*\b%d$" % time.localtime().tm_year)  # copyright
        self.assertIn("   AppPath : " + self.app_path(), lines)
        self.assertIn("   DataPath: " + run.data_folder, lines)
        self.assertEqual(lines[-4:], ['  Use "Tarvelo /?" for simple help.',
                                      '  Use "Tarvelo /u" to open the usage document.', "", ""])

    def test_full_help_by_every_spelling_and_nothing_is_scanned(self):
        tree = self.make_tree({"a.txt": "x"})
        first = self.run_tarvelo(tree, "/?")
        self.assertEqual(first.code, 0, first.err)
        lines = first.out.split("\n")
        self.assertEqual(lines[1], "  " + VERSION)
        self.assertRegex(lines[4], r"^  \S.*\b%d$" % time.localtime().tm_year)  # copyright
        for expected in ["    AppPath : " + self.app_path(), "    DataPath: " + first.data_folder,
                         "  Usage:", "    Tarvelo <folder to scan>",
                         "    /xfl{options};filename : output XML file list to <filename>",
                         "    /datatable:name        : used with above, set data table name",
                         " Add option /open after report to open it automatically."]:
            self.assertIn(expected, lines)
        # The database line names a switch that exists.
        self.assertNotIn("/updatefolderhistory", first.out)
        self.assertIn("    /sqlite                : enable database update", lines)
        # The specified lines end as they always did; the list of every switch follows.
        at = lines.index(" (Quorvane data folder, or Tarvelo install)")
        self.assertEqual(lines[at + 1:at + 3], ["", ' Every switch ("Tarvelo /? SWITCH" explains one):'])
        # Printed before the folder is looked at: the same for a missing one.
        self.assertEqual(self.run_tarvelo(os.path.join(self.tmp, "missing"), "/?").out, first.out)
        for switches in [["/h"], ["/H"], ["--help"], ["-h"]]:
            with self.subTest(switches=switches):
                run = self.run_tarvelo(tree, *switches)
                self.assertEqual((run.code, run.out), (0, first.out))
        # Beside another switch the help explains it; /o silences status
        # lines only, never the help.
        run = self.run_tarvelo(tree, "/o", "/?")
        self.assertEqual((run.code, run.out), (0, self.run_tarvelo("--help", "/o").out))
        self.assertTrue(run.out.startswith("    /o "), run.out)
        # Only the folder position may hold anything: /help is not /h.
        self.assertNotEqual(self.run_tarvelo(tree, "/help").out, first.out)

    def test_version(self):
        run = self.run_tarvelo("--version")
        self.assertEqual((run.code, run.out), (0, VERSION + "\n"))

    def stub_opener(self):
        """An xdg-open first on PATH that records its argument."""
        bindir = os.path.join(self.tmp, "stubbin")
        os.makedirs(bindir)
        record = os.path.join(self.tmp, "opened")
        stub = os.path.join(bindir, "xdg-open")
        with open(stub, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % record)
        os.chmod(stub, os.stat(stub).st_mode | stat.S_IXUSR)
        return bindir, record

    def wait_for(self, path):
        """The opener runs detached: wait for what it records."""
        for _ in range(100):
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read()
                if text:
                    return text
            time.sleep(0.05)
        return ""

    def test_usage_document_printed_on_a_terminal_and_opened_on_a_desktop(self):
        bindir, record = self.stub_opener()
        path_env = bindir + os.pathsep + os.environ.get("PATH", "")
        with open(os.path.join(os.path.dirname(harness.BIN), "help", "usage.txt"), encoding="utf-8") as f:
            document = f.read()
        self.assertNotIn("{{", document)  # the build's own blocks only, without their marks
        # No display: printed after the usage banner, the opener left alone.
        run = self.run_tarvelo("/u", env=self.env(PATH=path_env))
        self.assertEqual(run.code, 0, run.err)
        banner = run.out.split("\n")[:5]
        self.assertEqual(banner[:2], ["", "      " + VERSION])
        self.assertEqual(banner[4], "")
        self.assertTrue(run.out.endswith(document), run.out[-300:])
        self.assertFalse(os.path.exists(record))
        # A desktop session: handed to xdg-open, not printed.
        run = self.run_tarvelo("/U", env=self.env(PATH=path_env, DISPLAY=":0"))
        self.assertEqual(run.code, 0, run.err)
        self.assertNotIn("SYNOPSIS", run.out)
        self.assertEqual(self.wait_for(record), self.app_path() + "help/usage.txt\n")

    def test_missing_usage_document(self):
        binary = self.private_install()
        os.remove(os.path.join(os.path.dirname(binary), "help", "usage.txt"))
        run = self.run_tarvelo("/u", binary=binary)
        self.assertEqual(run.code, 2)
        self.assertEqual(run.out.split("\n")[1], "      " + VERSION)
        self.assertTrue(run.out.endswith("\nCannot find usage document.\n"), run.out)
        self.assertIn("tarvelo: incomplete installation: no usage document ", run.err)

    def test_manual_page_renders_and_is_installed(self):
        if not shutil.which("man"):
            self.skipTest("man not installed")
        page = os.path.join(harness.SOURCE, "help", "tarvelo.1")
        proc = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                              env=dict(self.env(), MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(proc.stderr.decode(), "")
        text = re.sub(".\x08", "", proc.stdout.decode())  # drop the overstrike bold
        for heading in ["NAME", "SYNOPSIS", "EXIT STATUS", "FILES"]:
            self.assertIn(heading, text)
        # Every switch the help lists has its entry.
        listed = self.run_tarvelo("/?").out
        switches = re.findall(r"^    (/[a-z0-9?-]+|--?[a-z]+)", listed.split("Every switch", 1)[1], re.M)
        self.assertGreater(len(switches), 40)
        missing = [s for s in switches if not re.search(r"(^|\s|\()" + re.escape(s) + r"(?![\w-])", text, re.M)]
        self.assertEqual(missing, [])
        build = os.environ.get("TARVELO_BUILD_DIR")
        if build:
            prefix = os.path.join(self.tmp, "prefix")
            subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                           check=True, capture_output=True)
            self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", "man1", "tarvelo.1")))


class HelpNeverActsTest(harness.TarveloTestCase):
    """Any help form beside a switch that acts explains that switch and
    changes nothing: no scan pruned, stored or catalogued, no file written."""

    def snapshot(self):
        """Every file under the test's folder with its size and time, and the
        history database's whole content as SQL."""
        files = {}
        for folder, _, names in os.walk(self.tmp):
            for name in names:
                st = os.lstat(os.path.join(folder, name))
                files[os.path.join(folder, name)] = (st.st_size, st.st_mtime_ns)
        db = os.path.join(self.home, "quorvane", "FolderHistory", "Database", "Quorvane.db")
        with sqlite3.connect("file:%s?mode=ro" % db, uri=True) as con:
            dump = list(con.iterdump())
        return files, dump

    def test_help_with_an_acting_switch_prints_its_help_and_changes_nothing(self):
        tree = self.make_tree({"a.txt": "x" * 5000, "b/": {"c.txt": "y" * 3000}})
        for day in range(4):
            run = self.run_tarvelo(tree, "/sqlite", env=self.env_at(1772355600 + day * 86400))
            self.assertEqual(run.code, 0, run.err)
        before = self.snapshot()
        report = os.path.join(self.tmp, "report")
        acting = [["/prune", "/keep:last=1"], ["/prune", "/vacuum", "/keep:last=1"], ["/flush"],
                  ["/catalogue"], ["/test"], ["/check", "/sqlite", "/warn:used=0"],
                  ["/fleet;" + report + ".htm"], ["/sqlite", "/csv;" + report + ".csv"], ["/keep:last=1"]]
        for form in ("/?", "/h", "--help", "-h", "/H"):
            for args in acting:
                word = args[0].split(";")[0].split(":")[0]
                # The help form before the switch, after it, and after a folder.
                for line in ([form, *args], [*args, form], [tree, *args, form]):
                    with self.subTest(line=line):
                        run = self.run_tarvelo(*line)
                        self.assertEqual(run.code, 0, run.out + run.err)
                        self.assertEqual(run.err, "")
                        # the switch's entry, or the section whose paragraph opens with it
                        self.assertRegex(run.out, r"(?m)^( {4})?" + re.escape(word) + r"\b", run.out[:300])
                        self.assertNotIn(word + " used ", run.out.split("\n")[0])
                        self.assertEqual(self.snapshot(), before)


if __name__ == "__main__":
    harness.main()
