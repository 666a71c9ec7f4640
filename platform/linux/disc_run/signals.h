// The runner's signals, with a live view or without: Ctrl-C (SIGINT)
// becomes Ctrl-Break for the program, and a second one before the program
// has ended ends the runner at once with the program's own kExitBreak;
// SIGTERM and SIGHUP stop the program as Ctrl-Break does, so that the
// report is written, marked as ended early, before the runner ends by that
// signal; a second one, SIGQUIT and the crash signals put the terminal back
// (when a live view holds it) and end the runner by the same signal at once.
#pragma once
#include <stddef.h>
#include <termios.h>

#include "platform/emu/emu_pc.h"

void InstallSignalHandlers();
// A Ctrl-C that came as a key: Ctrl-Break waits for the program.
void NoteBreakKey();
// Passes a waiting Ctrl-C, SIGTERM or SIGHUP on to the program as
// Ctrl-Break.
void PassOnBreak(EmuPc& pc);
// The SIGTERM or SIGHUP that asked the run to end, 0 when none came.
int EndRequested();
// Ends the runner by that signal, its default action restored.
[[noreturn]] void EndBySignal(int sig);

// What puts the terminal back if a signal ends the runner: the bytes to
// write to stdout (at most 512: the rest is dropped), then the modes
// to set again. Kept until DropTerminalRestore.
void HoldTerminalRestore(const struct termios& modes, const char* bytes, size_t count);
// The terminal is back as it was: a signal has nothing to put back.
void DropTerminalRestore();
// Puts the terminal back now, if a live view holds it, outside a signal
// (the runner ends at once after it: its memory ran out).
void PutTerminalBack();
