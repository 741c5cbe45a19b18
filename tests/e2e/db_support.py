"""Helpers of the database tests: names the program gives its tables, the
history database read back with SQL, a private install whose custom.ini names
an ODBC data source, and fresh PostgreSQL databases on the test services'
cluster (scripts/test-services.sh)."""
import hashlib
import os
import socket
import sqlite3
import subprocess
import uuid

PG_CONNECTION = os.environ.get("TARVELO_PG_CONNECTION", "")
PG_SKIP_REASON = ("TARVELO_PG_CONNECTION is not set: run the tests through scripts/run-tests.sh, "
                  "or source scripts/test-services.sh and call start_test_services")


def path_key(path, upper=True):
    """The path key of an ASCII path: MD5 of the (upper-cased) path, upper-case hex."""
    text = path.upper() if upper else path
    data = "".join(c if ord(c) < 128 else "?" for c in text).encode("ascii")
    return hashlib.md5(data).hexdigest().upper()


def computer_name():
    return socket.gethostname().split(".")[0]


def history_database(run):
    return os.path.join(run.data_folder, "FolderHistory", "Database", "Quorvane.db")


def sqlite_rows(file, sql, args=()):
    con = sqlite3.connect(file)
    con.text_factory = lambda b: b.decode("utf-8", "replace")
    try:
        return con.execute(sql, args).fetchall()
    finally:
        con.close()


# Every stored scan also has a row in this table; the tests of each schema's
# own tables leave it out (test_fleet_report.py checks it).
CATALOGUE = "TarveloScans"
# du's figures of each scan's top-level folders, beside the catalogue.
TOP_FOLDERS = "TarveloTopFolders"


def sqlite_tables(file, with_catalogue=False):
    return sorted(r[0] for r in sqlite_rows(file, "SELECT name FROM sqlite_master WHERE type='table'")
                  if with_catalogue or r[0] not in (CATALOGUE, TOP_FOLDERS))


def odbc_install(case, connection, data_folder=None, portable=False):
    """A private install whose custom.ini turns ODBC on with `connection`."""
    binary = case.private_install()
    lines = ["[Main]", "useodbc=1", "connectionstring=" + connection]
    if portable:
        lines.append("PortableMode=1")
    if data_folder:
        lines.append("DataPath=" + data_folder)
    with open(os.path.join(os.path.dirname(binary), "custom.ini"), "w") as f:
        f.write("\r\n".join(lines) + "\r\n")
    return binary


def check_classic_tables(case, tables, rows_of, scan_path, expected, delimiter="/", computer=None):
    """The two classic tables of one scan of `scan_path`: the folder table
    lists the scanned folder and its "sub" folder; the file table holds
    `expected`, (path below the scanned folder, name, size, folder flag)."""
    case.assertEqual(len(tables), 2, tables)
    file_table, folder_table = tables
    case.assertEqual(folder_table, file_table + "F")
    case.assertTrue(file_table.startswith(path_key(scan_path)), (file_table, scan_path))
    if computer:
        case.assertTrue(file_table.endswith(computer), (file_table, computer))
    case.assertEqual(sorted(r[0] for r in rows_of('SELECT FilePath FROM "%s"' % folder_table)),
                     [scan_path, scan_path + "sub" + delimiter])
    rows = rows_of('SELECT FilePath, FileName, FileSize, Directory FROM "%s"' % file_table)
    case.assertEqual(sorted((r[0][len(scan_path):], r[1], int(r[2]), int(r[3])) for r in rows), expected)


def psql(sql, database=None):
    """Rows of `sql` on the test cluster, each a list of texts."""
    out = subprocess.run(
        ["psql", "-h", os.environ["TARVELO_PG_HOST"], "-p", os.environ["TARVELO_PG_PORT"],
         "-U", os.environ["TARVELO_PG_USER"], "-d", database or os.environ["TARVELO_PG_DATABASE"],
         "-X", "-q", "-A", "-t", "-F", "\x1f", "-v", "ON_ERROR_STOP=1", "-c", sql],
        capture_output=True, check=True).stdout.decode("utf-8")
    return [line.split("\x1f") for line in out.splitlines() if line != ""]


def fresh_pg_database(case):
    """A new empty database for one test; its connection string. Dropped afterwards."""
    name = "t_" + uuid.uuid4().hex[:16]
    psql('CREATE DATABASE "%s"' % name, database="postgres")
    case.addCleanup(psql, 'DROP DATABASE IF EXISTS "%s" WITH (FORCE)' % name, "postgres")
    parts = [p for p in PG_CONNECTION.split(";") if p and not p.lower().startswith("database=")]
    return ";".join(parts + ["Database=" + name]), name


def pg_role(case, database, grants):
    """A new login role of the test cluster given `grants` on `database`
    (each a statement with %s for the role's name); dropped afterwards."""
    name = "r_" + uuid.uuid4().hex[:12]
    psql('CREATE ROLE "%s" LOGIN' % name, database)
    for grant in grants:
        psql(grant % name, database)

    def drop():
        psql('DROP OWNED BY "%s"' % name, database)
        psql('DROP ROLE "%s"' % name, database)
    case.addCleanup(drop)
    return name


def connection_as(connection, role):
    """The ODBC connection string `connection` with `role` as its user."""
    return ";".join(p for p in connection.split(";") if not p.lower().startswith("uid=")) + ";Uid=" + role


def pg_tables(database, with_catalogue=False):
    return sorted(r[0] for r in psql(
        "SELECT table_name FROM information_schema.tables WHERE table_schema='public'", database)
        if with_catalogue or r[0] not in (CATALOGUE, TOP_FOLDERS))
