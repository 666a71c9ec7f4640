#!/usr/bin/env bash
# The program on the sample disc with the Linux runner: installs what it needs, builds the
# Linux runner, generates the sample disc, runs a thorough test (level 2) on
# it with four places marked as damaged, and shows the final screen in its
# colours, the log and the exit code.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# quiet when it builds; on a failure the build runs again to show the errors
cmake --build "$top/build" --target kormilan >/dev/null ||
  cmake --build "$top/build" --target kormilan

work="$top/build/demo"
rm -rf "$work"
mkdir -p "$work/c"
python3 "$top/scripts/make-sample-disc.py" "$work/disc"

# The disc is drive D:, the log goes to a folder of its own. One file that
# cannot be opened, one whose data cannot be read, a directory that cannot be
# entered and one that cannot be listed. The exit status is 100: the run
# ended normally and found failures.
set +e
"$top/build/kormilan" --show \
  "$work/disc" --log "$work/c/Kormilan.log" \
  --fail 'open:D:\DOCS\REPORT.TXT' \
  --fail 'read:D:\MEDIA\VIDEO3.DAT' \
  --fail 'chdir:D:\ARCHIVE\OLD' \
  --fail 'list:D:\TEMP' \
  --screen "$work/screen.bin" \
  -- /2
code=$?
set -e

echo
echo "Kormilan.log:"
log=$(find "$work/c" -maxdepth 1 -iname kormilan.log | head -n 1)
if [ -n "$log" ]; then
  tr -d '\r' <"$log" | sed 's/^/  /'
else
  echo "  (none)"
fi
echo "exit code: $code"
exit "$code"
