"""A run stopped by SIGINT or SIGTERM while it writes its reports leaves no
empty file under a default report name and no unfinished file beside a
report, and ends with the signal's status."""
import os
import signal
import subprocess
import time

import harness


class InterruptedRunTest(harness.TarveloTestCase):
    def test_no_name_left_behind(self):
        tree = self.make_tree({"d%d/" % d: {"file%d.txt" % f: "x" * f for f in range(300)} for d in range(20)})
        given = os.path.join(self.tmp, "given")
        os.makedirs(given)
        with open(os.path.join(given, "old.htm"), "w") as f:
            f.write("the previous report")
        reports = os.path.join(self.home, "quorvane")
        switches = ["/htm", "/xml", "/xfl", "/csv", "/ncdu", "/txt", "/htm;" + os.path.join(given, "old.htm")]
        # The time a whole run takes (the shorter of two: a first run slowed by
        # other work would put every stop after the end), then stops spread
        # over it, and earlier ones while none has come before the end.
        whole = None
        for _ in range(2):
            start = time.monotonic()
            done = self.run_tarvelo(tree, "/o", *switches)
            self.assertEqual(done.code, 0, done.out + done.err)
            whole = min(whole or 1e9, time.monotonic() - start)
        stops = 0
        delays = [0.15 + 0.8 * k / 8 for k in range(8)]
        k = 0
        while k < len(delays) or (stops == 0 and k < len(delays) + 6):
            at = delays[k] if k < len(delays) else 0.15 / 2 ** (k - len(delays) + 1)
            sig = (signal.SIGINT, signal.SIGTERM)[k % 2]
            k += 1
            proc = subprocess.Popen([harness.BIN, tree, "/o", *switches], env=self.env(), cwd=self.tmp,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(whole * at)
            proc.send_signal(sig)
            code = proc.wait(timeout=120)
            if code == 0:
                continue  # finished first
            stops += 1
            self.assertEqual(code, -sig)
            for top in (os.path.join(reports, "Tarvelo", "Reports"), given):
                for folder, _, files in os.walk(top):
                    for name in files:
                        path = os.path.join(folder, name)
                        self.assertNotIn(".tmp", name, path)
                        self.assertGreater(os.path.getsize(path), 0, path)
        self.assertGreater(stops, 0)


if __name__ == "__main__":
    harness.main()
