#!/usr/bin/env python3
"""Fails when the program's modules include each other in a circle: the
core's, and those of the platforms (DOS's own rules, the disc sources, the
emulated PC, the Linux runner).

A module is a header and its source (run/file_reading.h with run/file_reading.cpp);
module A depends on module B when A's header or source includes B's header.
Prints each circle found and exits 1; exits 0 when the graph has none.
"""
import os
import re
import sys

FOLDERS = ("run", "screen", "services", "chinese", "platform", "platform/dos_rules",
           "platform/emu", "platform/discs", "platform/linux")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)\.h"', re.M)


def modules(top):
    graph = {}
    for folder in FOLDERS:
        base = os.path.join(top, folder)
        for root, dirs, names in os.walk(base):
            rel = os.path.relpath(root, top)
            # A room that is a folder of its own in FOLDERS is walked there.
            dirs[:] = sorted(d for d in dirs if os.path.join(rel, d) not in FOLDERS)
            for name in sorted(names):
                stem, ext = os.path.splitext(name)
                if ext not in (".h", ".cpp"):
                    continue
                module = rel + "/" + stem
                with open(os.path.join(root, name)) as f:
                    deps = set(INCLUDE.findall(f.read()))
                graph.setdefault(module, set()).update(d for d in deps if d != module)
    return {m: {d for d in deps if d in graph} for m, deps in graph.items()}


def circles(graph):
    found, state, path = [], {}, []

    def visit(m):
        state[m] = "open"
        path.append(m)
        for d in sorted(graph[m]):
            if state.get(d) == "open":
                found.append(path[path.index(d):] + [d])
            elif d not in state:
                visit(d)
        path.pop()
        state[m] = "done"

    for m in sorted(graph):
        if m not in state:
            visit(m)
    return found


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = circles(modules(top))
    for c in found:
        print("include circle: " + " -> ".join(c))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
