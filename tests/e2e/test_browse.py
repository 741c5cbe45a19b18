"""/browse: the interactive browser, driven in tmux as a user would drive it
(send-keys, capture-pane), against real trees and du."""
import os
import shlex
import shutil
import subprocess
import time
import unittest

import harness

DAY = 86400


class Screen:
    """The program running in a detached tmux session of its own server."""

    def __init__(self, test, args, env, width=120, height=40, prefix="", binary=None):
        self.socket = "tarvelo-browse-%d-%d" % (os.getpid(), id(self))
        self.status_file = os.path.join(test.tmp, "status-%d" % id(self))
        command = "%s%s; echo $? > %s; sleep 600" % (
            prefix, " ".join(shlex.quote(a) for a in [binary or harness.BIN, *args]), shlex.quote(self.status_file))
        env = dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", str(width),
                        "-y", str(height), command], check=True, env=env)
        test.addCleanup(self.close)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True, check=True).stdout

    def text(self):
        return self.tmux("capture-pane", "-p").decode("utf-8", "replace")

    def lines(self):
        return self.text().split("\n")

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def wait(self, predicate, what, timeout=20):
        """Polls the screen until predicate(text) holds."""
        end = time.monotonic() + timeout
        text = ""
        while time.monotonic() < end:
            text = self.text()
            if predicate(text):
                return text
            time.sleep(0.05)
        raise AssertionError("screen never showed %s:\n%s" % (what, text))

    def wait_for(self, part, timeout=20):
        return self.wait(lambda t: part in t, repr(part), timeout)

    def status(self, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(0.05)
        raise AssertionError("the program did not end:\n" + self.text())

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def rows(text):
    """The listing's rows: the lines between the column headings and the footer."""
    lines = text.split("\n")
    start = next(i for i, l in enumerate(lines) if "Name   (sort:" in l) + 1
    out = []
    for line in lines[start:]:
        if not line.strip() or line.startswith(" Up/Down"):
            break
        out.append(line)
    return out


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class BrowseTest(harness.TarveloTestCase):
    def browse(self, *args, env=None, **kw):
        screen = Screen(self, list(args), env or self.env(), **kw)
        screen.wait_for("Name   (sort:")
        return screen

    def details(self, screen):
        """The details of the marked entry, as `i` shows them: label -> value."""
        screen.keys("i")
        text = screen.wait_for("Details (any key closes)")
        out = {}
        for line in text.split("\n"):
            label, sep, value = line.strip().partition("  ")
            if sep and label in ("Path", "Kind", "Size on disk", "Size", "Items", "Change", "Links"):
                out[label] = value.strip()
        screen.keys("x")
        screen.wait(lambda t: "Details (any key closes)" not in t, "the details closed")
        return out

    def sized_tree(self):
        return self.make_tree({
            "big/": {"a": os.urandom(300000), "deeper/": {"b": os.urandom(200000)}},
            "mid/": {"c": os.urandom(120000), "d": os.urandom(9000)},
            "small/": {"e": b"x" * 10},
            "file.bin": os.urandom(50000),
            "zz.txt": b"hello",
        })

    def test_order_and_sizes_are_du_s_and_keys_move_open_and_go_up(self):
        tree = self.sized_tree()
        screen = self.browse(tree, "/browse")
        text = screen.text()
        self.assertIn(" Tarvelo  " + tree, text)
        names = [r.split()[-1] for r in rows(text)]
        # du's order: largest first, by du's figure for each entry.
        self.assertEqual(names, ["big/", "mid/", "file.bin", "small/", "zz.txt"])
        du = {}
        for name in ("big", "mid", "small", "file.bin"):
            out = subprocess.run(["du", "-sB1", os.path.join(tree, name)], capture_output=True, text=True).stdout
            du[name] = int(out.split()[0])
        self.assertEqual(self.details(screen)["Size on disk"].split("(")[1], "{:,} bytes)".format(du["big"]))
        screen.keys("j")
        shown = self.details(screen)
        self.assertEqual(shown["Path"], os.path.join(tree, "mid"))
        self.assertEqual(shown["Size on disk"].split("(")[1], "{:,} bytes)".format(du["mid"]))
        self.assertEqual(shown["Items"], "2")
        # The header's total is du's figure for the whole tree.
        whole = int(subprocess.run(["du", "-sB1", tree], capture_output=True, text=True).stdout.split()[0])
        self.assertTrue(screen.text().split("\n")[1].startswith(" %s on disk" % self.unit(whole)))
        screen.keys("?")
        self.assertIn("delete the marked entry", screen.wait_for("Keys (any key closes)"))
        screen.keys("x")
        screen.keys("Down", "Down")
        self.assertEqual(self.details(screen)["Path"], os.path.join(tree, "small"))
        screen.keys("End")
        self.assertEqual(self.details(screen)["Path"], os.path.join(tree, "zz.txt"))
        screen.keys("Home", "Enter")
        screen.wait_for(" Tarvelo  " + os.path.join(tree, "big") + "\n")
        self.assertEqual([r.split()[-1] for r in rows(screen.text())], ["a", "deeper/"])
        screen.keys("Right")  # on a file: stays
        screen.keys("Down", "Right")
        screen.wait_for(" Tarvelo  " + os.path.join(tree, "big", "deeper") + "\n")
        screen.keys("BSpace")
        screen.wait_for(" Tarvelo  " + os.path.join(tree, "big") + "\n")
        self.assertEqual(self.details(screen)["Path"], os.path.join(tree, "big", "deeper"))
        screen.keys("Left")
        screen.wait_for(" Tarvelo  " + tree + "\n")
        self.assertEqual(self.details(screen)["Path"], os.path.join(tree, "big"))
        screen.keys("q")
        self.assertEqual(screen.status(), 0)

    @staticmethod
    def unit(n):
        for size, name in ((1 << 40, "TB"), (1 << 30, "GB"), (1 << 20, "MB"), (1 << 10, "KB")):
            if n >= size:
                return "%.2f%s" % (n / size, name)
        return "%d bytes" % n

    def test_sorting_by_each_key_and_again_reversed(self):
        tree = self.sized_tree()
        old = time.time() - 10 * DAY
        os.utime(os.path.join(tree, "zz.txt"), (old, old))
        os.utime(os.path.join(tree, "small"), (old + DAY, old + DAY))
        screen = self.browse(tree, "/browse")
        order = lambda: [r.split()[-1] for r in rows(screen.text())]
        cases = [
            ("n", "name", ["big/", "file.bin", "mid/", "small/", "zz.txt"]),
            ("n", "name, reversed", ["zz.txt", "small/", "mid/", "file.bin", "big/"]),
            ("c", "items", ["big/", "mid/", "small/", "file.bin", "zz.txt"]),
            ("s", "size", ["big/", "mid/", "file.bin", "small/", "zz.txt"]),
            ("s", "size, reversed", ["zz.txt", "small/", "file.bin", "mid/", "big/"]),
        ]
        for key, label, expected in cases:
            screen.keys(key)
            screen.wait_for("(sort: %s)" % label)
            self.assertEqual(order(), expected, label)
        screen.keys("m")
        screen.wait_for("(sort: modified)")
        self.assertEqual(order()[-2:], ["small/", "zz.txt"])
        # Without a scan before, growth is not known: said, order kept.
        screen.keys("g")
        screen.wait_for("growth is not known")
        screen.keys("a")
        screen.wait_for("    Size  ")
        screen.keys("q")
        self.assertEqual(screen.status(), 0)

    def test_hostile_names_are_drawn_escaped_and_the_screen_stays_whole(self):
        tree = self.make_tree({
            b"esc\x1b[2J\x1b[31mred": b"1",
            b"new\nline": b"22",
            b"bad\xff\xfebytes": b"333",
            "wide-漢字-name": b"4444",
            "rtl-\u202eevil": b"55555",
            b"bell\x07\x9b": b"666666",
        })
        screen = self.browse(tree, "/browse", "/browse:readonly")
        text = screen.text()
        lines = text.split("\n")
        self.assertTrue(lines[0].startswith(" Tarvelo  "))
        self.assertTrue(lines[-2].startswith(" Up/Down") or lines[-1].startswith(" Up/Down"), text)
        for shown in ("esc\\x1B[2J\\x1B[31mred", "new\\x0Aline", "bad\\xFF\\xFEbytes", "wide-漢字-name",
                      "rtl-\\xE2\\x80\\xAEevil", "bell\\x07\\x9B"):
            self.assertIn(shown, text)
        self.assertEqual(len(rows(text)), 6)
        screen.keys("q")
        self.assertEqual(screen.status(), 0)

    def test_delete_asks_and_n_keeps_y_deletes_and_the_sizes_follow(self):
        tree = self.sized_tree()
        binary = self.private_install()
        screen = self.browse(tree, "/browse", binary=binary)
        total_before = screen.text().split("\n")[1]
        screen.keys("d")
        text = screen.wait_for("? y/N")
        self.assertRegex(text, r"Delete folder %s \([0-9.]+KB, 3 items\)\? y/N" % os.path.join(tree, "big"))
        screen.keys("n")
        screen.wait_for("Kept ")
        self.assertTrue(os.path.exists(os.path.join(tree, "big", "deeper", "b")))
        screen.keys("d")
        screen.wait_for("? y/N")
        screen.keys("Enter")
        screen.wait_for("Kept ")
        self.assertTrue(os.path.isdir(os.path.join(tree, "big")))
        screen.keys("d")
        screen.wait_for("? y/N")
        screen.keys("y")
        screen.wait_for("Deleted ")
        self.assertFalse(os.path.exists(os.path.join(tree, "big")))
        text = screen.text()
        self.assertEqual([r.split()[-1] for r in rows(text)], ["mid/", "file.bin", "small/", "zz.txt"])
        self.assertNotEqual(text.split("\n")[1], total_before)
        whole = int(subprocess.run(["du", "-sB1", tree], capture_output=True, text=True).stdout.split()[0])
        self.assertIn(self.unit(whole) + " on disk", text.split("\n")[1])
        self.assertIn(" 7 items", text.split("\n")[1])
        screen.keys("q")
        self.assertEqual(screen.status(), 0)
        logs = os.path.join(os.path.dirname(binary), "logs")
        text = "".join(open(os.path.join(logs, f), encoding="utf-8", errors="replace").read()
                       for f in os.listdir(logs))
        self.assertEqual(text.count("Browser: deleted "), 1)
        self.assertIn('Browser: deleted folder "%s" (' % os.path.join(tree, "big"), text)

    def test_delete_refuses_a_mount_point_and_leaves_it_whole(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare for a private mount namespace")
        tree = self.sized_tree()
        os.makedirs(os.path.join(tree, "mnt"))
        inner = ("mount --make-rprivate / && mount -t tmpfs tmpfs %s && head -c 900000 /dev/zero > %s && "
                 % (shlex.quote(os.path.join(tree, "mnt")), shlex.quote(os.path.join(tree, "mnt", "inside"))))
        screen = Screen(self, [tree, "/browse"], self.env(),
                        prefix="unshare -m sh -c %s " % shlex.quote(inner + 'exec "$0" "$@"'))
        text = screen.wait(lambda t: "Name   (sort:" in t or os.path.exists(screen.status_file), "the browser")
        if "Name   (sort:" not in text:
            self.skipTest("mounts not permitted here: " + text)
        self.assertEqual(rows(screen.text())[0].split()[-1], "mnt/")
        screen.keys("d")
        screen.wait_for("? y/N")
        screen.keys("y")
        text = screen.wait_for("Not deleted: ")
        self.assertIn("is a mount point (another file system): not deleted", text)
        self.assertEqual(rows(text)[0].split()[-1], "mnt/")
        screen.keys("q")
        self.assertEqual(screen.status(), 0)

    def test_delete_refuses_a_folder_with_anything_the_user_may_not_remove_and_removes_nothing(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root to run the browser as another user")
        os.chmod(self.tmp, 0o755)
        os.chmod(self.home, 0o777)
        tree = self.make_tree({"mixed/": {"a": b"x" * 5000, "locked/": {"keep": b"y" * 9000}}, "other": b"z"})
        os.chmod(tree, 0o777)
        os.chmod(os.path.join(tree, "mixed"), 0o777)
        os.chmod(os.path.join(tree, "mixed", "a"), 0o666)
        screen = self.browse(tree, "/browse", prefix="setpriv --reuid=65534 --regid=65534 --clear-groups ")
        self.assertEqual(rows(screen.text())[0].split()[-1], "mixed/")
        screen.keys("d")
        screen.wait_for("? y/N")
        screen.keys("y")
        text = screen.wait_for("Not deleted: ")
        self.assertIn('Not deleted: "%s": Permission denied' % os.path.join(tree, "mixed", "locked"), text)
        # Checked whole before anything went: the file that could go is there.
        self.assertTrue(os.path.exists(os.path.join(tree, "mixed", "a")))
        self.assertTrue(os.path.exists(os.path.join(tree, "mixed", "locked", "keep")))
        screen.keys("q")
        self.assertEqual(screen.status(), 0)

    def test_read_only_by_switch_and_by_custom_ini(self):
        tree = self.sized_tree()
        screen = self.browse(tree, "/browse:readonly")
        self.assertNotIn("d delete", screen.text())
        screen.keys("d")
        screen.wait_for("Deleting is off: /browse:readonly.")
        screen.keys("q")
        self.assertEqual(screen.status(), 0)
        binary = self.private_install()
        with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
            f.write("[Main]\r\nDataPath=%s\r\nBrowseReadOnly=1\r\n" % os.path.join(self.home, "quorvane"))
        screen = self.browse(tree, "/browse", binary=binary)
        screen.keys("d")
        screen.wait_for("Deleting is off: BrowseReadOnly=1 in custom.ini.")
        screen.keys("q")
        self.assertEqual(screen.status(), 0)
        self.assertTrue(os.path.isdir(os.path.join(tree, "big")))

    def test_a_resize_lays_the_screen_out_again(self):
        tree = self.make_tree({"f%03d" % i: b"x" * i for i in range(60)})
        screen = self.browse(tree, "/browse", "/browse:readonly")
        self.assertEqual(len(rows(screen.text())), 35)
        screen.tmux("resize-window", "-x", "70", "-y", "15")
        # tmux keeps the old screen's last lines until the program draws
        # again, so wait for the headings and the footer of the new layout.
        text = screen.wait(lambda t: len(t.rstrip("\n").split("\n")) <= 15 and " Up/Down" in t
                           and "Name   (sort:" in t and len(rows(t)) == 10, "a smaller screen")
        self.assertNotIn("Modified", text)  # too narrow for the dates
        screen.tmux("resize-window", "-x", "120", "-y", "40")
        screen.wait(lambda t: "Name   (sort:" in t and len(rows(t)) == 35, "the larger screen again")
        screen.keys("q")
        self.assertEqual(screen.status(), 0)

    def at(self, when):
        """The command prefix that runs the program with its clock at `when`
        (the tmux server keeps the real clock)."""
        env = self.env_at(when)
        keys = ("LD_PRELOAD", "FAKETIME_FMT", "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC", "FAKETIME_NO_CACHE", "TZ")
        return "env " + " ".join(shlex.quote("%s=%s" % (k, env[k])) for k in keys) + " "

    def two_scans_days_apart(self):
        """A tree scanned into the history, changed, and browsed 3 days later."""
        tree = self.sized_tree()
        t0 = 1_780_000_000
        run = self.run_tarvelo(tree, "/sqlite", env=self.env_at(t0))
        self.assertEqual(run.code, 0, run.out + run.err)
        with open(os.path.join(tree, "big", "a"), "ab") as f:
            f.write(os.urandom(100000))
        with open(os.path.join(tree, "fresh"), "wb") as f:
            f.write(b"n" * 3000)
        os.remove(os.path.join(tree, "zz.txt"))
        shutil.rmtree(os.path.join(tree, "small"))
        return tree, t0

    def test_the_change_column_compares_with_the_scan_stored_before(self):
        tree, t0 = self.two_scans_days_apart()
        screen = self.browse(tree, "/sqlite", "/browse", prefix=self.at(t0 + 3 * DAY))
        text = screen.text()
        self.assertIn("compared with the scan of 2026-05-28 ", text)
        self.assertIn("drive full: ", text)
        self.assertIn("    Change", text)
        listing = rows(text)
        self.assertEqual([r.split()[-1] for r in listing], ["big/", "mid/", "file.bin", "fresh", "small/", "zz.txt"])
        change = {r.split()[-1]: r for r in listing}
        self.assertIn(" +97.66KB ", change["big/"])
        self.assertRegex(change["mid/"], r"\s0\s")
        self.assertIn(" new ", change["fresh"])
        self.assertIn(" gone ", change["small/"])
        self.assertIn(" -10 bytes ", change["small/"])
        self.assertIn(" -5 bytes ", change["zz.txt"])
        screen.keys("g")
        screen.wait_for("(sort: growth)")
        self.assertEqual([r.split()[-1] for r in rows(screen.text())][:2], ["big/", "fresh"])
        screen.keys("g")
        screen.wait_for("(sort: growth, reversed)")
        # Gone entries stay last, whatever the order.
        self.assertEqual([r.split()[-1] for r in rows(screen.text())][-2:], ["small/", "zz.txt"])
        screen.keys("s")
        screen.wait_for("(sort: size)")
        screen.keys("Home", "Enter")
        screen.wait_for(" Tarvelo  " + os.path.join(tree, "big") + "\n")
        self.assertIn(" +97.66KB ", rows(screen.text())[0])
        screen.keys("q")
        self.assertEqual(screen.status(), 0)

    def test_a_stored_scan_is_browsed_without_a_walk_compared_with_the_one_before(self):
        tree, t0 = self.two_scans_days_apart()
        run = self.run_tarvelo(tree, "/sqlite", env=self.env_at(t0 + 3 * DAY))
        self.assertEqual(run.code, 0, run.out + run.err)
        # The folder is gone from the disk: only the history can show it.
        shutil.rmtree(tree)
        screen = self.browse(tree, "/browse:last", prefix=self.at(t0 + 5 * DAY))
        text = screen.text()
        self.assertIn("Stored scan of 2026-05-31 20:26:40, compared with the scan of 2026-05-28 20:26:40", text)
        self.assertNotIn("Scanning", text)
        change = {r.split()[-1]: r for r in rows(text)}
        self.assertEqual(list(change), ["big/", "mid/", "file.bin", "fresh", "small/", "zz.txt"])
        self.assertIn(" +97.66KB ", change["big/"])
        self.assertIn(" new ", change["fresh"])
        self.assertIn(" gone ", change["zz.txt"])
        screen.keys("d")
        screen.wait_for("Deleting is off: a stored scan is browsed")
        screen.keys("q")
        self.assertEqual(screen.status(), 0)
        # The scan before, by its date, has nothing to compare with.
        screen = self.browse(tree, "/browse:20260528202640", prefix=self.at(t0 + 5 * DAY))
        text = screen.text()
        self.assertIn("Stored scan of 2026-05-28 20:26:40, no scan before", text)
        self.assertEqual([r.split()[-1] for r in rows(text)], ["big/", "mid/", "file.bin", "small/", "zz.txt"])
        screen.keys("q")
        self.assertEqual(screen.status(), 0)

    def test_a_stored_scan_that_is_not_there_or_kept_in_totals_only_is_named(self):
        tree = self.sized_tree()
        for args, said in ((["/browse:last"], "/browse: no scan of"),
                           (["/browse:20200101000000"], "/browse: no scan of 2020-01-01 00:00:00 of")):
            err = os.path.join(self.tmp, "err-%d.txt" % len(args[0]))
            screen = Screen(self, [tree, *args], self.env(), prefix="exec 2>%s; " % err)
            self.assertEqual(screen.status(), 1)
            with open(err) as f:
                self.assertIn(said, f.read())
        run = self.run_tarvelo(tree, "/sqlite:totals")
        self.assertEqual(run.code, 0, run.out + run.err)
        status = os.path.join(self.tmp, "err.txt")
        screen = Screen(self, [tree, "/browse:last"], self.env(), prefix="exec 2>%s; " % status)
        self.assertEqual(screen.status(), 1)
        with open(status) as f:
            self.assertIn("is stored with its totals only", f.read())

    def test_without_a_terminal_the_run_is_refused_before_the_scan(self):
        tree = self.sized_tree()
        run = self.run_tarvelo(tree, "/browse", "/sqlite")
        self.assertEqual(run.code, 2)
        self.assertIn("tarvelo: /browse: standard input and output are not a terminal", run.err)
        self.assertNotIn("Scanning", run.out)
        self.assertFalse(os.path.exists(os.path.join(run.data_folder, "FolderHistory", "Database", "Quorvane.db")))

    def test_a_browse_value_that_means_nothing_is_refused(self):
        tree = self.sized_tree()
        run = self.run_tarvelo(tree, "/browse:sometimes")
        self.assertEqual(run.code, 2)
        self.assertIn("/browse:readonly, /browse:last or /browse:YYYYMMDDhhmmss", run.err)


if __name__ == "__main__":
    harness.main()
