#!/usr/bin/env bash
# The suite with an optical disc mounted, as on a user's machine that has
# one: an ISO image mounted (the kernel's iso9660 through a loop device
# where the kernel has it, else fuseiso) for the length of the run, in a
# mount namespace of its own, so that nothing outside the run sees it, and
# unmounted however the run ends. First the runner, with no disc named,
# must take the disc (so the disc is one the tests would meet); then ctest
# in build/, with the arguments given. Ends 77 where no mount namespace or
# no mount can be made (a namespace needs root).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = --inside ]; then
  # In the namespace: the mount, the runner's look at it, the suite.
  work=$2
  shift 2
  mnt=$work/mnt
  if mount -t iso9660 -o loop,ro "$work/disc.iso" "$mnt" 2>/dev/null; then
    trap 'umount "$mnt" || true' EXIT
    echo "mounted: $work/disc.iso on $mnt (iso9660, a loop device)"
  elif command -v fuseiso >/dev/null; then
    # In the foreground, ended with this shell whatever ends it: the
    # namespace, and the mount with it, goes with its last process.
    HOME=$work/home setpriv --pdeathsig TERM fuseiso "$work/disc.iso" "$mnt" -f 2>"$work/fuseiso.err" &
    server=$!
    trap 'fusermount -u "$mnt" 2>/dev/null || umount "$mnt" 2>/dev/null; kill $server 2>/dev/null; wait $server || true' EXIT
    # Waits for the mount (a hang guard only: a mount takes milliseconds).
    for ((i = 0; i < 600; i++)); do
      grep -qF " $mnt " /proc/self/mountinfo && break
      kill -0 $server 2>/dev/null || { echo "skipped: fuseiso cannot mount here: $(cat "$work/fuseiso.err")"; exit 77; }
      sleep 0.1
    done
    grep -qF " $mnt " /proc/self/mountinfo || { echo "FAIL: fuseiso did not mount within a minute"; exit 1; }
    echo "mounted: $work/disc.iso on $mnt (fuseiso)"
  else
    echo "skipped: no iso9660 in the kernel and no fuseiso"
    exit 77
  fi
  mkdir -p "$work/run"
  code=0
  (cd "$work/run" && "$top/build/kormilan" /0 >"$work/run/out" 2>&1) || code=$?
  # The disc is sound: the runner takes a mounted disc as its drive and ends good.
  if [ $code -ne 0 ] || ! grep -q '^Drive: .*(CD-ROM)' "$work/run/out"; then
    echo "FAIL: the runner with no disc named did not test the mounted disc (status $code):"
    cat "$work/run/out"
    exit 1
  fi
  cd "$top/build"
  ctest --output-on-failure -j "$(nproc)" "$@"
  exit
fi

"$top/scripts/build.sh"
command -v genisoimage >/dev/null || { echo "skipped: genisoimage is missing"; exit 77; }
unshare -m --propagation private true 2>/dev/null || { echo "skipped: no mount namespace here"; exit 77; }
work=$(mktemp -d /tmp/kormilan-mounted-XXXXXX)
# Outside the namespace the mount point is an empty directory: removing the
# work directory never reaches into the disc.
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/DATA" "$work/mnt" "$work/home"
echo "a disc the machine has mounted" >"$work/tree/README.TXT"
head -c 600000 /dev/zero >"$work/tree/DATA/BIG.BIN"
genisoimage -quiet -V MACHINE_DISC -o "$work/disc.iso" "$work/tree"
unshare -m --propagation private "$0" --inside "$work" "$@"
