"""Memory that runs out (an address-space limit) ends the run with a plain
line on standard error saying so and how many entries had been read, and
exit status 1; never the library's "std::bad_alloc"."""
import os
import re
import resource
import subprocess

import harness


class OutOfMemoryTest(harness.TarveloTestCase):
    def test_memory_running_out_is_said_with_the_entries_read(self):
        tree = os.path.join(self.tmp, "tree")
        for d in range(40):
            os.makedirs(os.path.join(tree, "d%d" % d))
            for i in range(500):
                open(os.path.join(tree, "d%d" % d, "f%d" % i), "w").close()
        seen = []
        # From too little to start at all up to enough for the whole run.
        for megabytes in range(16, 96, 2):
            limit = megabytes << 20

            def cap():
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            proc = subprocess.run([harness.BIN, tree, "/o", "/threads:1"], capture_output=True,
                                  env=self.env(), cwd=self.tmp, preexec_fn=cap, timeout=120)
            err = proc.stderr.decode("utf-8", "replace")
            if proc.returncode == 127:  # the loader itself had no room
                continue
            if proc.returncode == 0:
                break
            self.assertEqual(proc.returncode, 1, err)
            self.assertNotIn("bad_alloc", err)
            self.assertNotIn("Resource temporarily unavailable\n", err)
            match = re.search(r"^tarvelo: memory ran out after (\d+) (?:entry|entries) had been read", err, re.M)
            self.assertTrue(match, err)
            seen.append(int(match.group(1)))
        self.assertTrue(seen, "no limit between start-up and the whole run")
        self.assertTrue(any(n > 0 for n in seen), seen)


if __name__ == "__main__":
    harness.main()
