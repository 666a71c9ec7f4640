#!/usr/bin/env bash
# The suite from a checkout that no other user can reach: a clone of this
# checkout's HEAD in a private directory (mode 0700, as root's home is),
# built and tested there by scripts/test.sh, and removed at the end. A test
# that runs something as another user, or leans on the checkout's modes,
# fails here. Arguments go to ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
private=$(mktemp -d /tmp/kormilan-private-XXXXXX)
trap 'rm -rf "$private"' EXIT
chmod 0700 "$private"
git clone -q "$top" "$private/kormilan"
git -C "$private/kormilan" checkout -q --detach "$(git -C "$top" rev-parse HEAD)"
echo "testing a clone of $(git -C "$top" rev-parse --short HEAD) in $private (mode $(stat -c %a "$private"))"
bash "$private/kormilan/scripts/test.sh" "$@"
