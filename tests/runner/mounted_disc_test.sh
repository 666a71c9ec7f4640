#!/usr/bin/env bash
# With no disc named, a mounted ISO image (fuseiso) is a CD-ROM drive of the
# runner and shows its volume label as the image itself shows it when it is
# tested: cut to 11 characters, in its own case. The mount is made in a mount
# namespace of its own, so that no other test sees it; skipped (77) where
# that cannot be done. The runner finds its optical discs in the mount table
# KORMILAN_MOUNTINFO names: one holding this mount's own line of
# /proc/self/mountinfo alone, so that it is drive D: whatever the machine
# has mounted.
set -uo pipefail
if [ "${1:-}" = --inside ]; then
  # In the namespace: the mount, its line of the mount table, the run.
  work=$2 kormilan=$3
  fuseiso "$work/disc.iso" "$work/mnt" 2>/dev/null || exit 77
  trap 'fusermount -u "$work/mnt" 2>/dev/null || umount "$work/mnt"' EXIT
  # A line's fifth field is its mount point.
  : >"$work/mountinfo"
  while IFS= read -r line; do
    read -r _ _ _ _ point _ <<<"$line"
    [ "$point" = "$work/mnt" ] && printf '%s\n' "$line" >>"$work/mountinfo"
  done </proc/self/mountinfo
  [ -s "$work/mountinfo" ] || { echo "FAIL: the mount is not in the mount table"; exit 1; }
  cd "$work/out"
  KORMILAN_MOUNTINFO="$work/mountinfo" "$kormilan" D: /1 --report "$work/out/r.json" \
    >"$work/out/stdout" 2>"$work/out/stderr"
  exit $?
fi
kormilan=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v fuseiso >/dev/null && command -v genisoimage >/dev/null &&
  command -v unshare >/dev/null || { echo "skipped: fuseiso, genisoimage or unshare missing"; exit 77; }
work=$(mktemp -d /tmp/kormilan-mount-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/SUB" "$work/mnt" "$work/home" "$work/out"
echo hello >"$work/tree/A.TXT"
echo inner >"$work/tree/SUB/B.TXT"
genisoimage -quiet -V 'Mounted one disc' -o "$work/disc.iso" "$work/tree" 2>/dev/null
unshare -m --propagation private true 2>/dev/null || { echo "skipped: no mount namespace"; exit 77; }
HOME="$work/home" unshare -m --propagation private "$0" --inside "$work" "$kormilan"
code=$?
[ $code -eq 77 ] && { echo "skipped: fuseiso cannot mount here"; exit 77; }
fail=0
check() { if ! grep -qF -- "$2" "$work/out/$1"; then echo "FAIL: $1 lacks: $2"; fail=1; fi; }
[ $code -eq 0 ] || { echo "FAIL: exit status $code"; cat "$work/out/stderr"; fail=1; }
check stdout "Volume Name ..........  Mounted one"
check stdout "Drive under test .....  D:  (cd-rom drive)"
check stdout "Drive:        D: (CD-ROM)  $work/mnt"
check stdout "Files:        2"
check r.json '"label": "Mounted one"'
# The same disc as an image: the same label.
mkdir -p "$work/image"
(cd "$work/image" && "$kormilan" "$work/disc.iso" /1 --report "$work/image/r.json" >"$work/image/stdout" 2>&1)
check ../image/r.json '"label": "Mounted one"'
[ $fail -eq 0 ] && echo "mounted disc: 1 passed, 0 failed"
exit $fail
