#!/usr/bin/env bash
# Builds the Debian package (cpack in build/), installs it on this machine
# (as root: CI's fresh machine) and runs the installed kormilan: its version,
# its manual, and a test of a small disc.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" >/dev/null
cd "$top/build"
rm -f kormilan_*.deb
cpack -G DEB >/dev/null
package=$(ls kormilan_*.deb)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$package" >/dev/null
/usr/bin/kormilan --version
MANWIDTH=80 man kormilan | grep -q "EXIT STATUS"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/disc/SUB" "$work/run"
echo a >"$work/disc/A.TXT"; echo b >"$work/disc/SUB/B.TXT"
(cd "$work/run" && /usr/bin/kormilan -q "$work/disc" /2)
echo "package: $package installed and tested a disc"
