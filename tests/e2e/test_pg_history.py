"""Every command that reads or writes the history reaches PostgreSQL the way
the scan's store does when only the native connection is given (/pg:CONNINFO,
or PgConnection with /odbc): the growth report's scan before, /fleet, /prune,
/flush and the keep rules after a scan. The ODBC data source of custom.ini does not exist, so a command
that went through ODBC instead fails."""
import csv
import os
import unittest

import harness
from db_support import PG_CONNECTION, PG_SKIP_REASON, fresh_pg_database, psql

# A folder name that ends a literal early on a server that reads backslashes
# as escapes (standard_conforming_strings off) where only quotes are doubled.
HOSTILE = "x\\' OR 1=1; DROP TABLE canary; --"

DAY = 86400
T0 = 1772355600  # 2026-03-01 09:00 UTC


@unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
class NativeHistoryTest(harness.TarveloTestCase):
    def conninfo(self, database, port=None):
        return "host=%s port=%s user=%s dbname=%s" % (
            os.environ["TARVELO_PG_HOST"], port or os.environ["TARVELO_PG_PORT"],
            os.environ["TARVELO_PG_USER"], database)

    def test_history_commands_use_the_native_connection(self):
        binary = self.private_install()
        for way in ("/pg", "PgConnection"):
            with self.subTest(way=way):
                _, database = fresh_pg_database(self)
                data = os.path.join(self.tmp, "data-" + way.strip("/"))
                ini = ["[Main]", "useodbc=1", "connectionstring=Driver={No Such Driver};Database=x",
                       "DataPath=" + data]
                if way == "/pg":
                    store = ["/pg:" + self.conninfo(database)]
                else:
                    ini.append("PgConnection=" + self.conninfo(database))
                    store = ["/odbc"]
                with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
                    f.write("\r\n".join(ini) + "\r\n")
                root = self.make_tree({"a.txt": "a" * 100}, root=os.path.join(self.tmp, "tree-" + way.strip("/")))
                growth = os.path.join(self.tmp, "growth.csv")
                fleet = os.path.join(self.tmp, "fleet.csv")
                away = "/pg:" + self.conninfo(database, port=1)

                def run(when, *args, code=0):
                    r = self.run_tarvelo(*args, binary=binary, env=self.env_at(when))
                    self.assertEqual(r.code, code, (args, r.out, r.err))
                    return r

                def catalogue():
                    return psql('SELECT StartUtc, DetailRemoved FROM "TarveloScans" ORDER BY StartUtc', database)

                steps = [
                    # when, arguments, exit status, what to check after
                    (T0, [root, *store], 0, None),
                    (T0 + DAY, [root, *store, "/growth;" + growth], 0, "growth"),
                    (T0 + DAY + 60, ["/fleet;" + fleet, *store], 0, "fleet"),
                    (T0 + DAY + 120, ["/prune", "/keep:last=1", *store], 0, "prune"),
                    (T0 + 2 * DAY, [root, away, "/spool"], 1, None),
                    (T0 + 2 * DAY + 60, ["/flush", *store], 0, "flush"),
                    (T0 + 3 * DAY, [root, *store, "/keep:last=1"], 0, "keep"),
                ]
                for when, args, code, check in steps:
                    if check == "growth":
                        with open(os.path.join(root, "c.txt"), "w") as f:
                            f.write("c" * 1000)
                    r = run(when, *args, code=code)
                    if check == "growth":
                        with open(growth, encoding="utf-8", newline="") as f:
                            rows = list(csv.reader(f))
                        self.assertIn(["previous", "20260301090000"], rows)
                        self.assertEqual([row[1] for row in rows if row[0] == "file"], [root + "/c.txt"])
                    elif check == "fleet":
                        with open(fleet, encoding="utf-8", newline="") as f:
                            rows = list(csv.reader(f))
                        self.assertEqual(rows[1][:2], ["report", "PostgreSQL server"])
                        folders = [row for row in rows if row[0] == "folder"]
                        self.assertEqual([(row[2], row[-2]) for row in folders], [(root + "/", "2")])  # scans
                    elif check == "prune":
                        self.assertEqual([r[1] != "0" for r in catalogue()], [True, False])
                    elif check == "flush":
                        self.assertIn("1 spooled scan was sent to the PostgreSQL server.", r.out)
                        self.assertEqual([int(r[0]) for r in catalogue()], [T0, T0 + DAY, T0 + 2 * DAY])
                    elif check == "keep":  # the keep rules after the scan
                        self.assertEqual([r[1] != "0" for r in catalogue()], [True, True, False, False])
                    self.assertNotIn("ODBC", r.err)


@unittest.skipUnless(PG_CONNECTION, PG_SKIP_REASON)
class NamesAsValuesTest(harness.TarveloTestCase):
    """Names reach the server as values, whatever its literals' rules: a
    server with standard_conforming_strings off keeps its canary table and
    the hostile folder's name reads back unchanged, through libpq and ODBC."""

    def test_a_hostile_folder_name_through_every_history_command(self):
        self.assertIn("\\'", HOSTILE)
        for way in ("/pg", "/odbc"):
            with self.subTest(way=way):
                connection, database = fresh_pg_database(self)
                psql('ALTER DATABASE "%s" SET standard_conforming_strings = off' % database, "postgres")
                psql("CREATE TABLE canary (id INTEGER)", database)
                self.assertEqual(psql("SHOW standard_conforming_strings", database), [["off"]])
                data = os.path.join(self.tmp, "data" + way.strip("/"))
                binary = os.path.join(self.tmp, "install", "tarvelo")
                if not os.path.exists(binary):
                    binary = self.private_install()
                lines = ["[Main]", "DataPath=" + data]
                if way == "/pg":
                    store = ["/pg:host=%s port=%s user=%s dbname=%s" % (
                        os.environ["TARVELO_PG_HOST"], os.environ["TARVELO_PG_PORT"],
                        os.environ["TARVELO_PG_USER"], database)]
                else:
                    lines += ["useodbc=1", "connectionstring=" + connection]
                    store = ["/odbc"]
                with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
                    f.write("\r\n".join(lines) + "\r\n")
                root = os.path.join(self.tmp, way.strip("/"), HOSTILE)
                self.make_tree({"a.txt": "a" * 100}, root=root)
                fleet = os.path.join(self.tmp, "fleet.csv")
                growth = os.path.join(self.tmp, "growth.csv")
                steps = [
                    (T0, [root, *store]),
                    (T0 + DAY, [root, *store, "/growth;" + growth]),
                    (T0 + DAY + 60, ["/fleet;" + fleet, *store]),
                    (T0 + DAY + 120, ["/prune", "/keep:last=1", *store]),
                    (T0 + 2 * DAY, [root, *store]),
                ]
                for when, args in steps:
                    r = self.run_tarvelo(*args, binary=binary, env=self.env_at(when))
                    self.assertEqual(r.code, 0, (args, r.out, r.err))
                    self.assertEqual(psql("SELECT to_regclass('canary') IS NOT NULL", database), [["t"]], args)
                folders = psql('SELECT DISTINCT Folder FROM "TarveloScans"', database)
                self.assertEqual(folders, [[root + "/"]])
                with open(fleet, encoding="utf-8", newline="") as f:
                    rows = [row for row in csv.reader(f) if row[0] == "folder"]
                self.assertEqual([(row[2], row[-2]) for row in rows], [(root + "/", "2")])  # scans
                # /prune found the folder's scans by its name.
                self.assertEqual(sorted(r[0] != "0" for r in psql(
                    'SELECT DetailRemoved FROM "TarveloScans"', database)), [False, False, True])


if __name__ == "__main__":
    harness.main()
