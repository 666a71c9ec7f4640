// The emulated PC: the DOS directory search (find first, find next) and
// its DTA.
#include "platform/emu/emu_machine.h"

#include <string.h>

#include <algorithm>

using namespace emu;

namespace {

// A search pattern in its 11-character form: '*' fills its part with '?'.
void PatternTemplate(std::string_view pattern, uint8_t out[11]) {
    std::string up = DosUpper(std::string(pattern));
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

// Whether a name ("NAME.EXT", "." or "..") matches a template, in the
// name's 11-character form: its base and extension each padded with blanks.
bool NameMatchesTemplate(const uint8_t tpl[11], const char* name, size_t length) {
    // "*.*", the search of every listing, matches every name.
    static const uint8_t kEvery[11] = {'?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?'};
    if (memcmp(tpl, kEvery, sizeof kEvery) == 0) return true;
    uint8_t fcb[11];
    memset(fcb, ' ', sizeof fcb);
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.')) {
        memcpy(fcb, name, length);
    } else {
        const char* dot = (const char*)memchr(name, '.', length);
        const size_t base = dot ? (size_t)(dot - name) : length;
        for (size_t i = 0; i < base && i < 8; ++i) fcb[i] = (uint8_t)name[i];
        if (dot) {
            const size_t ext = length - base - 1;
            for (size_t i = 0; i < ext && i < 3; ++i) fcb[8 + i] = (uint8_t)dot[1 + i];
        }
    }
    for (int i = 0; i < 11; ++i)
        if (tpl[i] != '?' && tpl[i] != fcb[i]) return false;
    return true;
}

bool AttrAccepted(uint8_t attr, uint8_t mask, bool isLabel) {
    if (isLabel) return (mask & kAttrVolume) != 0;
    if (mask == kAttrVolume) return false;
    return (attr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

void FillFound(FindRecord* dta, uint8_t attr, uint16_t time, uint16_t date, uint32_t size,
               const std::string& name) {
    dta->attr = attr;
    dta->time = time;
    dta->date = date;
    dta->size = size;
    memset(dta->name, 0, sizeof dta->name);
    memcpy(dta->name, name.data(), std::min<size_t>(name.size(), 12));
}

// The entries before a directory's own: the volume label in the root, "."
// and ".." elsewhere. True when the one at index is found (into dta).
__attribute__((noinline)) bool SpecialFound(const DiscSource& disc, uint32_t dir, uint16_t index,
                                            const uint8_t* r, FindRecord* dta) {
    std::string name;
    uint8_t attr;
    uint16_t time = 0, date = 0;
    bool isLabel = false;
    if (dir == 0) {
        if (!disc.HasLabel()) return false;
        isLabel = true;
        attr = kAttrVolume;
        std::string l = disc.VolumeLabel().substr(0, 11);
        name = l.size() > 8 ? l.substr(0, 8) + "." + l.substr(8) : l;
    } else {
        const DiscNode& d = disc.Nodes()[dir];
        if (!(d.dots >> index & 1)) return false;   // a disc's directory without it
        name = index == 0 ? "." : "..";
        attr = kAttrDirectory;
        time = d.time;
        date = d.date;
    }
    if (!AttrAccepted(attr, r[12], isLabel)) return false;
    // The label matches as its eleven characters stand, "." and ".." as names.
    if (isLabel ? !MatchTemplate(r + 1, (disc.VolumeLabel() + std::string(11, ' ')).substr(0, 11))
                : !NameMatchesTemplate(r + 1, name.data(), name.size()))
        return false;
    FillFound(dta, attr, time, date, 0, name);
    return true;
}

// The search state in the DTA's reserved bytes:
//   0 drive (1 = A:), 1..11 template, 12 mask, 13..14 next entry,
//   15..18 directory node, 19..20 the disc's generation.
bool FindStep(EmuPc& pc, FindRecord* dta) {
    uint8_t* r = dta->reserved;
    uint8_t drive = (uint8_t)(r[0] - 1);
    if (drive >= 26) return false;
    DiscSource* disc = pc.drives[drive].disc.get();
    if (!disc || pc.drives[drive].kind == EmuDriveKind::Absent) return false;
    uint16_t gen;
    uint32_t dir;
    uint16_t index;
    memcpy(&index, r + 13, 2);
    memcpy(&dir, r + 15, 4);
    memcpy(&gen, r + 19, 2);
    if (gen != pc.impl->generation[drive] || dir >= disc->Nodes().size()) return false;
    const uint8_t mask = r[12];
    const uint32_t specials = dir == 0 ? 1 : 2;
    const std::vector<int32_t>& kids = disc->Children((int32_t)dir);
    for (;; ++index) {
        if (index < specials) {
            if (!SpecialFound(*disc, dir, index, r, dta)) continue;
        } else {
            // A directory's own entries, the common case, without copies.
            const uint32_t k = index - specials;
            if (k >= kids.size()) return false;
            const DiscNode& n = disc->Nodes()[kids[k]];
            if (!AttrAccepted(n.attr, mask, false)) continue;
            if (!NameMatchesTemplate(r + 1, n.name.data(), n.name.size())) continue;
            FillFound(dta, n.attr, n.time, n.date, n.IsDir() ? 0 : n.size, n.name);
        }
        ++index;
        memcpy(r + 13, &index, 2);
        return true;
    }
}

}  // namespace

void DosSetDta(FindRecord* dta) {
    EmuPc& pc = Pc();
    Step(pc);
    pc.impl->dta = dta;
}

uint16_t DosFindFirst(const char* pattern, uint16_t attrMask) {
    EmuPc& pc = Pc();
    Step(pc);
    FindRecord* dta = pc.impl->dta;
    if (!dta) Violation(pc, "find first before the DTA was set");
    DosPath p;
    if (uint16_t err = ParsePath(pc, pattern, p, kSearchPath)) return err == 15 ? 3 : err;
    DiscSource* disc = pc.Disc((char)('A' + p.drive));
    if (!disc) return 3;
    const std::string_view dirPath = p.Full();
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x4E, dirPath, &failed)) return failed;
    if (NotReady(pc, p.drive, 0x4E, &failed)) return failed;
    if (EmuFault* f = MatchFault(pc, p.drive, dirPath, EmuFaultKind::Find)) return FaultCode(pc, *f, 0x4E);
    // A directory whose extent cannot be read lists nothing, not even ".",
    // as the CD-ROM redirector answers; the volume label still comes from
    // the volume descriptor.
    const bool labelOnly = attrMask == kAttrVolume;
    const UnreadablePlace unreadable =
        labelOnly ? UnreadablePlace() : UnreadableAt(pc, p.drive, dirPath);
    if (unreadable.where == kUnreadableItself) return unreadable.Struck(18);
    if (unreadable.where != kReadable) return unreadable.Struck(3);
    int32_t dir = Lookup(*disc, p, p.parts);
    if (dir < 0 || !disc->Nodes()[dir].IsDir()) return 3;
    // A directory that lists nothing answers as its disc says; of a root
    // that lists no more files, the label is still found (it comes from the
    // volume descriptor).
    const DiscAnswer listed = disc->Listing(dir);
    const bool labelStill = labelOnly && dir == 0 && !listed.critical && listed.code == kDosNoMoreFiles;
    if (listed.Failed() && !labelStill) return AnswerOf(pc, listed, 0x4E);
    if (p.lastLength == 0) return 18;
    pc.impl->searchDirs[dta].assign(dirPath.data(), dirPath.size());
    uint8_t* r = dta->reserved;
    memset(r, 0, sizeof dta->reserved);
    r[0] = (uint8_t)(p.drive + 1);
    PatternTemplate(p.Last(), r + 1);
    r[12] = (uint8_t)attrMask;
    uint32_t dir32 = (uint32_t)dir;
    memcpy(r + 15, &dir32, 4);
    memcpy(r + 19, &pc.impl->generation[p.drive], 2);
    if (FindStep(pc, dta)) return 0;
    bool wild = p.Last().find_first_of("*?") != std::string_view::npos;
    return wild ? 18 : 2;
}

uint16_t DosFindNext() {
    EmuPc& pc = Pc();
    Step(pc);
    FindRecord* dta = pc.impl->dta;
    if (!dta) Violation(pc, "find next before the DTA was set");
    if (OneShotDue(pc)) {
        auto dir = pc.impl->searchDirs.find(dta);
        return OneShotFailure(pc, 0x4F, dir == pc.impl->searchDirs.end() ? std::string_view()
                                                                          : std::string_view(dir->second));
    }
    return FindStep(pc, dta) ? 0 : 18;
}
