// The runner's signal handlers and the Ctrl-Break they hand on.
#include "platform/linux/disc_run/signals.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "run/exit_codes.h"

namespace {

// 0: no Ctrl-C; 1: one waits for the program; 2: passed on.
volatile sig_atomic_t BreakWaiting = 0;
// The SIGTERM or SIGHUP that asks the run to end; EndPassed once the
// program was told.
volatile sig_atomic_t EndSignal = 0;
volatile sig_atomic_t EndPassed = 0;

// What puts the terminal back, ready before any signal can come: the saved
// modes and the bytes that leave the alternate screen, reset the
// attributes, show the cursor and end keypad mode.
struct termios SavedModes;
volatile sig_atomic_t HaveSavedModes = 0;
char RestoreText[512];
volatile sig_atomic_t RestoreLength = 0;

void WriteText(const char* s) {
    ssize_t ignored = write(STDERR_FILENO, s, strlen(s));
    (void)ignored;
}

void RestoreTerminalNow() {
    if (RestoreLength > 0) {
        ssize_t ignored = write(STDOUT_FILENO, RestoreText, (size_t)RestoreLength);
        (void)ignored;
    }
    if (HaveSavedModes) tcsetattr(STDOUT_FILENO, TCSANOW, &SavedModes);
}

void OnInterrupt(int) {
    if (BreakWaiting) {
        const int saved = errno;
        RestoreTerminalNow();
        WriteText("\nkormilan: a second Ctrl-C: stopped at once\n");
        errno = saved;
        _exit(kExitBreak);
    }
    BreakWaiting = 1;
}

void OnEndingSignal(int sig) {
    RestoreTerminalNow();
    char line[64] = "\nkormilan: ended by signal ";
    size_t n = strlen(line);
    if (sig >= 10) line[n++] = (char)('0' + sig / 10);
    line[n++] = (char)('0' + sig % 10);
    line[n++] = '\n';
    line[n] = 0;
    WriteText(line);
    // The handler was reset on entry: the signal, raised again, ends us
    // once this returns.
    raise(sig);
}

void OnEndRequest(int sig) {
    if (EndSignal) {   // a second one: no more waiting
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = SIG_DFL;
        sigaction(sig, &sa, nullptr);
        OnEndingSignal(sig);
        return;
    }
    EndSignal = sig;
}

}  // namespace

void InstallSignalHandlers() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnInterrupt;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = OnEndRequest;
    for (int sig : {SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = OnEndingSignal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
}

void NoteBreakKey() { BreakWaiting = 1; }

void PassOnBreak(EmuPc& pc) {
    if (EndSignal && !EndPassed) {
        EndPassed = 1;
        pc.PressBreak();
    }
    if (BreakWaiting == 1) {
        BreakWaiting = 2;   // passed on; another Ctrl-C now ends us at once
        pc.PressBreak();
    }
}

int EndRequested() { return EndSignal; }

void EndBySignal(int sig) {
    fflush(nullptr);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void HoldTerminalRestore(const struct termios& modes, const char* bytes, size_t count) {
    SavedModes = modes;
    if (count > sizeof RestoreText) count = sizeof RestoreText;
    memcpy(RestoreText, bytes, count);
    // The modes and the bytes are in place before a handler can see them.
    std::atomic_signal_fence(std::memory_order_release);
    HaveSavedModes = 1;
    RestoreLength = (sig_atomic_t)count;
}

void DropTerminalRestore() {
    RestoreLength = 0;
    HaveSavedModes = 0;
}

void PutTerminalBack() {
    RestoreTerminalNow();
    DropTerminalRestore();
}
