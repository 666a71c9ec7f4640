#!/usr/bin/env bash
# The same run as scripts/dosbox-demo.sh, in a DOSBox window, for a machine
# with a display: the scan, the speed test and the file test can be watched
# at an emulated speed of about a 486 (CYCLES, default 12000; "max" for full
# speed). A key closes the window at the end; the screen, the log and the
# exit code are then shown in the terminal as well.
set -euo pipefail
cycles=${CYCLES:-12000}
[ "$cycles" = max ] || cycles="fixed $cycles"
export DEMO_WINDOW_CYCLES=$cycles
exec "$(dirname "$0")/dosbox-demo.sh" "$@"
