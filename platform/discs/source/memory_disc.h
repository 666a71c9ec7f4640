// In-memory discs: trees that tests and the runner describe, file by file,
// each file's bytes either given or a deterministic pattern, so that files of
// any size take no memory. Paths given to the builders are relative to the
// root ("SUB\\X.BIN", '/' as well); missing parent directories are created;
// a path through a file, or a name taken by an entry of the other kind, adds
// nothing.
#pragma once
#include <stdint.h>

#include <string>
#include <unordered_map>

#include "platform/discs/source/disc_source.h"

// The byte at a given offset of a file whose content is not given:
// (offset * 7) ^ (offset >> 9) ^ (offset >> 17), its low byte.
uint8_t DiscPatternByte(uint32_t offset);
// count pattern bytes from offset on into dst.
void DiscPatternFill(uint8_t* dst, uint32_t offset, uint32_t count);

class MemoryDisc : public DiscSource {
public:
    MemoryDisc& Dir(const std::string& path, uint8_t attr = 0);
    MemoryDisc& File(const std::string& path, uint32_t size, uint8_t attr = 0);
    MemoryDisc& File(const std::string& path, const std::string& bytes, uint8_t attr = 0);
    MemoryDisc& Label(const std::string& name);

    // The bytes of a file given them, or written; nullptr for a pattern file.
    const std::string* Content(int32_t node) const;

    DiscAnswer Create(int32_t parent, int32_t node, const std::string& name, const std::string& given,
                      uint8_t attr, DiscFile* file) override;

protected:
    DiscAnswer ReadNode(int32_t node, uint32_t pos, uint8_t* dst, uint32_t count) override;
    DiscAnswer WriteNode(int32_t node, uint32_t pos, const void* data, uint16_t count,
                         uint16_t* written) override;
    void Emptied(int32_t node) override;

private:
    std::unordered_map<int32_t, std::string> content_;   // files with bytes of their own
};
