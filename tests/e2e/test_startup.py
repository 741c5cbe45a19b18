"""Start-up of a run: log, data folder tree, custom.ini, stored preferences,
language selection, installation checks and exit codes."""
import glob
import os
import re
import shutil
import socket
import subprocess
import sys
import time

import harness


def line_of(lines, index, text):
    lines = list(lines)
    while len(lines) <= index:
        lines.append("filler")
    lines[index] = text
    return lines


class StartupTest(harness.TarveloTestCase):
    def install_with_language(self, symbol, folder_not_found):
        """A private install with an extra language whose not-found text is known."""
        binary = self.private_install()
        root = os.path.dirname(binary)
        uk = os.path.join(root, "data", "languages", "uk")
        target = os.path.join(root, "data", "languages", symbol)
        shutil.copytree(uk, target)
        with open(os.path.join(uk, "language.txt"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        with open(os.path.join(target, "language.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(line_of(lines, 161, folder_not_found)) + "\n")
        return binary

    def write_registry(self, key, *values):
        """The user's registry store holding one key with the given value lines."""
        folder = os.path.join(self.home, ".config", "kestrovia")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "registry.reg"), "w") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\%s]\r\n" % key)
            f.write("".join(v + "\r\n" for v in values))

    def logs(self, binary):
        return sorted(glob.glob(os.path.join(os.path.dirname(binary), "logs", "tarvelo_*.log")))

    def test_missing_folder_is_named_and_fails(self):
        missing = os.path.join(self.tmp, "no such")
        run = self.run_tarvelo(missing)
        self.assertEqual(run.code, 1)
        self.assertIn(': "%s/".' % missing, run.out)
        self.assertTrue(run.out.startswith("  "), run.out)
        # An empty first argument names no folder; the message quotes it as given.
        run = self.run_tarvelo("")
        self.assertEqual((run.code, run.out), (1, '  Folder not found: "".\n'))

    def test_data_folder_is_made_only_for_a_run_that_uses_it(self):
        """The version, /test, help and a refused command line leave no data
        folder behind; a scan makes its tree."""
        data = os.path.join(self.home, "quorvane")
        tree = self.make_tree({"a.txt": "a"})
        for args, code in ((["--version"], 0), ([tree, "/test"], 0), (["/?"], 0),
                           ([tree, "/nosuchswitch"], 2), ([tree, "/threads:x"], 2)):
            run = self.run_tarvelo(*args)
            self.assertEqual(run.code, code, (args, run.out, run.err))
            self.assertFalse(os.path.exists(data), (args, os.listdir(data) if os.path.isdir(data) else ""))
        run = self.run_tarvelo(tree)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertTrue(os.path.isdir(os.path.join(data, "FolderHistory", "Database")))

    def test_quiet_run_logs_what_it_does_not_show(self):
        binary = self.private_install()
        missing = os.path.join(self.tmp, "gone")
        run = self.run_tarvelo(missing, "/o", binary=binary)
        self.assertEqual(run.code, 1)
        self.assertEqual(run.out, "")
        logs = self.logs(binary)
        self.assertEqual(len(logs), 1)
        with open(logs[0], encoding="utf-8") as f:
            log = f.read().splitlines()
        self.assertIn("[Tarvelo 32-bit is alive!]", log[0])
        self.assertTrue(any('"%s/".' % missing in line for line in log), log)

    def test_log_times_each_step(self):
        # The nightly benchmark splits a run by these lines.
        binary = self.private_install()
        tree = self.make_tree({"a.txt": "x", "sub/": {"b.txt": "yy"}})
        run = self.run_tarvelo(tree, "/sqlite", "/csv{1};list.csv", "/ncdu;x.json", "/o", binary=binary)
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(self.logs(binary)[0], encoding="utf-8") as f:
            steps = re.findall(r"\[Step (.+) took \d+\.\d{3} s\]", f.read())
        self.assertEqual(steps, ["walk", "analysis", "database", "/csv{1};list.csv", "/ncdu;x.json", "run"])

    def test_first_run_creates_the_data_tree_and_second_creates_nothing(self):
        tree = self.make_tree({"a.txt": "x"})
        run = self.run_tarvelo(tree, "/o")
        self.assertEqual(run.code, 0, run.out + run.err)
        host = socket.gethostname().split(".")[0]
        data = run.data_folder
        for sub in ["Tarvelo/Saves/Custom Reports", "Tarvelo/Reports/%s/CSV" % host,
                    "Tarvelo/Reports/%s/HTML/data" % host, "Tarvelo/Reports/%s/XML" % host,
                    "Tarvelo/Reports/%s/Tree" % host, "FolderHistory/Database",
                    "FolderHistory/%s" % host]:
            self.assertTrue(os.path.isdir(os.path.join(data, sub)), sub)
        before = sorted(os.walk(data))
        self.assertEqual(self.run_tarvelo(tree, "/o").code, 0)
        self.assertEqual(sorted(os.walk(data)), before)

    def test_data_path_rules_of_custom_ini(self):
        binary = self.private_install()
        app = os.path.dirname(binary)
        tree = self.make_tree({"f": "1"})
        cases = [
            ("[Tarvelo]\nDataPath=$qvfolder/mydata\n", os.path.join(app, "mydata")),
            ("[Main]\nDataPath=$qvdrive%s/q\n" % self.tmp, os.path.join(self.tmp, "q")),
            ("[Tarvelo]\nDataPath=\n[Main]\nDataPath=<TARVELO_T>/env\n", os.path.join(self.tmp, "fromenv", "env")),
            ("[Main]\nPortableMode=0\n", os.path.join(app, "system")),
        ]
        for ini, expected in cases:
            with self.subTest(ini=ini):
                with open(os.path.join(app, "custom.ini"), "w") as f:
                    f.write(ini)
                run = self.run_tarvelo(tree, "/sqlite", "/o", binary=binary,
                                       env=self.env(TARVELO_T=os.path.join(self.tmp, "fromenv")))
                self.assertTrue(os.path.isdir(os.path.join(expected, "FolderHistory", "Database")),
                                expected + "\n" + run.out)

    def test_unset_variable_in_data_path_falls_back_with_a_message(self):
        binary = self.private_install()
        app = os.path.dirname(binary)
        with open(os.path.join(app, "custom.ini"), "w") as f:
            f.write("[Main]\nDataPath=<TARVELO_UNSET_VAR>/x\n")
        run = self.run_tarvelo(self.make_tree({}), binary=binary)
        self.assertIn("  Configuration error\n", run.out)
        self.assertIn('  Environment variable "TARVELO_UNSET_VAR" not found.\n', run.out)
        self.assertIn("  Using: %s/system/\n" % app, run.out)
        self.assertTrue(os.path.isdir(os.path.join(app, "system", "FolderHistory")))

    def test_sqlite_switch_names_the_data_folder(self):
        run = self.run_tarvelo(self.make_tree({}), "/sqlite")
        self.assertRegex(run.out, r"  SQlite .*: %s\n" % run.data_folder)

    def test_useodbc_without_odbc_switch_writes_and_announces_the_local_database(self):
        binary = self.private_install()
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Main]\nuseodbc=1\nconnectionstring=DSN=nowhere\n")
        run = self.run_tarvelo(self.make_tree({"a": "1"}), "/sqlite", binary=binary)
        self.assertEqual(run.code, 0, run.out)
        database = os.path.join(os.path.dirname(binary), "system", "FolderHistory", "Database", "Quorvane.db")
        self.assertIn("  Writing to SQlite database... %s\n" % database, run.out)
        self.assertTrue(os.path.isfile(database))
        self.assertNotIn("ODBC", run.out)

    def test_language_from_portable_prefs_and_from_registry_store(self):
        binary = self.install_with_language("nl", "Map niet gevonden")
        app = os.path.dirname(binary)
        missing = os.path.join(self.tmp, "nope")
        # Registry mode: the .reg store of the user.
        self.write_registry("Software\\Kestrovia\\Quorvane8", '"Language"=dword:00000001')
        self.assertIn("Map niet gevonden", self.run_tarvelo(missing, binary=binary).out)
        # Portable mode: every preference from custom.ini, the registry untouched.
        with open(os.path.join(app, "custom.ini"), "w") as f:
            f.write("[Main]\nPortableMode=1\n[Prefs]\nLanguage=5\n")
        out = self.run_tarvelo(missing, binary=binary).out
        self.assertNotIn("Map niet gevonden", out)  # pt is not installed: uk silently
        with open(os.path.join(app, "custom.ini"), "w") as f:
            f.write("[Main]\nPortableMode=1\n[Prefs]\nLanguage=1\n")
        self.assertIn("Map niet gevonden", self.run_tarvelo(missing, binary=binary).out)
        # "yes" is not portable mode: back to the registry's language.
        with open(os.path.join(app, "custom.ini"), "w") as f:
            f.write("[Main]\nPortableMode=yes\n[Prefs]\nLanguage=5\n")
        self.assertIn("Map niet gevonden", self.run_tarvelo(missing, binary=binary).out)

    def test_registry_value_of_wrong_type_ends_the_run_before_the_scan(self):
        store = os.path.join(self.home, ".config", "kestrovia", "registry.reg")
        for value in ('"DateFormat"="two"', '"DateFormat"=hex:01,00,00,00',
                      '"DateFormat"=hex(b):01,00,00,00,00,00,00,00'):
            with self.subTest(value=value):
                self.write_registry("Software\\kestrovia\\Quorvane8", value)
                run = self.run_tarvelo(self.make_tree({}))
                self.assertEqual(run.code, 2)
                self.assertIn('tarvelo: the value "DateFormat" of HKEY_CURRENT_USER\\Software\\kestrovia'
                              '\\Quorvane8 in "%s" has the wrong type: a number (REG_DWORD) expected' % store,
                              run.err)

    def test_incomplete_installation_exits_2(self):
        binary = self.private_install()
        app = os.path.dirname(binary)
        shutil.rmtree(os.path.join(app, "data", "languages", "uk"))
        run = self.run_tarvelo(self.make_tree({}), binary=binary)
        self.assertEqual(run.code, 2)
        self.assertEqual(run.out, "")
        self.assertIn(os.path.join(app, "data", "languages", "uk", "language.txt"), run.err)
        shutil.rmtree(os.path.join(app, "data"))
        run = self.run_tarvelo(self.make_tree({}), binary=binary)
        self.assertEqual(run.code, 2)
        self.assertIn("  Quorvane is not properly installed\n", run.out)

    def test_truncated_language_files_are_an_incomplete_installation(self):
        binary = self.private_install()
        uk = os.path.join(os.path.dirname(binary), "data", "languages", "uk")
        tree = self.make_tree({"a.txt": "x"})
        for name, keep in [("language.txt", 12), ("units.txt", 3)]:
            with self.subTest(file=name):
                path = os.path.join(uk, name)
                with open(path, "rb") as f:
                    whole = f.read()
                with open(path, "wb") as f:
                    f.write(b"".join(whole.splitlines(keepends=True)[:keep]))
                run = self.run_tarvelo(tree, "/txt;" + os.path.join(self.tmp, "r.txt"), binary=binary)
                with open(path, "wb") as f:
                    f.write(whole)
                self.assertEqual(run.code, 2, run.out + run.err)
                self.assertIn('"%s"' % path, run.err)
                self.assertEqual(run.out, "")
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "r.txt")))

    def test_log_falls_back_to_the_state_folder_when_beside_the_program_is_unwritable(self):
        binary = self.private_install()
        # A file where the logs folder should be: the folder cannot be made.
        open(os.path.join(os.path.dirname(binary), "logs"), "w").close()
        run = self.run_tarvelo(self.make_tree({}), "/o", binary=binary)
        self.assertEqual(run.code, 0, run.out + run.err)
        logs = glob.glob(os.path.join(self.home, ".local", "state", "tarvelo", "logs", "tarvelo_*.log"))
        self.assertEqual(len(logs), 1)
        # The data folder itself is fine: nothing is said about it.
        run = self.run_tarvelo(self.make_tree({}), binary=binary)
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertNotIn("Error(s) while updating", run.out)

    def test_home_with_a_trailing_delimiter_gives_the_same_data_folder(self):
        run = self.run_tarvelo(self.make_tree({}), "/sqlite", env=self.env(HOME=self.home + "/"))
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertIn(": %s\n" % run.data_folder, run.out)
        self.assertNotIn("//", run.out)

    def test_only_the_data_folder_the_loaders_read_counts_as_installed(self):
        binary = self.private_install()
        app = os.path.dirname(binary)
        os.rename(os.path.join(app, "data"), os.path.join(app, "Data"))
        run = self.run_tarvelo(self.make_tree({}), binary=binary)
        self.assertEqual(run.code, 2)
        self.assertIn("  Missing folder: %s/data\n" % app, run.out)

    def test_computer_without_a_name_keeps_one_folder_name_in_every_language(self):
        # A host name that begins with a dot has no name before the domain.
        wrapper = ["unshare", "--uts", sys.executable, "-c",
                   "import os, socket, sys; socket.sethostname('.example'); os.execv(sys.argv[1], sys.argv[1:])"]
        if subprocess.run(wrapper + ["/bin/true"], capture_output=True).returncode != 0:
            self.skipTest("no UTS namespace for a host name of our own")
        self.write_registry("Software\\kestrovia\\Quorvane8", '"Language"=dword:00000003')
        tree = self.make_tree({"a.txt": "x"})
        proc = subprocess.run(wrapper + [harness.BIN, tree, "/csv", "/sqlite"], capture_output=True,
                              env=self.env(), cwd=self.tmp, timeout=600)
        out = proc.stdout.decode("utf-8", "replace")
        self.assertEqual(proc.returncode, 0, out)
        data = os.path.join(self.home, "quorvane")
        self.assertEqual(len(glob.glob(os.path.join(data, "Tarvelo", "Reports", "Unknown", "CSV", "*.csv"))), 1)
        self.assertEqual(len(glob.glob(os.path.join(data, "FolderHistory", "Unknown", "*.qvfh"))), 1)

    def test_closed_standard_output_keeps_console_lines_out_of_the_log(self):
        binary = self.private_install()
        tree = self.make_tree({"a.txt": "x"})
        proc = subprocess.run([binary, tree], env=self.env(), cwd=self.tmp, timeout=60,
                              stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=lambda: os.close(1))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        logs = self.logs(binary)
        self.assertEqual(len(logs), 1)
        with open(logs[0], encoding="utf-8") as f:
            log = f.read().splitlines()
        entry = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[(INFO|DEBUG|ERROR)\] \[.*\]$")
        self.assertEqual([line for line in log if not entry.match(line)], [])
        self.assertTrue(any("[Files: 1]" in line for line in log), log)

    def test_runs_started_in_the_same_second_get_their_own_logs(self):
        binary = self.private_install()
        logs = os.path.join(os.path.dirname(binary), "logs")
        os.makedirs(logs)
        # Logs of other runs for this second and the next few: the run must
        # find a name of its own whenever it starts.
        now = time.time()
        taken = {}
        for second in range(4):
            name = time.strftime("tarvelo_%Y%m%d_%H%M%S.log", time.localtime(now + second))
            taken[os.path.join(logs, name)] = "other run %d\n" % second
        for path, text in taken.items():
            with open(path, "w") as f:
                f.write(text)
        run = self.run_tarvelo(os.path.join(self.tmp, "missing"), binary=binary)
        self.assertEqual(run.code, 1, run.out + run.err)
        for path, text in taken.items():
            with open(path) as f:
                self.assertEqual(f.read(), text)
        own = [p for p in self.logs(binary) if p not in taken]
        self.assertEqual(len(own), 1, own)
        self.assertRegex(own[0], r"tarvelo_\d{8}_\d{6}_2\.log$")
        self.assertIn("Tarvelo 32-bit is alive!", open(own[0]).read())


    def test_libraries_of_some_runs_are_opened_when_first_needed(self):
        # The PostgreSQL client and the drawing library are opened on first
        # use: where they are missing (hidden here by an empty file in a
        # private mount namespace), a run that needs one ends naming it and
        # the cause, and every other run works.
        found = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout
        hidden = re.findall(r"(?:libpq\.so\.5|libcairo\.so\.2) \(.*?\) => (\S+)", found)
        if os.geteuid() != 0 or not shutil.which("unshare") or len(hidden) < 2:
            self.skipTest("needs root, unshare, libpq.so.5 and libcairo.so.2")
        root = self.make_tree({"a.txt": "1"})
        script = "mount --make-rprivate / && %s && exec \"$@\"" % " && ".join(
            'mount --bind /dev/null "%s"' % path for path in hidden)

        def run(*switches):
            return subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", harness.BIN, root, *switches],
                                  capture_output=True, text=True, env=self.env(), timeout=60)

        plain = run("/o")
        if plain.returncode != 0 and "mount" in plain.stderr:
            self.skipTest("mounts not permitted here: " + plain.stderr)
        self.assertEqual(plain.returncode, 0, plain.stdout + plain.stderr)
        cases = [
            (["/pg:host=127.0.0.1 port=1 dbname=x user=x"],
             r"^tarvelo: PostgreSQL connection failed: the PostgreSQL client library could not be opened: "
             r".*libpq\.so\.5"),
            (["/html;" + os.path.join(self.tmp, "report.htm"), "/o"],
             r"^tarvelo: cannot write .*report\.htm.*: the drawing library could not be opened: .*libcairo\.so\.2"),
        ]
        for switches, message in cases:
            with self.subTest(switches=switches):
                failed = run(*switches)
                self.assertEqual(failed.returncode, 1, failed.stdout + failed.stderr)
                self.assertRegex(failed.stderr, message)
                self.assertEqual(len(failed.stderr.splitlines()), 1, failed.stderr)

if __name__ == "__main__":
    harness.main()
