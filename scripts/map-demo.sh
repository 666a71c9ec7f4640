#!/usr/bin/env bash
# The sample disc as a rescued image with its own md5sum.txt, through the
# Linux runner at level 2: the disc's list checked in the same pass, a map of
# the disc (SVG) and the report as one HTML page. Installs what it needs,
# builds the runner, and leaves everything in build/map-demo/:
#   disc.iso, disc.map   the image (Rock Ridge and Joliet) and its rescue's mapfile
#   map.svg, report.html the picture of the disc and the page
#   report.txt           what the runner printed
# One file was changed after its checksum was listed, and the mapfile marks
# 100 KB inside another file as never rescued, so the map shows both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/bench-common.sh"   # build_runner
build_runner

work="$top/build/map-demo"
rm -rf "$work"
mkdir -p "$work"
python3 "$top/scripts/make-sample-disc.py" "$work/tree"
# The disc's list, as an install disc carries one; then a byte of one file
# changed, as a bad copy changes it.
(cd "$work/tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
  xargs -d '\n' md5sum >"$work/md5sum.txt")
mv "$work/md5sum.txt" "$work/tree/md5sum.txt"
printf 'X' | dd of="$work/tree/DOCS/MANUAL.TXT" bs=1 seek=10 conv=notrunc status=none
genisoimage -quiet -R -J -V SAMPLE -o "$work/disc.iso" "$work/tree"

# The mapfile of a rescue that never read 100 KB from 2 MB on.
size=$(stat -c %s "$work/disc.iso")
cat >"$work/disc.map" <<EOF
# Rescue Logfile
0 +
0x00000000 0x00200000 +
0x00200000 0x00019000 -
0x00219000 0x$(printf '%08x' $((size - 0x219000))) +
EOF

set +e
"$kormilan" --no-show "$work/disc.iso" --mapfile "$work/disc.map" \
  --log "$work/Kormilan.log" --map "$work/map.svg" --html "$work/report.html" /2 \
  >"$work/report.txt"
code=$?
set -e
cat "$work/report.txt"
echo
echo "map:    $work/map.svg"
echo "page:   $work/report.html"
echo "exit code: $code"
exit "$code"
