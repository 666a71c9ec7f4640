// Host names as a CD made from the tree shows them (see host_names.h).
#include "platform/discs/host_tree/host_names.h"

#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos_rules/dos_names.h"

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
        c = DosUpper(c);
        if (LegalChar(c)) r += c;
        if (r.size() == limit) break;
    }
    return r;
}

// The name as it stands, upper case, when it is a legal 8.3 name; else empty.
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
        c = DosUpper(c);
        if (!LegalChar(c)) return std::string();
    }
    return name;
}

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

// Compares two texts as if the shorter were filled up with blanks.
int ComparePadded(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    if (int c = memcmp(a.data(), b.data(), common)) return c < 0 ? -1 : 1;
    // The longer one's rest against the blanks that fill up the shorter.
    const std::string& longer = a.size() > b.size() ? a : b;
    const int sign = a.size() > b.size() ? 1 : -1;
    for (size_t i = common; i < longer.size(); ++i) {
        const unsigned char c = (unsigned char)longer[i];
        if (c != ' ') return c > ' ' ? sign : -sign;
    }
    return 0;
}

}  // namespace

std::vector<std::string> HostShortNames(const std::vector<std::string>& hostNames) {
    const size_t count = hostNames.size();
    std::vector<std::string> names(count);
    bool allFit = true;
    for (size_t i = 0; i < count; ++i) {
        names[i] = FittingName(hostNames[i]);
        // Two fitting names that are the same come one after the other: the
        // listing order sorts by the upper-case name, and a fitting name has
        // no blanks to pad.
        if (names[i].empty() || (i > 0 && names[i] == names[i - 1])) allFit = false;
    }
    if (allFit) return names;
    // The first of equal fitting names keeps it. A mangled name takes the
    // lowest free number; the search for it starts after the last number its
    // base and extension took, since every lower one is taken already (a
    // large directory stays linear).
    std::unordered_set<std::string> taken;
    taken.reserve(count * 2);
    for (size_t i = 0; i < count; ++i)
        if (!names[i].empty() && !taken.insert(names[i]).second) names[i].clear();
    std::unordered_map<std::string, int> nextNumber;
    for (size_t i = 0; i < count; ++i) {
        if (!names[i].empty()) continue;
        std::string base, ext;
        MangleParts(hostNames[i], &base, &ext);   // never the fitting form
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
    return names;
}

void HostSortKeys(const std::string& host, std::string* base, std::string* ext) {
    const size_t dot = host.find('.');
    base->assign(host, 0, dot);
    if (dot != std::string::npos) ext->assign(host, dot + 1, std::string::npos);
    else ext->clear();
    *base = DosUpper(std::move(*base));
    *ext = DosUpper(std::move(*ext));
}

bool HostKeysBefore(const std::string& baseA, const std::string& extA, const std::string& hostA,
                    const std::string& baseB, const std::string& extB, const std::string& hostB) {
    if (int c = ComparePadded(baseA, baseB)) return c < 0;
    if (int c = ComparePadded(extA, extB)) return c < 0;
    return hostA < hostB;
}

bool HostNameBefore(const std::string& a, const std::string& b) {
    std::string baseA, extA, baseB, extB;
    HostSortKeys(a, &baseA, &extA);
    HostSortKeys(b, &baseB, &extB);
    return HostKeysBefore(baseA, extA, a, baseB, extB, b);
}
