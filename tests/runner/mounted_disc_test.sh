#!/usr/bin/env bash
# With no disc named, a mounted ISO image (fuseiso) is the CD-ROM drive D:
# and shows its volume label as the image itself shows it when it is tested:
# cut to 11 characters, in its own case. The mount is made in a mount namespace of its
# own, so that no other test sees it; skipped (77) where that cannot be done.
set -uo pipefail
kormilan=$1
command -v fuseiso >/dev/null && command -v genisoimage >/dev/null &&
  command -v unshare >/dev/null || { echo "skipped: fuseiso, genisoimage or unshare missing"; exit 77; }
work=$(mktemp -d /tmp/kormilan-mount-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/SUB" "$work/mnt" "$work/home" "$work/out"
echo hello >"$work/tree/A.TXT"
echo inner >"$work/tree/SUB/B.TXT"
genisoimage -quiet -V 'Mounted one disc' -o "$work/disc.iso" "$work/tree" 2>/dev/null
unshare -m --propagation private true 2>/dev/null || { echo "skipped: no mount namespace"; exit 77; }
HOME="$work/home" unshare -m --propagation private bash -c '
  fuseiso "$1/disc.iso" "$1/mnt" 2>/dev/null || exit 77
  cd "$1/out"
  "$2" /1 --report "$1/out/r.json" >"$1/out/stdout" 2>"$1/out/stderr"
  code=$?
  fusermount -u "$1/mnt" 2>/dev/null || umount "$1/mnt"
  exit $code' _ "$work" "$kormilan"
code=$?
[ $code -eq 77 ] && { echo "skipped: fuseiso cannot mount here"; exit 77; }
fail=0
check() { if ! grep -qF -- "$2" "$work/out/$1"; then echo "FAIL: $1 lacks: $2"; fail=1; fi; }
[ $code -eq 0 ] || { echo "FAIL: exit status $code"; cat "$work/out/stderr"; fail=1; }
check stdout "Volume Name ..........  Mounted one"
check stdout "Drive under test .....  D:  (cd-rom drive)"
check stdout "Files:        2"
check r.json '"label": "Mounted one"'
# The same disc as an image: the same label.
mkdir -p "$work/image"
(cd "$work/image" && "$kormilan" "$work/disc.iso" /1 --report "$work/image/r.json" >"$work/image/stdout" 2>&1)
check ../image/r.json '"label": "Mounted one"'
[ $fail -eq 0 ] && echo "mounted disc: 1 passed, 0 failed"
exit $fail
