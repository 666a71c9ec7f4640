#!/usr/bin/env bash
# The live view in a real terminal (tmux): the screen is repainted while the
# run goes on, Esc stops the run and reaches no shell, Ctrl-C ends it with
# 255, SIGTERM ends it by that signal, and the terminal's modes are put back
# each time. A level-2 run over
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
keys Escape
if wait_status; then
  pane | grep -qF "status=101" && ok "Esc stops the run: exit status 101" || bad "Esc: $(pane | grep status=)"
  history | grep -qF "Done!!!!!!!" && ok "the final screen stays in the scrollback" ||
    bad "the final screen is not in the terminal"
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

# 3. SIGTERM from elsewhere: the alternate screen left, the modes put back,
# the end said, the runner ended by the signal. The subshell becomes the
# runner (exec), so the number it writes is the runner's.
fresh 3
rm -f "$work/pid"
keys "( echo \$BASHPID > '$work/pid'; exec $kormilan --log '$work/k.log' '$work/disc' /2 ); echo \"status=\$?\"" Enter
if wait_for "Thorough Test" && [ -s "$work/pid" ]; then
  kill -TERM "$(cat "$work/pid")"
  if wait_status; then
    pane | grep -qF "status=143" && ok "SIGTERM ends the run by the signal" || bad "SIGTERM: $(pane | grep status=)"
    pane | grep -qF "kormilan: ended by signal 15" && ok "SIGTERM's end is said" || bad "SIGTERM: no word of it"
    pane | grep -qF "Thorough Test" && bad "SIGTERM: the alternate screen is still shown" ||
      ok "SIGTERM leaves the alternate screen"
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
if wait_for "this terminal is 60 x 20"; then ok "a small terminal gets its note"; else bad "no note in a small terminal: $(pane | tail -3)"; fi
# Clipped, not wrapped: each row starts where the screen's row starts.
wait_for "Thorough Test"
if pane | sed -n 2p | grep -q "^│ Kormilan Version" && pane | sed -n 6p | grep -q "^│ Drive under test"; then
  ok "a small terminal shows the screen clipped, not wrapped"
else
  bad "the view in a small terminal: $(pane | head -6)"
fi
keys Escape
wait_status || bad "the run in a small terminal did not end after Esc"

echo "terminal: $passed passed, $failed failed"
[ $failed -eq 0 ]
