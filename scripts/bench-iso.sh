#!/usr/bin/env bash
# Benchmark of the Linux runner on ISO 9660 images:
# - a level-2 run on an image of about 740 MB and 5,000 files, side by side
#   with `cat image > /dev/null`: the two run by turns, RUNS times each
#   (default 9), after a run of each to warm the cache; the median of each,
#   their range and the ratio of the medians (aim: 1.25 or less). The
#   machine may be shared, and both take the same share of whatever else it
#   does;
# - the runner's peak resident set at level 2 (from /usr/bin/time -v) on that
#   image and on a sparse image of 4.7 GB, a DVD's size, whose five large
#   files are holes: it must not grow with the image (aim: 64 MiB or less);
# - a level-0 scan of an image of 20,000 entries beside isoinfo -f on it.
# The images are generated once under DIR (default /tmp/kormilan-bench-iso)
# and kept; the sparse one takes almost no room on the disk.
#   scripts/bench-iso.sh [DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/kormilan-bench-iso}
runs=${2:-9}
[ "$runs" -ge 7 ] || { echo "bench-iso.sh: at least 7 runs of each" >&2; exit 2; }

. "$top/scripts/bench-common.sh"   # build_runner, best, nanoseconds, stats
build_runner
[ -x /usr/bin/time ] || { echo "bench-iso.sh: /usr/bin/time (Debian package time) is needed" >&2; exit 1; }

# image NAME FILES BYTES: a generated tree made into $dir/NAME.iso, once
image() {
  local iso="$dir/$1.iso" stamp="$dir/$1.stamp"
  if [ "$(cat "$stamp" 2>/dev/null)" != "$2 $3" ] || [ ! -f "$iso" ]; then
    echo "generating $2 files, $3 bytes in $iso"
    rm -rf "$dir/$1.tree" "$iso" "$stamp"
    mkdir -p "$dir"
    python3 "$top/scripts/make-sample-disc.py" --files "$2" --bytes "$3" "$dir/$1.tree"
    genisoimage -quiet -D -V "$1" -o "$iso" "$dir/$1.tree"
    rm -rf "$dir/$1.tree"
    echo "$2 $3" >"$stamp"
  fi
}
# sparse_image NAME FILES BYTES: an image of FILES files of BYTES each, every
# one a hole, written with holes where it holds zeros (cp --sparse), once
sparse_image() {
  local iso="$dir/$1.iso" stamp="$dir/$1.stamp" tree="$dir/$1.tree"
  if [ "$(cat "$stamp" 2>/dev/null)" != "$2 $3" ] || [ ! -f "$iso" ]; then
    echo "generating a sparse image of $2 files of $3 bytes in $iso"
    rm -rf "$tree" "$iso" "$stamp"
    mkdir -p "$tree"
    for i in $(seq "$2"); do truncate -s "$3" "$tree/HOLE$i.DAT"; done
    genisoimage -quiet -V "$1" -o /dev/stdout "$tree" | cp --sparse=always /dev/stdin "$iso"
    rm -rf "$tree"
    echo "$2 $3" >"$stamp"
  fi
}
image large 5000 734003200
image many 20000 20000000
sparse_image dvd 5 940000000
mkdir -p "$dir/c"

cat_image() { cat "$dir/large.iso" >/dev/null; }
isoinfo_list() { isoinfo -f -i "$dir/many.iso"; }
run_level() {
  local code=0
  (cd "$dir/c" && "$kormilan" --no-show --cdrom "$dir/$1.iso" -- "/$2") || code=$?
  [ "$code" -eq 0 ] || { echo "kormilan /$2 on $1.iso ended with exit code $code" >&2; exit 1; }
}
# the peak resident set of a level-2 run on an image, in KiB
peak_kib() {
  local out="$dir/c/time.txt"
  (cd "$dir/c" && /usr/bin/time -v -o "$out" "$kormilan" --no-show --cdrom "$dir/$1.iso" -- /2 >/dev/null)
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$out"
}

echo "warming the cache"
cat_image
run_level large 2 >/dev/null
isoinfo_list >/dev/null
run_level many 0 >/dev/null

cat_times=() l2_times=()
for _ in $(seq "$runs"); do
  cat_times+=("$(nanoseconds cat_image)")
  l2_times+=("$(nanoseconds run_level large 2)")
done
peak_large=$(peak_kib large)
peak_dvd=$(peak_kib dvd)
t_info=$(best isoinfo_list)
t_l0=$(best run_level many 0)
entries=$(isoinfo_list | wc -l)

read -r c_med c_min c_max <<<"$(stats "${cat_times[@]}")"
read -r l_med l_min l_max <<<"$(stats "${l2_times[@]}")"

awk -v cm="$c_med" -v c0="$c_min" -v c1="$c_max" -v lm="$l_med" -v l0="$l_min" -v l1="$l_max" \
    -v n="$runs" -v size="$(stat -c %s "$dir/large.iso")" -v dvd="$(stat -c %s "$dir/dvd.iso")" \
    -v pl="$peak_large" -v pd="$peak_dvd" -v i="$t_info" -v s="$t_l0" -v e="$entries" 'BEGIN {
  printf "level 2 on a %.0f MB image of 5,000 files: median %.3f s (%.3f to %.3f)\n", size / 1e6, lm, l0, l1
  printf "cat of the image, side by side:            median %.3f s (%.3f to %.3f), %d runs each\n", cm, c0, c1, n
  printf "ratio of the medians: %.2f (aim 1.25 or less; %.2f to %.2f from the ranges)\n", lm / cm, l0 / c1, l1 / c0
  printf "peak resident set at level 2: %.1f MiB on the %.0f MB image, %.1f MiB on the sparse %.1f GB image (aim 64 MiB or less)\n",
         pl / 1024, size / 1e6, pd / 1024, dvd / 1e9
  printf "level 0 on an image of %d entries: %.3f s, isoinfo -f: %.3f s (best of %d each), ratio %.2f\n", e, s, i, n, s / i
}'
