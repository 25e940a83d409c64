"""The native build's registry, seen from the end-to-end tests.

On Linux the runner keeps its registry in an SQLite database of its own (docs/registry.md),
at $ZELKO_REGISTRY when that is set. Every test gets its own store: run_environment() points
ZELKO_REGISTRY at <test folder>/registry.db for each native run, and the functions below
work on that same file. Harness.reg_query, reg_set and reg_delete call them when a test runs
natively (h.native is True), with the same arguments and results as under Wine:

  query(path)             -> (type, value) or None
  set(path, type, value)  -> None
  delete(path, key=False) -> None

Paths are ROOT\\KEY\\NAME (HKCU\\..., HKLM\\..., or the long root names); the value name is the
text after the last backslash, and a trailing backslash names the default value. Values come
back as the harness gives them under Wine: int for REG_DWORD and REG_QWORD, bytes for
REG_BINARY, a list of texts for REG_MULTI_SZ, a text otherwise.
"""

import contextlib
import re
import sqlite3
from pathlib import Path

STORE_VARIABLE = "ZELKO_REGISTRY"

ROOTS = {
    "HKCR": 1, "HKEY_CLASSES_ROOT": 1,
    "HKCU": 2, "HKEY_CURRENT_USER": 2,
    "HKLM": 3, "HKEY_LOCAL_MACHINE": 3,
    "HKU": 4, "HKEY_USERS": 4,
    "HKCC": 5, "HKEY_CURRENT_CONFIG": 5,
}

TYPES = {"REG_NONE": 0, "REG_SZ": 1, "REG_EXPAND_SZ": 2, "REG_BINARY": 3, "REG_DWORD": 4,
         "REG_DWORD_BIG_ENDIAN": 5, "REG_LINK": 6, "REG_MULTI_SZ": 7, "REG_QWORD": 11}
TYPE_NAMES = {number: name for name, number in TYPES.items()}

# The runner creates the tables with this text; the tests create them the same way when they
# write before the first run.
_SCHEMA_SOURCE = Path(__file__).resolve().parents[2] / "src/platform/posix/registry.cpp"

_NAME_MATCH = "name = CAST(? AS TEXT) COLLATE NOCASE"


def _ansi(text):
    from harness import ansi  # the harness imports this module first
    return ansi(text)


def _unansi(data):
    from harness import unansi
    return unansi(data)


def _schema():
    """The schema's statements and its version."""
    source = _SCHEMA_SOURCE.read_text(encoding="utf-8")
    found = re.search(r'R"sql\((.*?)\)sql"', source, re.S)
    version = found and re.search(r"PRAGMA user_version = (\d+)", found.group(1))
    if not version:
        raise RuntimeError(f"no store schema in {_SCHEMA_SOURCE}")
    return found.group(1), int(version.group(1))


def _split(path):
    """(root id, key components, value name) of ROOT\\KEY\\NAME."""
    root, _, rest = path.partition("\\")
    if root.upper() not in ROOTS:
        raise ValueError(f"not a registry path: {path}")
    key, _, name = rest.rpartition("\\")
    return ROOTS[root.upper()], [part for part in key.split("\\") if part], name


def _encode(type_name, value):
    if type_name in ("REG_DWORD", "REG_QWORD"):
        size = 4 if type_name == "REG_DWORD" else 8
        return (int(value) & ((1 << (8 * size)) - 1)).to_bytes(size, "little")
    if type_name == "REG_MULTI_SZ":
        items = [value] if isinstance(value, (str, bytes)) else list(value)
        return b"".join(_ansi(item) + b"\0" for item in items) + b"\0"
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    return _ansi(str(value)) + b"\0"


def _decode(type_number, data):
    type_name = TYPE_NAMES.get(type_number, f"REG_{type_number}")
    data = bytes(data or b"")
    if type_name in ("REG_DWORD", "REG_QWORD"):
        return type_name, int.from_bytes(data, "little")
    if type_name == "REG_MULTI_SZ":
        items = []
        for item in data.split(b"\0"):
            if not item:
                break
            items.append(_unansi(item))
        return type_name, items
    if type_name in ("REG_SZ", "REG_EXPAND_SZ", "REG_LINK"):
        return type_name, _unansi(data.split(b"\0", 1)[0])
    return type_name, data


class NativeRegistry:
    def __init__(self, harness):
        self.h = harness

    @property
    def path(self):
        return Path(self.h.tmp) / "registry.db"

    def run_environment(self):
        return {STORE_VARIABLE: str(self.path)}

    @contextlib.contextmanager
    def _connect(self):
        con = sqlite3.connect(str(self.path), timeout=10, isolation_level=None)
        try:
            con.text_factory = bytes
            con.execute("PRAGMA journal_mode=WAL")
            con.execute("PRAGMA foreign_keys=ON")
            schema, version = _schema()
            if con.execute("PRAGMA user_version").fetchone()[0] < version:
                con.executescript(schema)  # every statement in it may run twice
            yield con
        finally:
            con.close()

    @staticmethod
    def _find_key(con, root, parts, create=False):
        key = root
        for part in parts:
            name = _ansi(part)
            if create:
                con.execute("INSERT OR IGNORE INTO keys(parent, name) VALUES(?, CAST(? AS TEXT))",
                            (key, name))
            row = con.execute(f"SELECT id FROM keys WHERE parent = ? AND {_NAME_MATCH}",
                              (key, name)).fetchone()
            if row is None:
                return None
            key = row[0]
        return key

    def query(self, path):
        root, parts, name = _split(path)
        with self._connect() as con:
            key = self._find_key(con, root, parts)
            if key is None:
                return None
            row = con.execute(f"SELECT type, data FROM vals WHERE key = ? AND {_NAME_MATCH}",
                              (key, _ansi(name))).fetchone()
        return None if row is None else _decode(row[0], row[1])

    def set(self, path, type, value):
        root, parts, name = _split(path)
        data = _encode(type, value)
        with self._connect() as con:
            con.execute("BEGIN IMMEDIATE")
            key = self._find_key(con, root, parts, create=True)
            con.execute(
                "INSERT INTO vals(key, name, type, data) VALUES(?, CAST(? AS TEXT), ?, ?) "
                "ON CONFLICT(key, name COLLATE NOCASE) DO UPDATE "
                "SET type = excluded.type, data = excluded.data",
                (key, _ansi(name), TYPES[type], data))
            con.execute("COMMIT")

    def delete(self, path, key=False):
        if key:
            root, parts, _ = _split(path.rstrip("\\") + "\\")
        else:
            root, parts, name = _split(path)
        with self._connect() as con:
            found = self._find_key(con, root, parts)
            if found is None:
                return
            if key:
                if found != root:  # never a root; subkeys and values go with the key
                    con.execute("DELETE FROM keys WHERE id = ?", (found,))
            else:
                con.execute(f"DELETE FROM vals WHERE key = ? AND {_NAME_MATCH}",
                            (found, _ansi(name)))
