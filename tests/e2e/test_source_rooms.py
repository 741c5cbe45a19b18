"""The source folders are rooms stacked one on another: util, platform,
config, scan, history, reports, then driver. The history's figures (growth,
fleet) sit beside the history, and the reports read them from there. A room
includes only its own headers and those of the rooms below it, and only
platform/ includes operating-system headers."""
import os
import re
import unittest

import harness

RANK = {"util": 0, "platform": 1, "config": 2, "scan": 3, "history": 4, "reports": 5, "driver": 6}
# Support code of the tests, the benchmarks and the fuzz targets stands
# beside the rooms it serves, below the driver.
OUTSIDE = {"tests": 5.5, "bench": 5.5, "fuzz": 5.5}
TEST_RANK = 5.5
OS_HEADERS = re.compile(r"#\s*include\s*<(windows\.h|unistd\.h|sys/[^>]+|fcntl\.h|dirent\.h|pwd\.h|grp\.h)>",
                        re.IGNORECASE)
INCLUDE = re.compile(r'#\s*include\s*"([a-z_]+)/')


def sources():
    root = harness.SOURCE
    for top in list(RANK) + list(OUTSIDE):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if name.endswith((".h", ".cc")):
                    path = os.path.join(folder, name)
                    yield top, os.path.relpath(path, root), path


class SourceRoomsTest(unittest.TestCase):
    def test_no_room_reaches_up_or_sideways(self):
        wrong = []
        for room, name, path in sources():
            rank = RANK.get(room, OUTSIDE.get(room))
            if name.endswith("_test.cc") and room != "driver":
                rank = max(rank, TEST_RANK)  # a test may drive its room through a higher one
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if target in RANK and target != room and RANK[target] >= rank:
                    wrong.append("%s includes %s/" % (name, target))
            if room != "platform" and OS_HEADERS.search(text):
                wrong.append("%s includes an operating-system header" % name)
        self.assertEqual(wrong, [])


if __name__ == "__main__":
    harness.main()
