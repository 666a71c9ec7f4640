#!/usr/bin/env python3
"""Fails when a module includes a header of a layer above its own.

The layers, lowest first: the core (run/, screen/, services/, chinese/ and the
files of platform/ itself), DOS's own rules (platform/dos_rules/: upper-casing,
an entry's time and date; they include nothing of any other folder, and every
layer of the platforms above the core may include them), the disc sources
(platform/discs/, which may take DOS's attribute bits from platform/machine.h
and nothing else of the core), the emulated PC (platform/emu/), and the Linux
runner (platform/linux/); the DOS program (platform/dos/) stands on the core
alone. Prints each include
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
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def reaching_up(top):
    found = []
    for folder, allowed in sorted(MAY_INCLUDE.items()):
        base = os.path.join(top, folder)
        for name in sorted(os.listdir(base)):
            path = os.path.join(base, name)
            if os.path.splitext(name)[1] not in (".h", ".cpp") or not os.path.isfile(path):
                continue
            with open(path) as f:
                for header in INCLUDE.findall(f.read()):
                    if header in allowed or os.path.dirname(header) in allowed:
                        continue
                    found.append("%s/%s includes %s" % (folder, name, header))
    return found


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = reaching_up(top)
    for f in found:
        print("include across the layers: " + f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
