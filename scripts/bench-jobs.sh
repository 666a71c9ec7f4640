#!/usr/bin/env bash
# Benchmark of many discs in one call: 39 small ISO images (genisoimage, each
# a tree of 300 files of 4 to 60 KiB in 10 directories, some 10 MB), tested at level 2 with --jobs 1 and with --jobs 8,
# RUNS times each (default 7), by turns. Prints the median and range of each
# and the speed-up (aim: at least 4 on 8 cores). Every run must end with
# status 0 and a summary of 39 good discs. The images are made once under
# DIR (default /tmp/kormilan-bench-jobs) and kept.
#   scripts/bench-jobs.sh [DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/kormilan-bench-jobs}
runs=${2:-7}
[ "$runs" -ge 1 ] || { echo "bench-jobs.sh: at least 1 run of each" >&2; exit 2; }

. "$top/scripts/bench-common.sh"   # build_runner, nanoseconds, stats
build_runner

discs=39
if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$discs" ]; then
  echo "making $discs images in $dir"
  rm -rf "$dir"
  mkdir -p "$dir/images" "$dir/src"
  for n in $(seq -w 1 $discs); do
    for d in $(seq 1 10); do
      mkdir -p "$dir/src/$n/DIR$d"
      for f in $(seq 1 30); do head -c $(((f % 15 + 1) * 4096)) /dev/urandom >"$dir/src/$n/DIR$d/F$f.BIN"; done
    done
    genisoimage -quiet -V "DISC_$n" -o "$dir/images/disc$n.iso" "$dir/src/$n"
  done
  echo "$discs" >"$dir/stamp"
fi
mkdir -p "$dir/work"

# run JOBS: one call over every image; its status and summary checked
run() {
  local out
  out=$(cd "$dir/work" && "$kormilan" "$dir"/images/*.iso /2 --no-show --jobs "$1" --report-dir "r$1")
  grep -qF "Discs:        $discs ($discs good" <<<"$out" || { echo "bench-jobs.sh: a run with --jobs $1 did not end good" >&2; exit 1; }
}

one=() eight=()
for _ in $(seq "$runs"); do
  one+=("$(nanoseconds run 1)")
  eight+=("$(nanoseconds run 8)")
done
read -r m1 lo1 hi1 <<<"$(stats "${one[@]}")"
read -r m8 lo8 hi8 <<<"$(stats "${eight[@]}")"
echo "cores: $(nproc)"
echo "--jobs 1: median ${m1} s (${lo1} to ${hi1})"
echo "--jobs 8: median ${m8} s (${lo8} to ${hi8})"
awk -v a="$m1" -v b="$m8" 'BEGIN { printf "speed-up: %.2f (aim: 4 or more on 8 cores)\n", a / b }'
