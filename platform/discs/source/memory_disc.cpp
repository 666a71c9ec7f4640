// In-memory discs (see memory_disc.h).
#include "platform/discs/source/memory_disc.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/dos_rules/dos_names.h"

uint8_t DiscPatternByte(uint32_t offset) {
    return (uint8_t)((offset * 7u) ^ (offset >> 9) ^ (offset >> 17));
}

// Within each 512-byte run the shifted terms are one mask, and the low
// byte of offset * 7 repeats every 256 bytes: each run is a copy from a
// table of those low bytes, then the mask over it, eight bytes at a time.
void DiscPatternFill(uint8_t* dst, uint32_t offset, uint32_t count) {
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

namespace {

// Larger than this, a pattern file is not made into bytes to be written.
const uint32_t kMostWritten = 64u << 20;

}  // namespace

// A file holds no entries: a path through one adds nothing, and neither does
// a directory or file whose name is taken by an entry of the other kind.
MemoryDisc& MemoryDisc::Dir(const std::string& path, uint8_t attr) {
    int32_t cur = 0;
    for (const std::string& part : DiscPathParts(path)) {
        std::string name = DosUpper(part);
        int32_t next = ChildNamed(cur, name);
        if (next >= 0 && !Nodes()[next].IsDir()) return *this;
        if (next < 0) next = AddNode(cur, name, kAttrDirectory);
        cur = next;
    }
    if (cur != 0) NodeAt(cur).attr = (uint8_t)(kAttrDirectory | attr);
    return *this;
}

MemoryDisc& MemoryDisc::File(const std::string& path, uint32_t size, uint8_t attr) {
    std::vector<std::string> parts = DiscPathParts(path);
    if (parts.empty()) return *this;
    std::string name = DosUpper(parts.back());
    parts.pop_back();
    std::string dir;
    for (const std::string& p : parts) dir += p + "\\";
    Dir(dir);
    int32_t parent = Find(dir);
    if (parent < 0 || !Nodes()[parent].IsDir()) return *this;
    int32_t id = ChildNamed(parent, name);
    if (id >= 0 && Nodes()[id].IsDir()) return *this;
    if (id < 0) id = AddNode(parent, name, attr);
    DiscNode& n = NodeAt(id);
    n.attr = attr;
    n.size = size;
    content_.erase(id);
    return *this;
}

MemoryDisc& MemoryDisc::File(const std::string& path, const std::string& bytes, uint8_t attr) {
    File(path, (uint32_t)bytes.size(), attr);
    int32_t id = Find(path);
    if (id < 0 || Nodes()[id].IsDir()) return *this;
    content_[id] = bytes;
    return *this;
}

MemoryDisc& MemoryDisc::Label(const std::string& name) {
    SetLabel(DosUpper(name));
    return *this;
}

const std::string* MemoryDisc::Content(int32_t node) const {
    const auto it = content_.find(node);
    return it == content_.end() ? nullptr : &it->second;
}

DiscAnswer MemoryDisc::Create(int32_t parent, int32_t node, const std::string& name, const std::string&,
                              uint8_t attr, DiscFile* file) {
    if (node < 0) node = AddNode(parent, name, 0);
    Empty(node, attr);
    file->node = node;
    file->fd = -1;
    return DiscDone();
}

void MemoryDisc::Emptied(int32_t node) { content_[node].clear(); }

DiscAnswer MemoryDisc::ReadNode(int32_t node, uint32_t pos, uint8_t* dst, uint32_t count) {
    const auto it = content_.find(node);
    if (it == content_.end()) {
        DiscPatternFill(dst, pos, count);
        return DiscDone();
    }
    // What the bytes hold; a file the host wrote holds none here.
    const std::string& bytes = it->second;
    const size_t held = pos < bytes.size() ? std::min<size_t>(count, bytes.size() - pos) : 0;
    if (held) memcpy(dst, bytes.data() + pos, held);
    memset(dst + held, 0, count - held);
    return DiscDone();
}

DiscAnswer MemoryDisc::WriteNode(int32_t node, uint32_t pos, const void* data, uint16_t count,
                                 uint16_t* written) {
    DiscNode& n = NodeAt(node);
    auto it = content_.find(node);
    if (it == content_.end()) {   // a pattern file becomes a file with bytes
        if (n.size > kMostWritten) return DiscError(kDosAccessDenied);
        std::string bytes(n.size, '\0');
        if (n.size) DiscPatternFill((uint8_t*)&bytes[0], 0, n.size);
        it = content_.emplace(node, std::move(bytes)).first;
    }
    std::string& bytes = it->second;
    if (count == 0) {
        bytes.resize(pos);
    } else {
        if (bytes.size() < (size_t)pos + count) bytes.resize((size_t)pos + count);
        memcpy(&bytes[pos], data, count);
    }
    n.size = (uint32_t)bytes.size();
    *written = count;
    return DiscDone();
}
