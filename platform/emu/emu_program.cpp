// The emulated PC: the program (its run, command tail, path, exit and break
// handling) and the end of a run.
#include "platform/emu/emu_machine.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>

using namespace emu;

// The program's entry, when it is linked in.
[[noreturn]] void KormilanMain() __attribute__((weak));

namespace emu {

[[noreturn]] void Unwind(EmuPc& pc, int result) {
    pc.exitCode = result;
    if (!pc.impl->jump) {
        fprintf(stderr, "emulated PC: program ended (%d) outside EmuRun/EmuCall\n", result);
        for (const std::string& v : pc.violations) fprintf(stderr, "  violation: %s\n", v.c_str());
        abort();
    }
    pc.impl->jumpResult = result;
    longjmp(*pc.impl->jump, 1);
}

// The run ends with a longjmp, which skips the destructors of the caller's
// temporaries: the message is moved out of them first, so that what they
// would have freed is nothing.
[[noreturn]] void Violation(EmuPc& pc, std::string&& message) {
    pc.violations.push_back(std::move(message));
    Unwind(pc, kEmuViolation);
}

[[noreturn]] __attribute__((noinline, cold)) void OverBudget(EmuPc& pc) {
    Violation(pc, "the run did not end within its budget of machine calls");
}

}  // namespace emu

// ============================================================================
// Running the program

namespace {

void StartProcess(EmuPc& pc) {
    // A new program: DOS has taken back what the last one left behind.
    for (OpenFile& f : pc.impl->files) {
        f.file.Release();
        f = OpenFile();
    }
    pc.heapBlocks.clear();
    pc.impl->dta = nullptr;
    pc.impl->dosPendingScan = -1;
    pc.impl->capturing = false;
    pc.breakFlag = false;
    pc.handlersInstalled = false;
    pc.exitDirsArmed = false;
    pc.exitDirsRestored = false;
    pc.impl->searchDirs.clear();
    pc.impl->callsMade = 0;
}

}  // namespace

int EmuCall(EmuPc& pc, const std::function<void()>& fn) {
    EmuPc* previous = EmuCurrent;
    EmuCurrent = &pc;
    jmp_buf here;
    jmp_buf* outer = pc.impl->jump;
    pc.impl->jump = &here;
    int result;
    if (setjmp(here) == 0) {
        fn();
        result = kEmuReturned;
    } else {
        result = pc.impl->jumpResult;
    }
    pc.impl->jump = outer;
    EmuCurrent = previous;
    pc.exitCode = result;
    return result;
}

int EmuRun(EmuPc& pc, const std::string& commandTail) {
    pc.commandTail = commandTail;
    return EmuCall(pc, [&pc] {
        StartProcess(pc);
        ClearRunStorage();
        if (!KormilanMain) Violation(pc, "the program's entry is not linked in");
        KormilanMain();
    });
}

extern "C" {
extern char __start_kstate[] __attribute__((weak));
extern char __stop_kstate[] __attribute__((weak));
}

void ClearRunStorage() {
    char* start = __start_kstate;
    char* stop = __stop_kstate;
    if (start && stop && stop > start)
        memset(start, 0, (size_t)(stop - start));
}

uint8_t ProgramCommandTail(char tail[128]) {
    EmuPc& pc = Pc();
    size_t n = std::min<size_t>(pc.commandTail.size(), 127);
    memcpy(tail, pc.commandTail.data(), n);
    tail[n] = '\r';
    return (uint8_t)n;
}

uint8_t ProgramFilePath(char path[128]) {
    EmuPc& pc = Pc();
    size_t n = std::min<size_t>(pc.programPath.size(), 127);
    memcpy(path, pc.programPath.data(), n);
    path[n] = 0;
    return (uint8_t)n;
}

void ProgramSetExitDirectories(const char* first, const char* second, uint8_t drive) {
    EmuPc& pc = Pc();
    pc.exitFirst = first ? first : "";
    pc.exitSecond = second ? second : "";
    pc.exitDrive = drive;
    pc.exitDirsArmed = true;
}

void ProgramClearExitDirectories() { Pc().exitDirsArmed = false; }

// As the DOS build does: the directories first (through DOS, so a drive that
// has gone fails there), then the exit.
void ProgramExit(uint8_t code) {
    EmuPc& pc = Pc();
    if (pc.exitDirsArmed) {
        pc.exitDirsArmed = false;
        if (!pc.exitFirst.empty()) DosChangeDirectory(pc.exitFirst.c_str());
        if (!pc.exitSecond.empty()) DosChangeDirectory(pc.exitSecond.c_str());
        if (pc.exitDrive != 0xFF) DosSelectDisk(pc.exitDrive);
        pc.exitDirsRestored = true;
    }
    pc.handlersInstalled = false;
    Unwind(pc, code);
}

void InstallBreakAndErrorHandlers() {
    Pc().handlersInstalled = true;
}

void NoteFinding(FindingPhase phase, FindingKind kind, const char* path, uint8_t length,
                 uint16_t dosError) {
    EmuPc& pc = Pc();
    pc.findings.push_back(EmuFinding{phase, kind, std::string(path, length), dosError});
}

bool TakeBreakFlag() {
    EmuPc& pc = Pc();
    Step(pc);
    const uint32_t n = ++pc.counts.breakChecks;
    if (pc.oneShot.breakCheck == n && !pc.oneShot.struck) {
        pc.oneShot.struck = true;
        pc.breakFlag = true;
    }
    if (pc.poll) pc.poll(pc);
    bool was = pc.breakFlag;
    pc.breakFlag = false;
    return was;
}
