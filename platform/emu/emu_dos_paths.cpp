// The emulated PC: DOS paths (resolved against the current drive and
// directories) and the DOS calls on drives and their current directories.
#include "platform/emu/emu_machine.h"

#include <string.h>

#include <algorithm>

using namespace emu;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A component's 8.3 form, upper case: at most 8 characters before the first
// dot and 3 after it. Returns its length (at most 12).
size_t ShortForm(const char* comp, size_t length, char out[12]) {
    const char* dot = (const char*)memchr(comp, '.', length);
    const size_t base = dot ? (size_t)(dot - comp) : length;
    const size_t ext = dot ? length - base - 1 : 0;
    size_t n = 0;
    for (size_t i = 0; i < base && i < 8; ++i) out[n++] = DosUpper(comp[i]);
    if (ext) {
        out[n++] = '.';
        for (size_t i = 0; i < ext && i < 3; ++i) out[n++] = DosUpper(dot[1 + i]);
    }
    return n;
}

// The parts as they are resolved: a part that no longer fits is counted in
// past, and every part after it too, until ".." has taken them back.
struct PartStack {
    DosPath& path;
    uint32_t past = 0;

    void Push(const char* text, size_t length) {
        if (past == 0 && path.parts < DosPath::kMaxParts) {
            const size_t at = path.parts ? path.fullLength + 1u : path.fullLength;
            if (at + length <= sizeof path.full) {
                if (path.parts) path.full[path.fullLength] = '\\';
                memcpy(path.full + at, text, length);
                path.fullLength = (uint16_t)(at + length);
                path.ends[path.parts++] = path.fullLength;
                return;
            }
        }
        ++past;
    }
    // false when there is nothing left to take back.
    bool Pop() {
        if (past) {
            --past;
        } else {
            if (path.parts == 0) return false;
            --path.parts;
            path.fullLength = path.parts ? path.ends[path.parts - 1] : 3;
        }
        return true;
    }
};

}  // namespace

namespace emu {

// DOS keeps a directory path within 63 characters after "X:\" and a whole
// path (with its file name or search pattern) within 76.
uint16_t ParsePath(EmuPc& pc, const char* path, DosPath& out, PathUse use) {
    const bool keepLast = use == kSearchPath;
    if (!path || !*path) return 3;
    const char* s = path;
    out.drive = pc.currentDrive;
    if (s[1] == ':') {
        char d = (char)(s[0] & ~0x20);
        if (d < 'A' || d > 'Z') return 15;
        out.drive = (uint8_t)(d - 'A');
        s += 2;
    }
    out.full[0] = (char)('A' + out.drive);
    out.full[1] = ':';
    out.full[2] = '\\';
    out.fullLength = 3;
    out.parts = 0;
    out.last = "";
    out.lastLength = 0;
    PartStack stack{out};
    if (!IsSeparator(*s)) {
        const std::string& cur = pc.currentDir[out.drive];
        for (size_t i = 0, start = 0; i <= cur.size(); ++i) {
            if (i < cur.size() && cur[i] != '\\') continue;
            if (i > start) stack.Push(cur.data() + start, i - start);
            start = i + 1;
        }
    }
    while (*s) {
        if (IsSeparator(*s)) {
            ++s;
            continue;
        }
        const char* comp = s;
        while (*s && !IsSeparator(*s)) ++s;
        const size_t length = (size_t)(s - comp);
        if (!*s) {   // the last component, with nothing after it
            out.last = comp;
            out.lastLength = length;
            if (keepLast) break;
        }
        if (length == 1 && comp[0] == '.') continue;
        if (length == 2 && comp[0] == '.' && comp[1] == '.') {
            if (!stack.Pop()) return 3;
            continue;
        }
        char shortName[12];
        stack.Push(shortName, ShortForm(comp, length, shortName));
    }
    if (stack.past) return 3;   // longer than the room, far longer than DOS allows
    const size_t dirParts = use == kFilePath && out.parts ? out.parts - 1u : out.parts;
    if (dirParts && out.ends[dirParts - 1] - 3u > 63) return 3;
    size_t len = out.fullLength - 3u;
    if (keepLast && out.lastLength) len += out.lastLength + (out.parts ? 1 : 0);
    if (len > 76) return 3;
    return 0;
}

int32_t Lookup(DiscSource& disc, const DosPath& path, size_t n) {
    int32_t cur = 0;
    for (size_t k = 0; k < n; ++k) {
        if (!disc.Nodes()[cur].IsDir()) return -1;
        cur = disc.ChildNamed(cur, std::string(path.Part(k)));
        if (cur < 0) return -1;
    }
    return cur;
}

}  // namespace emu

uint8_t DosCurrentDrive() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.currentDrive;
}

void DosSelectDisk(uint8_t drive) {
    EmuPc& pc = Pc();
    Step(pc);
    if (drive < 26 && pc.Disc((char)('A' + drive))) pc.currentDrive = drive;
}

uint16_t DosGetCurrentDirectory(uint8_t drive, char path[64]) {
    EmuPc& pc = Pc();
    Step(pc);
    uint8_t d = drive == 0 ? pc.currentDrive : (uint8_t)(drive - 1);
    if (d >= 26 || !pc.Disc((char)('A' + d))) return 15;
    uint16_t failed = 0;
    const std::string root = std::string(1, (char)('A' + d)) + ":\\";
    if (OneShotStrikes(pc, 0x47, root, &failed) || NotReady(pc, d, 0x47, &failed)) {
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

uint16_t DosChangeDirectory(const char* path) {
    EmuPc& pc = Pc();
    Step(pc);
    DosPath p;
    if (uint16_t err = ParsePath(pc, path, p)) return err == 15 ? 3 : err;
    DiscSource* disc = pc.Disc((char)('A' + p.drive));
    if (!disc) return 3;
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x3B, p.Full(), &failed)) return failed;
    if (NotReady(pc, p.drive, 0x3B, &failed)) return failed;
    if (EmuFault* f = MatchFault(pc, p.drive, p.Full(), EmuFaultKind::ChangeDir))
        return FaultCode(pc, *f, 0x3B);
    // Changing into an unreadable directory works (its own record is in
    // its parent); nothing below it can be found.
    const UnreadablePlace unreadable = UnreadableAt(pc, p.drive, p.Full());
    if (unreadable.where >= kUnreadableParent) return unreadable.Struck(3);
    int32_t node = Lookup(*disc, p, p.parts);
    if (node < 0 || !disc->Nodes()[node].IsDir()) return 3;
    pc.currentDir[p.drive] = p.Dirs();
    return 0;
}

uint16_t DosDiskFreeSpace(uint8_t drive) {
    EmuPc& pc = Pc();
    Step(pc);
    uint8_t d = drive == 0 ? pc.currentDrive : (uint8_t)(drive - 1);
    DiscSource* disc = d < 26 ? pc.Disc((char)('A' + d)) : nullptr;
    if (!disc) return 0xFFFF;
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x36, std::string(1, (char)('A' + d)) + ":\\", &failed)) return 0xFFFF;
    if (NotReady(pc, d, 0x36, &failed)) return 0xFFFF;
    for (EmuFault& f : pc.faults)
        if ((f.drive & ~0x20) == 'A' + d && f.path.empty() && f.kind == EmuFaultKind::Any)
            return (FaultCode(pc, f, 0x36), 0xFFFF);
    return pc.drives[d].sectorsPerCluster;
}

uint16_t DosIoctlRemote(uint8_t drive) {
    EmuPc& pc = Pc();
    Step(pc);
    uint8_t d = drive == 0 ? pc.currentDrive : (uint8_t)(drive - 1);
    return d < 26 && pc.Disc((char)('A' + d)) ? pc.drives[d].ioctlAttr : 0;
}
