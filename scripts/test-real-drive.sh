#!/usr/bin/env bash
# The runner on a real Linux block-device stack: a Debian kernel in QEMU
# with optical drives on IDE, AHCI and SCSI holding a generated disc with
# chosen sectors unreadable, a damaged disc mounted and a loop device; one
# line per case and bus, PASS or FAIL with what differed. Installs QEMU and
# what builds the guest; the kernel and busybox are fetched with apt-get
# download into a temporary directory, never installed.
#
#   scripts/test-real-drive.sh [--runner KORMILAN] [--bus ide,ahci,scsi]
#                              [--accel auto|kvm|tcg] [--keep DIR] ...
#
# The runner tested is build/kormilan unless --runner names another.
# Exit status 0 all passed, 1 one failed, 77 no virtual machine here.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" qemu-system-x86 kmod cpio
exec python3 "$top/tests/realdrive/real_drive.py" "$@"
