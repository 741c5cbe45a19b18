"""/p: live progress on standard error, redrawn in place on a terminal, plain
lines elsewhere, nothing on standard output and nothing at all without it."""
import fcntl
import os
import pty
import struct
import subprocess
import termios

import harness


class ProgressTest(harness.TarveloTestCase):
    def tree(self):
        # The scanned folder's own name holds escape sequences and a bell.
        root = os.path.join(self.tmp, "t\x1b]0;title\x07 \x1b[2J" + "long" * 20)
        return self.make_tree({"a.txt": "x" * 10, "sub/": {"b.txt": "yy"}}, root=root)

    def run_on_terminal(self, *args, columns=40):
        """Runs with standard error on a pseudo-terminal `columns` wide;
        returns (stdout bytes, terminal bytes, exit code)."""
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        proc = subprocess.Popen([harness.BIN, *args], stdout=subprocess.PIPE, stderr=slave,
                                stdin=subprocess.DEVNULL, env=self.env(), cwd=self.tmp)
        os.close(slave)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the other side closed
                break
            if not chunk:
                break
            seen += chunk
        out = proc.stdout.read()
        proc.stdout.close()
        code = proc.wait(timeout=120)
        os.close(master)
        return out, seen, code

    def test_terminal_line_is_redrawn_in_place_and_safe(self):
        tree = self.tree()
        plain = self.run_tarvelo(tree)
        out, seen, code = self.run_on_terminal(tree, "/p", columns=40)
        self.assertEqual(code, 0, seen)
        # Standard output is what it is without /p, apart from the clock.
        self.assertEqual(out.decode().count("\n"), plain.out.count("\n"))
        self.assertNotIn(b"entries", out)
        self.assertNotIn(b"\r", out)
        text = seen.decode("utf-8", "replace")
        self.assertIn("\r", text)
        self.assertIn("entries", text)
        # No control character of the name reaches the terminal.
        self.assertNotIn("\x1b]", text)
        self.assertNotIn("\x1b[2J", text)
        self.assertNotIn("\x07", text)
        # Every drawn line fits the width: the folder is cut in the middle.
        for line in text.replace("\n", "\r").split("\r"):
            line = line.replace("\x1b[K", "")
            self.assertLessEqual(len(line), 39, repr(line))
        self.assertIn("...", text)
        final = text.rstrip("\r\n").split("\r")[-1].replace("\x1b[K", "")
        # 12 bytes of files and the two folders' own space, as du counts them.
        self.assertRegex(final, r"^3 entries, [\d.]+KB")  # cut to the width

    def test_silent_without_p_with_o_and_plain_lines_off_a_terminal(self):
        tree = self.tree()
        for args in ((), ("/o", "/p"), ("/threads:1",)):
            run = self.run_tarvelo(tree, *args)
            self.assertEqual(run.code, 0)
            self.assertEqual(run.err, "", args)
        run = self.run_tarvelo(tree, "/p")
        self.assertNotIn("\r", run.err)
        self.assertNotIn("\x1b", run.err)
        self.assertRegex(run.err.splitlines()[-1], r"^3 entries, [0-9.]+KB, 2 folders in [0-9.]+ s")
        # A walk this short has no time to divide by: no rate, not millions of folders a second.
        self.assertNotIn("folders/s", run.err)
        self.assertNotIn("entries", run.out)


if __name__ == "__main__":
    harness.main()
