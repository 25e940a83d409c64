#!/usr/bin/env python3
"""Checks that every include in src/ points down the layer order, or within its own layer.

The layers, from the bottom:

    base -> platform -> lib -> store -> script -> run -> vars -> files -> engine -> actions -> app

A file may include headers of its own layer and of the layers below it. Inside actions/,
each family folder may use another family's header, as long as no two families reach
each other (the families form no cycle). Platform implementations (platform/win32,
platform/posix) are the platform layer too. Tests, tools, benchmarks and fuzz targets sit
above everything and are not checked.

Prints each include that breaks the order as file:line and exits 1 when there is any.
"""
import pathlib
import re
import sys

LAYERS = ["base", "platform", "lib", "store", "script", "run", "vars", "files", "engine", "actions", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    top = path.split("/", 1)[0]
    return LAYERS.index(top) if top in LAYERS else None


def family_of(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "actions" else None


def find_cycle(edges):
    """One cycle in a graph of family -> set of families, as a list, or None."""
    state = {}

    def visit(node, trail):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
            if nxt not in state:
                found = visit(nxt, trail + [nxt])
                if found:
                    return found
        state[node] = 2
        return None

    for start in sorted(edges):
        if start not in state:
            found = visit(start, [start])
            if found:
                return found
    return None


def main():
    root = pathlib.Path(__file__).resolve().parents[1] / "src"
    problems = []
    family_edges = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c"):
            continue
        rel = path.relative_to(root).as_posix()
        own = layer_of(rel)
        if own is None:
            problems.append(f"src/{rel}: lies in no layer (top folders: {', '.join(LAYERS)})")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            theirs = layer_of(target)
            if theirs is None:
                problems.append(f"src/{rel}:{number}: includes \"{target}\", which lies in no layer")
            elif theirs > own:
                problems.append(f"src/{rel}:{number}: {LAYERS[own]} includes \"{target}\" from {LAYERS[theirs]}, a layer above")
            mine, other = family_of(rel), family_of(target)
            if mine and other and mine != other:
                family_edges.setdefault(mine, set()).add(other)
    cycle = find_cycle(family_edges)
    if cycle:
        problems.append("action families reach each other: " + " -> ".join(cycle))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
