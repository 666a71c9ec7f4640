// The emulated PC: the machine interface (platform/machine.h) over EmuCurrent.
#include "platform/emu/emu_pc.h"
#include "platform/emu/emu_host.h"
#include "platform/emu/emu_iso.h"

#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

// Stands in for the DOS, BIOS, CD-ROM and port services that a program expects from a PC, and lets
// a caller script and inspect the result. EmuRun resets the process state and enters the program
// through EmuCall, which makes one EmuPc current; the interface functions find it through Pc, most
// count themselves with Step, and then work on its screen, key ring, discs and far blocks. DOS
// calls that take a path resolve it, then ask the one-shot failure and the injected faults before
// searching the directory tree. An exit or a violation leaves by longjmp to the innermost EmuCall,
// so a machine call may not return.
EmuPc* EmuCurrent = nullptr;

// The program's entry, when it is linked in.
[[noreturn]] void KormilanMain() __attribute__((weak));

namespace {

// Offsets into bda. The ring holds 16 words from 1Eh to 3Ch, and since equal head and tail mean
// empty, one word stays free and at most 15 keys wait at once.
const uint16_t kRingStart = 0x1E;
const uint16_t kRingEnd = 0x3E;   // one past the last word

// One slot of the handle table; the DOS handle is its index in Impl::files. A slot is freed by
// assigning a fresh OpenFile, which does not close fd, so whoever frees one must close fd first.
struct OpenFile {
    bool used = false;
    uint8_t drive = 0;
    // An index into the disc's nodes, not a pointer, so it is looked up again on each call.
    int32_t node = -1;
    uint32_t pos = 0;
    // The reads and writes tried through this handle, the failing ones included. They are raised
    // before the faults are asked, so the first call is number 1 and EmuFault::block is compared
    // with that number.
    uint32_t reads = 0;
    uint32_t writes = 0;
    bool canRead = false, canWrite = false;
    // The host file behind the handle, or -1 when the bytes come from memory, an ISO image or the
    // fill pattern.
    int fd = -1;
    std::string path;   // full DOS path
};

}  // namespace

// State that the machine keeps for itself between calls. StartProcess resets the part that belongs
// to a running program; the ring's pending reply and the drive generations outlive a run.
struct EmuPc::Impl {
    // The landing place of the innermost EmuCall, null outside any. Unwind aborts when it is null,
    // since there is then nowhere to jump to.
    jmp_buf* jump = nullptr;
    int jumpResult = 0;
    FindRecord* dta = nullptr;
    OpenFile files[256];
    uint32_t calls = 0;   // machine calls since the last tick of its own
    bool capturing = false;
    std::string command;
    // Words of the resident system's answer that did not fit into the key ring yet, in order.
    // TakeKey moves more of them in as it frees room.
    std::vector<uint16_t> pendingReply;
    FarBlock nextBlock = 1;
    // Raised whenever a drive's disc is replaced or removed. A search stores the number in its
    // DTA, and FindStep ends the search when the two differ, because its node numbers then belong
    // to another tree.
    uint16_t generation[26] = {};
    int dosPendingScan = -1;   // DOS 08h: the scan code of an extended key still to come
    uint64_t callsMade = 0;    // machine calls of this run, against callBudget
    // The keyboard controller (see EmuPc::kbcBusyReads).
    uint32_t kbcBusyLeft = 0;
    uint32_t kbcAckLeft = 0;
    // Set by a write to port 60h and cleared by the first status read after the busy phase, which
    // starts the acknowledgement phase. Without it each later idle read would start that phase
    // again.
    bool kbcAckArmed = false;
    // The directory each DTA's search lists, for what a failed find next hit.
    std::map<const FindRecord*, std::string> searchDirs;
};

namespace {

// The entry check of the interface functions: a call made outside EmuCall stops the process here
// with a message instead of going through a null pointer.
EmuPc& Pc() {
    if (!EmuCurrent) {
        fprintf(stderr, "emulated PC: a machine call without a current machine\n");
        abort();
    }
    return *EmuCurrent;
}

// Leaves the program from whatever depth it has reached. The result travels in jumpResult because
// longjmp carries just the 1 that tells EmuCall it was reached by a jump. Destructors between here
// and EmuCall do not run, so code that can end here should hold no owning local at that moment.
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

std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return r;
}

// One machine call: the timer advances on its own now and then.
inline void Step(EmuPc& pc) {
    if (pc.callsPerTick && ++pc.impl->calls >= pc.callsPerTick) {
        pc.impl->calls = 0;
        pc.Tick(1);
    }
    if (pc.callBudget && ++pc.impl->callsMade > pc.callBudget)
        Violation(pc, "the run did not end within its budget of machine calls");
}

// The host's local time of day. The program asks for the time at every
// screen refresh and localtime_r is costly, while its answer changes only
// with the host's second: the last second's conversion is kept, so that a new
// second (midnight among them) is always converted afresh.
struct HostLocalTime {
    int hour = 0, minute = 0, second = 0;
    long usec = 0;
};

HostLocalTime HostNow() {
    static bool known = false;
    static time_t knownSecond = 0;
    static struct tm knownTm;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t now = tv.tv_sec;
    // The first call converts whatever the clock says, as known is still false. The microseconds
    // are not part of what is kept: they come from gettimeofday on each call. The statics are
    // shared without a lock, so this belongs to one thread.
    if (!known || now != knownSecond) {
        localtime_r(&now, &knownTm);
        knownSecond = now;
        known = true;
    }
    HostLocalTime t;
    t.hour = knownTm.tm_hour;
    t.minute = knownTm.tm_min;
    t.second = knownTm.tm_sec;
    t.usec = (long)tv.tv_usec;
    return t;
}

// Turns the host's time of day into timer ticks at 1193180/65536, about 18.2, a second. Noon is
// 43200 s and gives tick 786520. The product of a day's microseconds and 1193180 is near 10^17 and
// needs the 64-bit type; the final remainder keeps the result inside one day.
uint32_t HostTicks() {
    HostLocalTime lt = HostNow();
    uint64_t us = ((uint64_t)(lt.hour * 3600 + lt.minute * 60 + lt.second)) * 1000000u +
                  (uint64_t)lt.usec;
    return (uint32_t)(us * 1193180u / 65536u / 1000000u) % kEmuTicksPerDay;
}

// --- keyboard buffer ---------------------------------------------------------

uint16_t Word(const EmuPc& pc, uint16_t off) {
    return (uint16_t)(pc.bda[off] | (pc.bda[off + 1] << 8));
}
void SetWord(EmuPc& pc, uint16_t off, uint16_t v) {
    pc.bda[off] = (uint8_t)v;
    pc.bda[off + 1] = (uint8_t)(v >> 8);
}
// Head and tail are words of the data area that the program may write, so an offset has to pass
// this before it is used as an index. An odd one is refused because it would straddle two keys.
bool RingOffsetOk(uint16_t o) { return o >= kRingStart && o < kRingEnd && (o & 1) == 0; }
// Steps one word on and wraps at the end: 1Eh leads to 20h, and 3Ch leads back to 1Eh.
uint16_t NextOffset(uint16_t o) { return (uint16_t)(o + 2 >= kRingEnd ? kRingStart : o + 2); }

void CheckRing(EmuPc& pc) {
    if (!RingOffsetOk(Word(pc, kBdaKeyboardHead)) || !RingOffsetOk(Word(pc, kBdaKeyboardTail)))
        Violation(pc, "keyboard buffer head or tail outside the ring");
}

// Looks at the next key without taking it; key may be null when the answer alone is wanted. A head
// or tail outside the ring ends the run through CheckRing, so after a true result TakeKey can rely
// on both.
bool KeyWaiting(EmuPc& pc, uint16_t* key) {
    CheckRing(pc);
    uint16_t head = Word(pc, kBdaKeyboardHead);
    if (head == Word(pc, kBdaKeyboardTail)) return false;
    if (key) *key = Word(pc, head);
    return true;
}

// Moves words until PushKey finds the ring full and keeps the rest in order. A reply of 20 words
// to an empty ring puts 15 in and leaves 5, and each TakeKey then lets another one follow.
void RefillReply(EmuPc& pc) {
    std::vector<uint16_t>& pending = pc.impl->pendingReply;
    size_t used = 0;
    while (used < pending.size() && pc.PushKey(pending[used])) ++used;
    pending.erase(pending.begin(), pending.begin() + (ptrdiff_t)used);
}

// Expects a waiting key and does not test for one, so callers ask KeyWaiting first. The head moves
// on before RefillReply runs, since that is what frees the slot the next reply word needs.
uint16_t TakeKey(EmuPc& pc) {
    uint16_t head = Word(pc, kBdaKeyboardHead);
    uint16_t key = Word(pc, head);
    SetWord(pc, kBdaKeyboardHead, NextOffset(head));
    if (!pc.impl->pendingReply.empty()) RefillReply(pc);
    return key;
}

// A write into the keyboard buffer's state replaces the buffer: whatever the
// resident system still had to deliver is dropped.
void NoteBdaWrite(EmuPc& pc, uint16_t offset, uint16_t count) {
    // Tests whether the written range overlaps the stretch from the head pointer to the end of the
    // ring. A write that ends just before the head pointer or starts at 3Eh leaves the reply
    // alone.
    if (offset < kRingEnd && offset + count > kBdaKeyboardHead) pc.impl->pendingReply.clear();
}

// --- video --------------------------------------------------------------------

void ScrollUp(EmuPc& pc, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
              uint8_t bottom, uint8_t right) {
    if (right > 79) right = 79;
    if (bottom > 24) bottom = 24;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines >= height) lines = (uint8_t)height;
    // Going from the top down matters: each row is copied from one further down that has not been
    // overwritten yet. With one line, row 0 takes row 1 before row 1 takes row 2.
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            uint8_t* cell = &pc.vram[(r * 80 + c) * 2];
            int from = r + lines;
            if (from <= bottom) {
                const uint8_t* src = &pc.vram[(from * 80 + c) * 2];
                cell[0] = src[0];
                cell[1] = src[1];
            } else {
                cell[0] = ' ';
                cell[1] = attr;
            }
        }
    }
}

// Runs after a character write and fires each trigger at most once. A trigger with a write count
// ignores its text; one with a text looks at the cursor's row alone, adding 1 because FindOnRow
// counts rows from 1. A trigger with neither a count nor a text stays silent.
void FireTriggers(EmuPc& pc) {
    for (EmuTrigger& t : pc.triggers) {
        if (t.fired) continue;
        bool hit = false;
        if (t.afterCharWrites) hit = pc.charWrites >= t.afterCharWrites;
        else if (!t.whenText.empty()) hit = pc.FindOnRow(pc.cursorRow + 1, t.whenText) > 0;
        if (!hit) continue;
        t.fired = true;
        if (t.pressBreak) pc.breakFlag = true;
        for (uint16_t k : t.keys) pc.PushKey(k);
    }
}

// Records the command without its ESC but with the closing character, if it had one. In dialect 1
// the exact command (RES) is also answered: the reply replaces what was still pending and goes
// into the key ring as if typed.
void ResidentCommandDone(EmuPc& pc) {
    pc.impl->capturing = false;
    pc.chineseCommands.push_back(pc.impl->command);
    if (pc.chineseDialect == 1 && pc.impl->command == "(RES)") {
        pc.impl->pendingReply = pc.resReply;
        RefillReply(pc);
    }
}

// The resident Chinese display system reads ESC-prefixed commands from the
// character writes: dialect 1 commands end with ')', dialect 2 commands with
// ';'. True when it took the character.
bool ResidentTakes(EmuPc& pc, uint8_t ch) {
    if (!pc.chineseDialect) return false;
    EmuPc::Impl& im = *pc.impl;
    if (!im.capturing) {
        if (ch != 0x1B) return false;
        im.capturing = true;
        im.command.clear();
        return true;
    }
    // A carriage return, or the character after 200 collected ones, ends the capture and is itself
    // swallowed. This bounds the capture when an ESC was not the start of a command, which would
    // otherwise swallow all further output.
    if (ch == '\r' || im.command.size() >= 200) {   // not a command after all
        ResidentCommandDone(pc);
        return true;
    }
    im.command += (char)ch;
    if ((pc.chineseDialect == 1 && ch == ')') || (pc.chineseDialect == 2 && ch == ';'))
        ResidentCommandDone(pc);
    return true;
}

// Writes one character as the BIOS teletype does, keeping the attribute already in the cell.
// Backspace moves left and erases nothing, and stops at column 0. Line feed goes down in the same
// column; a character in column 79 wraps to column 0 and then shares the line feed's path.
void Teletype(EmuPc& pc, uint8_t ch) {
    switch (ch) {
    case 7: ++pc.beeps; return;
    case 8: if (pc.cursorColumn) --pc.cursorColumn; return;
    case 13: pc.cursorColumn = 0; return;
    case 10: break;
    default:
        pc.vram[(pc.cursorRow * 80 + pc.cursorColumn) * 2] = ch;
        if (++pc.cursorColumn < 80) return;
        pc.cursorColumn = 0;
        break;
    }
    if (pc.cursorRow < 24) ++pc.cursorRow;
    else ScrollUp(pc, 1, pc.vram[(24 * 80 + pc.cursorColumn) * 2 + 1], 0, 0, 24, 79);
}

// --- paths --------------------------------------------------------------------

struct DosPath {
    uint8_t drive = 0;                 // 0 = A:
    std::vector<std::string> parts;    // upper case, 8.3, "." and ".." resolved
    std::string last;                  // the last component as given (wildcards kept)
    std::string Full() const {
        std::string s(1, (char)('A' + drive));
        s += ":\\";
        for (size_t i = 0; i < parts.size(); ++i) s += (i ? "\\" : "") + parts[i];
        return s;
    }
    std::string Parent() const {
        DosPath p = *this;
        if (!p.parts.empty()) p.parts.pop_back();
        return p.Full();
    }
};

// Cuts one component to upper case 8.3 at its first dot, so longfilename.text becomes
// LONGFILE.TEX. A trailing dot disappears, which makes NAME. and NAME the same entry.
std::string ShortForm(const std::string& comp) {
    std::string up = Upper(comp);
    size_t dot = up.find('.');
    std::string base = up.substr(0, dot), ext;
    if (dot != std::string::npos) ext = up.substr(dot + 1);
    if (base.size() > 8) base.resize(8);
    if (ext.size() > 3) ext.resize(3);
    return ext.empty() ? base : base + "." + ext;
}

// Resolves a DOS path against the current drive and directories. Returns 0 or
// the DOS error (3 path not found, 15 invalid drive).
enum PathUse { kDirPath, kFilePath, kSearchPath };

// DOS keeps a directory path within 63 characters after "X:\" and a whole
// path (with its file name or search pattern) within 76.
uint16_t ParsePath(EmuPc& pc, const char* path, DosPath& out, PathUse use = kDirPath) {
    const bool keepLast = use == kSearchPath;
    if (!path || !*path) return 3;
    std::string p = path;
    out.drive = pc.currentDrive;
    size_t i = 0;
    if (p.size() >= 2 && p[1] == ':') {
        char d = (char)(p[0] & ~0x20);
        if (d < 'A' || d > 'Z') return 15;
        out.drive = (uint8_t)(d - 'A');
        i = 2;
    }
    std::vector<std::string> comps;
    bool absolute = i < p.size() && (p[i] == '\\' || p[i] == '/');
    // Each drive has its own current directory, so with D: at WORK the path D:X means D:\WORK\X,
    // even while C: is the current drive.
    if (!absolute) {
        const std::string& cur = pc.currentDir[out.drive];
        std::string c;
        for (char ch : cur) {
            if (ch == '\\') { if (!c.empty()) comps.push_back(c); c.clear(); }
            else c += ch;
        }
        if (!c.empty()) comps.push_back(c);
    }
    std::vector<std::string> given;
    std::string c;
    for (; i < p.size(); ++i) {
        char ch = p[i];
        if (ch == '\\' || ch == '/') { if (!c.empty()) given.push_back(c); c.clear(); }
        else c += ch;
    }
    bool trailingSep = c.empty() && !given.empty();
    if (!c.empty()) given.push_back(c);
    out.last = (!given.empty() && !trailingSep) ? given.back() : std::string();
    for (size_t k = 0; k < given.size(); ++k) {
        const std::string& g = given[k];
        bool isLast = k + 1 == given.size() && !trailingSep;
        if (keepLast && isLast) break;
        if (g == ".") continue;
        if (g == "..") {
            // Going above the root is an error and not silently the root.
            if (comps.empty()) return 3;
            comps.pop_back();
            continue;
        }
        comps.push_back(ShortForm(g));
    }
    out.parts = comps;
    // For a file the 63-character limit covers the directory without the file name. A directory
    // part of 63 characters, a backslash and a 12-character name make 76 and just pass; one more
    // in either part gives 3.
    size_t dirParts = use == kFilePath && !comps.empty() ? comps.size() - 1 : comps.size();
    size_t len = 0;
    for (size_t k = 0; k < comps.size(); ++k) {
        len += comps[k].size() + (k ? 1 : 0);
        if (k + 1 == dirParts && len > 63) return 3;
    }
    if (keepLast && !out.last.empty()) len += out.last.size() + (comps.empty() ? 0 : 1);
    if (len > 76) return 3;
    return 0;
}

// Node of the first n parts, -1 when missing or not a directory on the way.
int32_t Lookup(EmuDisc& disc, const std::vector<std::string>& parts, size_t n) {
    int32_t cur = 0;
    for (size_t k = 0; k < n; ++k) {
        if (!disc.nodes[cur].IsDir()) return -1;
        cur = disc.ChildNamed(cur, parts[k]);
        if (cur < 0) return -1;
    }
    return cur;
}

// Brings a fault's path into the form of DosPath::Full, so that the two compare as plain strings.
// The length test keeps the backslash of a root such as C:\, which is part of its name.
std::string CanonicalFaultPath(const std::string& path) {
    std::string s = Upper(path);
    for (char& ch : s)
        if (ch == '/') ch = '\\';
    while (s.size() > 3 && s.back() == '\\') s.pop_back();
    return s;
}

// A critical error that the program's INT 24h handler fails: DOS hands the
// call back failed, and the machine layer reports 150 + the error number
// (FFFFh for functions below 39h).
uint16_t CriticalResult(EmuPc& pc, uint8_t function, uint16_t critical) {
    ++pc.counts.criticalErrors;
    return function >= 0x39 ? (uint16_t)(150 + critical) : 0xFFFF;
}

// Counts the hit and turns a fault into the call's result: an ordinary fault returns its code as
// the DOS error, a critical one goes through CriticalResult. Call it just for the fault that
// really fails the call, or the hit count grows wrongly.
uint16_t FaultCode(EmuPc& pc, EmuFault& f, uint8_t function) {
    ++f.hits;
    if (!f.critical) return f.code;
    return CriticalResult(pc, function, f.code);
}

// The sweep's one failure: true when this call is the one that fails, with
// its result in *result.
bool OneShotStrikes(EmuPc& pc, uint8_t function, const std::string& path, uint16_t* result) {
    // The count rises whether or not a failure is set, so a clean run tells how many calls can be
    // made to fail. Numbering starts at 1, which leaves dosCall 0 free to mean none. Calls that
    // were turned down before they got here, for instance for a bad path, have no number.
    const uint32_t n = ++pc.counts.dosCalls;
    EmuOneShot& o = pc.oneShot;
    if (o.dosCall == 0 || o.dosCall != n || o.struck) return false;
    // struck is shared with the break, heap and key poll failures, so a machine gets one such
    // failure in total until it is cleared.
    o.struck = true;
    o.function = function;
    o.path = path;
    *result = o.critical ? CriticalResult(pc, function, o.code) : o.code;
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

// With a fault on C:\DATA, the path C:\DATA is unreadable itself, C:\DATA\X has an unreadable
// parent, and C:\DATA\X\Y has one further above. No hit is counted here, because some callers go
// on in spite of the answer.
UnreadablePlace UnreadableAt(EmuPc& pc, uint8_t drive, const std::string& full) {
    UnreadablePlace worst;
    for (EmuFault& f : pc.faults) {
        if (f.kind != EmuFaultKind::UnreadableDir || (f.drive & ~0x20) != 'A' + drive) continue;
        const std::string at = CanonicalFaultPath(f.path.empty() ? std::string(1, f.drive) + ":\\" : f.path);
        Unreadable here = kReadable;
        if (at == full) {
            here = kUnreadableItself;
        } else {
            const bool root = at.size() == 3;
            if (full.size() <= at.size() || full.compare(0, at.size(), at) != 0) continue;
            // Keeps C:\DATA2 apart from C:\DATA: the prefix counts only when a backslash follows
            // it. A root already ends in one, so it is spared the test.
            if (!root && full[at.size()] != '\\') continue;
            const size_t rest = root ? at.size() : at.size() + 1;
            here = full.find('\\', rest) == std::string::npos ? kUnreadableParent : kUnreadableAbove;
        }
        if (here > worst.where) {
            worst.where = here;
            worst.fault = &f;
        }
    }
    return worst;
}

// Whether a fault on faultPath strikes a call on full: a fault of one kind
// strikes its own path; Any strikes its path and everything below it, as a
// damaged directory would.
bool FaultPathMatches(const EmuFault& f, const std::string& full) {
    if (f.path.empty()) return true;
    std::string at = CanonicalFaultPath(f.path);
    if (at == full) return true;
    if (f.kind != EmuFaultKind::Any || full.size() <= at.size()) return false;
    if (full.compare(0, at.size(), at) != 0) return false;
    return at.back() == '\\' || full[at.size()] == '\\';
}

// A fault of this kind (or Any) on the drive or the path; nullptr when none.
EmuFault* MatchFault(EmuPc& pc, uint8_t drive, const std::string& full, EmuFaultKind kind) {
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + drive) continue;
        if (f.kind != kind && f.kind != EmuFaultKind::Any) continue;
        if (!FaultPathMatches(f, full)) continue;
        return &f;
    }
    return nullptr;
}

// Spreads a name over 8 and 3 characters padded with blanks: README.TXT becomes README, two blanks
// and TXT. The names . and .. are treated first, because the split at the dot would leave them
// empty.
std::string Fcb11(const std::string& name) {
    std::string r(11, ' ');
    if (name == "." || name == "..") {
        r.replace(0, name.size(), name);
        return r;
    }
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext;
    if (dot != std::string::npos) ext = name.substr(dot + 1);
    for (size_t i = 0; i < base.size() && i < 8; ++i) r[i] = base[i];
    for (size_t i = 0; i < ext.size() && i < 3; ++i) r[8 + i] = ext[i];
    return r;
}

// A search pattern in its 11-character form: '*' fills its part with '?'.
void PatternTemplate(const std::string& pattern, uint8_t out[11]) {
    std::string up = Upper(pattern);
    memset(out, ' ', 11);
    size_t dot = up.find('.');
    std::string base = up.substr(0, dot), ext;
    if (dot != std::string::npos) ext = up.substr(dot + 1);
    if (up == "." || up == "..") { base = up; ext.clear(); }
    auto fill = [](const std::string& part, uint8_t* dst, size_t width) {
        for (size_t i = 0; i < width && i < part.size(); ++i) {
            if (part[i] == '*') {
                for (size_t j = i; j < width; ++j) dst[j] = '?';
                return;
            }
            dst[i] = (uint8_t)part[i];
        }
    };
    fill(base, out, 8);
    fill(ext, out + 8, 3);
}

bool MatchTemplate(const uint8_t tpl[11], const std::string& fcb) {
    for (int i = 0; i < 11; ++i)
        if (tpl[i] != '?' && tpl[i] != (uint8_t)fcb[i]) return false;
    return true;
}

// MatchTemplate(tpl, Fcb11(name)) on a name held as characters.
bool NameMatchesTemplate(const uint8_t tpl[11], const char* name, size_t length) {
    uint8_t fcb[11];
    memset(fcb, ' ', sizeof fcb);
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
        memcpy(fcb, name, length);
    } else {
        const char* dot = (const char*)memchr(name, '.', length);
        const size_t base = dot ? (size_t)(dot - name) : length;
        memcpy(fcb, name, base < 8 ? base : 8);
        if (dot) {
            const size_t ext = length - base - 1;
            memcpy(fcb + 8, dot + 1, ext < 3 ? ext : 3);
        }
    }
    for (int i = 0; i < 11; ++i)
        if (tpl[i] != '?' && tpl[i] != fcb[i]) return false;
    return true;
}

// A mask that is exactly the volume bit asks for the label alone. Otherwise a hidden, system or
// directory entry shows only when its own bit is in the mask, and the read-only and archive bits
// do not hide anything. A hidden file searched with just the directory bit is refused, a plain
// file is accepted.
bool AttrAccepted(uint8_t attr, uint8_t mask, bool isLabel) {
    if (isLabel) return (mask & kAttrVolume) != 0;
    if (mask == kAttrVolume) return false;
    return (attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

// The search state in the DTA's reserved bytes:
//   0 drive (1 = A:), 1..11 template, 12 mask, 13..14 next entry,
//   15..18 directory node, 19..20 the disc's generation.
bool FindStep(EmuPc& pc, FindRecord* dta) {
    uint8_t* r = dta->reserved;
    uint8_t drive = (uint8_t)(r[0] - 1);
    if (drive >= 26) return false;
    EmuDisc* disc = pc.drives[drive].get();
    if (!disc || disc->kind == EmuDriveKind::Absent) return false;
    uint16_t gen;
    uint32_t dir;
    uint16_t index;
    memcpy(&index, r + 13, 2);
    memcpy(&dir, r + 15, 4);
    memcpy(&gen, r + 19, 2);
    if (gen != pc.impl->generation[drive] || dir >= disc->nodes.size()) return false;
    uint8_t mask = r[12];
    bool root = dir == 0;
    // Entry numbers start with entries that are not children: one in the root, the volume label,
    // and two elsewhere, the dot entries. In a subdirectory number 2 is therefore child 0, in the
    // root number 1 is.
    const uint32_t specials = root ? 1 : 2;
    const std::vector<int32_t>& kids = disc->Children((int32_t)dir);
    for (;; ++index) {
        std::string name;
        uint8_t attr;
        uint32_t size = 0;
        uint16_t time = 0, date = 0;
        bool isLabel = false;
        if (index < specials) {
            if (root) {
                if (!disc->hasLabel) continue;
                isLabel = true;
                attr = kAttrVolume;
                std::string l = disc->label.substr(0, 11);
                // A label of more than 8 characters is shown with a dot, like a file name:
                // ABCDEFGHIJK is returned as ABCDEFGH.IJK.
                name = l.size() > 8 ? l.substr(0, 8) + "." + l.substr(8) : l;
            } else {
                const EmuNode& d = disc->nodes[dir];
                name = index == 0 ? "." : "..";
                attr = kAttrDirectory;
                time = d.time;
                date = d.date;
            }
        } else {
            // A directory's own entries, the common case, without copies.
            uint32_t k = index - specials;
            // Every search ends here. The stored number is not advanced on failure, so a further
            // find next repeats the tail of the list and fails again.
            if (k >= kids.size()) return false;
            const EmuNode& n = disc->nodes[kids[k]];
            if (!AttrAccepted(n.attr, mask, false)) continue;
            if (!NameMatchesTemplate(r + 1, n.name.data(), n.name.size())) continue;
            dta->attr = n.attr;
            dta->time = n.time;
            dta->date = n.date;
            dta->size = n.IsDir() ? 0 : n.size;
            memset(dta->name, 0, sizeof dta->name);
            memcpy(dta->name, n.name.data(), std::min<size_t>(n.name.size(), 12));
            ++index;
            memcpy(r + 13, &index, 2);
            return true;
        }
        if (!AttrAccepted(attr, mask, isLabel)) continue;
        // The label is matched as 11 padded characters, not through Fcb11, because a dot or blank
        // in it is part of the label and does not separate an extension.
        std::string fcb = isLabel ? (disc->label + std::string(11, ' ')).substr(0, 11) : Fcb11(name);
        if (!MatchTemplate(r + 1, fcb)) continue;
        dta->attr = attr;
        dta->time = time;
        dta->date = date;
        dta->size = size;
        memset(dta->name, 0, sizeof dta->name);
        memcpy(dta->name, name.data(), std::min<size_t>(name.size(), 12));
        ++index;
        memcpy(r + 13, &index, 2);
        return true;
    }
}

// Returns the slot of an open handle and otherwise does not return: using a closed handle counts
// as an error of the program and ends the run, where DOS would have answered with an error code.
OpenFile& HandleFile(EmuPc& pc, uint16_t handle, const char* what) {
    if (handle >= 256 || !pc.impl->files[handle].used)
        Violation(pc, std::string(what) + " on handle " + std::to_string(handle) +
                          ", which is not open");
    return pc.impl->files[handle];
}

int FreeHandle(EmuPc& pc) {
    // Handles 0 to 4 belong to the standard devices of DOS. The lowest free one is given out, and
    // handleLimit is one past the highest that may be used, so a limit of 8 leaves 5, 6 and 7.
    for (int h = 5; h < pc.handleLimit && h < 256; ++h)
        if (!pc.impl->files[h].used) return h;
    return -1;
}

// Returns the whole block after checking that offset and count stay inside it; a bad access does
// not return. A block of 100 bytes accepts offset 90 with 10 bytes and refuses 11. A count of 0 at
// the very end is accepted.
std::vector<uint8_t>& Block(EmuPc& pc, FarBlock block, uint32_t offset, uint32_t count,
                            const char* what) {
    auto it = pc.heapBlocks.find(block);
    if (block == 0 || it == pc.heapBlocks.end())
        Violation(pc, std::string(what) + " on far block " + std::to_string(block) +
                          ", which is not allocated");
    if (offset + count > it->second.size())
        Violation(pc, std::string(what) + " past the end of far block " + std::to_string(block) +
                          " (" + std::to_string(offset) + "+" + std::to_string(count) + " > " +
                          std::to_string(it->second.size()) + ")");
    return it->second;
}

// Finds the key by its place in its keyboard row, where scan codes run on from the row's first:
// the letter a gives 1Eh and s gives 1Fh. Shifted characters give the code of the same key, and a
// character on none of the rows gives 0.
uint16_t ScanCodeOf(char c) {
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    static const uint8_t starts[] = {0x02, 0x10, 0x1E, 0x2B};
    uint8_t uc = (uint8_t)c;
    if (uc == 0x1B) return 0x01;
    if (uc == '\r') return 0x1C;
    if (uc == 8) return 0x0E;
    if (uc == '\t') return 0x0F;
    if (uc == ' ') return 0x39;
    // This test has to follow the ones for Enter, Backspace and Tab, which are also between 1 and
    // 26 but have keys of their own. Code 3 becomes the letter c and gives 2Eh.
    if (uc >= 1 && uc <= 26) return ScanCodeOf((char)('a' + uc - 1));  // Ctrl + letter
    for (int r = 0; r < 4; ++r) {
        const char* a = strchr(rows[r], c);
        // strchr also finds the terminating zero, so without the test of c a zero character would
        // get a scan code past the end of the row.
        if (a && c) return (uint16_t)(starts[r] + (a - rows[r]));
        const char* b = strchr(shifted[r], c);
        if (b && c) return (uint16_t)(starts[r] + (b - shifted[r]));
    }
    return 0;
}

}  // namespace

// ============================================================================
// EmuPc

EmuPc::EmuPc() : impl(new Impl) {
    for (int i = 0; i < 2000; ++i) {
        vram[i * 2] = ' ';
        vram[i * 2 + 1] = 0x07;
    }
    memset(palette, 0, sizeof palette);
    memset(bda, 0, sizeof bda);
    bda[0x49] = 3;
    SetWord(*this, kBdaColumns, 80);
    SetWord(*this, kBdaRegenSize, 4096);
    bda[kBdaRowsMinusOne] = 24;
    SetWord(*this, kBdaKeyboardHead, kRingStart);
    SetWord(*this, kBdaKeyboardTail, kRingStart);
    SetWord(*this, 0x80, kRingStart);
    SetWord(*this, 0x82, kRingEnd);
    Drive('C', EmuDriveKind::Fixed);
    currentDrive = 2;
}

EmuPc::~EmuPc() {
    for (OpenFile& f : impl->files)
        if (f.fd >= 0) close(f.fd);
    if (EmuCurrent == this) EmuCurrent = nullptr;
}

// Puts a new, empty disc into the drive and drops the old one with its tree, so references from an
// earlier call are dead afterwards. Running searches end through the raised generation, and the
// current directory returns to the root. A character that is no letter selects Z:.
EmuDisc& EmuPc::Drive(char letter, EmuDriveKind kind) {
    int i = (letter & ~0x20) - 'A';
    if (i < 0 || i >= 26) i = 25;
    drives[i].reset(new EmuDisc);
    drives[i]->kind = kind;
    drives[i]->ioctlAttr = kind == EmuDriveKind::Remote ? 0x0800 : 0x0040;
    drives[i]->sectorsPerCluster = kind == EmuDriveKind::Cdrom ? 1 : 4;
    ++impl->generation[i];
    currentDir[i].clear();
    return *drives[i];
}

// Mounts a host directory as a drive. It fails, leaving the drive as it was, when the path does
// not resolve or is not a directory. The string from realpath is copied before it is freed.
bool EmuPc::HostDrive(char letter, const std::string& hostDir, EmuDriveKind kind) {
    // The tree is read below its real path, where no part is a link.
    char* real = realpath(hostDir.c_str(), nullptr);
    if (!real) return false;
    const std::string root = real;
    free(real);
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    EmuDisc& d = Drive(letter, kind);
    d.hostRoot = root;
    d.nodes[0].hostPath = root;
    d.nodes[0].listed = false;
    return true;
}

void EmuPc::RemoveDrive(char letter) {
    int i = (letter & ~0x20) - 'A';
    if (i < 0 || i >= 26) return;
    drives[i].reset();
    ++impl->generation[i];
}

// The usual way to reach a disc: it answers null for a bad letter, an empty drive and one marked
// Absent, so callers need a single test.
EmuDisc* EmuPc::Disc(char letter) {
    int i = (letter & ~0x20) - 'A';
    if (i < 0 || i >= 26 || !drives[i] || drives[i]->kind == EmuDriveKind::Absent) return nullptr;
    return drives[i].get();
}

// Stores the directory without checking that it exists, in upper case and without outer
// backslashes. ParsePath splits it in that form, and DosGetCurrentDirectory returns it so.
void EmuPc::SetCurrent(char letter, const std::string& dir) {
    int i = (letter & ~0x20) - 'A';
    if (i < 0 || i >= 26) return;
    currentDrive = (uint8_t)i;
    std::string d = Upper(dir);
    while (!d.empty() && d.front() == '\\') d.erase(d.begin());
    while (!d.empty() && d.back() == '\\') d.pop_back();
    currentDir[i] = d;
}

// The letter is made upper case in the stored copy. Change a fault after injection through the
// returned reference, since the argument is no longer connected to it.
EmuFault& EmuPc::Inject(const EmuFault& fault) {
    faults.push_back(fault);
    faults.back().drive = (char)(fault.drive & ~0x20);
    return faults.back();
}

namespace {
EmuFault MakeFault(char drive, const std::string& path, EmuFaultKind kind, bool critical,
                   uint16_t code, uint32_t block) {
    EmuFault f;
    f.drive = drive;
    f.path = path;
    f.kind = kind;
    f.block = block;
    f.critical = critical;
    f.code = code;
    return f;
}
}  // namespace

EmuFault& EmuPc::InjectCritical(char drive, const std::string& path, EmuFaultKind kind,
                                uint8_t critical, uint32_t block) {
    return Inject(MakeFault(drive, path, kind, true, critical, block));
}

EmuFault& EmuPc::InjectError(char drive, const std::string& path, EmuFaultKind kind,
                             uint16_t dosError, uint32_t block) {
    return Inject(MakeFault(drive, path, kind, false, dosError, block));
}

// The offset is a byte position in the file. DosRead widens it to the 2048-byte sector around it,
// so the caller need not round it.
EmuFault& EmuPc::InjectBadSector(char drive, const std::string& path, uint32_t offset) {
    EmuFault& f = Inject(MakeFault(drive, path, EmuFaultKind::BadSector, false, 21, 0));
    f.offset = offset;
    return f;
}

EmuFault& EmuPc::InjectUnreadableDir(char drive, const std::string& path) {
    return Inject(MakeFault(drive, path, EmuFaultKind::UnreadableDir, false, 18, 0));
}

// The empty path together with kind Any makes this strike on any path of the drive, in the calls
// that look for that kind of fault, free space included.
EmuFault& EmuPc::InjectNoDisc(char drive) {
    return Inject(MakeFault(drive, "", EmuFaultKind::Any, true, kCritNotReady, 0));
}

// Columns and rows count from 1 here and in the other screen queries, while the cursor and vram
// count from 0. Outside the screen the result is 0.
char EmuPc::CharAt(int column, int row) const {
    if (column < 1 || column > 80 || row < 1 || row > 25) return 0;
    return (char)vram[((row - 1) * 80 + column - 1) * 2];
}

uint8_t EmuPc::AttrAt(int column, int row) const {
    if (column < 1 || column > 80 || row < 1 || row > 25) return 0;
    return vram[((row - 1) * 80 + column - 1) * 2 + 1];
}

std::string EmuPc::RowText(int row) const {
    std::string s;
    if (row < 1 || row > 25) return s;
    s.reserve(80);
    for (int c = 0; c < 80; ++c) s += (char)vram[((row - 1) * 80 + c) * 2];
    return s;
}

std::string EmuPc::ScreenText() const {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += RowText(r) + (r < 25 ? "\n" : "");
    return s;
}

// The column counts from 1, so 0 can mean not found. A text that runs over the end of a row is not
// found, as one row is searched at a time.
int EmuPc::FindOnRow(int row, const std::string& text) const {
    size_t at = RowText(row).find(text);
    return at == std::string::npos ? 0 : (int)at + 1;
}

// Each word carries the scan code in its high byte and the character in its low byte: the letter a
// is typed as 1E61h. Keys that no longer fit into the ring are lost, because the result of PushKey
// is not looked at.
void EmuPc::TypeKeys(const std::string& chars) {
    for (char c : chars) PushKey((uint16_t)((ScanCodeOf(c) << 8) | (uint8_t)c));
}

bool EmuPc::PushKey(uint16_t ax) {
    uint16_t tail = Word(*this, kBdaKeyboardTail);
    if (!RingOffsetOk(tail)) return false;
    uint16_t next = NextOffset(tail);
    // The ring is full when the tail would catch up with the head, for that state would read as
    // empty. With the tail at 3Ch and the head at 1Eh the next offset wraps to 1Eh and the key is
    // refused.
    if (next == Word(*this, kBdaKeyboardHead)) return false;
    SetWord(*this, tail, ax);
    SetWord(*this, kBdaKeyboardTail, next);
    return true;
}

std::vector<uint16_t> EmuPc::WaitingKeys() const {
    std::vector<uint16_t> keys;
    uint16_t head = Word(*this, kBdaKeyboardHead), tail = Word(*this, kBdaKeyboardTail);
    // A broken head or tail gives an empty list here and not a violation, so that a caller can
    // still inspect a machine whose run went wrong. It also keeps the loop from missing the tail
    // and running on for ever.
    if (!RingOffsetOk(head) || !RingOffsetOk(tail)) return keys;
    for (uint16_t o = head; o != tail; o = NextOffset(o)) keys.push_back(Word(*this, o));
    return keys;
}

void EmuPc::ClearKeys() {
    SetWord(*this, kBdaKeyboardHead, kRingStart);
    SetWord(*this, kBdaKeyboardTail, kRingStart);
    // Without this the next key taken would bring back the rest of an old reply.
    impl->pendingReply.clear();
}

// The count is compared with charWrites, which runs on over the machine's life, so it is a total
// and not a distance from now. A k of 0 sets no condition and the trigger stays silent.
void EmuPc::BreakAfterCharWrites(uint32_t k) {
    EmuTrigger t;
    t.afterCharWrites = k;
    t.pressBreak = true;
    triggers.push_back(t);
}

void EmuPc::BreakWhenText(const std::string& text) {
    EmuTrigger t;
    t.whenText = text;
    t.pressBreak = true;
    triggers.push_back(t);
}

void EmuPc::KeysWhenText(const std::string& text, const std::string& chars) {
    EmuTrigger t;
    t.whenText = text;
    for (char c : chars) t.keys.push_back((uint16_t)((ScanCodeOf(c) << 8) | (uint8_t)c));
    triggers.push_back(t);
}

// The sum is made in 64 bits so that a large n cannot wrap. One tick after the last of the day
// gives 0 and raises the midnight flag, which stays up until BiosReadTicks clears it.
void EmuPc::Tick(uint32_t n) {
    uint64_t next = (uint64_t)ticks + n;
    if (next >= kEmuTicksPerDay) bda[0x70] = 1;   // the BIOS's midnight flag
    ticks = (uint32_t)(next % kEmuTicksPerDay);
}

uint32_t EmuPc::HeapUsed() const {
    uint32_t used = 0;
    // Blocks count in whole paragraphs of 16 bytes, as HeapAllocate counts a request: 17 bytes use
    // 32. An empty block uses nothing.
    for (const auto& b : heapBlocks) used += (uint32_t)((b.second.size() + 15) & ~15u);
    return used;
}

namespace {

// The node of a full DOS path, -1 when absent.
int32_t NodeOf(EmuPc& pc, const std::string& dosPath, EmuDisc** disc) {
    DosPath p;
    if (ParsePath(pc, dosPath.c_str(), p, kFilePath)) return -1;
    *disc = pc.Disc((char)('A' + p.drive));
    if (!*disc) return -1;
    return Lookup(**disc, p.parts, p.parts.size());
}

}  // namespace

bool EmuPc::FileExists(const std::string& dosPath) {
    EmuDisc* d = nullptr;
    int32_t n = NodeOf(*this, dosPath, &d);
    return n >= 0 && !d->nodes[n].IsDir();
}

bool EmuPc::DirExists(const std::string& dosPath) {
    EmuDisc* d = nullptr;
    int32_t n = NodeOf(*this, dosPath, &d);
    return n >= 0 && d->nodes[n].IsDir();
}

std::string EmuPc::FileBytes(const std::string& dosPath) {
    EmuDisc* d = nullptr;
    int32_t id = NodeOf(*this, dosPath, &d);
    if (id < 0 || d->nodes[id].IsDir()) return std::string();
    const EmuNode& n = d->nodes[id];
    // Bytes held in memory come first, because a write to a pattern file puts its bytes there.
    if (n.hasContent) return n.content;
    if (!n.hostPath.empty()) {
        std::string s;
        int fd = open(n.hostPath.c_str(), O_RDONLY);
        if (fd < 0) return s;
        char buf[65536];
        ssize_t got;
        while ((got = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)got);
        close(fd);
        return s;
    }
    std::string s(n.size, '\0');
    if (n.size) EmuPatternFill((uint8_t*)&s[0], 0, n.size);
    return s;
}

std::string EmuPc::CurrentDirOf(char letter) const {
    int i = (letter & ~0x20) - 'A';
    return i >= 0 && i < 26 ? currentDir[i] : std::string();
}

size_t EmuPc::OpenHandles() const {
    size_t n = 0;
    for (const OpenFile& f : impl->files) n += f.used;
    return n;
}

// ============================================================================
// Running the program

namespace {

// Closes the host files and frees the far blocks of the last program. The discs, the screen, the
// key ring, the faults and the counters stay, so keys typed before EmuRun are there for the
// program to read.
void StartProcess(EmuPc& pc) {
    // A new program: DOS has taken back what the last one left behind.
    for (OpenFile& f : pc.impl->files) {
        if (f.fd >= 0) close(f.fd);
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

// Runs fn with pc as the current machine and reports how it ended: kEmuReturned for a plain
// return, otherwise the value given to Unwind. Calls may nest, since the outer jump target and
// machine are saved and put back on both ways out.
int EmuCall(EmuPc& pc, const std::function<void()>& fn) {
    EmuPc* previous = EmuCurrent;
    EmuCurrent = &pc;
    jmp_buf here;
    jmp_buf* outer = pc.impl->jump;
    pc.impl->jump = &here;
    int result;
    // The locals set before this point are not changed afterwards, so they keep their values when
    // longjmp comes back here; result is assigned in both branches for the same reason. The buffer
    // is valid only while this frame lives, which is why jump is restored before the return.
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
        // Comes before the entry so that a second run in the same process starts from zeroed
        // variables and does not see what the first one left.
        ClearRunStorage();
        if (!KormilanMain) Violation(pc, "the program's entry is not linked in");
        KormilanMain();
    });
}

extern "C" {
// The linker defines these two symbols around a section named kstate when there is one. Being weak
// they are null without it, and ClearRunStorage then does nothing. Variables placed there must be
// ones that may start as all zero bytes, as no constructor or initial value is applied again.
extern char __start_kstate[] __attribute__((weak));
extern char __stop_kstate[] __attribute__((weak));
}

void ClearRunStorage() {
    char* start = __start_kstate;
    char* stop = __stop_kstate;
    if (start && stop && stop > start)
        memset(start, 0, (size_t)(stop - start));
}

// ============================================================================
// The machine interface

uint8_t ProgramCommandTail(char tail[128]) {
    EmuPc& pc = Pc();
    // Leaves room for the carriage return: 127 characters and the CR fill the 128 bytes. The
    // returned length does not count the CR.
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

// The strings are copied, so the caller's buffers may go afterwards. A null or empty string means
// no change of directory, and drive FFh no change of drive.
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
        // Disarmed before the calls below, each of which may itself end the run, so the
        // directories are gone through at most once. Their results are ignored: a drive that has
        // gone must not keep the program from ending.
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

bool TakeBreakFlag() {
    EmuPc& pc = Pc();
    Step(pc);
    const uint32_t n = ++pc.counts.breakChecks;
    if (pc.oneShot.breakCheck == n && !pc.oneShot.struck) {
        pc.oneShot.struck = true;
        pc.breakFlag = true;
    }
    // The callback runs before the flag is read, so a break that it sets is reported by this same
    // call. Reading takes the flag: the next call answers false unless there was another break.
    if (pc.poll) pc.poll();
    bool was = pc.breakFlag;
    pc.breakFlag = false;
    return was;
}

// Gives a zeroed block, or 0 when the limit would be passed or the one-shot failure strikes. The
// request is rounded up for the limit only, so 100 bytes cost 112, while the block stays 100 long
// and Block catches an access to byte 100.
FarBlock HeapAllocate(uint16_t bytes) {
    EmuPc& pc = Pc();
    Step(pc);
    uint32_t need = ((uint32_t)bytes + 15) & ~15u;
    const uint32_t n = ++pc.counts.heapRequests;
    if (pc.oneShot.heapRequest == n && !pc.oneShot.struck) {
        pc.oneShot.struck = true;
        return 0;
    }
    if (pc.HeapUsed() + need > pc.heapLimit) return 0;
    FarBlock id = pc.impl->nextBlock;
    while (id == 0 || pc.heapBlocks.count(id)) ++id;
    pc.impl->nextBlock = (FarBlock)(id + 1);
    pc.heapBlocks[id].assign(bytes, 0);
    pc.allocations.push_back(std::make_pair(id, bytes));
    return id;
}

void HeapRelease(FarBlock block) {
    EmuPc& pc = Pc();
    Step(pc);
    auto it = pc.heapBlocks.find(block);
    if (block == 0 || it == pc.heapBlocks.end())
        Violation(pc, "release of far block " + std::to_string(block) + ", which is not allocated");
    pc.heapBlocks.erase(it);
    pc.releases.push_back(block);
}

// Reports all the free space as one piece, since the far heap here does not fragment. It is not
// counted by Step.
uint32_t HeapLargestFree() {
    EmuPc& pc = Pc();
    uint32_t used = pc.HeapUsed();
    return used >= pc.heapLimit ? 0 : pc.heapLimit - used;
}

void FarRead(FarBlock block, uint16_t offset, void* dst, uint16_t count) {
    EmuPc& pc = Pc();
    std::vector<uint8_t>& b = Block(pc, block, offset, count, "far read");
    // The test keeps memcpy away from an empty block, whose data pointer may be null.
    if (count) memcpy(dst, b.data() + offset, count);
}

void FarWrite(FarBlock block, uint16_t offset, const void* src, uint16_t count) {
    EmuPc& pc = Pc();
    std::vector<uint8_t>& b = Block(pc, block, offset, count, "far write");
    if (count) memcpy(b.data() + offset, src, count);
}

// --- DOS ------------------------------------------------------------------------

uint8_t DosCurrentDrive() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.currentDrive;
}

void DosSelectDisk(uint8_t drive) {
    EmuPc& pc = Pc();
    Step(pc);
    // An unusable drive is ignored without an error, so the program learns of it by asking
    // DosCurrentDrive afterwards.
    if (drive < 26 && pc.Disc((char)('A' + drive))) pc.currentDrive = drive;
}

// Drive 0 is the current one and 1 is A:, unlike DosSelectDisk, where 0 is A:. The result has no
// drive and no leading backslash, so the root is an empty string. Faults are looked up on the
// root, as this call has no path of its own.
uint16_t DosGetCurrentDirectory(uint8_t drive, char path[64]) {
    EmuPc& pc = Pc();
    Step(pc);
    uint8_t d = drive == 0 ? pc.currentDrive : (uint8_t)(drive - 1);
    if (d >= 26 || !pc.Disc((char)('A' + d))) return 15;
    uint16_t failed = 0;
    const std::string root = std::string(1, (char)('A' + d)) + ":\\";
    if (OneShotStrikes(pc, 0x47, root, &failed)) {
        path[0] = 0;
        return failed;
    }
    if (EmuFault* f = MatchFault(pc, d, root, EmuFaultKind::CurrentDir)) {
        path[0] = 0;
        return FaultCode(pc, *f, 0x47);
    }
    const std::string& cur = pc.currentDir[d];
    size_t n = std::min<size_t>(cur.size(), 63);
    memcpy(path, cur.data(), n);
    path[n] = 0;
    return 0;
}

// Changes the directory of the drive named in the path and leaves the current drive alone. The new
// directory is stored in its resolved 8.3 form and only once every check has passed, so a failed
// call changes nothing. An invalid drive, 15 from ParsePath, is reported as 3.
uint16_t DosChangeDirectory(const char* path) {
    EmuPc& pc = Pc();
    Step(pc);
    DosPath p;
    if (uint16_t err = ParsePath(pc, path, p)) return err == 15 ? 3 : err;
    EmuDisc* disc = pc.Disc((char)('A' + p.drive));
    if (!disc) return 3;
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x3B, p.Full(), &failed)) return failed;
    if (EmuFault* f = MatchFault(pc, p.drive, p.Full(), EmuFaultKind::ChangeDir)) return FaultCode(pc, *f, 0x3B);
    // Changing into an unreadable directory works (its own record is in
    // its parent); nothing below it can be found.
    const UnreadablePlace unreadable = UnreadableAt(pc, p.drive, p.Full());
    if (unreadable.where >= kUnreadableParent) return unreadable.Struck(3);
    int32_t node = Lookup(*disc, p.parts, p.parts.size());
    if (node < 0 || !disc->nodes[node].IsDir()) return 3;
    std::string cur;
    for (size_t k = 0; k < p.parts.size(); ++k) cur += (k ? "\\" : "") + p.parts[k];
    pc.currentDir[p.drive] = cur;
    return 0;
}

// Returns the sectors per cluster, the one figure of the DOS call that is passed on, and FFFFh for
// any failure. Just the faults that cover the whole drive strike, since no path is involved;
// FaultCode is called for its counting and its value is dropped.
uint16_t DosDiskFreeSpace(uint8_t drive) {
    EmuPc& pc = Pc();
    Step(pc);
    uint8_t d = drive == 0 ? pc.currentDrive : (uint8_t)(drive - 1);
    EmuDisc* disc = d < 26 ? pc.Disc((char)('A' + d)) : nullptr;
    if (!disc) return 0xFFFF;
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x36, std::string(1, (char)('A' + d)) + ":\\", &failed)) return 0xFFFF;
    for (EmuFault& f : pc.faults)
        if ((f.drive & ~0x20) == 'A' + d && f.path.empty() && f.kind == EmuFaultKind::Any)
            return (FaultCode(pc, f, 0x36), 0xFFFF);
    return disc->sectorsPerCluster;
}

uint16_t DosIoctlRemote(uint8_t drive) {
    EmuPc& pc = Pc();
    Step(pc);
    uint8_t d = drive == 0 ? pc.currentDrive : (uint8_t)(drive - 1);
    EmuDisc* disc = d < 26 ? pc.Disc((char)('A' + d)) : nullptr;
    return disc ? disc->ioctlAttr : 0;
}

// The pointer is kept, not copied: the record must live as long as searches use it, as both find
// calls write into it. StartProcess sets it back to null.
void DosSetDta(FindRecord* dta) {
    EmuPc& pc = Pc();
    Step(pc);
    pc.impl->dta = dta;
}

// Finds the directory, writes a new search state into the current DTA and lets FindStep look for
// the first match. The checks run from the path to the faults to the tree, and a failure before
// the state is written leaves an older search in the DTA usable.
uint16_t DosFindFirst(const char* pattern, uint16_t attrMask) {
    EmuPc& pc = Pc();
    Step(pc);
    FindRecord* dta = pc.impl->dta;
    // Tested before p is built, because a violation jumps out and would skip its destructor.
    if (!dta) Violation(pc, "find first before the DTA was set");
    DosPath p;
    if (uint16_t err = ParsePath(pc, pattern, p, kSearchPath)) return err == 15 ? 3 : err;
    EmuDisc* disc = pc.Disc((char)('A' + p.drive));
    if (!disc) return 3;
    std::string dirPath = p.Full();
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x4E, dirPath, &failed)) return failed;
    if (EmuFault* f = MatchFault(pc, p.drive, dirPath, EmuFaultKind::Find)) return FaultCode(pc, *f, 0x4E);
    // A directory whose extent cannot be read lists nothing, not even ".",
    // as the CD-ROM redirector answers; the volume label still comes from
    // the volume descriptor.
    const bool labelOnly = attrMask == kAttrVolume;
    const UnreadablePlace unreadable =
        labelOnly ? UnreadablePlace() : UnreadableAt(pc, p.drive, dirPath);
    if (unreadable.where == kUnreadableItself) return unreadable.Struck(18);
    if (unreadable.where != kReadable) return unreadable.Struck(3);
    int32_t dir = Lookup(*disc, p.parts, p.parts.size());
    if (dir < 0 || !disc->nodes[dir].IsDir()) return 3;
    // Called for its effect: the directory has to be listed before listError tells whether that
    // worked.
    disc->Children(dir);
    if (int e = disc->nodes[dir].listError) {
        if (disc->kind != EmuDriveKind::Cdrom) return e == EACCES ? 5 : CriticalResult(pc, 0x4E, kCritReadFault);
        if (!labelOnly || dir != 0) return 18;   // the label comes from the volume descriptor
    }
    if (p.last.empty()) return 18;
    // Kept for the report of a one-shot failure in DosFindNext, which has no path of its own. The
    // search itself does not use it.
    pc.impl->searchDirs[dta] = dirPath;
    uint8_t* r = dta->reserved;
    // Clearing also sets the next entry number in bytes 13 and 14 to 0, so the scan begins with
    // the label or the dot entries.
    memset(r, 0, sizeof dta->reserved);
    r[0] = (uint8_t)(p.drive + 1);
    PatternTemplate(p.last, r + 1);
    r[12] = (uint8_t)attrMask;
    uint32_t dir32 = (uint32_t)dir;
    memcpy(r + 15, &dir32, 4);
    memcpy(r + 19, &pc.impl->generation[p.drive], 2);
    if (FindStep(pc, dta)) return 0;
    bool wild = p.last.find_first_of("*?") != std::string::npos;
    // A pattern that finds nothing gives 18, no more files, while a plain name gives 2, file not
    // found.
    return wild ? 18 : 2;
}

uint16_t DosFindNext() {
    EmuPc& pc = Pc();
    Step(pc);
    FindRecord* dta = pc.impl->dta;
    if (!dta) Violation(pc, "find next before the DTA was set");
    uint16_t failed = 0;
    auto dir = pc.impl->searchDirs.find(dta);
    if (OneShotStrikes(pc, 0x4F, dir == pc.impl->searchDirs.end() ? std::string() : dir->second,
                       &failed))
        return failed;
    return FindStep(pc, dta) ? 0 : 18;
}

namespace {

// The shared body of DosCreate and DosOpen. It resolves the path, lets the failures strike, checks
// access, and only then touches the host and fills a slot. The handle is written on success alone.
// Creating over an existing file empties it and keeps its node.
uint16_t OpenOrCreate(EmuPc& pc, const char* path, bool create, uint8_t mode, uint16_t attr,
                      uint16_t* handle) {
    DosPath p;
    if (uint16_t err = ParsePath(pc, path, p, kFilePath)) return err == 15 ? 3 : err;
    EmuDisc* disc = pc.Disc((char)('A' + p.drive));
    if (!disc || p.parts.empty()) return 3;
    std::string full = p.Full();
    uint16_t failed = 0;
    if (OneShotStrikes(pc, create ? 0x3C : 0x3D, full, &failed)) return failed;
    EmuFault* f = MatchFault(pc, p.drive, full, create ? EmuFaultKind::Create : EmuFaultKind::Open);
    if (f) return FaultCode(pc, *f, create ? 0x3C : 0x3D);
    const UnreadablePlace unreadable = UnreadableAt(pc, p.drive, full);
    switch (unreadable.where) {
    case kUnreadableParent: return unreadable.Struck(2);
    case kUnreadableAbove: return unreadable.Struck(3);
    // An unreadable directory opened by its own path is let through, since its entry lies in its
    // parent; the directory test below then refuses it with 5.
    default: break;
    }
    int32_t parent = Lookup(*disc, p.parts, p.parts.size() - 1);
    if (parent < 0 || !disc->nodes[parent].IsDir()) return 3;
    int32_t node = disc->ChildNamed(parent, p.parts.back());
    // The low three bits are the access: 0 reads, 1 writes, 2 does both. The rest of the mode is
    // ignored.
    uint8_t access = mode & 7;
    if (!create && access > 2) return 12;   // invalid access code
    bool wantWrite = create || access != 0;
    if (node >= 0 && disc->nodes[node].IsDir()) return create ? 5 : 5;
    if (!create && node < 0) return 2;
    if (wantWrite && disc->kind == EmuDriveKind::Cdrom) return 5;
    if (node >= 0 && wantWrite && (disc->nodes[node].attr & kAttrReadOnly)) return 5;
    // A handle is looked for before the host is touched, so that running out of handles cannot
    // create or empty a file.
    int h = FreeHandle(pc);
    if (h < 0) return 4;
    int fd = -1;
    if (create && pc.hostCreate) {
        // The host decides where a new file goes, if anywhere.
        std::string hostPath;
        if (uint16_t err = pc.hostCreate(full, &fd, &hostPath)) return err;
        if (node < 0) node = disc->AddNode(parent, p.parts.back(), (uint8_t)(attr & 0x27));
        disc->nodes[node].hostPath = hostPath;
    } else if (!disc->hostRoot.empty()) {
        int flags = create ? (O_RDWR | O_CREAT | O_TRUNC) : access == 0 ? O_RDONLY
                                                          : access == 1 ? O_WRONLY : O_RDWR;
        if (node >= 0 && !create) {
            if (uint16_t err = EmuHostOpen(*disc, node, flags, &fd)) return err;
        } else {
            // A new host file keeps the spelling the program gave it.
            std::string given = p.last;
            // readme.txt keeps its lower case on the host, as its upper case form is already the
            // DOS name. longfilename.txt was cut to LONGFILE.TXT, so that shorter name is used and
            // the host file agrees with its node.
            if (Upper(given) != p.parts.back()) given = p.parts.back();
            std::string hostPath = node >= 0 ? disc->nodes[node].hostPath
                                             : disc->nodes[parent].hostPath + "/" + given;
            fd = EmuHostOpenPath(hostPath, flags | O_NONBLOCK);
            if (fd < 0) return errno == ENOENT ? 2 : 5;
            if (node < 0) {
                node = disc->AddNode(parent, p.parts.back(), (uint8_t)(attr & 0x27));
                disc->nodes[node].hostPath = hostPath;
            }
        }
    } else if (create) {
        if (node < 0) node = disc->AddNode(parent, p.parts.back(), 0);
    }
    EmuNode& n = disc->nodes[node];
    if (create) {
        n.attr = (uint8_t)(attr & 0x27);
        n.size = 0;
        // On a drive without a host directory the new file's bytes live in the node. With one they
        // are in the host file, and content stays unused.
        n.hasContent = disc->hostRoot.empty();
        n.content.clear();
    }
    // Writes in a row to one file leave one entry: A, A, B, A is listed as A, B, A. DosWrite adds
    // to the same list by the same rule.
    if (create && (pc.filesWritten.empty() || pc.filesWritten.back() != full))
        pc.filesWritten.push_back(full);
    OpenFile& of = pc.impl->files[h];
    of = OpenFile();
    of.used = true;
    of.drive = p.drive;
    of.node = node;
    of.canRead = create || access != 1;
    of.canWrite = wantWrite;
    of.fd = fd;
    of.path = full;
    *handle = (uint16_t)h;
    return 0;
}

}  // namespace

uint16_t DosCreate(const char* path, uint16_t attr, uint16_t* handle) {
    EmuPc& pc = Pc();
    Step(pc);
    return OpenOrCreate(pc, path, true, 2, attr, handle);
}

uint16_t DosOpen(const char* path, uint8_t mode, uint16_t* handle) {
    EmuPc& pc = Pc();
    Step(pc);
    return OpenOrCreate(pc, path, false, mode, 0, handle);
}

uint16_t DosRead(uint16_t handle, FarBlock buffer, uint16_t count, uint16_t* got) {
    EmuPc& pc = Pc();
    Step(pc);
    OpenFile& of = HandleFile(pc, handle, "read");
    // The whole count must fit into the block even when the file has fewer bytes left, as DOS
    // would be given a buffer of that size.
    std::vector<uint8_t>& block = Block(pc, buffer, 0, count, "read");
    pc.Tick(pc.ticksPerBlockRead);
    ++of.reads;
    *got = 0;
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x3F, of.path, &failed)) return failed;
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + of.drive) continue;
        if (f.kind != EmuFaultKind::Read && f.kind != EmuFaultKind::Any) continue;
        if (!FaultPathMatches(f, of.path)) continue;
        // A block of 0 strikes each read. With 3 the third read through the handle fails; the
        // position has not moved, and a retry is read number 4 and gets through.
        if (f.kind == EmuFaultKind::Read && f.block && f.block != of.reads) continue;
        return FaultCode(pc, f, 0x3F);
    }
    if (!of.canRead) return 5;
    EmuDisc* disc = pc.drives[of.drive].get();
    if (!disc) return 150 + kCritNotReady;
    const EmuNode& n = disc->nodes[of.node];
    uint32_t want = 0;
    // At or past the end nothing is wanted, and the call succeeds with 0 bytes, which is how DOS
    // shows the end of a file. With 5000 bytes, position 4096 and a count of 2048, 904 are read.
    if (of.pos < n.size) want = std::min<uint32_t>(count, n.size - of.pos);
    // A bad sector fails the read that needs it, and only that read.
    for (EmuFault& f : pc.faults) {
        if (f.kind != EmuFaultKind::BadSector || (f.drive & ~0x20) != 'A' + of.drive) continue;
        if (CanonicalFaultPath(f.path) != of.path) continue;
        // An offset of 5000 gives the sector from 4096 up to 6144. A read of 96 bytes at 4000
        // stops just before it and works; one of 97 bytes touches it and fails with 21.
        const uint64_t first = (uint64_t)(f.offset / 2048u) * 2048u, end = first + 2048u;
        if (want > 0 && of.pos < end && (uint64_t)of.pos + want > first) {
            ++f.hits;
            return 21;
        }
    }
    uint8_t* dst = block.data();
    if (of.fd >= 0) {
        // As far as the directory entry's size goes, as DOS reads: a host
        // file past 4 GiB ends at 4 GiB - 1 and a position never wraps.
        uint32_t done = 0;
        // pread may return less than asked for, so it is repeated until the count is met. A 0
        // means the host file is shorter than its recorded size, and the read then ends short
        // without an error.
        while (done < want) {
            ssize_t r = pread(of.fd, dst + done, want - done, (off_t)of.pos + done);
            if (r < 0) {
                if (errno == EINTR) continue;
                return EmuHostReadError(*disc, of.node, errno);
            }
            if (r == 0) break;
            done += (uint32_t)r;
        }
        want = done;
    } else if (disc->iso) {
        if (uint16_t e = EmuIsoRead(*disc, of.node, of.pos, dst, want)) return e;
    } else if (n.hasContent) {
        if (want) memcpy(dst, n.content.data() + of.pos, want);
    } else {
        // A file without bytes of its own gets contents computed from the position, so large files
        // take no memory and any part reads the same each time.
        EmuPatternFill(dst, of.pos, want);
    }
    of.pos += want;
    *got = (uint16_t)want;
    return 0;
}

// Writes at the handle's position and moves it on. A count of 0 sets the file's length to the
// position, cutting or extending it, as in DOS. The file joins filesWritten before the failures
// are asked, so a failed write is listed too.
uint16_t DosWrite(uint16_t handle, const void* data, uint16_t count, uint16_t* written) {
    EmuPc& pc = Pc();
    Step(pc);
    OpenFile& of = HandleFile(pc, handle, "write");
    *written = 0;
    if (!of.canWrite) return 5;
    ++of.writes;
    if (pc.filesWritten.empty() || pc.filesWritten.back() != of.path) pc.filesWritten.push_back(of.path);
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x40, of.path, &failed)) return failed;
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + of.drive || f.kind != EmuFaultKind::Write) continue;
        if (!FaultPathMatches(f, of.path)) continue;
        if (f.block && f.block != of.writes) continue;
        return FaultCode(pc, f, 0x40);
    }
    EmuDisc* disc = pc.drives[of.drive].get();
    if (!disc) return 150 + kCritNotReady;
    EmuNode& n = disc->nodes[of.node];
    if (of.fd >= 0) {
        if (count == 0) {
            if (ftruncate(of.fd, of.pos) != 0) return 150 + kCritWriteFault;
            n.size = of.pos;
            return 0;
        }
        ssize_t r = pwrite(of.fd, data, count, (off_t)of.pos);
        if (r < 0) return EmuHostWriteError(*disc, of.node, errno);
        // A short write is not an error to the caller: as in DOS, a full disc shows in written
        // being less than count.
        if (r < count) EmuHostWriteError(*disc, of.node, ENOSPC);
        of.pos += (uint32_t)r;
        if (of.pos > n.size) n.size = of.pos;
        *written = (uint16_t)r;
        return 0;
    }
    if (!n.hasContent) {   // a pattern file becomes a file with bytes
        // Larger pattern files are refused with 5, because the first write turns the computed
        // contents into real bytes in memory, up to 64 MiB.
        if (n.size > (64u << 20)) return 5;
        n.content.resize(n.size);
        if (n.size) EmuPatternFill((uint8_t*)&n.content[0], 0, n.size);
        n.hasContent = true;
    }
    if (count == 0) {
        n.content.resize(of.pos);
    } else {
        // A write beyond the end fills the gap with zero bytes: 10 bytes of content and 5 written
        // at 20 give 25, with 10 to 19 zero.
        if (n.content.size() < (size_t)of.pos + count) n.content.resize((size_t)of.pos + count);
        memcpy(&n.content[of.pos], data, count);
        of.pos += count;
    }
    n.size = (uint32_t)n.content.size();
    *written = count;
    return 0;
}

// Moves the position without touching the file, and a place past the end is allowed: reads there
// give 0 bytes and a write extends the file. An unknown method gives 1 and leaves the position
// alone.
uint16_t DosSeek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* position) {
    EmuPc& pc = Pc();
    Step(pc);
    OpenFile& of = HandleFile(pc, handle, "seek");
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x42, of.path, &failed)) return failed;
    EmuDisc* disc = pc.drives[of.drive].get();
    uint32_t size = disc ? disc->nodes[of.node].size : 0;
    uint32_t base;
    switch (method) {
    case kSeekStart: base = 0; break;
    case kSeekCurrent: base = of.pos; break;
    case kSeekEnd: base = size; break;
    default: return 1;
    }
    // The addition is modulo 2^32, which lets a negative offset go back: base 100 and offset -30
    // give 70.
    of.pos = base + (uint32_t)offset;
    *position = of.pos;
    return 0;
}

uint16_t DosClose(uint16_t handle) {
    EmuPc& pc = Pc();
    Step(pc);
    OpenFile& of = HandleFile(pc, handle, "close");
    uint16_t result = 0;
    // A close that fails still gives the handle back, as DOS does.
    if (OneShotStrikes(pc, 0x3E, of.path, &result)) {
        if (of.fd >= 0) close(of.fd);
        of = OpenFile();
        return result;
    }
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + of.drive || f.kind != EmuFaultKind::Close) continue;
        if (!FaultPathMatches(f, of.path)) continue;
        result = FaultCode(pc, f, 0x3E);
        break;
    }
    if (of.fd >= 0) close(of.fd);
    of = OpenFile();
    return result;
}

// The time comes from the host when realTime is set, else from a fixed dosTime if one was given,
// else from the tick counter, so that it moves on with Tick.
void DosGetTime(DosTime* t) {
    EmuPc& pc = Pc();
    Step(pc);
    if (pc.realTime) {
        HostLocalTime lt = HostNow();
        t->hour = (uint8_t)lt.hour;
        t->minute = (uint8_t)lt.minute;
        t->second = (uint8_t)lt.second;
        t->hundredths = (uint8_t)(lt.usec / 10000);
        return;
    }
    if (pc.dosTimeSet) {
        *t = pc.dosTime;
        return;
    }
    // A tick is 65536/1193180 s, here in hundredths. Tick 65543 gives 359998 hundredths, which is
    // 0:59:59.98. The product needs 64 bits, and the hour is held at 23 whatever the counter
    // contains.
    uint64_t cs = (uint64_t)pc.ticks * 6553600u / 1193180u;
    t->hour = (uint8_t)std::min<uint64_t>(cs / 360000u, 23);
    t->minute = (uint8_t)(cs / 6000u % 60u);
    t->second = (uint8_t)(cs / 100u % 60u);
    t->hundredths = (uint8_t)(cs % 100u);
}

bool DosInputReady() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.impl->dosPendingScan >= 0 || KeyWaiting(pc, nullptr);
}

// An extended key takes two calls: F1 is the word 3B00h, so the first call returns 0 and the
// second 3Bh. The ring has already moved on by then, and DosInputReady therefore also looks at the
// scan code held back.
uint8_t DosReadCharNoEcho() {
    EmuPc& pc = Pc();
    Step(pc);
    if (pc.impl->dosPendingScan >= 0) {
        uint8_t scan = (uint8_t)pc.impl->dosPendingScan;
        pc.impl->dosPendingScan = -1;
        return scan;
    }
    // Nothing else can type while this call runs, so waiting would not end; the run is stopped
    // with a message. This differs from the program looping on a status call, which callBudget can
    // bound.
    if (!KeyWaiting(pc, nullptr))
        Violation(pc, "DOS read character with no key waiting: the program would wait forever");
    uint16_t key = TakeKey(pc);
    uint8_t ch = (uint8_t)key;
    if (ch == 0) {
        pc.impl->dosPendingScan = key >> 8;
        return 0;
    }
    if (ch == 3) {   // Ctrl-C: DOS shows ^C and ends the program through INT 23h
        Teletype(pc, '^');
        Teletype(pc, 'C');
        Teletype(pc, '\r');
        Teletype(pc, '\n');
        Unwind(pc, 255);
    }
    return ch;
}

// --- CD-ROM extension ------------------------------------------------------------

namespace {
// The configured order wins, which lets the drives be reported in another order than the alphabet
// or not agree with the discs present. Otherwise the CD-ROM drives are listed from A: to Z:.
std::vector<char> CdromLetters(EmuPc& pc) {
    if (!pc.cdromOrder.empty()) return pc.cdromOrder;
    std::vector<char> letters;
    for (int i = 0; i < 26; ++i)
        if (pc.drives[i] && pc.drives[i]->kind == EmuDriveKind::Cdrom) letters.push_back((char)('A' + i));
    return letters;
}
}  // namespace

uint16_t CdromInstallCheck() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.cdromExtension ? (uint16_t)CdromLetters(pc).size() : 0;
}

void CdromGetDriveLetters(uint8_t letters[26]) {
    EmuPc& pc = Pc();
    Step(pc);
    if (!pc.cdromExtension) return;
    std::vector<char> l = CdromLetters(pc);
    // Drives are numbered from 0 for A:. Entries past the last drive are not written, so the
    // caller needs the count from CdromInstallCheck.
    for (size_t i = 0; i < l.size() && i < 26; ++i) letters[i] = (uint8_t)((l[i] & ~0x20) - 'A');
}

// --- BIOS video ------------------------------------------------------------------

void BiosSetCursor(uint8_t row, uint8_t column) {
    EmuPc& pc = Pc();
    Step(pc);
    // Positions off the screen are accepted. They are caught at the next character write, which
    // counts it in offScreenWrites and leaves vram alone.
    pc.cursorRow = row;
    pc.cursorColumn = column;
}

void BiosGetCursor(uint8_t* row, uint8_t* column) {
    EmuPc& pc = Pc();
    Step(pc);
    *row = pc.cursorRow;
    *column = pc.cursorColumn;
}

namespace {

// The cursor does not move, as with the BIOS call. A character taken by the resident system does
// not reach the screen but still counts as a write, and the triggers are asked last so that they
// see its effect.
__attribute__((noinline)) void WriteCharAttr(EmuPc& pc, uint8_t ch, uint8_t attr) {
    Step(pc);
    ++pc.charWrites;
    if (!ResidentTakes(pc, ch)) {
        if (pc.cursorRow < 25 && pc.cursorColumn < 80) {
            uint8_t* cell = &pc.vram[(pc.cursorRow * 80 + pc.cursorColumn) * 2];
            cell[0] = ch;
            cell[1] = attr;
        } else {
            ++pc.offScreenWrites;
        }
    }
    if (!pc.triggers.empty()) FireTriggers(pc);
}

}  // namespace

// Every character of the screen comes through here. The common case, with no
// resident Chinese system to read the writes, no trigger to fire and the
// timer not counting calls, takes the short way; it does what the full one
// would.
void BiosWriteCharAttr(uint8_t ch, uint8_t attr) {
    EmuPc* pc = EmuCurrent;
    // A missing machine fails this test as well and reaches Pc on the long way, which reports it
    // and aborts.
    if (__builtin_expect(pc && !pc->chineseDialect && !pc->callsPerTick && pc->triggers.empty(), 1)) {
        ++pc->charWrites;
        const size_t row = pc->cursorRow, column = pc->cursorColumn;
        if (row < 25 && column < 80) {
            uint8_t* cell = pc->vram + row * 160 + column * 2;
            cell[0] = ch;
            cell[1] = attr;
        } else {
            ++pc->offScreenWrites;
        }
        return;
    }
    WriteCharAttr(Pc(), ch, attr);
}

// Unlike WriteCharAttr this does not offer the character to the resident system, so an ESC sent
// here starts no command. The range check protects Teletype, which indexes vram with the cursor
// unchecked.
void BiosTeletype(uint8_t ch) {
    EmuPc& pc = Pc();
    Step(pc);
    ++pc.charWrites;
    if (pc.cursorRow < 25 && pc.cursorColumn < 80) Teletype(pc, ch);
    else ++pc.offScreenWrites;
    if (!pc.triggers.empty()) FireTriggers(pc);
}

void BiosScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) {
    EmuPc& pc = Pc();
    Step(pc);
    ScrollUp(pc, lines, attr, top, left, bottom, right);
}

void BiosSetPalette(const uint8_t registers[17]) {
    EmuPc& pc = Pc();
    Step(pc);
    memcpy(pc.palette, registers, 17);
    pc.paletteSet = true;
}

uint8_t BiosGetVideoMode() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.videoMode;
}

void BiosSetVideoMode(uint8_t mode) {
    EmuPc& pc = Pc();
    Step(pc);
    pc.videoMode = mode & 0x7F;
    pc.bda[0x49] = pc.videoMode;
    // Bit 7 of the mode asks for the screen to be kept: 83h sets mode 3 and leaves the text, 3
    // clears it. The cursor goes home either way.
    if (!(mode & 0x80))
        for (int i = 0; i < 2000; ++i) {
            pc.vram[i * 2] = ' ';
            pc.vram[i * 2 + 1] = 0x07;
        }
    pc.cursorRow = pc.cursorColumn = 0;
}

// Each of these two queries is answered by one dialect and gives 0 for the other or for none, so
// the pair tells a program which resident system is there.
uint16_t BiosQuery91() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.chineseDialect == 2 ? pc.chineseAnswer91 : 0;
}

uint16_t BiosQueryCC00() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.chineseDialect == 1 ? pc.chineseAnswerCC00 : 0;
}

// --- BIOS keyboard, timer, disk ------------------------------------------------------

uint16_t BiosReadKey() {
    EmuPc& pc = Pc();
    Step(pc);
    if (!KeyWaiting(pc, nullptr))
        Violation(pc, "BIOS read key with no key waiting: the program would wait forever");
    return TakeKey(pc);
}

bool BiosKeyStatus(uint16_t* key) {
    EmuPc& pc = Pc();
    Step(pc);
    return KeyWaiting(pc, key);
}

uint32_t BiosReadTicks() {
    EmuPc& pc = Pc();
    Step(pc);
    // Storing the host's time keeps ticks in line with what SyncBda shows, so both ways of reading
    // the clock agree.
    if (pc.realTime) pc.ticks = HostTicks();
    pc.bda[0x70] = 0;   // the BIOS hands the midnight flag to the caller and clears it
    return pc.ticks;
}

uint8_t BiosDriveType(uint8_t biosDrive) {
    EmuPc& pc = Pc();
    Step(pc);
    return biosDrive < 2 ? pc.floppyType[biosDrive] : 0;
}

// --- BIOS data area, ports -------------------------------------------------------------

namespace {
// Copies the clock and the cursor into the data area just before a read, because the machine keeps
// them in fields of its own. What a program writes to these bytes is therefore overwritten at the
// next read and does not move the cursor.
void SyncBda(EmuPc& pc) {
    if (pc.realTime) pc.ticks = HostTicks();
    memcpy(&pc.bda[0x6C], &pc.ticks, 4);
    pc.bda[0x50] = pc.cursorColumn;
    pc.bda[0x51] = pc.cursorRow;
}
void CheckBda(EmuPc& pc, uint32_t offset, uint32_t count, const char* what) {
    if (offset + count > sizeof pc.bda)
        Violation(pc, std::string(what) + " past the BIOS data area");
}
// A read of the keyboard buffer's head is a look at the keyboard: the sweep
// may have Esc typed just before it.
void NoteKeyPoll(EmuPc& pc, uint16_t offset) {
    if (offset != kBdaKeyboardHead) return;
    const uint32_t n = ++pc.counts.keyPolls;
    if (pc.oneShot.keyPoll == n && !pc.oneShot.struck) {
        pc.oneShot.struck = true;
        pc.TypeKeys("\x1b");
    }
}
}  // namespace

// Access to the data area is not counted by Step, here and in the functions below: it stands for
// plain memory access, not for a call of the machine.
uint8_t BdaReadByte(uint16_t offset) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, 1, "BIOS data area read");
    SyncBda(pc);
    return pc.bda[offset];
}

void BdaWriteByte(uint16_t offset, uint8_t value) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, 1, "BIOS data area write");
    // The pending reply is dropped before the bytes change, so that later keys taken from the new
    // ring contents are not followed by words of the old reply.
    NoteBdaWrite(pc, offset, 1);
    pc.bda[offset] = value;
}

uint16_t BdaReadWord(uint16_t offset) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, 2, "BIOS data area read");
    NoteKeyPoll(pc, offset);
    SyncBda(pc);
    return Word(pc, offset);
}

void BdaRead(uint16_t offset, void* dst, uint16_t count) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, count, "BIOS data area read");
    NoteKeyPoll(pc, offset);
    SyncBda(pc);
    memcpy(dst, &pc.bda[offset], count);
}

void BdaWrite(uint16_t offset, const void* src, uint16_t count) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, count, "BIOS data area write");
    NoteBdaWrite(pc, offset, count);
    memcpy(&pc.bda[offset], src, count);
}

// Every write is recorded, but only port 60h has an effect: it makes the controller busy for
// kbcBusyReads status reads and then lets the keyboard answer. A new byte restarts the sequence.
// One sent while busy is counted, and a stuck controller takes none.
void PortWrite(uint16_t port, uint8_t value) {
    EmuPc& pc = Pc();
    Step(pc);
    pc.portWrites.push_back(std::make_pair(port, value));
    if (port != 0x60) return;
    EmuPc::Impl& im = *pc.impl;
    if (pc.kbcStuck || im.kbcBusyLeft > 0) ++pc.kbcWritesWhileBusy;
    if (pc.kbcStuck) return;
    im.kbcBusyLeft = pc.kbcBusyReads;
    im.kbcAckLeft = 0;
    im.kbcAckArmed = true;
}

namespace {
const uint8_t kKbcStatusIdle = 0x14;   // system flag, keyboard not inhibited
// Bits of the status byte at port 64h: input full means the controller has not taken the last byte
// yet, output full that a byte waits to be read at port 60h.
const uint8_t kKbcInputFull = 0x02, kKbcOutputFull = 0x01;
}  // namespace

// Time passes by status reads. With kbcBusyReads 2 and kbcAckReads 1, four reads after a write
// give 16h, 16h, 15h and 14h, and the third sets the acknowledge bit at 97h. Reading port 60h
// gives FAh at any time and changes nothing.
uint8_t PortRead(uint16_t port) {
    EmuPc& pc = Pc();
    Step(pc);
    if (port == 0x60) return 0xFA;   // the keyboard's acknowledgement
    if (port != 0x64) return 0xFF;
    EmuPc::Impl& im = *pc.impl;
    if (pc.kbcStuck) return kKbcStatusIdle | kKbcInputFull;
    if (im.kbcBusyLeft > 0) {
        --im.kbcBusyLeft;
        return kKbcStatusIdle | kKbcInputFull;
    }
    if (im.kbcAckArmed) {
        im.kbcAckArmed = false;
        im.kbcAckLeft = pc.kbcAckReads;
        // With no acknowledgement reads configured the output-full phase is skipped, so the bit
        // has to be set here or the program would wait for it in vain.
        if (im.kbcAckLeft == 0) pc.bda[0x97] |= 0x10;
    }
    if (im.kbcAckLeft > 0) {
        // The BIOS keyboard handler takes the byte after the last of these reads.
        if (--im.kbcAckLeft == 0) pc.bda[0x97] |= 0x10;
        return kKbcStatusIdle | kKbcOutputFull;
    }
    return kKbcStatusIdle;
}
