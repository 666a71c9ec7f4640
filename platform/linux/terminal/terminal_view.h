// The live view in a terminal: the emulated screen shown as it changes, in
// the alternate screen (only the changed cells, at most 25 times a second,
// and always the last state), in the colours of the program's palette; keys
// typed go into the emulated keyboard buffer. At the end the terminal is put
// back and the final screen is printed where it stays in the scrollback.
// Beside the screen, never over it, a line of the runner's own words: on the
// line below the screen where the terminal has one, after the note of a
// terminal smaller than the screen, else in the terminal's title where it
// has one. What a signal does meanwhile: signals.h.
#pragma once
#include <functional>
#include <string>

#include "platform/emu/emu_pc.h"

// Takes over the terminal on stdout (and stdin for keys); false when it
// cannot be driven (no terminal description for TERM). runnerWords, when
// given, says at each repaint what the runner's line shows, in at most
// width characters (empty: nothing).
bool StartTerminalView(std::function<std::string(int width)> runnerWords = nullptr);
// From the emulated PC's poll: keys, Ctrl-C, and a repaint when one is due.
void PollTerminalView(EmuPc& pc);
// Shows the last state, puts the terminal back, prints the final screen
// (unless the view was drawn in place) and drops keys typed but not read.
void FinishTerminalView(EmuPc& pc);
