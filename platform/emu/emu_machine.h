// What the rooms of the emulated PC share (internal to platform/emu; the
// machine's users include emu_pc.h): the machine's state behind EmuPc, the
// current machine, one machine call's step, the end of a run, and the few
// procedures one room uses of another, each listed under the room it lives in.
#pragma once
#include "platform/dos_rules/dos_names.h"
#include "platform/emu/emu_pc.h"

#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

const uint16_t kRingStart = 0x1E;
const uint16_t kRingEnd = 0x3E;   // one past the last word

struct OpenFile {
    bool used = false;
    uint8_t drive = 0;
    DiscFile file;      // the disc's open file
    uint32_t pos = 0;
    uint32_t reads = 0;
    uint32_t writes = 0;
    bool canRead = false, canWrite = false;
    bool created = false;   // made by a DOS create, not opened
    std::string path;   // full DOS path

    // Unused again; the path keeps its room for the next file's.
    void Clear() {
        std::string room = std::move(path);
        *this = OpenFile();
        room.clear();
        path = std::move(room);
    }
};

}  // namespace emu

struct EmuPc::Impl {
    jmp_buf* jump = nullptr;
    int jumpResult = 0;
    FindRecord* dta = nullptr;
    emu::OpenFile files[256];
    uint32_t calls = 0;   // machine calls since the last tick of its own
    bool capturing = false;
    std::string command;
    std::vector<uint16_t> pendingReply;
    FarBlock nextBlock = 1;
    uint16_t generation[26] = {};
    int dosPendingScan = -1;   // DOS 08h: the scan code of an extended key still to come
    uint64_t callsMade = 0;    // machine calls of this run, against callBudget
    // The keyboard controller (see EmuPc::kbcBusyReads).
    uint32_t kbcBusyLeft = 0;
    uint32_t kbcAckLeft = 0;
    bool kbcAckArmed = false;
    // The directory each DTA's search lists, for what a failed find next hit.
    std::map<const FindRecord*, std::string> searchDirs;
};

namespace emu {

inline EmuPc& Pc() {
    if (!EmuCurrent) {
        fprintf(stderr, "emulated PC: a machine call without a current machine\n");
        abort();
    }
    return *EmuCurrent;
}

// The run ends (emu_program.cpp): back to EmuRun or EmuCall with result.
[[noreturn]] void Unwind(EmuPc& pc, int result);
// A violation ends the run with kEmuViolation and message in pc.violations.
[[noreturn]] void Violation(EmuPc& pc, std::string&& message);

// The timer's advance (EmuPc::Tick, emu_timer.cpp), here so that Step keeps
// it inline in every machine call.
inline void AdvanceTicks(EmuPc& pc, uint32_t n) {
    uint64_t next = (uint64_t)pc.ticks + n;
    if (next >= kEmuTicksPerDay) pc.bda[0x70] = 1;   // the BIOS's midnight flag
    pc.ticks = (uint32_t)(next % kEmuTicksPerDay);
}

// The run has made more machine calls than its budget (emu_program.cpp):
// a violation, kept out of line so that Step stays small.
[[noreturn]] void OverBudget(EmuPc& pc);

// One machine call: the timer advances on its own now and then.
inline void Step(EmuPc& pc) {
    if (pc.callsPerTick && ++pc.impl->calls >= pc.callsPerTick) {
        pc.impl->calls = 0;
        AdvanceTicks(pc, 1);
    }
    if (pc.callBudget && ++pc.impl->callsMade > pc.callBudget) OverBudget(pc);
}

// The BIOS data area's words.
inline uint16_t Word(const EmuPc& pc, uint16_t off) {
    return (uint16_t)(pc.bda[off] | (pc.bda[off + 1] << 8));
}
inline void SetWord(EmuPc& pc, uint16_t off, uint16_t v) {
    pc.bda[off] = (uint8_t)v;
    pc.bda[off + 1] = (uint8_t)(v >> 8);
}

// --- program and heap (emu_program.cpp, emu_heap.cpp) --------------------------

// The bytes of a far block, for count bytes at offset; a violation when the
// block is not held or too short (what: the access, for the message).
FarBytes& Block(EmuPc& pc, FarBlock block, uint32_t offset, uint32_t count,
                            const char* what);

// --- DOS paths (emu_dos_paths.cpp) -------------------------------------------------

// A DOS path resolved against the current drive and directories, in room of
// its own: a call on a path allocates nothing for it. The room is more than
// DOS accepts (76 characters), so a path that outgrows it fails anyway; its
// parts past the room are only counted, so that ".." may still take them back.
struct DosPath {
    static const size_t kRoom = 128;            // for the parts and their '\'
    static const size_t kMaxParts = kRoom / 2;  // each a character and a '\'
    uint8_t drive = 0;                          // 0 = A:
    // "X:\" and the parts (upper case, 8.3, "." and ".." resolved) joined by
    // '\', as the machine writes its full paths.
    char full[3 + kRoom];
    uint16_t fullLength = 0;
    uint8_t parts = 0;
    uint16_t ends[kMaxParts];                   // where each part ends in full
    // The last component as given (wildcards kept), in the caller's string.
    const char* last = "";
    size_t lastLength = 0;

    std::string_view Full() const { return std::string_view(full, fullLength); }
    // The parts joined, as a current directory is kept.
    std::string_view Dirs() const { return std::string_view(full + 3, fullLength - 3u); }
    std::string_view Part(size_t k) const {
        const size_t start = k ? ends[k - 1] + 1u : 3u;
        return std::string_view(full + start, ends[k] - start);
    }
    std::string_view Last() const { return std::string_view(last, lastLength); }
};

// Resolves a DOS path against the current drive and directories. Returns 0 or
// the DOS error (3 path not found, 15 invalid drive).
enum PathUse { kDirPath, kFilePath, kSearchPath };
uint16_t ParsePath(EmuPc& pc, const char* path, DosPath& out, PathUse use = kDirPath);
// Node of the path's first n parts, -1 when missing or not a directory on the way.
int32_t Lookup(DiscSource& disc, const DosPath& path, size_t n);

// --- BIOS video (emu_video.cpp) --------------------------------------------------

// The BIOS's teletype output of one character at the cursor (0Eh).
void Teletype(EmuPc& pc, uint8_t ch);

// --- keyboard (emu_keyboard.cpp) ---------------------------------------------------

// Puts what the resident system still has to deliver into the buffer, as far
// as it goes.
void RefillReply(EmuPc& pc);

// --- timer (emu_timer.cpp) -----------------------------------------------------------

// The host's time of day in ticks.
uint32_t HostTicks();

// --- resident Chinese display system (emu_chinese.cpp) -----------------------

// The resident Chinese display system reads ESC-prefixed commands from the
// character writes: dialect 1 commands end with ')', dialect 2 commands with
// ';'. True when it took the character.
bool ResidentTakes(EmuPc& pc, uint8_t ch);

// --- injected faults (emu_faults.cpp) ----------------------------------------------

// A fault's path as the machine's full paths are written (upper case, '\',
// no trailing '\' but the root's).
std::string CanonicalFaultPath(const std::string& path);
// A critical error that the program's INT 24h handler fails: DOS hands the
// call back failed, and the machine layer reports 150 + the error number
// (FFFFh for functions below 39h).
uint16_t CriticalResult(EmuPc& pc, uint8_t function, uint16_t critical);
// A fault strikes: its count goes up; its DOS error or critical result.
uint16_t FaultCode(EmuPc& pc, EmuFault& f, uint8_t function);
// The sweep's one failure, counted over the DOS calls that can fail: true
// when this call is the one (each such call asks once).
inline bool OneShotDue(EmuPc& pc) {
    const uint32_t n = ++pc.counts.dosCalls;
    const EmuOneShot& o = pc.oneShot;
    return o.dosCall != 0 && o.dosCall == n && !o.struck;
}
// The call fails: what it was and what it hit are recorded; its result.
uint16_t OneShotFailure(EmuPc& pc, uint8_t function, std::string_view path);
// Both in one: true when this call fails, with its result in *result.
inline bool OneShotStrikes(EmuPc& pc, uint8_t function, std::string_view path, uint16_t* result) {
    if (!OneShotDue(pc)) return false;
    *result = OneShotFailure(pc, function, path);
    return true;
}
// Where a path lies against the unreadable directories of its drive: the
// worst, with the fault that makes it so, which counts a hit only when the
// caller fails for it (Struck).
enum Unreadable { kReadable, kUnreadableItself, kUnreadableParent, kUnreadableAbove };
struct UnreadablePlace {
    Unreadable where = kReadable;
    EmuFault* fault = nullptr;
    // The call fails for it: one hit; returns code.
    uint16_t Struck(uint16_t code) const {
        if (fault) ++fault->hits;
        return code;
    }
};
UnreadablePlace UnreadableAt(EmuPc& pc, uint8_t drive, std::string_view full);
// Whether a fault on faultPath strikes a call on full: a fault of one kind
// strikes its own path; Any strikes its path and everything below it, as a
// damaged directory would.
bool FaultPathMatches(const EmuFault& f, std::string_view full);
// A fault of this kind (or Any) on the drive or the path; nullptr when none.
EmuFault* MatchFault(EmuPc& pc, uint8_t drive, std::string_view full, EmuFaultKind kind);
// A drive whose disc says it holds none (any more) fails every file,
// directory and search call as DOS fails it: critical error 2, not ready.
// True when the drive is one, with the call's result in *result.
bool NotReady(EmuPc& pc, uint8_t drive, uint8_t function, uint16_t* result);
// What a call returns for a disc's answer: its DOS error, or the result of
// its critical error.
inline uint16_t AnswerOf(EmuPc& pc, const DiscAnswer& a, uint8_t function) {
    return a.critical ? CriticalResult(pc, function, a.code) : a.code;
}

}  // namespace emu
