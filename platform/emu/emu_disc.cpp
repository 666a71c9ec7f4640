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

namespace {

// The directory and the name's bytes, eight at a time, multiplied in and
// folded to 32 bits.
uint32_t NameHash(int32_t dir, const std::string& name) {
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = ((uint64_t)(uint32_t)dir + name.size()) * k;
    const char* p = name.data();
    size_t left = name.size();
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    if (left > 0) {
        // The last bytes as the low ones of a word; a name of eight or more
        // has them at the top of its last eight bytes, read at once.
        uint64_t w = 0;
        if (name.size() >= 8) {
            memcpy(&w, p + left - 8, 8);
            w >>= 8 * (8 - left);
        } else {
            while (left > 0) w = (w << 8) | (uint8_t)p[--left];
        }
        h = (h ^ w) * k;
    }
    h ^= h >> 32;
    return (uint32_t)(h * k >> 32);
}

// The index is probed linearly from the slot of the hash and kept at most half
// full, so that a probe soon meets an empty slot (node -1).
// The slot of the entry, or the empty one where its probe ends (the index
// not empty).
size_t Probe(const EmuDisc& disc, int32_t dir, const std::string& name, uint32_t hash) {
    const size_t mask = disc.index.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const std::pair<int32_t, uint32_t>& slot = disc.index[s];
        if (slot.first < 0) return s;
        if (slot.second != hash) continue;
        const EmuNode& n = disc.nodes[slot.first];
        if (n.parent == dir && n.name == name) return s;
    }
}

int32_t Indexed(const EmuDisc& disc, int32_t dir, const std::string& name, uint32_t hash) {
    if (disc.index.empty()) return -1;
    return disc.index[Probe(disc, dir, name, hash)].first;
}

void PutSlot(std::vector<std::pair<int32_t, uint32_t>>& index, int32_t node, uint32_t hash) {
    const size_t mask = index.size() - 1;
    size_t s = hash & mask;
    while (index[s].first >= 0) s = (s + 1) & mask;
    index[s] = std::make_pair(node, hash);
}

// The index at `slots` slots (a power of two), its entries put again.
void GrowIndex(std::vector<std::pair<int32_t, uint32_t>>& index, size_t slots) {
    std::vector<std::pair<int32_t, uint32_t>> old(slots, std::make_pair(-1, 0u));
    old.swap(index);
    for (const auto& slot : old)
        if (slot.first >= 0) PutSlot(index, slot.first, slot.second);
}

}  // namespace

void EmuDisc::Reserve(size_t entries) {
    if (entries > nodes.capacity()) nodes.reserve(entries);
    size_t slots = std::max<size_t>(64, index.size());
    while (slots < 2 * entries) slots *= 2;
    if (slots > index.size()) GrowIndex(index, slots);
}

int32_t EmuDisc::AddNode(int32_t parent, std::string name, uint8_t attr, int32_t* earlier) {
    const int32_t id = (int32_t)nodes.size();
    const uint32_t hash = NameHash(parent, name);
    nodes.emplace_back();
    EmuNode& n = nodes.back();
    n.name = std::move(name);
    n.attr = attr;
    n.parent = parent;
    n.time = (12 << 11) | (0 << 5);           // 12:00:00
    n.date = ((2000 - 1980) << 9) | (1 << 5) | 1;  // 2000-01-01
    nodes[parent].children.push_back(id);
    // Of two entries with the same name, a lookup finds the first, as DOS
    // finds the first matching entry: a later one is not indexed.
    // The probe that finds no earlier one ends at the slot for this one,
    // unless the index has to grow first.
    if (earlier) *earlier = -1;
    if (!index.empty()) {
        const size_t s = Probe(*this, parent, nodes[id].name, hash);
        if (index[s].first >= 0) {
            if (earlier) *earlier = index[s].first;
            return id;
        }
        if (2 * (indexed + 1) <= index.size()) {
            index[s] = std::make_pair(id, hash);
            ++indexed;
            return id;
        }
    }
    GrowIndex(index, std::max<size_t>(64, 2 * index.size()));
    PutSlot(index, id, hash);
    ++indexed;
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
    return Indexed(*this, dir, upperName, NameHash(dir, upperName));
}

std::string EmuDisc::PathOf(int32_t node) const {
    std::string path;
    for (int32_t n = node; n > 0; n = nodes[n].parent)
        path = nodes[n].name + (path.empty() ? "" : "\\") + path;
    return path;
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

// One note per node and kind: a file read at every level and by the speed
// test fails more than once.
void EmuDisc::Note(EmuNoteKind kind, int32_t node, int error, uint64_t size, std::string detail) {
    for (const EmuDiscNote& n : notes)
        if (n.kind == kind && n.node == node) return;
    notes.push_back(EmuDiscNote{kind, node, error, size, std::move(detail)});
}

EmuDisc& EmuDisc::Label(const std::string& name) {
    label = Upper(name);
    hasLabel = true;
    return *this;
}
