// Discs of the emulated PC: in-memory trees that tests describe, and host
// directories read lazily (a directory is listed on first use).
#include "platform/emu/emu_pc.h"
#include "platform/emu/emu_host.h"
#include "platform/emu/emu_iso.h"

#include <string.h>

#include <algorithm>

namespace {

std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return r;
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

}  // namespace

uint8_t EmuPatternByte(uint32_t offset) {
    return (uint8_t)((offset * 7u) ^ (offset >> 9) ^ (offset >> 17));
}

// Within each 512-byte run the shifted terms are one mask, and the low
// byte of offset * 7 repeats every 256 bytes: each run is a copy from a
// table of those low bytes, then the mask over it, eight bytes at a time.
void EmuPatternFill(uint8_t* dst, uint32_t offset, uint32_t count) {
    struct Table {
        uint8_t bytes[768];
        Table() {
            for (uint32_t k = 0; k < sizeof bytes; ++k) bytes[k] = (uint8_t)(k * 7u);
        }
    };
    static const Table table;
    const uint8_t* times7 = table.bytes;
    while (count > 0) {
        const uint32_t run = std::min<uint32_t>(count, 512 - (offset & 511));
        const uint8_t mask = (uint8_t)((offset >> 9) ^ (offset >> 17));
        memcpy(dst, times7 + (offset & 255), run);
        const uint64_t wide = mask * 0x0101010101010101ull;
        uint32_t i = 0;
        for (; i + 8 <= run; i += 8) {
            uint64_t w;
            memcpy(&w, dst + i, 8);
            w ^= wide;
            memcpy(dst + i, &w, 8);
        }
        for (; i < run; ++i) dst[i] ^= mask;
        dst += run;
        offset += run;
        count -= run;
    }
}

EmuDisc::EmuDisc() {
    EmuNode root;
    root.attr = kAttrDirectory;
    nodes.push_back(root);
}

int32_t EmuDisc::AddNode(int32_t parent, const std::string& name, uint8_t attr) {
    EmuNode n;
    n.name = name;
    n.attr = attr;
    n.parent = parent;
    n.time = (12 << 11) | (0 << 5);           // 12:00:00
    n.date = ((2000 - 1980) << 9) | (1 << 5) | 1;  // 2000-01-01
    nodes.push_back(std::move(n));
    int32_t id = (int32_t)nodes.size() - 1;
    nodes[parent].children.push_back(id);
    // A directory's entries mostly come in order, each after every key so far.
    // Of two entries with the same name, a lookup finds the first, as DOS
    // finds the first matching entry.
    index.emplace_hint(index.end(), std::make_pair(parent, name), id);
    return id;
}

const std::vector<int32_t>& EmuDisc::Children(int32_t dir) {
    if (!nodes[dir].listed) {
        if (iso) EmuIsoList(*this, dir);
        else EmuHostList(*this, dir);
    }
    return nodes[dir].children;
}

int32_t EmuDisc::ChildNamed(int32_t dir, const std::string& upperName) {
    Children(dir);
    auto it = index.find(std::make_pair(dir, upperName));
    return it == index.end() ? -1 : it->second;
}

int32_t EmuDisc::Find(const std::string& path) {
    int32_t cur = 0;
    for (const std::string& part : SplitPath(path)) {
        if (!nodes[cur].IsDir()) return -1;
        cur = ChildNamed(cur, Upper(part));
        if (cur < 0) return -1;
    }
    return cur;
}

// A file holds no entries: a path through one adds nothing, and neither does
// a directory or file whose name is taken by an entry of the other kind.
EmuDisc& EmuDisc::Dir(const std::string& path, uint8_t attr) {
    int32_t cur = 0;
    for (const std::string& part : SplitPath(path)) {
        std::string name = Upper(part);
        int32_t next = ChildNamed(cur, name);
        if (next >= 0 && !nodes[next].IsDir()) return *this;
        if (next < 0) next = AddNode(cur, name, kAttrDirectory);
        cur = next;
    }
    if (cur != 0) nodes[cur].attr = (uint8_t)(kAttrDirectory | attr);
    return *this;
}

EmuDisc& EmuDisc::File(const std::string& path, uint32_t size, uint8_t attr) {
    std::vector<std::string> parts = SplitPath(path);
    if (parts.empty()) return *this;
    std::string name = Upper(parts.back());
    parts.pop_back();
    std::string dir;
    for (const std::string& p : parts) dir += p + "\\";
    Dir(dir);
    int32_t parent = Find(dir);
    if (parent < 0 || !nodes[parent].IsDir()) return *this;
    int32_t id = ChildNamed(parent, name);
    if (id >= 0 && nodes[id].IsDir()) return *this;
    if (id < 0) id = AddNode(parent, name, attr);
    EmuNode& n = nodes[id];
    n.attr = attr;
    n.size = size;
    n.hasContent = false;
    n.content.clear();
    return *this;
}

EmuDisc& EmuDisc::File(const std::string& path, const std::string& bytes, uint8_t attr) {
    File(path, (uint32_t)bytes.size(), attr);
    int32_t id = Find(path);
    if (id < 0 || nodes[id].IsDir()) return *this;
    nodes[id].hasContent = true;
    nodes[id].content = bytes;
    return *this;
}

EmuDisc& EmuDisc::Label(const std::string& name) {
    label = Upper(name);
    hasLabel = true;
    return *this;
}
