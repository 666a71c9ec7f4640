#!/usr/bin/env bash
# Benchmark of the disc map: a level-2 run on a sparse image of 4.7 GB, a
# DVD's size, with 100,000 files (holes: the image takes almost no room on
# the disk), with --map and --html and without, by turns, RUNS times each
# (default 5) after a run of each to warm the cache. Prints the median of
# each, their range, the ratio of the medians and what the map and the page
# cost in seconds (aim: under a second), and the size of the SVG and the
# page. The image is generated once under DIR (default /tmp/kormilan-bench-map)
# and kept.
#   scripts/bench-map.sh [DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/kormilan-bench-map}
runs=${2:-5}
[ "$runs" -ge 3 ] || { echo "bench-map.sh: at least 3 runs of each" >&2; exit 2; }

. "$top/scripts/bench-common.sh"   # build_runner, best, nanoseconds, stats
build_runner

files=100000
bytes=4700000000
iso="$dir/dvd.iso" stamp="$dir/dvd.stamp" tree="$dir/dvd.tree"
if [ "$(cat "$stamp" 2>/dev/null)" != "$files $bytes" ] || [ ! -f "$iso" ]; then
  echo "generating a sparse image of $files files, $bytes bytes in $iso"
  rm -rf "$tree" "$iso" "$stamp"
  mkdir -p "$dir"
  python3 "$top/scripts/make-sample-disc.py" --files "$files" --bytes "$bytes" --sparse "$tree"
  genisoimage -quiet -V DVD -o /dev/stdout "$tree" | cp --sparse=always /dev/stdin "$iso"
  rm -rf "$tree"
  echo "$files $bytes" >"$stamp"
fi
mkdir -p "$dir/c"

plain() { (cd "$dir/c" && "$kormilan" --no-show --cdrom "$iso" -- /2 >/dev/null); }
mapped() {
  (cd "$dir/c" && "$kormilan" --no-show --cdrom "$iso" --map "$dir/c/map.svg" --html "$dir/c/page.html" \
     -- /2 >/dev/null)
}

echo "warming the cache"
plain
mapped
plain_times=() map_times=()
for _ in $(seq "$runs"); do
  plain_times+=("$(nanoseconds plain)")
  map_times+=("$(nanoseconds mapped)")
done

read -r p_med p_min p_max <<<"$(stats "${plain_times[@]}")"
read -r m_med m_min m_max <<<"$(stats "${map_times[@]}")"
awk -v pm="$p_med" -v p0="$p_min" -v p1="$p_max" -v mm="$m_med" -v m0="$m_min" -v m1="$m_max" -v n="$runs" \
    -v size="$(stat -c %s "$iso")" -v svg="$(stat -c %s "$dir/c/map.svg")" \
    -v page="$(stat -c %s "$dir/c/page.html")" 'BEGIN {
  printf "level 2 on a sparse %.1f GB image of 100,000 files, %d runs each:\n", size / 1e9, n
  printf "  without a map:         median %.3f s (%.3f to %.3f)\n", pm, p0, p1
  printf "  with --map and --html: median %.3f s (%.3f to %.3f)\n", mm, m0, m1
  printf "ratio of the medians: %.3f; the map and the page cost %.3f s (aim: under 1 s)\n", mm / pm, mm - pm
  printf "the SVG: %.1f KB, the page: %.1f KB\n", svg / 1000, page / 1000
}'
