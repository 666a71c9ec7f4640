#!/usr/bin/env python3
"""Fails when a module includes a header of a layer above its own.

The layers, lowest first: the core (run/, screen/, services/, chinese/ and the
files of platform/ itself), DOS's own rules (platform/dos_rules/: upper-casing,
an entry's time and date; they include nothing of any other folder, and every
layer of the platforms above the core may include them), the disc sources
(platform/discs/, which may take DOS's attribute bits from platform/machine.h
and nothing else of the core), the emulated PC (platform/emu/), and the Linux
runner (platform/linux/); the DOS program (platform/dos/) stands on the core
alone. The emulated PC's tests (tests/) include nothing of the runner; the
runner's tests (tests/runner/) and the fuzz targets may. Prints each include
that reaches upwards and exits 1; exits 0 when there is none.
"""
import os
import re
import sys

CORE = {"run", "screen", "services", "chinese", "platform"}
# Each folder, and the folders (or single headers) its files may include.
MAY_INCLUDE = {
    "run": CORE,
    "screen": CORE,
    "services": CORE,
    "chinese": CORE,
    "platform": CORE,
    "platform/dos_rules": {"platform/dos_rules"},
    "platform/discs": {"platform/dos_rules", "platform/discs", "platform/machine.h"},
    "platform/emu": CORE | {"platform/dos_rules", "platform/discs", "platform/emu"},
    # generated/: what the build writes for the runner (its version and commit).
    "platform/linux": CORE | {"platform/dos_rules", "platform/discs", "platform/emu", "platform/linux", "generated"},
    "platform/dos": CORE | {"platform/dos"},
    # The emulated PC's tests link no part of the runner; the runner's tests
    # and the fuzz targets (which judge runs by the runner's facts) may use
    # everything.
    "tests": CORE | {"platform/dos_rules", "platform/discs", "platform/emu", "tests"},
    "tests/runner": CORE | {"platform/dos_rules", "platform/discs", "platform/emu", "platform/linux", "generated", "tests",
                            "tests/runner"},
    "tests/fuzz": CORE | {"platform/dos_rules", "platform/discs", "platform/emu", "platform/linux", "tests", "tests/fuzz"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def allowed_header(header, allowed):
    """A header of a folder allowed, or of a folder within one (the runner's
    and the disc sources' rooms); the core's "platform" and the emulated
    PC's "tests" only as themselves (their rooms are layers of their own)."""
    folder = os.path.dirname(header)
    return (header in allowed or folder in allowed or
            any(a not in ("platform", "tests") and folder.startswith(a + "/") for a in allowed))


def files_of(top, folder):
    """The sources of a folder and of its rooms, but for rooms that are
    layers of their own."""
    base = os.path.join(top, folder)
    for root, dirs, names in os.walk(base):
        rel = os.path.relpath(root, top)
        dirs[:] = sorted(d for d in dirs if os.path.join(rel, d) not in MAY_INCLUDE)
        for name in sorted(names):
            if os.path.splitext(name)[1] in (".h", ".cpp"):
                yield os.path.relpath(os.path.join(root, name), top)


def reaching_up(top):
    found = []
    for folder, allowed in sorted(MAY_INCLUDE.items()):
        for path in files_of(top, folder):
            with open(os.path.join(top, path)) as f:
                for header in INCLUDE.findall(f.read()):
                    if not allowed_header(header, allowed):
                        found.append("%s includes %s" % (path, header))
    return found


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = reaching_up(top)
    for f in found:
        print("include across the layers: " + f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
