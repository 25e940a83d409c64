"""The native build's registry, seen from the end-to-end tests.

On Linux the runner keeps its registry in an LMDB file of its own (docs/registry.md), at
$ZELKO_REGISTRY when that is set. Every test gets its own store: run_environment() points
ZELKO_REGISTRY at <test folder>/registry.mdb for each native run, and the functions below
work on that same file. Harness.reg_query, reg_set and reg_delete call them when a test runs
natively (h.native is True), with the same arguments and results as under Wine:

  query(path)             -> (type, value) or None
  set(path, type, value)  -> None
  delete(path, key=False) -> None

Paths are ROOT\\KEY\\NAME (HKCU\\..., HKLM\\..., or the long root names); the value name is the
text after the last backslash, and a trailing backslash names the default value. Values come
back as the harness gives them under Wine: int for REG_DWORD and REG_QWORD, bytes for
REG_BINARY, a list of texts for REG_MULTI_SZ, a text otherwise.

These writes come from outside the program, as `reg add` does under Wine: they keep the
store's layout (and each key's change count), but note nothing in the program's change log.
"""

import contextlib
import sys
from pathlib import Path

try:
    import lmdb
except ImportError:  # Debian's python3-lmdb, for a Python of the same version outside Debian's
    sys.path.append("/usr/lib/python3/dist-packages")
    import lmdb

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

# The layout (src/platform/posix/registry.cpp).
LAYOUT_VERSION = 3
FIRST_FREE_ID = 6
MAP_SIZE = 4 << 30


def _ansi(text):
    from harness import ansi  # the harness imports this module first
    return ansi(text)


def _unansi(data):
    from harness import unansi
    return unansi(data)


def _be64(n):
    return n.to_bytes(8, "big")


def _lower(name):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in name)


def _entry(owner, name):
    return _be64(owner) + _lower(name)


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
        return Path(self.h.tmp) / "registry.mdb"

    def run_environment(self):
        return {STORE_VARIABLE: str(self.path)}

    @contextlib.contextmanager
    def _tables(self, write):
        env = lmdb.Environment(str(self.path), subdir=False, map_size=MAP_SIZE, max_dbs=4,
                               metasync=False, sync=False)
        try:
            tables = {name: env.open_db(name.encode()) for name in ("keys", "ids", "values", "info")}
            with env.begin(write=True) as txn:
                if txn.get(b"version", db=tables["info"]) is None:
                    for root in range(1, 6):
                        txn.put(_be64(root), bytes(16), db=tables["ids"])
                    txn.put(b"version", LAYOUT_VERSION.to_bytes(4, "little"), db=tables["info"])
                    txn.put(b"next id", _be64(FIRST_FREE_ID), db=tables["info"])
            with env.begin(write=write) as txn:
                yield txn, tables
            env.sync(True)
        finally:
            env.close()

    @staticmethod
    def _count_change(txn, t, key):
        record = txn.get(_be64(key), db=t["ids"])
        changes = int.from_bytes(record[8:16], "big") + 1
        txn.put(_be64(key), record[:8] + _be64(changes), db=t["ids"])

    @classmethod
    def _find_key(cls, txn, t, root, parts, create=False):
        key = root
        for part in parts:
            name = _ansi(part)
            found = txn.get(_entry(key, name), db=t["keys"])
            if found is None:
                if not create:
                    return None
                new = int.from_bytes(txn.get(b"next id", db=t["info"]), "big")
                txn.put(b"next id", _be64(new + 1), db=t["info"])
                txn.put(_entry(key, name), _be64(new) + name, db=t["keys"])
                txn.put(_be64(new), _be64(key) + _be64(0), db=t["ids"])
                cls._count_change(txn, t, key)
                found = _be64(new)
            key = int.from_bytes(found[:8], "big")
        return key

    def query(self, path):
        root, parts, name = _split(path)
        with self._tables(write=False) as (txn, t):
            key = self._find_key(txn, t, root, parts)
            if key is None:
                return None
            record = txn.get(_entry(key, _ansi(name)), db=t["values"])
        if record is None:
            return None
        length = int.from_bytes(record[4:6], "little")
        return _decode(int.from_bytes(record[:4], "little"), record[6 + length:])

    def set(self, path, type, value):
        root, parts, name = _split(path)
        data, name = _encode(type, value), _ansi(name)
        record = TYPES[type].to_bytes(4, "little") + len(name).to_bytes(2, "little") + name + data
        with self._tables(write=True) as (txn, t):
            key = self._find_key(txn, t, root, parts, create=True)
            txn.put(_entry(key, name), record, db=t["values"])
            self._count_change(txn, t, key)

    def delete(self, path, key=False):
        if key:
            root, parts, _ = _split(path.rstrip("\\") + "\\")
        else:
            root, parts, name = _split(path)
        with self._tables(write=True) as (txn, t):
            found = self._find_key(txn, t, root, parts)
            if found is None:
                return
            if not key:
                if txn.delete(_entry(found, _ansi(name)), db=t["values"]):
                    self._count_change(txn, t, found)
            elif found != root:  # never a root; subkeys and values go with the key
                parent = int.from_bytes(txn.get(_be64(found), db=t["ids"])[:8], "big")
                self._delete_tree(txn, t, found)
                with txn.cursor(db=t["keys"]) as cursor:
                    if cursor.set_range(_be64(parent)):
                        for entry, record in cursor:
                            if entry[:8] != _be64(parent):
                                break
                            if record[:8] == _be64(found):
                                txn.delete(entry, db=t["keys"])
                                break
                self._count_change(txn, t, parent)

    @classmethod
    def _delete_tree(cls, txn, t, key):
        for table in ("keys", "values"):
            doomed = []
            with txn.cursor(db=t[table]) as cursor:
                if cursor.set_range(_be64(key)):
                    for entry, record in cursor:
                        if entry[:8] != _be64(key):
                            break
                        doomed.append((entry, record))
            for entry, record in doomed:
                if table == "keys":
                    cls._delete_tree(txn, t, int.from_bytes(record[:8], "big"))
                txn.delete(entry, db=t[table])
        txn.delete(_be64(key), db=t["ids"])
