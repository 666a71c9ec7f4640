// Host-directory discs: a directory is listed once, on first use; files are
// read through a host descriptor that DOS open gives (see emu_pc.cpp).
#include "platform/emu/emu_host.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

bool LegalChar(char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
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
    size_t dot = host.find('.');
    std::string base = host.substr(0, dot), ext;
    if (dot != std::string::npos) {
        ext = host.substr(dot + 1);
        if (ext.empty() || ext.find('.') != std::string::npos) return std::string();
    }
    if (base.empty() || base.size() > 8 || ext.size() > 3) return std::string();
    std::string b = UpperLegal(base, 8), e = UpperLegal(ext, 3);
    if (b.size() != base.size() || e.size() != ext.size()) return std::string();
    return e.empty() ? b : b + "." + e;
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

namespace {

// Compares two texts as if the shorter were filled up with blanks.
int ComparePadded(const std::string& a, const std::string& b) {
    size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = i < a.size() ? (unsigned char)a[i] : ' ';
        unsigned char cb = i < b.size() ? (unsigned char)b[i] : ' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

std::string UpperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

}  // namespace

bool EmuHostNameBefore(const std::string& a, const std::string& b) {
    size_t da = a.find('.'), db = b.find('.');
    std::string baseA = UpperCase(a.substr(0, da)), baseB = UpperCase(b.substr(0, db));
    if (int c = ComparePadded(baseA, baseB)) return c < 0;
    std::string extA = da == std::string::npos ? std::string() : UpperCase(a.substr(da + 1));
    std::string extB = db == std::string::npos ? std::string() : UpperCase(b.substr(db + 1));
    if (int c = ComparePadded(extA, extB)) return c < 0;
    return a < b;
}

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

void EmuHostList(EmuDisc& disc, int32_t dir) {
    disc.nodes[dir].listed = true;
    std::string path = disc.nodes[dir].hostPath;
    DIR* d = opendir(path.c_str());
    if (!d) {
        disc.nodes[dir].listError = errno ? errno : EIO;
        return;
    }
    struct Entry { std::string host; struct stat st; };
    std::vector<Entry> entries;
    while (struct dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        Entry en;
        en.host = e->d_name;
        if (stat((path + "/" + en.host).c_str(), &en.st) != 0) continue;
        if (!S_ISDIR(en.st.st_mode) && !S_ISREG(en.st.st_mode)) continue;
        entries.push_back(en);
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return EmuHostNameBefore(a.host, b.host); });
    // Names that fit 8.3 keep them; the others are mangled afterwards, so that
    // a mangled name never takes a fitting name's place. A mangled name takes
    // the lowest free number, as EmuHostShortName gives it; the search for it
    // starts after the last number its base and extension took, since every
    // lower one is taken already (a large directory stays linear).
    std::vector<std::string> names(entries.size());
    std::unordered_set<std::string> taken;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string fit = FittingName(entries[i].host);
        if (!fit.empty() && entries[i].host[0] != '.' && taken.insert(fit).second)
            names[i] = fit;
    }
    std::unordered_map<std::string, int> nextNumber;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!names[i].empty()) continue;
        std::string base, ext;
        MangleParts(entries[i].host, &base, &ext);   // never the fitting form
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
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& en = entries[i];
        bool isDir = S_ISDIR(en.st.st_mode);
        uint8_t attr = isDir ? kAttrDirectory
                             : disc.kind == EmuDriveKind::Cdrom ? kAttrReadOnly : kAttrArchive;
        if (en.host[0] == '.') attr |= kAttrHidden;
        int32_t id = disc.AddNode(dir, names[i], attr);
        EmuNode& n = disc.nodes[id];
        n.hostPath = path + "/" + en.host;
        n.listed = !isDir;
        n.size = isDir ? 0 : en.st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)en.st.st_size;
        struct tm lt;
        time_t mt = en.st.st_mtime;
        localtime_r(&mt, &lt);
        n.time = DosTimeOf(lt);
        n.date = DosDateOf(lt);
    }
}
