"""Ctrl+C while the Windows program writes a report: the unfinished file
beside the report goes, and the report already there stays as it was. Under
Wine a terminal's Ctrl+C arrives as SIGINT, which Wine hands to the
program's console control handlers as CTRL_C_EVENT on a thread of their
own, as Windows does."""
import os
import signal
import subprocess

import wine_support as ws
from wine_support import WineTestCase

OLD = b"<?xml version=\"1.0\"?><previous/>\r\n"


class InterruptedReportTest(WineTestCase):
    def test_ctrl_c_while_a_report_is_written_leaves_no_unfinished_file(self):
        # A file list of 10,000 entries: long enough to write that the
        # interrupt comes while it is written.
        tree = self.make_tree({"d%d/" % d: {"file%d.txt" % f: "x" for f in range(500)} for d in range(20)})
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        report = os.path.join(out, "r.xml")
        interrupted = 0
        for attempt in range(6):
            with open(report, "wb") as f:
                f.write(OLD)
            proc = subprocess.Popen(["wine", ws.EXE, ws.windows_path(tree), "/xfl;" + ws.windows_path(report)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ws.wine_env(),
                                    cwd=self.tmp)
            # Ctrl+C once the report's unfinished file is there.
            writing = False
            while proc.poll() is None and not writing:
                writing = any(".tmp" in n for n in os.listdir(out))
            if writing:
                proc.send_signal(signal.SIGINT)
            proc.wait(timeout=120)
            names = os.listdir(out)
            self.assertEqual(names, ["r.xml"], "attempt %d" % attempt)
            with open(report, "rb") as f:
                data = f.read()
            if data == OLD:
                interrupted += 1
                if interrupted == 2:
                    break
            else:
                # The report was done before Ctrl+C came: it is whole.
                self.assertTrue(data.endswith(b"</quorvanefilelist>\r\n"), data[-200:])
                self.assertEqual(data.count(b"<item>"), 10000 + 20 + 1)
        self.assertGreater(interrupted, 0)


if __name__ == "__main__":
    ws.harness.main()
