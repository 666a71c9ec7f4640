// The emulated PC: the heap and far memory.
#include "platform/emu/emu_machine.h"

#include <string.h>

using namespace emu;

namespace emu {

// The checks before the return rely on Violation not coming back, since the iterator may be the
// end. An empty access exactly at the end of a block passes. FarRead and FarWrite pass 16-bit
// values, so their sum cannot wrap.
FarBytes& Block(EmuPc& pc, FarBlock block, uint32_t offset, uint32_t count,
                            const char* what) {
    auto it = pc.heapBlocks.find(block);
    if (block == 0 || it == pc.heapBlocks.end())
        Violation(pc, std::string(what) + " on far block " + std::to_string(block) +
                          ", which is not allocated");
    if (offset + count > it->second.size())
        Violation(pc, std::string(what) + " past the end of far block " + std::to_string(block) +
                          " (" + std::to_string(offset) + "+" + std::to_string(count) + " > " +
                          std::to_string(it->second.size()) + ")");
    return it->second;
}

}  // namespace emu

uint32_t EmuPc::HeapUsed() const {
    uint32_t used = 0;
    // Each block is charged in whole units of 16 bytes: 17 bytes count as 32.
    for (const auto& b : heapBlocks) used += (uint32_t)((b.second.size() + 15) & ~15u);
    return used;
}

FarBlock HeapAllocate(uint16_t bytes) {
    EmuPc& pc = Pc();
    Step(pc);
    uint32_t need = ((uint32_t)bytes + 15) & ~15u;
    // Counted before any refusal, so failed requests also advance the number that the one-shot
    // failure is compared with, starting at 1.
    const uint32_t n = ++pc.counts.heapRequests;
    if (pc.oneShot.heapRequest == n && !pc.oneShot.struck) {
        pc.oneShot.struck = true;
        return 0;
    }
    if (pc.HeapUsed() + need > pc.heapLimit) return 0;
    // The search goes on from the last number given, so a block just released does not get its
    // number back at once. Zero is skipped because it means failure.
    FarBlock id = pc.impl->nextBlock;
    while (id == 0 || pc.heapBlocks.count(id)) ++id;
    pc.impl->nextBlock = (FarBlock)(id + 1);
    // The block keeps the exact requested size, zero-filled, so Block catches an access into the
    // rounding that only the heap limit counts.
    pc.heapBlocks[id].assign(bytes, 0);
    pc.allocations.push_back(std::make_pair(id, bytes));
    return id;
}

void HeapRelease(FarBlock block) {
    EmuPc& pc = Pc();
    Step(pc);
    auto it = pc.heapBlocks.find(block);
    if (block == 0 || it == pc.heapBlocks.end())
        Violation(pc, "release of far block " + std::to_string(block) + ", which is not allocated");
    pc.heapBlocks.erase(it);
    pc.releases.push_back(block);
}

uint32_t HeapLargestFree() {
    EmuPc& pc = Pc();
    uint32_t used = pc.HeapUsed();
    return used >= pc.heapLimit ? 0 : pc.heapLimit - used;
}

void FarRead(FarBlock block, uint16_t offset, void* dst, uint16_t count) {
    EmuPc& pc = Pc();
    FarBytes& b = Block(pc, block, offset, count, "far read");
    // An empty block may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count) memcpy(dst, b.data() + offset, count);
}

void FarWrite(FarBlock block, uint16_t offset, const void* src, uint16_t count) {
    EmuPc& pc = Pc();
    FarBytes& b = Block(pc, block, offset, count, "far write");
    if (count) memcpy(b.data() + offset, src, count);
}
