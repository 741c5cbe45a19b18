"""/browse in the Windows build: there is no terminal browser there yet, and
the run says so before anything is scanned (exit 2); /? /browse documents it."""
import os

import wine_support as ws
from wine_support import WineTestCase


class BrowseTest(WineTestCase):
    def test_browse_is_refused_before_the_scan(self):
        root = os.path.join(self.tmp, "t")
        os.makedirs(os.path.join(root, "sub"))
        with open(os.path.join(root, "sub", "f.txt"), "wb") as f:
            f.write(b"x" * 1000)
        for switch in ("/browse", "/browse:readonly", "/browse:last"):
            with self.subTest(switch=switch):
                run = self.run_exe(ws.windows_path(root), switch, "/sqlite")
                self.assertEqual(run.code, 2, run.out + run.err)
                self.assertIn("tarvelo: /browse: the interactive browser is not available in the Windows build",
                              run.err)
                self.assertNotIn("Scanning", run.out)

    def test_the_help_of_browse_is_shown(self):
        run = self.run_exe("/?", "/browse")
        self.assertEqual(run.code, 0, run.out + run.err)
        self.assertIn("/browse[:readonly|:last|:YYYYMMDDhhmmss]", run.out)


if __name__ == "__main__":
    ws.harness.main()
