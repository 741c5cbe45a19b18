#!/usr/bin/env python3
"""Times /fleet over a large scan catalogue: COMPUTERS computers x 3 folders
x DAYS daily scans (default 1,000 x 3 x 365 = 1,095,000 rows), in the
history database (SQLite) and, when the test services run (TARVELO_PG_*), in
PostgreSQL, reached both through libpq (/pg:CONNINFO) and through psqlODBC
(NativePostgreSQL=0), over the same rows. Beside each run: the rows the report read from
the store (from its log; the first run may build the running sums from every
row), the largest resident memory of the program, the same report over a
tenth of the history (rows read and memory must not grow with the history),
and two floors in the same store: counting the rows (one pass over the
table) and reading every row to the client (what a report without the
database's grouping would have to do).

    python3 bench/fleet_bench.py [--computers N] [--days N] [--bin build/tarvelo]
"""
import argparse
import glob
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

DAY = 86400
COLUMNS = ("ScanId, Computer, Folder, PathKey, TableSchema, DataTable, FolderTable, SystemTable, "
           "StartUtc, StartLocal, DurationMs, Files, Folders, Bytes, SizeOnDisk, FoldersNotRead, "
           "DriveTotal, DriveFree, ProgramVersion")


def rows(computers, days):
    # The history ends yesterday, so the chart's year is full of scans, as
    # it is for computers scanned daily up to now.
    start = (int(time.time()) // DAY - days) * DAY + 36000
    rnd = random.Random(7)
    n = 0
    for c in range(computers):
        name = "srv%04d" % c
        for f, folder in enumerate(("/srv/", "/home/", "/var/lib/")):
            size = rnd.randrange(10 ** 9, 10 ** 12)
            grow = rnd.randrange(-10 ** 7, 10 ** 9)
            for d in range(days):
                t = start + d * DAY + c * 7 + f * 600
                size = max(0, size + grow + rnd.randrange(-10 ** 6, 10 ** 6))
                local = time.strftime("%Y%m%d%H%M%S", time.gmtime(t))
                n += 1
                yield ("%032x" % n, name, folder, "%032X" % (c * 3 + f), "classic",
                       "T%d" % n, "T%dF" % n, "", t, int(local), 1500, 100000, 5000, size,
                       size + 4096, 0, 4 * 10 ** 12, 4 * 10 ** 12 - size, "2.0.6")


def install(tarvelo, folder):
    """A copy of the program of its own, so its logs are this run's."""
    os.makedirs(folder)
    shutil.copy2(tarvelo, folder)
    for sub in ("data", "help"):
        shutil.copytree(os.path.join(os.path.dirname(tarvelo), sub), os.path.join(folder, sub))
    return os.path.join(folder, "tarvelo")


def rows_read(binary):
    """The rows the last report of `binary` read, as its log says."""
    logs = sorted(glob.glob(os.path.join(os.path.dirname(binary), "logs", "*.log")),
                  key=os.path.getmtime)
    found = re.findall(r"Fleet report: (\d+) rows read", open(logs[-1]).read()) if logs else []
    return int(found[-1]) if found else -1


def make_catalogue(tarvelo, home, env):
    """The program makes the table (and its index) with a scan of a tiny tree."""
    tree = os.path.join(home, "tree")
    os.makedirs(tree, exist_ok=True)
    open(os.path.join(tree, "a"), "w").close()
    subprocess.run([tarvelo, tree, "/sqlite", "/o"], env=env, check=True, capture_output=True)
    return os.path.join(home, "quorvane", "FolderHistory", "Database", "Quorvane.db")


# Starts the program from a small process of its own: Linux counts the memory
# of the process that forks and execs into the child's largest resident
# memory, and this script holds the whole generated history.
MEASURE = """import os, sys
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
open(sys.argv[1], "w").write(str(usage.ru_maxrss))
sys.exit(os.waitstatus_to_exitcode(status))
"""


def timed(cmd, env):
    """Seconds and the largest resident memory (kB) of one run."""
    with tempfile.NamedTemporaryFile("r") as rss:
        t = time.perf_counter()
        proc = subprocess.run([sys.executable, "-c", MEASURE, rss.name] + cmd, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        elapsed = time.perf_counter() - t
        if proc.returncode != 0:
            sys.exit("failed: %s\n%s" % (cmd, proc.stdout.decode()))
        return elapsed, int(rss.read())


def sqlite_bench(tarvelo, computers, days, work):
    results = []
    for label, d in (("full", days), ("tenth", max(2, days // 10))):
        home = os.path.join(work, "sqlite-" + label)
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".c"),
                   XDG_STATE_HOME=os.path.join(home, ".s"))
        tarvelo_copy = install(tarvelo, os.path.join(home, "install"))
        db = make_catalogue(tarvelo_copy, home, env)
        con = sqlite3.connect(db)
        con.execute("DELETE FROM TarveloScans")
        con.executemany("INSERT INTO TarveloScans (%s) VALUES (%s)" % (COLUMNS, ",".join("?" * 19)),
                        rows(computers, d))
        con.commit()
        n = con.execute("SELECT COUNT(*) FROM TarveloScans").fetchone()[0]
        con.close()
        out = os.path.join(home, "fleet.csv")
        first, first_rss = timed([tarvelo_copy, "/fleet;" + out, "/o"], env)
        first_rows = rows_read(tarvelo_copy)
        elapsed, rss = timed([tarvelo_copy, "/fleet;" + out, "/o"], env)
        read = rows_read(tarvelo_copy)
        page, _ = timed([tarvelo_copy, "/fleet;" + os.path.join(home, "fleet.htm"), "/o"], env)
        floors = []
        for sql in ("SELECT COUNT(*) FROM TarveloScans",
                    "SELECT Computer, Folder, StartUtc, SizeOnDisk, DriveFree FROM TarveloScans"):
            con = sqlite3.connect(db)
            t = time.perf_counter()
            con.execute(sql).fetchall()
            floors.append(time.perf_counter() - t)
            con.close()
        results.append(("SQLite", label, n, first, elapsed, page, rss, floors, first_rows, read,
                        first_rss))
    return results


def pg_env():
    need = ("TARVELO_PG_HOST", "TARVELO_PG_PORT", "TARVELO_PG_USER", "TARVELO_PG_CONNECTION")
    return all(os.environ.get(k) for k in need)


def psql(sql, database, stdin=None):
    return subprocess.run(
        ["psql", "-h", os.environ["TARVELO_PG_HOST"], "-p", os.environ["TARVELO_PG_PORT"], "-U",
         os.environ["TARVELO_PG_USER"], "-d", database, "-X", "-q", "-A", "-t", "-v",
         "ON_ERROR_STOP=1", "-c", sql], input=stdin, capture_output=True, check=True).stdout


def pg_bench(tarvelo, computers, days, work):
    results = []
    for label, d in (("full", days), ("tenth", max(2, days // 10))):
        database = "fleet_bench_" + label
        psql('DROP DATABASE IF EXISTS "%s"' % database, "postgres")
        psql('CREATE DATABASE "%s"' % database, "postgres")
        conninfo = "host=%s port=%s user=%s dbname=%s" % (
            os.environ["TARVELO_PG_HOST"], os.environ["TARVELO_PG_PORT"], os.environ["TARVELO_PG_USER"],
            database)
        parts = [p for p in os.environ["TARVELO_PG_CONNECTION"].split(";")
                 if p and not p.lower().startswith("database=")]
        loaded = False
        # The first run of each way may add the indexes and build the running
        # sums: the libpq run goes first and finds the store as a new one would.
        for way, store, ini in (("libpq", ["/pg:" + conninfo], []),
                                ("psqlODBC", ["/odbc"], ["NativePostgreSQL=0"])):
            home = os.path.join(work, "pg-%s-%s" % (label, way))
            binary = install(tarvelo, os.path.join(home, "install"))
            with open(os.path.join(home, "install", "custom.ini"), "w") as f:
                f.write("\r\n".join(["[Main]", "useodbc=1", "connectionstring=" + ";".join(
                    parts + ["Database=" + database])] + ini) + "\r\n")
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".c"),
                       XDG_STATE_HOME=os.path.join(home, ".s"))
            if not loaded:
                tree = os.path.join(home, "tree")
                os.makedirs(tree)
                open(os.path.join(tree, "a"), "w").close()
                subprocess.run([binary, tree, *store, "/o"], env=env, check=True, capture_output=True)
                psql('DELETE FROM "TarveloScans"', database)
                data = "".join("\t".join(str(v) for v in r) + "\n" for r in rows(computers, d)).encode()
                psql('COPY "TarveloScans" (%s) FROM STDIN' % COLUMNS.lower(), database, stdin=data)
                psql('ANALYZE "TarveloScans"', database)
                loaded = True
            n = int(psql('SELECT COUNT(*) FROM "TarveloScans"', database))
            first, first_rss = timed([binary, "/fleet;" + os.path.join(home, "fleet.csv"), *store, "/o"],
                                     env)
            first_rows = rows_read(binary)
            elapsed, rss = timed([binary, "/fleet;" + os.path.join(home, "fleet.csv"), *store, "/o"], env)
            read = rows_read(binary)
            page, _ = timed([binary, "/fleet;" + os.path.join(home, "fleet.htm"), *store, "/o"], env)
            floors = []
            for sql in ('SELECT COUNT(*) FROM "TarveloScans"',
                        'SELECT computer, folder, startutc, sizeondisk, drivefree FROM "TarveloScans"'):
                t = time.perf_counter()
                psql(sql, database)
                floors.append(time.perf_counter() - t)
            results.append(("PostgreSQL " + way, label, n, first, elapsed, page, rss, floors, first_rows,
                            read, first_rss))
        psql('DROP DATABASE IF EXISTS "%s"' % database, "postgres")
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--computers", type=int, default=1000)
    ap.add_argument("--days", type=int, default=365)
    ap.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "tarvelo"))
    args = ap.parse_args()
    tarvelo = os.path.abspath(args.bin)
    work = tempfile.mkdtemp(prefix="fleet-bench-")
    try:
        results = sqlite_bench(tarvelo, args.computers, args.days, work)
        if pg_env():
            results += pg_bench(tarvelo, args.computers, args.days, work)
        else:
            print("(PostgreSQL left out: source scripts/test-services.sh and start_test_services)")
    finally:
        shutil.rmtree(work, True)
    # The first run after the rows went in may add the report's indexes and
    # build its running sums.
    print("| store | history | scans | first /fleet s | rows read first | max RSS MB first "
          "| /fleet CSV s | rows read | /fleet HTML s | max RSS MB | COUNT(*) s | read all rows s |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for store, label, n, first, elapsed, page, rss, floors, first_rows, read, first_rss in results:
        print("| %s | %s | %d | %.2f | %d | %.1f | %.2f | %d | %.2f | %.1f | %.2f | %.2f |"
              % (store, label, n, first, first_rows, first_rss / 1024, elapsed, read, page,
                 rss / 1024, floors[0], floors[1]))


if __name__ == "__main__":
    main()
