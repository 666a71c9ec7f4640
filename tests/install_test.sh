#!/usr/bin/env bash
# What cmake --install puts in place, and that it agrees with itself: the
# runner, its manual page (rendered by man without a warning), its bash
# completion and KORMILAN.COM under a staging root; the installed runner
# runs; --help, the manual and README name the same options and exit
# statuses.
set -uo pipefail
build=$1 source=$2
work=$(mktemp -d /tmp/kormilan-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
bad() { echo "FAIL: $1"; failed=1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null || bad "cmake --install failed"
for f in usr/bin/kormilan usr/share/man/man1/kormilan.1 usr/share/bash-completion/completions/kormilan \
         usr/share/kormilan/KORMILAN.COM; do
  [ -s "$work/root/$f" ] || bad "not installed: /$f"
done
kormilan="$work/root/usr/bin/kormilan"

# The manual renders, and says nothing man warns of.
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/kormilan.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || bad "man warns: $warnings"
  MANWIDTH=80 man -l "$work/root/usr/share/man/man1/kormilan.1" 2>/dev/null | grep -q "EXIT STATUS" ||
    bad "the manual does not render"
else
  bad "man is not installed"
fi
bash -n "$work/root/usr/share/bash-completion/completions/kormilan" || bad "the completion is no bash"

# The installed runner tests a disc.
"$kormilan" --version | grep -q "^kormilan " || bad "the installed runner gives no version"
mkdir -p "$work/disc/SUB" "$work/run"
echo a >"$work/disc/A.TXT"; echo b >"$work/disc/SUB/B.TXT"
(cd "$work/run" && "$kormilan" -q "$work/disc" /2) | grep -qF "Result:       good" || bad "the installed runner did not test a disc"

# --help, the manual and README name the same options; README names every
# exit status --help gives.
"$kormilan" --help >"$work/help"
options=$(grep -oE '^  (-[a-z], )?--[a-z-]+' "$work/help" | grep -oE -- '--[a-z-]+' | sort -u)
[ -n "$options" ] || bad "no option in --help"
man_options=$(MANWIDTH=200 man -l "$work/root/usr/share/man/man1/kormilan.1" 2>/dev/null |
  grep -oE '^ {7}(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+' | sort -u)
[ "$options" = "$man_options" ] || bad "the manual's options differ from --help's: $(diff <(echo "$options") <(echo "$man_options") | tr '\n' ' ')"
readme_options=$(grep -oE '^- `--[a-z-]+' "$source/README.md" | grep -oE -- '--[a-z-]+' | sort -u)
[ "$options" = "$readme_options" ] || bad "README's option list differs from --help's: $(diff <(echo "$options") <(echo "$readme_options") | tr '\n' ' ')"
for status in $(sed -n '/^Exit status:/,$p' "$work/help" | grep -oE '^ {2,4}[0-9]+' ); do
  grep -qE "^\| $status( |\+|\.\.|,)" "$source/README.md" || bad "README's table does not give exit status $status"
done

[ $failed -eq 0 ] && echo "install: all agree"
exit $failed
