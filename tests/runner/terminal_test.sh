#!/usr/bin/env bash
# The live view in a real terminal (tmux): the screen is repainted while the
# run goes on, the time left of the file test stands below it (or in the
# title of a terminal of 25 lines), Esc stops the run and reaches no shell,
# Ctrl-C ends it with 255, SIGTERM ends it by that signal, and the
# terminal's modes are put back each time. A level-2 run over
# 1,024 sparse files of 4 GiB - 1 would read 4 TiB, over an hour at the
# GiB or so a second a sparse file reads at, far longer than any wait
# below: each run is still going when its key comes, however long the key
# takes to come, and ends by it.
set -uo pipefail
kormilan=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")   # the shell in tmux starts elsewhere
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
work=$(mktemp -d /tmp/kormilan-term-XXXXXX)
sock="$work/tmux.sock"
session=view
cleanup() { tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/disc" "$work/run"
truncate -s 4294967295 "$work"/disc/A{1..1024}.BIN
echo small >"$work/disc/Z.TXT"

passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAIL: $1"; failed=$((failed + 1)); }
pane() { tmux -S "$sock" capture-pane -t $session -p; }
history() { tmux -S "$sock" capture-pane -t $session -p -S -300; }
# How many lines of the pane and its scrollback, after the marker of
# `fresh $1`, set a foreground or background colour, as tmux gives them back
# with their attributes (-e).
coloured_lines() {
  tmux -S "$sock" capture-pane -t $session -p -e -S -300 |
    awk -v mark="ready-$1" '
      { plain = $0; gsub(/\033\[[0-9;]*m/, "", plain) }
      plain == mark { n = 0; seen = 1; next }
      seen && /\033\[[0-9;]*(3[0-9]|4[0-9]|9[0-7]|10[0-7])(;|m)/ { n++ }
      END { print n + 0 }'
}
keys() { tmux -S "$sock" send-keys -t $session "$@"; }
# The waits below look at the pane every 50 ms; what has not come after
# this many seconds never comes (a hang).
hang=120
# Waits for a pane line that holds $1, or (with -x) is $1.
wait_for() {
  local how=-qF i
  [ "$1" = -x ] && { how=-qxF; shift; }
  for ((i = 0; i < hang * 20; i++)); do
    pane | grep $how -- "$1" && return 0
    sleep 0.05
  done
  return 1
}
# Waits for line $1 of the pane to match the extended regular expression $2.
wait_line() {
  local i
  for ((i = 0; i < hang * 20; i++)); do
    pane | sed -n "$1p" | grep -qE -- "$2" && return 0
    sleep 0.05
  done
  return 1
}
# The pane's title, as the program in it last set it.
title() { tmux -S "$sock" display -p -t $session '#{pane_title}'; }
# The runner's line of the time left, in any of its forms (never its value).
left='(File test at [0-9]+\.[0-9] (B|kB|MB|GB|TB)/s \(host time\): )?([0-9]+ h [0-9]{2} min|[0-9]+ min [0-9]{2} s|[0-9]+ s) left'
# Waits for the line the shell prints after a run.
wait_status() {
  local i
  for ((i = 0; i < hang * 20; i++)); do
    pane | grep -qE '^status=[0-9]+$' && return 0
    sleep 0.05
  done
  return 1
}
# Clears the pane and waits until it is clear: nothing of an earlier run
# (its screen, its status line) is seen again. The marker the shell prints
# is not the text typed, so the typed line does not count.
fresh() {
  keys "clear; echo ready-\$((0 + $1))" Enter
  wait_for -x "ready-$1" || { bad "the shell did not clear the pane (a hang)"; exit 1; }
}

# A terminal needs a pseudo-terminal device: skipped (77) where tmux cannot
# have one.
tmux -S "$sock" new-session -d -s $session -x 100 -y 32 \
  "cd '$work/run' && env -i PATH='$PATH' TERM=tmux-256color LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile" ||
  { echo "skipped: tmux cannot open a terminal here"; exit 77; }
wait_for '$' || { bad "no shell in tmux"; exit 1; }
keys "stty -g > modes.before" Enter
run="$kormilan --log '$work/k.log' '$work/disc' /2; echo \"status=\$?\""

# 1. Live repaint, then Esc.
fresh 1
keys "$run" Enter
if wait_for "Thorough Test"; then
  # The progress row changes on a pane that does not show the end yet.
  first="" repainted=""
  for ((i = 0; i < hang * 20; i++)); do
    now=$(pane)
    grep -qF "Done!!!" <<<"$now" && break
    progress=$(grep -F "K/" <<<"$now")
    [ -z "$first" ] && first=$progress
    if [ -n "$progress" ] && [ "$progress" != "$first" ]; then repainted=$progress; break; fi
    sleep 0.05
  done
  if [ -n "$repainted" ]; then
    ok "the screen is repainted while the run goes on"
  else
    bad "no repaint seen before the end: '$first' / '$progress'"
  fi
else
  bad "the live view did not show the file test"
fi
# Below the screen, on a line of its own, the time left of the file test.
if wait_line 26 "^ $left *\$"; then
  ok "the time left stands on the line below the screen"
else
  bad "no time left below the screen: '$(pane | sed -n 26p)'"
fi
pane | sed -n 1,25p | grep -qE "$left" && bad "the time left is over the program's screen"
keys Escape
if wait_status; then
  pane | grep -qF "status=101" && ok "Esc stops the run: exit status 101" || bad "Esc: $(pane | grep status=)"
  history | grep -qF "Done!!!!!!!" && ok "the final screen stays in the scrollback" ||
    bad "the final screen is not in the terminal"
  # The final screen keeps its colours, and coloured_lines sees them: the
  # NO_COLOR case below counts with it.
  coloured=$(coloured_lines 1)
  [ "$coloured" -gt 0 ] && ok "the final screen is printed in colour: $coloured coloured lines" ||
    bad "no coloured line in the final screen without NO_COLOR"
  keys "echo after-esc" Enter
  # The shell got the next command whole: no Esc, no lost letter.
  if wait_for -x "after-esc"; then ok "the shell is clean after Esc"; else bad "the shell after Esc: $(pane | tail -4)"; fi
else
  bad "the run did not end after Esc"
fi
keys "stty -g > modes.esc; cmp -s modes.before modes.esc && echo modes-same-esc" Enter
wait_for -x "modes-same-esc" && ok "terminal modes put back after Esc" || bad "terminal modes changed after Esc"

# 2. Ctrl-C is Ctrl-Break.
fresh 2
keys "$run" Enter
wait_for "Thorough Test" || bad "the second run did not start"
keys C-c
if wait_status; then
  pane | grep -qF "status=255" && ok "Ctrl-C ends the run with 255" || bad "Ctrl-C: $(pane | grep status=)"
else
  bad "the run did not end after Ctrl-C"
fi
keys "stty -g > modes.break; cmp -s modes.before modes.break && echo modes-same-break" Enter
wait_for -x "modes-same-break" && ok "terminal modes put back after Ctrl-C" || bad "terminal modes changed after Ctrl-C"

# 3. SIGTERM from elsewhere: the run stopped and its report printed, marked
# as ended early, the alternate screen left, the modes put back, the runner
# ended by the signal. The subshell becomes the
# runner (exec), so the number it writes is the runner's.
fresh 3
rm -f "$work/pid"
keys "( echo \$BASHPID > '$work/pid'; exec $kormilan --log '$work/k.log' '$work/disc' /2 ); echo \"status=\$?\"" Enter
if wait_for "Thorough Test" && [ -s "$work/pid" ]; then
  kill -TERM "$(cat "$work/pid")"
  if wait_status; then
    pane | grep -qF "status=143" && ok "SIGTERM ends the run by the signal" || bad "SIGTERM: $(pane | grep status=)"
    pane | grep -qF "kormilan: the test is incomplete: ended early by signal 15 (SIGTERM)" &&
      ok "SIGTERM's end is said" || bad "SIGTERM: no word of it"
    history | grep -qF "Result:       incomplete: ended early by signal 15" &&
      ok "SIGTERM: the report is printed" || bad "SIGTERM: no report"
    # Left: the shell's line follows the report on the normal screen.
    history | grep -A4 -F "Result:       incomplete" | grep -qF "status=143" &&
      ok "SIGTERM leaves the alternate screen" || bad "SIGTERM: the alternate screen is still shown"
  else
    bad "the run did not end after SIGTERM"
  fi
else
  bad "the third run did not start"
fi
keys "stty -g > modes.term; cmp -s modes.before modes.term && echo modes-same-term" Enter
wait_for -x "modes-same-term" && ok "terminal modes put back after SIGTERM" || bad "terminal modes changed after SIGTERM"

# 4. A terminal smaller than 80 x 25: a clipped view and a note, never wrapped.
tmux -S "$sock" resize-window -t $session -x 60 -y 20 2>/dev/null || tmux -S "$sock" resize-pane -t $session -x 60 -y 20
fresh 4
keys "$run" Enter
if wait_for "terminal 60 x 20: top left shown"; then ok "a small terminal gets its note, whole"; else bad "no note in a small terminal: $(pane | tail -3)"; fi
# Clipped, not wrapped: each row starts where the screen's row starts.
wait_for "Thorough Test"
if pane | sed -n 2p | grep -q "^│ Kormilan Version" && pane | sed -n 6p | grep -q "^│ Drive under test"; then
  ok "a small terminal shows the screen clipped, not wrapped"
else
  bad "the view in a small terminal: $(pane | head -6)"
fi
keys Escape
wait_status || bad "the run in a small terminal did not end after Esc"
tmux -S "$sock" resize-window -t $session -x 100 -y 32 2>/dev/null || tmux -S "$sock" resize-pane -t $session -x 100 -y 32

# 5. A terminal of the screen's 25 lines has none below it: the time left is
# in its title while the run goes on, and the title is taken back at the end.
tmux -S "$sock" resize-window -t $session -x 80 -y 25 2>/dev/null || tmux -S "$sock" resize-pane -t $session -x 80 -y 25
fresh 5
keys "$run" Enter
for ((i = 0; i < hang * 20; i++)); do
  title | grep -qE "^Kormilan: $left\$" && break
  sleep 0.05
done
if title | grep -qE "^Kormilan: $left\$"; then ok "an 80 x 25 terminal shows the time left in its title"; else bad "no time left in the title: '$(title)'"; fi
pane | grep -qE "$left" && bad "the time left is over the program's screen in an 80 x 25 terminal"
keys Escape
if wait_status; then
  title | grep -qF "left" && bad "the title still holds the time left: '$(title)'" || ok "the title is taken back at the end"
else
  bad "the run in an 80 x 25 terminal did not end after Esc"
fi
tmux -S "$sock" resize-window -t $session -x 100 -y 32 2>/dev/null || tmux -S "$sock" resize-pane -t $session -x 100 -y 32

# 6. A terminal that cannot place the cursor: no live view, the final screen
# in the report instead.
mkdir -p "$work/small"
echo small >"$work/small/Z.TXT"
fresh 6
keys "TERM=dumb $kormilan --log '$work/k.log' '$work/small'; echo \"status=\$?\"" Enter
if wait_status; then
  pane | grep -qF "status=0" && ok "TERM=dumb: the run ends good" || bad "TERM=dumb: $(pane | grep status=)"
  history | grep -qF "Done!!!!!!!" && history | grep -qF "Result:       good" &&
    ok "TERM=dumb: the final screen and the report are printed" || bad "TERM=dumb: $(history | tail -8)"
else
  bad "the run with TERM=dumb did not end"
fi

# 7. NO_COLOR: the final screen printed after the run, and the report and
# shell lines below it, set no colour: coloured_lines counts none after this
# case's marker, where after the first case's, without NO_COLOR, it counted
# some.
fresh 7
keys "NO_COLOR=1 $kormilan --log '$work/k.log' '$work/small'; echo \"status=\$?\"" Enter
if wait_status; then
  history | grep -qF "Done!!!!!!!" || bad "NO_COLOR: no final screen printed: $(history | tail -8)"
  colours=$(coloured_lines 7)
  if [ "${coloured:-0}" -eq 0 ]; then
    bad "NO_COLOR: no coloured screen was seen to compare with"
  elif [ "$colours" -eq 0 ]; then
    ok "NO_COLOR: no colour reaches the terminal"
  else
    bad "NO_COLOR: $colours coloured lines"
  fi
else
  bad "the run with NO_COLOR did not end"
fi

echo "terminal: $passed passed, $failed failed"
[ $failed -eq 0 ]
