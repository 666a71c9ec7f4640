#!/usr/bin/env bash
# The same run as scripts/dosbox-demo.sh, in a DOSBox window, for a machine
# with a display: the scan, the speed test and the file test can be watched
# at an emulated speed of about a 486 (CYCLES, default 12000; "max" for full
# speed). A key closes the window at the end; the screen, the log and the
# exit code are then shown in the terminal as well.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cycles=${CYCLES:-12000}
[ "$cycles" = max ] || cycles="fixed $cycles"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kormilan_com kormilan_dos_tools >/dev/null

work="$build/dosbox-window"
rm -rf "$work"
mkdir -p "$work"
python3 "$top/scripts/make-sample-disc.py" "$work/disc"
[ $# -gt 0 ] || set -- /2
python3 "$top/scripts/dosbox-run.py" --dos-dir "$build/platform/dos" --work "$work/run" \
  --cd-tree "SAMPLE=$work/disc" --window --cycles "$cycles" --timeout 3600 --show -- "$@"
