// Host-directory discs: a directory is listed once, on first use; files are
// read through a host descriptor that DOS open gives (see emu_dos_files.cpp).
#include "platform/emu/emu_host.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

bool LegalChar(char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
        return true;
    default:
        return false;
    }
}

std::string UpperLegal(const std::string& s, size_t limit) {
    std::string r;
    for (char c : s) {
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (LegalChar(c)) r += c;
        if (r.size() == limit) break;
    }
    return r;
}

bool Taken(const std::set<std::string>& taken, const std::string& n) {
    return taken.count(n) != 0;
}

// The name as it stands, when it is a legal 8.3 name; else empty.
std::string FittingName(const std::string& host) {
    const size_t dot = host.find('.');
    const size_t baseLength = dot == std::string::npos ? host.size() : dot;
    if (baseLength == 0 || baseLength > 8) return std::string();
    if (dot != std::string::npos) {
        const size_t extLength = host.size() - dot - 1;
        if (extLength == 0 || extLength > 3 || host.find('.', dot + 1) != std::string::npos)
            return std::string();
    }
    std::string name = host;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == dot) continue;
        char& c = name[i];
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (!LegalChar(c)) return std::string();
    }
    return name;
}

uint16_t DosTimeOf(const struct tm& t) {
    return (uint16_t)((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}
uint16_t DosDateOf(const struct tm& t) {
    int year = t.tm_year + 1900 - 1980;
    if (year < 0) year = 0;
    if (year > 127) year = 127;
    return (uint16_t)((year << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

}  // namespace

namespace {

// What a mangled name is made of: the first six legal characters of the host
// name (leading dots dropped) and the first three of its extension.
void MangleParts(const std::string& hostName, std::string* base, std::string* ext) {
    std::string stripped = hostName;
    while (!stripped.empty() && stripped[0] == '.') stripped.erase(stripped.begin());
    size_t dot = stripped.rfind('.');
    *base = UpperLegal(stripped.substr(0, dot), 6);
    *ext = dot == std::string::npos ? std::string() : UpperLegal(stripped.substr(dot + 1), 3);
    if (base->empty()) *base = "_";
}

std::string MangledName(const std::string& base, const std::string& ext, int n) {
    std::string tail = "~" + std::to_string(n);
    std::string b = base.substr(0, std::min<size_t>(base.size(), 8 - tail.size())) + tail;
    return ext.empty() ? b : b + "." + ext;
}

const int kMangleLimit = 1000000;

}  // namespace

std::string EmuHostShortName(const std::string& hostName, const std::set<std::string>& taken) {
    std::string fit = FittingName(hostName);
    if (!fit.empty() && !Taken(taken, fit)) return fit;
    std::string base, ext;
    MangleParts(hostName, &base, &ext);
    for (int n = 1; n < kMangleLimit; ++n) {
        std::string name = MangledName(base, ext, n);
        if (!Taken(taken, name)) return name;
    }
    return std::string();
}

namespace {

// The DOS time and date of a host modification time. Files of one directory
// mostly share a handful of seconds, and localtime_r is costly, so the
// conversions of recent seconds are kept (each slot holds one exact second).
void DosTimeAndDate(time_t mt, uint16_t* time, uint16_t* date) {
    struct Slot { bool used; time_t second; uint16_t time, date; };
    static Slot slots[64];
    Slot& slot = slots[(uint64_t)mt % 64u];
    if (!slot.used || slot.second != mt) {
        struct tm lt;
        localtime_r(&mt, &lt);
        slot.used = true;
        slot.second = mt;
        slot.time = DosTimeOf(lt);
        slot.date = DosDateOf(lt);
    }
    *time = slot.time;
    *date = slot.date;
}

}  // namespace

namespace {

// The DOS error of a host file that cannot be opened for errno error.
uint16_t OpenErrorOf(int error) {
    switch (error) {
    case ENOENT: case ENOTDIR: case ELOOP: case ENXIO: return 2;
    case EMFILE: case ENFILE: return 4;
    default: return 5;
    }
}

}  // namespace

uint16_t EmuHostOpen(EmuDisc& disc, int32_t node, int flags, int* fd) {
    *fd = -1;
    const EmuNode& n = disc.nodes[node];
    // An entry the listing could not examine is not opened: what it is and
    // how large is unknown. It was noted when listed.
    if (n.examineError) return OpenErrorOf(n.examineError);
    const int got = OpenHostPath(n.hostPath, flags | O_NONBLOCK);
    if (got < 0) {
        const int error = errno;
        // A link listed as a 0-byte file: it opens, and reads as 0 bytes.
        if (error == ELOOP && n.size == 0) {
            struct stat st;
            if (lstat(n.hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return 0;
        }
        disc.Note(EmuNoteKind::Open, node, error);
        return OpenErrorOf(error);
    }
    struct stat st;
    if (fstat(got, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(got);
        disc.Note(EmuNoteKind::Open, node, ENXIO);
        return 2;
    }
    *fd = got;
    return 0;
}

uint16_t EmuHostReadError(EmuDisc& disc, int32_t node, int error) {
    disc.Note(EmuNoteKind::Read, node, error);
    return disc.kind == EmuDriveKind::Cdrom ? 21 : (uint16_t)(150 + kCritReadFault);
}

uint16_t EmuHostWriteError(EmuDisc& disc, int32_t node, int error) {
    disc.Note(EmuNoteKind::Write, node, error);
    return (uint16_t)(150 + kCritWriteFault);
}

namespace {

// The first day DOS knows, 1 January 1980, as a DOS date.
const uint16_t kFirstDosDate = (1 << 5) | 1;

// An entry whose stat failed stays in its directory as a failure of its
// own, where the program meets it: a directory (by the listing's d_type)
// as one whose sectors cannot be read, listing nothing, not even "."; any
// other entry as a read-only file of 1 byte (the program opens only files
// above 0 bytes) that does not open. It carries no time of its own.
void ListUnexamined(EmuDisc& disc, int32_t id, int error) {
    EmuNode& n = disc.nodes[id];
    if (n.IsDir()) {
        n.listed = true;
        n.listError = error;
    } else {
        n.size = 1;
        n.examineError = error;
    }
    n.time = 0;
    n.date = kFirstDosDate;
    disc.Note(EmuNoteKind::Examine, id, error);
}

}  // namespace

void EmuHostList(EmuDisc& disc, int32_t dir) {
    disc.nodes[dir].listed = true;
    const std::string path = disc.nodes[dir].hostPath;
    const HostListing listing =
        disc.readAhead ? disc.readAhead->Take(path) : ReadHostDirectory(path);
    if (listing.error) {
        disc.nodes[dir].listError = listing.error;
        disc.Note(EmuNoteKind::List, dir, listing.error);
        return;
    }
    // Broken off part-way: the entries before the break are the listing,
    // as a CD-ROM directory lists the records before an unreadable sector.
    if (listing.cut) disc.Note(EmuNoteKind::ListCut, dir, listing.cut);
    const std::vector<HostEntry>& order = listing.entries;   // in listing order
    const size_t count = order.size();
    // Names that fit 8.3 keep them; the others are mangled afterwards, so that
    // a mangled name never takes a fitting name's place.
    std::vector<std::string> names(count);
    bool allFit = true;
    for (size_t i = 0; i < count; ++i) {
        names[i] = FittingName(order[i].host);
        // Two fitting names that are the same come one after the other: the
        // listing order sorts by the upper-case name, and a fitting name has
        // no blanks to pad.
        if (names[i].empty() || (i > 0 && names[i] == names[i - 1])) allFit = false;
    }
    if (!allFit) {
        // The first of equal fitting names keeps it. A mangled name takes
        // the lowest free number, as EmuHostShortName gives it; the search
        // for it starts after the last number its base and extension took,
        // since every lower one is taken already (a large directory stays
        // linear).
        std::unordered_set<std::string> taken;
        taken.reserve(count * 2);
        for (size_t i = 0; i < count; ++i)
            if (!names[i].empty() && (order[i].host[0] == '.' || !taken.insert(names[i]).second))
                names[i].clear();
        std::unordered_map<std::string, int> nextNumber;
        for (size_t i = 0; i < count; ++i) {
            if (!names[i].empty()) continue;
            std::string base, ext;
            MangleParts(order[i].host, &base, &ext);   // never the fitting form
            int& n = nextNumber[base + "." + ext];
            for (n = n ? n : 1; n < kMangleLimit; ++n) {
                std::string name = MangledName(base, ext, n);
                if (!taken.count(name)) {
                    names[i] = name;
                    break;
                }
            }
            if (n < kMangleLimit) ++n;
            taken.insert(names[i]);
        }
    }
    if (disc.nodes.capacity() < disc.nodes.size() + count)
        disc.nodes.reserve(std::max(disc.nodes.size() + count, 2 * disc.nodes.capacity()));
    disc.nodes[dir].children.reserve(disc.nodes[dir].children.size() + count);
    for (size_t i = 0; i < count; ++i) {
        const HostEntry& en = order[i];
        const bool isDir = en.isDir;
        uint8_t attr = isDir ? kAttrDirectory
                             : disc.kind == EmuDriveKind::Cdrom ? kAttrReadOnly : kAttrArchive;
        if (en.host[0] == '.') attr |= kAttrHidden;
        int32_t id = disc.AddNode(dir, names[i], attr);
        EmuNode& n = disc.nodes[id];
        n.hostPath.reserve(path.size() + 1 + en.host.size());
        n.hostPath.append(path).append(1, '/').append(en.host);
        if (en.error) {
            ListUnexamined(disc, id, en.error);
            continue;
        }
        n.listed = !isDir;
        n.size = isDir ? 0 : en.size > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)en.size;
        DosTimeAndDate(en.mtime, &n.time, &n.date);
        if (!isDir && en.size > 0xFFFFFFFFll)
            disc.Note(EmuNoteKind::Oversized, id, 0, (uint64_t)en.size);
    }
}
