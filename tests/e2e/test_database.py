"""Database steps against real drivers: SQLite through unixODBC and the SQLite ODBC driver
(natively and under Wine, whose ODBC passes every call to the 32-bit unixODBC), and a
PostgreSQL server started for these tests, through its ODBC driver (natively).

Each test writes a private driver and data source list (ODBCSYSINI, ODBCINI) into its own
folder; nothing under /etc is read or changed. The SQLite files are made with Python's own
sqlite3 module, which also gives the expected rows.
"""

import atexit
import os
import shutil
import sqlite3
import subprocess
import tempfile
from pathlib import Path

from harness import both, native_only

PASSWORD_SHIFT = 3


def stored_password(typed):
    """A password as a script keeps it: each character but LF three codes up."""
    return "".join(ch if ch == "\n" else chr((ord(ch) + PASSWORD_SHIFT) % 256) for ch in typed)


def odbc_env(h, sources):
    """Writes the driver list and the data sources {name: {key: value}} into h.tmp/odbc and
    returns the environment that points unixODBC at them."""
    folder = h.tmp / "odbc"
    folder.mkdir(exist_ok=True)
    (folder / "odbcinst.ini").write_text(
        "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n\n"
        "[PostgreSQL]\nDescription=PostgreSQL ODBC driver\nDriver=psqlodbcw.so\n")
    lines = []
    for name, keys in sources.items():
        lines.append(f"[{name}]")
        lines += [f"{k}={v}" for k, v in keys.items()]
        lines.append("")
    (folder / "odbc.ini").write_text("\n".join(lines))
    (folder / "user.ini").write_text("")
    return {"ODBCSYSINI": str(folder), "ODBCINI": str(folder / "user.ini")}


def sqlite_source(path):
    return {"Driver": "SQLite3", "Database": str(path)}


def make_people(path):
    """A small table with numbers, texts, NULLs and dates."""
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE people (id INTEGER, name VARCHAR(20), score REAL, born DATE,
                             seen TIMESTAMP, note TEXT);
        INSERT INTO people VALUES (1, 'Ann', 1.5, '2001-02-03', '2024-05-17 10:20:30', 'first');
        INSERT INTO people VALUES (2, NULL, 2.25, NULL, NULL, 'two words  ');
        INSERT INTO people VALUES (3, 'Bob', 3.0, '1999-12-31', NULL, NULL);
        CREATE TABLE empty_table (x INTEGER);
        CREATE VIEW people_view AS SELECT id FROM people;
    """)
    db.commit()
    db.close()


def sql(text, source="Demo", **fields):
    return dict(text=text, value1=source, **fields)


def run_steps(h, steps, env, timeout=120):
    """Runs the steps; each (action, fields) step with an output file writes out<n>.txt.
    Returns the result and the bytes of each output file (None where none was written)."""
    parts = []
    for n, (action, fields) in enumerate(steps):
        fields = dict(fields)
        if fields.pop("to_file", True):
            fields.setdefault("output", "File")
            fields.setdefault("output_target", f"out{n:02d}.txt")
        parts.append(h.step(action, **fields))
    result = h.zelko(h.script(*parts), "-L", "-U", env=env, timeout=timeout)
    outputs = []
    for n in range(len(steps)):
        path = result.dir / f"out{n:02d}.txt"
        outputs.append(path.read_bytes() if path.exists() else None)
        path.unlink(missing_ok=True)
    return result, outputs


def failure_errors(log):
    """The "Error:" lines of the failure reports in a run log."""
    return [line.split("Error:", 1)[1].strip() for line in log.splitlines()
            if line.startswith("Error:")]


# A failure that is reported in the log (the run is unattended, so no box waits) and the run
# goes on.
IGNORE = {"onfail": "Display Error and Continue"}

# ---------------------------------------------------------------- SQLite


@both
def test_query_results_as_text(h):
    make_people(h.tmp / "people.db")
    env = odbc_env(h, {"Demo": sqlite_source(h.tmp / "people.db")})
    result, out = run_steps(h, [
        ("Execute SQL Query", sql("SELECT * FROM people ORDER BY id", options="ColumnNames")),
        ("Execute SQL Query", sql("SELECT id, name FROM people ORDER BY id", value5="|", value6=";")),
        ("Execute SQL Query", sql("SELECT * FROM people WHERE id = 2")),
        ("Execute SQL Query", sql("SELECT * FROM empty_table", options="ColumnNames")),
        ("Execute SQL Query", sql("SELECT * FROM empty_table")),
        ("Execute SQL Query", sql("INSERT INTO empty_table VALUES (7)")),
        ("Execute SQL Query", sql("SELECT x * 2 AS twice FROM empty_table")),
    ], env)
    assert result.code == 0, result.log
    assert out[0] == (b"id, name, score, born, seen, note\r\n"
                      b"1, Ann, 1.5, 2001-02-03, 2024-05-17 10:20:30, first\r\n"
                      b"2, , 2.25, , , two words\r\n"
                      b"3, Bob, 3.0, 1999-12-31, , \r\n"), out[0]
    assert out[1] == b"1|Ann;2|;3|Bob;"
    assert out[2] == b"2, , 2.25, , , two words\r\n"
    assert out[3] == b"x\r\n"  # no rows: the names alone
    assert out[4] in (None, b"")  # nothing to store
    assert out[6] == b"14\r\n"
    assert "RUN FAILED" not in result.log
    assert "    Data Rows: 3  Columns: 6  Row Size: " in result.log


@both
def test_row_limits_and_ten_thousand_rows(h):
    db = sqlite3.connect(h.tmp / "big.db")
    db.execute("CREATE TABLE t (n INTEGER, word VARCHAR(30))")
    db.executemany("INSERT INTO t VALUES (?, ?)", ((i, f"word{i:05d}") for i in range(10000)))
    db.commit()
    expected = b"".join(f"{n}, {w}\r\n".encode() for n, w in db.execute("SELECT n, word FROM t ORDER BY n"))
    db.close()
    env = odbc_env(h, {"Big": sqlite_source(h.tmp / "big.db")})
    query = "SELECT n, word FROM t ORDER BY n"
    result, out = run_steps(h, [
        ("Execute SQL Query", sql(query, "Big")),                  # 1,000 rows at most
        ("Execute SQL Query", sql(query, "Big", value4="-1")),     # up to 1,000,000
        ("Execute SQL Query", sql(query, "Big", value4="25")),
    ], env)
    assert result.code == 0, result.log[-3000:]
    assert out[0] == b"".join(expected.splitlines(keepends=True)[:1000])
    assert out[1] == expected
    assert out[2].count(b"\r\n") == 25
    assert "    Data Rows: 10000  Columns: 2" in result.log


@both
def test_dataset_loop_walks_the_last_query(h):
    make_people(h.tmp / "people.db")
    env = odbc_env(h, {"Demo": sqlite_source(h.tmp / "people.db")})
    steps = [
        h.step("Execute SQL Query", **sql("SELECT id, name, score FROM people ORDER BY id")),
        h.step("Start Dataset Loop", output="Variable", output_target="{1}"),
        h.step("Write to Log", text="ROW [{1}]"),
        h.step("NEXT LOOP"),
        # A query that fails leaves no rows to walk.
        h.step("Execute SQL Query", **sql("SELECT * FROM no_such_table"), **IGNORE),
        h.step("Start Dataset Loop", output="Variable", output_target="{1}"),
        h.step("Write to Log", text="AFTER FAILURE [{1}]"),
        h.step("NEXT LOOP"),
    ]
    result = h.zelko(h.script(*steps), "-L", "-U", env=env)
    assert result.code == 0, result.log
    rows = [line for line in result.log.splitlines() if line.startswith(("ROW", "AFTER"))]
    assert rows == ["ROW [1, Ann, 1.5]", "ROW [2, , 2.25]", "ROW [3, Bob, 3.0]"], result.log


@both
def test_tables_columns_and_data_sources(h):
    make_people(h.tmp / "people.db")
    db = sqlite3.connect(h.tmp / "none.db")
    db.execute("CREATE VIEW only_a_view AS SELECT 1 AS one")
    db.commit()
    db.close()
    env = odbc_env(h, {"Demo": sqlite_source(h.tmp / "people.db"),
                       "NoTables": sqlite_source(h.tmp / "none.db")})
    result, out = run_steps(h, [
        ("Get Tables", sql("")),
        ("Get Tables", sql("", value4="{newline}")),
        ("Get Columns", sql("people")),
        ("Get Columns", sql("people", options="Attributes", value4=" | ")),
        ("Get Data Sources", {}),
        ("Get Tables", sql("", "NoTables", **IGNORE)),
        ("Get Columns", sql("", **IGNORE)),
    ], env)
    # In the order the driver lists them.
    assert out[0] == b"people,empty_table", out[0]
    assert out[1] == b"people\r\nempty_table"
    assert out[2] == b"id,name,score,born,seen,note"
    assert out[3] == (b"id integer | name varchar(20) | score double | born char | "
                      b"seen datetime | note text"), out[3]
    assert out[4] == b"Demo,NoTables"
    assert failure_errors(result.log) == ["The data source has no tables", "Missing table name"], \
        result.log


@both
def test_connection_is_kept_for_the_same_source_and_user(h):
    make_people(h.tmp / "people.db")
    other = sqlite3.connect(h.tmp / "other.db")
    other.execute("CREATE TABLE people (id INTEGER)")
    other.execute("INSERT INTO people VALUES (42)")
    other.commit()
    other.close()
    env = odbc_env(h, {"Demo": sqlite_source(h.tmp / "people.db"),
                       "Other": sqlite_source(h.tmp / "other.db")})
    count = "SELECT COUNT(*) FROM people"
    result, out = run_steps(h, [
        ("Execute SQL Query", sql(count)),
        ("Execute SQL Query", sql(count)),
        ("Execute SQL Query", sql(count, "Other")),
        ("Execute SQL Query", sql(count, "Other", value2="someone")),
        ("Execute SQL Query", sql(count)),
    ], env)
    assert result.code == 0, result.log
    assert out == [b"3\r\n", b"3\r\n", b"1\r\n", b"1\r\n", b"3\r\n"]
    logins = [line.strip() for line in result.log.splitlines() if "Logging in to" in line]
    assert logins == ['Logging in to "Demo"...', 'Logging in to "Other"...',
                      'Logging in to "Other"...', 'Logging in to "Demo"...'], logins


@both
def test_driver_messages_become_step_errors(h):
    make_people(h.tmp / "people.db")
    env = odbc_env(h, {"Demo": sqlite_source(h.tmp / "people.db")})
    # The last row's value overflows a 64-bit integer: the statement fails half way.
    half_way = ("SELECT CASE WHEN id < 3 THEN id ELSE abs(-9223372036854775807 - 1) END "
                "FROM people ORDER BY id")
    steps = [
        h.step("Execute SQL Query", **sql("SELECT 1", "NoSuchSource"), **IGNORE),
        h.step("Execute SQL Query", **sql("SELECT * FROM no_such_table"), **IGNORE),
        h.step("Execute SQL Query", **sql(half_way), **IGNORE),
        h.step("Start Dataset Loop", output="Variable", output_target="{1}"),
        h.step("Write to Log", text="ROW [{1}]"),
        h.step("NEXT LOOP"),
        # The connection stays after a failed query.
        h.step("Execute SQL Query", **sql("SELECT name FROM people WHERE id = 1"),
               output="File", output_target="after.txt"),
        h.step("Execute SQL Query", **sql(""), **IGNORE),
    ]
    result = h.zelko(h.script(*steps), "-L", "-U", env=env)
    assert result.code == 0, result.log
    assert failure_errors(result.log) == [
        "Data source name not found and no default driver specified",
        "no such table: no_such_table (1)",
        "integer overflow (1)",
        "Missing SQL query",
    ], result.log
    assert "ROW [" not in result.log
    assert (result.dir / "after.txt").read_bytes() == b"Ann\r\n"
    assert result.log.count('Logging in to "Demo"') == 1


@both
def test_bad_input_is_cut_or_refused_cleanly(h):
    db = sqlite3.connect(h.tmp / "bad.db")
    db.execute("CREATE TABLE blob (id INTEGER, big TEXT, short VARCHAR(10))")
    db.execute("INSERT INTO blob VALUES (1, ?, ?)", ("x" * (1 << 20), "0123456789"))
    db.commit()
    db.close()
    env = odbc_env(h, {"Bad": sqlite_source(h.tmp / "bad.db")})
    columns = ", ".join(f"{n} AS c{n}" for n in range(600))
    huge_sql = "SELECT 1 AS one /*" + "z" * (10 << 20) + "*/"
    separator = "<" + "s" * 998 + ">"
    steps = [
        h.step("Execute SQL Query", **sql("SELECT id, big, short FROM blob", "Bad"),
               output="File", output_target="big.txt"),
        h.step("Execute SQL Query", **sql(f"SELECT {columns}", "Bad", options="ColumnNames"),
               output="File", output_target="wide.txt"),
        h.step("Execute SQL Query", **sql(huge_sql, "Bad"), output="File",
               output_target="huge.txt", **IGNORE),
        h.step("Set Variable", text=separator, output="Variable", output_target="%sep"),
        h.step("Execute SQL Query", **sql("SELECT 1, 2", "Bad", value5="%sep"),
               output="File", output_target="sep.txt"),
    ]
    result = h.zelko(h.script(*steps), "-L", "-U", env=env, timeout=180)
    assert result.code == 0, result.log[-3000:]
    # A long text is cut at the widest value one read gives.
    big = (result.dir / "big.txt").read_bytes()
    assert big == b"1, " + b"x" * 2046 + b", 0123456789\r\n"
    wide = (result.dir / "wide.txt").read_bytes().split(b"\r\n")
    assert wide[0] == b", ".join(f"c{n}".encode() for n in range(511))
    assert wide[1] == b", ".join(str(n).encode() for n in range(511))
    assert "    The result has 600 columns; only the first 511 are kept" in result.log
    huge = result.dir / "huge.txt"
    assert (huge.exists() and huge.read_bytes() == b"1\r\n") or failure_errors(result.log), result.log
    assert (result.dir / "sep.txt").read_bytes() == b"1" + separator.encode() + b"2\r\n"


@both
def test_open_data_administrator_where_there_is_none(h):
    # Neither Linux nor the Wine of the test machine has the administrator program.
    result = h.zelko(h.script(h.step("Open Data Administrator", **IGNORE)), "-L", "-U")
    assert result.code == 0, result.log
    errors = failure_errors(result.log)
    assert len(errors) == 1 and errors[0].startswith('Unable to start "odbcad32.exe": '), result.log


# ---------------------------------------------------------------- PostgreSQL

PG_USER = "zelko"
PG_PASSWORD = "s3cret pw"


class PostgreSQL:
    """One throw-away cluster for this module's tests: made on first use in a folder of its
    own, listening on a Unix socket there only, stopped and removed when the tests end."""

    def __init__(self):
        self.folder = None
        self.bin = None

    def _as_owner(self, cmd):
        if os.geteuid() == 0:  # the server refuses to run as root
            cmd = ["runuser", "-u", "postgres", "--", *cmd]
        return subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)

    def start(self):
        if self.folder:
            return self
        versions = sorted(Path("/usr/lib/postgresql").glob("*/bin/initdb"))
        if not versions:
            raise AssertionError("PostgreSQL is missing: run scripts/setup.sh")
        self.bin = versions[-1].parent
        self.folder = Path(tempfile.mkdtemp(prefix="zelko-pg-"))
        if os.geteuid() == 0:
            shutil.chown(self.folder, "postgres", "postgres")
        atexit.register(self.stop)
        pwfile = self.folder / "pw"
        pwfile.write_text(PG_PASSWORD + "\n")
        if os.geteuid() == 0:
            shutil.chown(pwfile, "postgres", "postgres")
        done = self._as_owner([str(self.bin / "initdb"), "-D", str(self.folder / "data"),
                               "-A", "scram-sha-256", "-U", PG_USER, f"--pwfile={pwfile}",
                               "-E", "UTF8", "--no-sync"])
        assert done.returncode == 0, done.stderr
        done = self._as_owner([str(self.bin / "pg_ctl"), "-D", str(self.folder / "data"), "-l",
                               str(self.folder / "server.log"), "-w", "-o",
                               f"-k {self.folder} -p {self.port} -c listen_addresses='' -c fsync=off",
                               "start"])
        assert done.returncode == 0, done.stderr + (self.folder / "server.log").read_text()
        self.psql("CREATE DATABASE shop")
        self.psql("""
            CREATE TABLE items (id integer, name varchar(30), price numeric(10,2),
                                weight double precision, added date, note text);
            INSERT INTO items VALUES (1, 'bolt', 0.50, 1.25, '2024-02-29', 'small'),
                                     (2, 'nut', 12.00, NULL, NULL, NULL),
                                     (3, NULL, 100.10, 0.125, '1999-12-31', 'last');
        """, database="shop")
        return self

    port = 54329

    def psql(self, command, database="postgres"):
        env = {**os.environ, "PGPASSWORD": PG_PASSWORD}
        done = subprocess.run([str(self.bin / "psql"), "-h", str(self.folder), "-p",
                               str(self.port), "-U", PG_USER, "-d", database, "-v",
                               "ON_ERROR_STOP=1", "-c", command],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env,
                              timeout=60)
        assert done.returncode == 0, done.stderr

    def source(self, database="shop"):
        return {"Driver": "PostgreSQL", "Servername": str(self.folder), "Port": str(self.port),
                "Database": database}

    def stop(self):
        if not self.folder:
            return
        self._as_owner([str(self.bin / "pg_ctl"), "-D", str(self.folder / "data"), "-m", "fast",
                        "-w", "stop"])
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder = None


SERVER = PostgreSQL()


@native_only
def test_postgresql_queries_tables_and_columns(h):
    server = SERVER.start()
    env = odbc_env(h, {"Shop": server.source()})
    login = dict(value1="Shop", value2=PG_USER, value3=stored_password(PG_PASSWORD))
    result, out = run_steps(h, [
        ("Execute SQL Query", dict(text="SELECT * FROM items ORDER BY id", options="ColumnNames",
                                   **login)),
        ("Get Tables", dict(login)),
        ("Get Columns", dict(text="items", options="Attrib", **login)),
        ("Execute SQL Query", dict(text="SELECT n, 'row ' || n FROM generate_series(1, 10000) n",
                                   value4="-1", **login)),
    ], env, timeout=180)
    assert result.code == 0, result.log[-3000:]
    assert out[0] == (b"id, name, price, weight, added, note\r\n"
                      b"1, bolt, 0.50, 1.25, 2024-02-29, small\r\n"  # numeric keeps its zeros
                      b"2, nut, 12.00, , , \r\n"
                      b"3, , 100.10, 0.125, 1999-12-31, last\r\n"), out[0]
    assert out[1] == b"items"
    # The widths and types the driver reports: 4 bytes a character, double precision as float.
    assert out[2] == (b"id integer,name varchar(120),price numeric,weight float,added char,"
                      b"note text"), out[2]
    assert out[3] == b"".join(f"{n}, row {n}\r\n".encode() for n in range(1, 10001))
    assert result.log.count('Logging in to "Shop"') == 1


@native_only
def test_postgresql_dataset_loop_and_wrong_password(h):
    server = SERVER.start()
    env = odbc_env(h, {"Shop": server.source()})
    login = dict(value1="Shop", value2=PG_USER, value3=stored_password(PG_PASSWORD))
    # The password is no part of the connection's key: the wrong one comes first, before a
    # connection for this source and user is open.
    steps = [
        h.step("Execute SQL Query", text="SELECT 1", value1="Shop", value2=PG_USER,
               value3=stored_password("wrong"), **IGNORE),
        h.step("Execute SQL Query", text="SELECT id, name FROM items ORDER BY id", **login),
        h.step("Start Dataset Loop", output="Variable", output_target="{1}"),
        h.step("Write to Log", text="ROW [{1}]"),
        h.step("NEXT LOOP"),
        h.step("Execute SQL Query", text="SELECT * FROM missing", **login, **IGNORE),
    ]
    result = h.zelko(h.script(*steps), "-L", "-U", env=env)
    assert result.code == 0, result.log
    rows = [line for line in result.log.splitlines() if line.startswith("ROW")]
    assert rows == ["ROW [1, bolt]", "ROW [2, nut]", "ROW [3, ]"], result.log
    errors = failure_errors(result.log)
    assert len(errors) == 2, result.log
    assert f'password authentication failed for user "{PG_USER}"' in errors[0], errors
    assert not errors[0].startswith("["), errors
    assert 'relation "missing" does not exist' in errors[1], errors
