#!/usr/bin/env bash
# Benchmark of the Linux runner on a large tree (about 20,000 files, 1 GiB):
# a level-2 run against cat of the same files, a level-0 scan against find.
# The tree is generated once under DIR (default /tmp/kormilan-bench) and kept.
# Caches cannot be dropped here, so every command is run once to warm them,
# then seven times; the best time of each counts.
#   scripts/bench-linux.sh [DIR] [FILES] [BYTES]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/kormilan-bench}
files=${2:-20000}
bytes=${3:-1073741824}
runs=7

. "$top/scripts/bench-common.sh"   # build_runner, best
build_runner

tree="$dir/tree"
stamp="$dir/tree.stamp"
if [ "$(cat "$stamp" 2>/dev/null)" != "$files $bytes" ]; then
  echo "generating $files files, $bytes bytes in $tree"
  rm -rf "$tree" "$stamp"
  mkdir -p "$dir"
  python3 "$top/scripts/make-sample-disc.py" --files "$files" --bytes "$bytes" "$tree"
  echo "$files $bytes" >"$stamp"
fi
mkdir -p "$dir/c"
(cd "$tree" && find . -type f -print0) >"$dir/files.list"


cat_files() { (cd "$tree" && xargs -0 cat <"$dir/files.list"); }
find_tree() { find "$tree"; }
# find learning every file's size, as the scan must: what the host's stat
# calls alone cost
find_sizes() { find "$tree" -printf '%s\n'; }
run_level() {
  local code=0
  "$kormilan" --no-show --cdrom "$tree" --log "$dir/Kormilan.log" -- "/$1" >/dev/null || code=$?
  [ "$code" -eq 0 ] || { echo "kormilan /$1 ended with exit code $code" >&2; exit 1; }
}

echo "warming the cache"
cat_files >/dev/null
find_tree >/dev/null
run_level 2

t_cat=$(best cat_files)
t_l2=$(best run_level 2)
t_find=$(best find_tree)
t_l0=$(best run_level 0)
t_sizes=$(best find_sizes)

awk -v c="$t_cat" -v l2="$t_l2" -v f="$t_find" -v l0="$t_l0" -v s="$t_sizes" \
    -v n="$files" -v b="$bytes" 'BEGIN {
  printf "tree: %d files, %.0f MiB\n", n, b / 1048576
  printf "level 2: %7.3f s   cat:  %7.3f s   ratio %.2f (aim 1.25)\n", l2, c, l2 / c
  printf "level 0: %7.3f s   find: %7.3f s   ratio %.2f (aim 2.00)\n", l0, f, l0 / f
  printf "         find -printf %%s (every size, as the scan must): %.3f s   ratio %.2f (aim 1.30)\n", s, l0 / s
}'
