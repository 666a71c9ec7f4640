// The emulated PC: injected faults (by drive and path, a real CD-ROM drive's
// damage), the sweep's one failure at a chosen moment, and a drive without a
// disc, which fails as a fault on the whole drive would.
#include "platform/emu/emu_machine.h"

using namespace emu;

namespace emu {

// Brings a fault's path to the form that full DOS paths are compared in. A trailing backslash goes
// unless the path is a bare root: "d:/games/" becomes "D:\GAMES", while "D:\" keeps its three
// characters.
std::string CanonicalFaultPath(const std::string& path) {
    std::string s = DosUpper(path);
    for (char& ch : s)
        if (ch == '/') ch = '\\';
    while (s.size() > 3 && s.back() == '\\') s.pop_back();
    return s;
}

// The function number decides the form of the answer: from 39h up it is 150 plus the critical
// code, so code 2 gives 152; below 39h it is FFFFh.
uint16_t CriticalResult(EmuPc& pc, uint8_t function, uint16_t critical) {
    ++pc.counts.criticalErrors;
    return function >= 0x39 ? (uint16_t)(150 + critical) : 0xFFFF;
}

uint16_t FaultCode(EmuPc& pc, EmuFault& f, uint8_t function) {
    ++f.hits;
    if (!f.critical) return f.code;
    return CriticalResult(pc, function, f.code);
}

// Records where the one failure landed before giving its code. HeapAllocate tests struck too, so a
// failure spent here does not strike again there.
uint16_t OneShotFailure(EmuPc& pc, uint8_t function, std::string_view path) {
    EmuOneShot& o = pc.oneShot;
    o.struck = true;
    o.function = function;
    o.path = path;
    return o.critical ? CriticalResult(pc, function, o.code) : o.code;
}

// Places the path relative to each unreadable directory and keeps the highest-ranked place, so the
// numeric order of the enumerators matters; on a tie the earlier fault stays. With a fault at
// D:\A, the path D:\A is itself unreadable, D:\A\B has an unreadable parent, and D:\A\B\C has one
// further above.
UnreadablePlace UnreadableAt(EmuPc& pc, uint8_t drive, std::string_view full) {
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
            // The match must end at a whole name, or a fault at D:\AB would cover D:\ABC. A root
            // already ends in its backslash.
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

// An empty path covers the whole drive. Below the named path only a fault of kind Any reaches; the
// other kinds need the exact path.
bool FaultPathMatches(const EmuFault& f, std::string_view full) {
    if (f.path.empty()) return true;
    std::string at = CanonicalFaultPath(f.path);
    if (at == full) return true;
    if (f.kind != EmuFaultKind::Any || full.size() <= at.size()) return false;
    if (full.compare(0, at.size(), at) != 0) return false;
    return at.back() == '\\' || full[at.size()] == '\\';
}

// Writes the result only when it returns true. A drive with no disc object is not handled here and
// gives false.
bool NotReady(EmuPc& pc, uint8_t drive, uint8_t function, uint16_t* result) {
    const DiscSource* disc = drive < 26 ? pc.drives[drive].disc.get() : nullptr;
    if (!disc || disc->Ready()) return false;
    *result = CriticalResult(pc, function, kCritNotReady);
    return true;
}

// The first match in injection order wins. Finding a fault does not count as a hit; FaultCode
// counts it.
EmuFault* MatchFault(EmuPc& pc, uint8_t drive, std::string_view full, EmuFaultKind kind) {
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + drive) continue;
        if (f.kind != kind && f.kind != EmuFaultKind::Any) continue;
        if (!FaultPathMatches(f, full)) continue;
        return &f;
    }
    return nullptr;
}

}  // namespace emu

// Returns the stored fault, not the argument, so changes made through the reference take effect.
EmuFault& EmuPc::Inject(const EmuFault& fault) {
    faults.push_back(fault);
    faults.back().drive = (char)(fault.drive & ~0x20);
    return faults.back();
}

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

EmuFault& EmuPc::InjectCritical(char drive, const std::string& path, EmuFaultKind kind,
                                uint8_t critical, uint32_t block) {
    return Inject(MakeFault(drive, path, kind, true, critical, block));
}

EmuFault& EmuPc::InjectError(char drive, const std::string& path, EmuFaultKind kind,
                             uint16_t dosError, uint32_t block) {
    return Inject(MakeFault(drive, path, kind, false, dosError, block));
}

EmuFault& EmuPc::InjectBadSector(char drive, const std::string& path, uint32_t offset) {
    EmuFault& f = Inject(MakeFault(drive, path, EmuFaultKind::BadSector, false, 21, 0));
    f.offset = offset;
    return f;
}

EmuFault& EmuPc::InjectUnreadableDir(char drive, const std::string& path) {
    return Inject(MakeFault(drive, path, EmuFaultKind::UnreadableDir, false, 18, 0));
}

// The empty path and kind Any together make MatchFault accept every path and operation on the
// drive.
EmuFault& EmuPc::InjectNoDisc(char drive) {
    return Inject(MakeFault(drive, "", EmuFaultKind::Any, true, kCritNotReady, 0));
}
