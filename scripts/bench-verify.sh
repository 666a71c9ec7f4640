#!/usr/bin/env bash
# Benchmark of the checksums checked in the level-2 pass: on an image of
# about 740 MB and 5,000 files, by turns, RUNS times each (default 9, at
# least 7), after a run of each to warm the cache:
# - a plain level-2 run of the image;
# - a level-2 run with --verify of a SHA-256 list of every file;
# - sha256sum -c of the same list over the tree the image was made from;
# - openssl dgst -sha256 of the same files (the library the runner hashes
#   with, which uses the processor's SHA instructions where it has them;
#   coreutils' sha256sum may not);
# the median and range of each; the verifying run against the plain one,
# verify / plain of the medians (aim: 1.5 or less: the digests are made on
# other cores beside the reads), with the number of cores; and the cost of
# verifying against sha256sum's, (verify - plain) / sha256sum (aim: 1.1 or
# less), and against openssl's. The tree, the image and the list are
# generated once under DIR (default /tmp/kormilan-bench-verify) and kept.
#   scripts/bench-verify.sh [DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/kormilan-bench-verify}
runs=${2:-9}
[ "$runs" -ge 7 ] || { echo "bench-verify.sh: at least 7 runs of each" >&2; exit 2; }

. "$top/scripts/bench-common.sh"   # build_runner, best, nanoseconds, stats
build_runner

files=5000 bytes=734003200
if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$files $bytes" ] || [ ! -f "$dir/large.iso" ]; then
  echo "generating $files files, $bytes bytes in $dir/tree and $dir/large.iso"
  rm -rf "$dir/tree" "$dir/large.iso" "$dir/SHA256SUMS" "$dir/stamp"
  mkdir -p "$dir"
  python3 "$top/scripts/make-sample-disc.py" --files "$files" --bytes "$bytes" "$dir/tree"
  # Rock Ridge names, the tree's own, so that the list names both.
  genisoimage -quiet -R -V LARGE -o "$dir/large.iso" "$dir/tree"
  (cd "$dir/tree" && find . -type f -print0 | sort -z | xargs -0 sha256sum) >"$dir/SHA256SUMS"
  echo "$files $bytes" >"$dir/stamp"
fi
mkdir -p "$dir/c"

# run [OPTION]...: a level-2 run of the image, which must end well
run() {
  local code=0
  (cd "$dir/c" && "$kormilan" --no-show "$@" --cdrom "$dir/large.iso" -- /2) || code=$?
  [ "$code" -eq 0 ] || { echo "kormilan $* ended with exit code $code" >&2; exit 1; }
}
plain() { run; }
verify() {
  run --verify "$dir/SHA256SUMS" --report "$dir/c/report.json"
  grep -q "\"verified\": $files," "$dir/c/report.json" ||
    { echo "bench-verify.sh: not every file verified" >&2; exit 1; }
}
sums() { (cd "$dir/tree" && sha256sum --quiet -c "$dir/SHA256SUMS"); }
digests() { (cd "$dir/tree" && find . -type f -print0 | xargs -0 openssl dgst -sha256); }

echo "warming the cache"
plain >/dev/null
verify >/dev/null
sums >/dev/null
digests >/dev/null

plain_times=() verify_times=() sum_times=() dgst_times=()
for _ in $(seq "$runs"); do
  plain_times+=("$(nanoseconds plain)")
  verify_times+=("$(nanoseconds verify)")
  sum_times+=("$(nanoseconds sums)")
  dgst_times+=("$(nanoseconds digests)")
done

read -r p_med p_min p_max <<<"$(stats "${plain_times[@]}")"
read -r v_med v_min v_max <<<"$(stats "${verify_times[@]}")"
read -r s_med s_min s_max <<<"$(stats "${sum_times[@]}")"
read -r d_med d_min d_max <<<"$(stats "${dgst_times[@]}")"

awk -v pm="$p_med" -v p0="$p_min" -v p1="$p_max" -v vm="$v_med" -v v0="$v_min" -v v1="$v_max" \
    -v sm="$s_med" -v s0="$s_min" -v s1="$s_max" -v dm="$d_med" -v d0="$d_min" -v d1="$d_max" -v n="$runs" \
    -v size="$(stat -c %s "$dir/large.iso")" -v cores="$(getconf _NPROCESSORS_ONLN)" 'BEGIN {
  printf "level 2 on a %.0f MB image of 5,000 files:  median %.3f s (%.3f to %.3f)\n", size / 1e6, pm, p0, p1
  printf "the same with --verify of a SHA-256 list:  median %.3f s (%.3f to %.3f)\n", vm, v0, v1
  printf "sha256sum -c of the list over the tree:    median %.3f s (%.3f to %.3f), %d runs each\n", sm, s0, s1, n
  printf "openssl dgst -sha256 of the same files:    median %.3f s (%.3f to %.3f)\n", dm, d0, d1
  printf "verify / plain: %.2f (aim 1.5 or less), on %d cores\n", vm / pm, cores
  printf "(verify - plain) / sha256sum: %.2f (aim 1.1 or less); / openssl dgst: %.2f\n", (vm - pm) / sm, (vm - pm) / dm
}'
