// A disc's data sector as DOS reads a CD: 2,048 bytes. Every sector number
// the disc sources give (an extent's, a mapfile's, a failed read's) counts
// sectors of this size.
#pragma once
#include <stdint.h>

constexpr uint32_t kSector = 2048;

// The sectors that bytes take, the last one in part.
constexpr uint64_t SectorsOf(uint64_t bytes) { return (bytes + kSector - 1) / kSector; }
