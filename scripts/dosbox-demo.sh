#!/usr/bin/env bash
# KORMILAN.COM in headless DOSBox on the sample disc: installs what it needs,
# builds the program, makes the sample disc into a CD-ROM image (drive D:),
# runs a thorough test (level 2) and shows the final screen in its colours,
# the log and the exit code. Arguments replace "/2" as the command tail.
# With DEMO_WINDOW_CYCLES set (scripts/dosbox-window.sh), the run is shown in
# a DOSBox window at that cycles setting.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kormilan_com kormilan_dos_tools >/dev/null

work="$build/dosbox-demo"
window=()
if [ -n "${DEMO_WINDOW_CYCLES:-}" ]; then
  work="$build/dosbox-window"
  window=(--window --cycles "$DEMO_WINDOW_CYCLES" --timeout 3600)
fi
rm -rf "$work"
mkdir -p "$work"
python3 "$top/scripts/make-sample-disc.py" "$work/disc"
[ $# -gt 0 ] || set -- /2
python3 "$top/scripts/dosbox-run.py" --dos-dir "$build/platform/dos" --work "$work/run" \
  --cd-tree "SAMPLE=$work/disc" "${window[@]}" --show -- "$@"
