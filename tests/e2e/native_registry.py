"""The native build's registry, seen from the end-to-end tests.

On Linux the runner keeps its registry in a store of its own. Harness.reg_query, reg_set and
reg_delete call this object when a test runs natively (h.native is True), with the same
arguments and results as under Wine:

  query(path)            -> (type, value) or None
  set(path, type, value) -> None
  delete(path, key=False) -> None

Paths are ROOT\\KEY\\NAME (HKCU\\..., HKLM\\...); a trailing backslash names the default value.
run_environment() gives variables that every native run of the test gets (for example where
the store lives, so that each test has its own).

Placeholder: the store is not written yet.
"""


class NativeRegistry:
    def __init__(self, harness):
        self.h = harness

    def run_environment(self):
        return {}

    def query(self, path):
        raise NotImplementedError("the native registry store is not written yet")

    def set(self, path, type, value):
        raise NotImplementedError("the native registry store is not written yet")

    def delete(self, path, key=False):
        raise NotImplementedError("the native registry store is not written yet")
