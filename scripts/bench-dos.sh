#!/usr/bin/env bash
# Benchmark of KORMILAN.COM in DOSBox at a fixed emulated speed, so that the
# tick counts repeat from run to run: the program's level-0 scan of a disc of
# about 2,000 directory entries, against BENCHREF.COM, which makes only the
# BIOS calls the screen refresh needs for the same entries (the eleven
# fields' characters written one by one, each after a cursor set, and the
# clock read). Prints both tick counts and their ratio at each emulated speed,
# both programs' ticks on a disc of one file (start-up and end nearly alone;
# the program's include its wait for the keyboard to acknowledge the
# typematic rate, which in DOSBox runs its full two ticks), and the
# program's size.
#   scripts/bench-dos.sh [CYCLES]...     (default: 10000 20000 40000)
# The ratio depends on the speed: a cursor set costs the BIOS port writes to
# the video controller, whose time DOSBox counts as on a real PC, the same at
# any processor speed; the faster the processor, the more of both programs'
# time goes to those writes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- 10000 20000 40000
build=${BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kormilan_com kormilan_dos_tools >/dev/null
dos=$build/platform/dos
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 20 directories of 99 small files each: 20 entries in the root and 101 in
# each directory ("." and ".." included), 2,040 in all. No file is large
# enough for the read-speed test.
dirs=20 files=99
{
  echo "L BENCH"
  for d in $(seq -w 1 $dirs); do
    for f in $(seq -w 1 $files); do echo "F DIR$d\\FILE$f.DAT 1000"; done
  done
} > "$work/bench.disc"
entries=$((dirs + dirs * (files + 2)))
# The same programs on a disc of one file (four entries): their start-up and
# end nearly alone.
printf 'L BENCH\nF DIR01\\FILE01.DAT 1000\n' > "$work/one.disc"

run() {  # disc, cycles, name, program, tail...
  local disc=$1 cycles=$2 name=$3 program=$4; shift 4
  python3 "$top/scripts/dosbox-run.py" --dos-dir "$dos" --work "$work/$name" \
    --cd "$work/$disc" --program "$program" --cycles "fixed $cycles" --time \
    --timeout 600 -- "$@" >/dev/null
  local code
  code=$(tr -d '\r\n' < "$work/$name/RC.TXT")
  [ "$code" = 0 ] || { echo "$program ended with exit code $code" >&2; return 1; }
  cat "$work/$name/TICKS.TXT"
}
size=$(stat -c %s "$dos/KORMILAN.COM")
echo "entries: $entries; KORMILAN.COM: $size bytes ($(( (size + 1023) / 1024 )) KiB)"
echo "cycles   KORMILAN.COM   reference   ratio   one file: KORMILAN.COM reference   (BIOS ticks)"
for cycles in "$@"; do
  program=$(run bench.disc "$cycles" program KORMILAN.COM /0) || exit 1
  reference=$(run bench.disc "$cycles" reference BENCHREF.COM "$entries") || exit 1
  program1=$(run one.disc "$cycles" program1 KORMILAN.COM /0) || exit 1
  reference1=$(run one.disc "$cycles" reference1 BENCHREF.COM 4) || exit 1
  awk -v c="$cycles" -v p="$program" -v r="$reference" -v p1="$program1" -v r1="$reference1" \
    'BEGIN { printf "%6d   %12d   %9d   %.2f x   %22d %9d\n", c, p, r, p / r, p1, r1 }'
done
