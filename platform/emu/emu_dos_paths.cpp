// The emulated PC: DOS paths (resolved against the current drive and
// directories) and the DOS calls on drives and their current directories.
#include "platform/emu/emu_machine.h"

#include <string.h>

#include <algorithm>

using namespace emu;

namespace {

std::string ShortForm(const std::string& comp) {
    std::string up = Upper(comp);
    size_t dot = up.find('.');
    std::string base = up.substr(0, dot), ext;
    if (dot != std::string::npos) ext = up.substr(dot + 1);
    if (base.size() > 8) base.resize(8);
    if (ext.size() > 3) ext.resize(3);
    return ext.empty() ? base : base + "." + ext;
}

}  // namespace

namespace emu {

// DOS keeps a directory path within 63 characters after "X:\" and a whole
// path (with its file name or search pattern) within 76.
uint16_t ParsePath(EmuPc& pc, const char* path, DosPath& out, PathUse use) {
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
            if (comps.empty()) return 3;
            comps.pop_back();
            continue;
        }
        comps.push_back(ShortForm(g));
    }
    out.parts = comps;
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

int32_t Lookup(EmuDisc& disc, const std::vector<std::string>& parts, size_t n) {
    int32_t cur = 0;
    for (size_t k = 0; k < n; ++k) {
        if (!disc.nodes[cur].IsDir()) return -1;
        cur = disc.ChildNamed(cur, parts[k]);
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
