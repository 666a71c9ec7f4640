#!/usr/bin/env bash
# The live view in a real terminal (tmux): the screen is repainted while the
# run goes on, Esc stops the run and reaches no shell, Ctrl-C ends it with
# 255, and the terminal's modes are put back each time. A level-2 run over
# two sparse files of 4 GiB - 1 keeps the run going long enough.
set -uo pipefail
kormilan=$1
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }
work=$(mktemp -d /tmp/kormilan-term-XXXXXX)
sock="$work/tmux.sock"
session=view
cleanup() { tmux -S "$sock" kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/disc" "$work/run"
truncate -s 4294967295 "$work/disc/A1.BIN" "$work/disc/A2.BIN"
echo small >"$work/disc/Z.TXT"

passed=0 failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAIL: $1"; failed=$((failed + 1)); }
pane() { tmux -S "$sock" capture-pane -t $session -p; }
history() { tmux -S "$sock" capture-pane -t $session -p -S -300; }
keys() { tmux -S "$sock" send-keys -t $session "$@"; }
# Waits up to $2 seconds for text $1 in the pane.
wait_for() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    pane | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  return 1
}
# Waits up to $1 seconds for the line the shell prints after a run.
wait_status() {
  local i
  for ((i = 0; i < $1 * 20; i++)); do
    pane | grep -qE '^status=[0-9]+$' && return 0
    sleep 0.05
  done
  return 1
}

tmux -S "$sock" new-session -d -s $session -x 100 -y 32 \
  "cd '$work/run' && env -i PATH='$PATH' TERM=tmux-256color LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile"
wait_for '$' 10 || { bad "no shell in tmux"; exit 1; }
keys "stty -g > modes.before" Enter

# 1. Live repaint, then Esc.
keys "$kormilan --log '$work/k.log' '$work/disc' /2; echo \"status=\$?\"" Enter
if wait_for "Thorough Test" 20; then
  first=$(pane | grep -F "K/")
  sleep 0.5
  second=$(pane | grep -F "K/")
  if [ -n "$first" ] && [ "$first" != "$second" ] && ! pane | grep -qF "Done!!!"; then
    ok "the screen is repainted while the run goes on"
  else
    bad "no repaint seen before the end: '$first' / '$second'"
  fi
else
  bad "the live view did not show the file test"
fi
keys Escape
if wait_status 30; then
  pane | grep -qF "status=101" && ok "Esc stops the run: exit status 101" || bad "Esc: $(pane | grep status=)"
  history | grep -qF "Done!!!!!!!" && ok "the final screen stays in the scrollback" ||
    bad "the final screen is not in the terminal"
  keys "echo after-esc" Enter
  wait_for "after-esc" 5
  # The shell got the next command whole: no Esc, no lost letter.
  if pane | grep -qx "after-esc"; then ok "the shell is clean after Esc"; else bad "the shell after Esc: $(pane | tail -4)"; fi
else
  bad "the run did not end after Esc"
fi
keys "stty -g > modes.esc; cmp -s modes.before modes.esc && echo modes-same-esc" Enter
wait_for "modes-same-esc" 5 && ok "terminal modes put back after Esc" || bad "terminal modes changed after Esc"

# 2. Ctrl-C is Ctrl-Break.
keys "clear" Enter
keys "$kormilan --log '$work/k.log' '$work/disc' /2; echo \"status=\$?\"" Enter
wait_for "Thorough Test" 20 || bad "the second run did not start"
keys C-c
if wait_status 30; then
  pane | grep -qF "status=255" && ok "Ctrl-C ends the run with 255" || bad "Ctrl-C: $(pane | grep status=)"
else
  bad "the run did not end after Ctrl-C"
fi
keys "stty -g > modes.break; cmp -s modes.before modes.break && echo modes-same-break" Enter
wait_for "modes-same-break" 5 && ok "terminal modes put back after Ctrl-C" || bad "terminal modes changed after Ctrl-C"

# 3. A terminal smaller than 80 x 25: a clipped view and a note, never wrapped.
tmux -S "$sock" resize-window -t $session -x 60 -y 20 2>/dev/null || tmux -S "$sock" resize-pane -t $session -x 60 -y 20
keys "clear" Enter
keys "$kormilan --log '$work/k.log' '$work/disc' /2; echo \"status=\$?\"" Enter
if wait_for "this terminal is 60 x 20" 20; then ok "a small terminal gets its note"; else bad "no note in a small terminal: $(pane | tail -3)"; fi
# Clipped, not wrapped: each row starts where the screen's row starts.
wait_for "Thorough Test" 20
if pane | sed -n 2p | grep -q "^│ Kormilan Version" && pane | sed -n 6p | grep -q "^│ Drive under test"; then
  ok "a small terminal shows the screen clipped, not wrapped"
else
  bad "the view in a small terminal: $(pane | head -6)"
fi
keys Escape
wait_status 30

echo "terminal: $passed passed, $failed failed"
[ $failed -eq 0 ]
