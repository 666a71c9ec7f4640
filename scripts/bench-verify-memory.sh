#!/usr/bin/env bash
# Benchmark of what a long checksum list costs the runner: a --verify list of
# a million SHA-256 lines (about 90 MB), each naming a file the disc does not
# hold, against a tree of four small files, at level 2; once with the text
# report alone and once with --report and --html too, RUNS times each
# (default 3), by turns. Prints for each the peak resident set (from
# /usr/bin/time -v; aim: 256 MiB or less) and the median and range of the
# time, and the size of the text report, the JSON report and the page. Every
# run must end with status 100 (a million files missing), its JSON report
# naming them all. The tree and the list are generated once under DIR
# (default /tmp/kormilan-bench-verify-memory) and kept.
#   scripts/bench-verify-memory.sh [DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/kormilan-bench-verify-memory}
runs=${2:-3}
[ "$runs" -ge 1 ] || { echo "bench-verify-memory.sh: at least 1 run of each" >&2; exit 2; }

. "$top/scripts/bench-common.sh"   # build_runner, best, nanoseconds, stats
build_runner time   # /usr/bin/time
[ -x /usr/bin/time ] || { echo "bench-verify-memory.sh: /usr/bin/time (Debian package time) is needed" >&2; exit 1; }

lines=1000000
if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$lines" ] || [ ! -f "$dir/list.sha256" ]; then
  echo "generating a list of $lines lines in $dir/list.sha256"
  rm -rf "$dir/tree" "$dir/list.sha256" "$dir/stamp"
  mkdir -p "$dir/tree/sub"
  for f in a.txt b.txt sub/c.txt sub/d.txt; do echo "$f" >"$dir/tree/$f"; done
  python3 - "$lines" "$dir/list.sha256" <<'EOF'
import sys
lines, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w") as f:
    for i in range(lines):
        f.write("%064x  dir%04d/file%07d.dat\n" % (i, i // 1000, i))
EOF
  echo "$lines" >"$dir/stamp"
fi
mkdir -p "$dir/c"

# run NAME [OPTION]...: one run, its peak resident set (KiB) and its time
# (ns) appended to $dir/c/NAME.rss and NAME.ns; the status must be 100.
run() {
  local name=$1 code=0 t0 t1; shift
  t0=$(date +%s%N)
  (cd "$dir/c" && /usr/bin/time -v -o "$dir/c/time.txt" "$kormilan" --no-show --log "$dir/c/k.log" \
     --verify "$dir/list.sha256" "$@" "$dir/tree" /2 >"$dir/c/$name.out") || code=$?
  t1=$(date +%s%N)
  [ "$code" -eq 100 ] || { echo "kormilan $* ended with exit code $code" >&2; exit 1; }
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$dir/c/time.txt" >>"$dir/c/$name.rss"
  echo $((t1 - t0)) >>"$dir/c/$name.ns"
}

rm -f "$dir"/c/*.rss "$dir"/c/*.ns
for _ in $(seq "$runs"); do
  run text
  run all --report "$dir/c/report.json" --html "$dir/c/page.html"
  grep -q "\"listed\": $lines," "$dir/c/report.json" ||
    { echo "bench-verify-memory.sh: the JSON report does not hold every file" >&2; exit 1; }
done

for name in text all; do
  rss=$(sort -n "$dir/c/$name.rss" | tail -1)
  read -r med lo hi <<<"$(stats $(cat "$dir/c/$name.ns"))"
  what=$([ "$name" = text ] && echo "the text report alone:  " || echo "with --report and --html:")
  awk -v w="$what" -v rss="$rss" -v med="$med" -v lo="$lo" -v hi="$hi" -v n="$runs" 'BEGIN {
    printf "%s peak resident set %.1f MiB (aim: 256 MiB or less), median %.3f s (%.3f to %.3f), %d runs\n",
      w, rss / 1024, med, lo, hi, n }'
done
awk -v t="$(stat -c %s "$dir/c/text.out")" -v j="$(stat -c %s "$dir/c/report.json")" \
    -v p="$(stat -c %s "$dir/c/page.html")" -v l="$(stat -c %s "$dir/list.sha256")" 'BEGIN {
  printf "the list: %.1f MB; the text report: %.1f KB, the JSON report: %.1f MB, the page: %.1f KB\n",
    l / 1e6, t / 1e3, j / 1e6, p / 1e3 }'
