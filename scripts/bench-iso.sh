#!/usr/bin/env bash
# Benchmark of the Linux runner on ISO 9660 images: a level-2 run on an image
# of about 700 MB and several thousand files against cat of the image, and a
# level-0 scan of an image of 20,000 entries against isoinfo -f on it. The
# trees and images are generated once under DIR (default
# /tmp/kormilan-bench-iso) and kept. Caches cannot be dropped here, so every
# command is run once to warm them, then seven times; the best time counts.
#   scripts/bench-iso.sh [DIR]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/kormilan-bench-iso}
runs=7

. "$top/scripts/bench-common.sh"   # build_runner, best
build_runner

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
image large 5000 734003200
image many 20000 20000000
mkdir -p "$dir/c"


cat_image() { cat "$dir/large.iso"; }
isoinfo_list() { isoinfo -f -i "$dir/many.iso"; }
run_level() {
  local code=0
  (cd "$dir/c" && "$kormilan" --no-show --cdrom "$dir/$1.iso" -- "/$2") || code=$?
  [ "$code" -eq 0 ] || { echo "kormilan /$2 on $1.iso ended with exit code $code" >&2; exit 1; }
}

echo "warming the cache"
cat_image >/dev/null
isoinfo_list >/dev/null
run_level large 2
run_level many 0

t_cat=$(best cat_image)
t_l2=$(best run_level large 2)
t_info=$(best isoinfo_list)
t_l0=$(best run_level many 0)
entries=$(isoinfo_list | wc -l)

awk -v c="$t_cat" -v l2="$t_l2" -v i="$t_info" -v l0="$t_l0" -v e="$entries" \
    -v size="$(stat -c %s "$dir/large.iso")" 'BEGIN {
  printf "level 2 on a %.0f MB image of 5,000 files: %7.3f s   cat: %7.3f s        ratio %.2f (aim 1.25)\n", size / 1e6, l2, c, l2 / c
  printf "level 0 on an image of %d entries:   %7.3f s   isoinfo -f: %7.3f s ratio %.2f (aim 2.00)\n", e, l0, i, l0 / i
}'
