// The emulated PC: the BIOS data area (segment 0040h) and the I/O ports
// (the keyboard controller on ports 60h and 64h).
#include "platform/emu/emu_machine.h"

#include <string.h>

using namespace emu;

namespace {

// A write into the keyboard buffer's state replaces the buffer: whatever the
// resident system still had to deliver is dropped.
void NoteBdaWrite(EmuPc& pc, uint16_t offset, uint16_t count) {
    if (offset < kRingEnd && offset + count > kBdaKeyboardHead) pc.impl->pendingReply.clear();
}

// The fields the machine keeps elsewhere, brought into the data area for a
// read that covers them: the tick count (the host's clock asked only then)
// and the cursor.
inline void SyncBda(EmuPc& pc, uint32_t offset, uint32_t count) {
    const uint32_t end = offset + count;
    if (offset < 0x70 && end > 0x6C) {
        if (pc.realTime) pc.ticks = HostTicks();
        memcpy(&pc.bda[0x6C], &pc.ticks, 4);
    }
    if (offset < 0x52 && end > 0x50) {
        pc.bda[0x50] = pc.cursorColumn;
        pc.bda[0x51] = pc.cursorRow;
    }
}
[[noreturn]] __attribute__((noinline, cold)) void PastTheArea(EmuPc& pc, const char* what) {
    Violation(pc, std::string(what) + " past the BIOS data area");
}
// The clock and the keyboard are read here many times a second: the checks
// are inline, their violation out of the way.
inline void CheckBda(EmuPc& pc, uint32_t offset, uint32_t count, const char* what) {
    if (offset + count > sizeof pc.bda) PastTheArea(pc, what);
}
// A read of the keyboard buffer's head is a look at the keyboard: the sweep
// may have Esc typed just before it.
inline void NoteKeyPoll(EmuPc& pc, uint16_t offset) {
    if (offset != kBdaKeyboardHead) return;
    const uint32_t n = ++pc.counts.keyPolls;
    if (pc.oneShot.keyPoll == n && !pc.oneShot.struck) {
        pc.oneShot.struck = true;
        pc.TypeKeys("\x1b");
    }
}

}  // namespace

uint8_t BdaReadByte(uint16_t offset) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, 1, "BIOS data area read");
    SyncBda(pc, offset, 1);
    return pc.bda[offset];
}

void BdaWriteByte(uint16_t offset, uint8_t value) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, 1, "BIOS data area write");
    NoteBdaWrite(pc, offset, 1);
    pc.bda[offset] = value;
}

uint16_t BdaReadWord(uint16_t offset) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, 2, "BIOS data area read");
    NoteKeyPoll(pc, offset);
    SyncBda(pc, offset, 2);
    return Word(pc, offset);
}

void BdaRead(uint16_t offset, void* dst, uint16_t count) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, count, "BIOS data area read");
    NoteKeyPoll(pc, offset);
    SyncBda(pc, offset, count);
    // The tick count and the keyboard buffer's ends, the reads made most
    // often, are four bytes: a copy of a known size is a single move.
    if (count == 4) memcpy(dst, &pc.bda[offset], 4);
    else memcpy(dst, &pc.bda[offset], count);
}

void BdaWrite(uint16_t offset, const void* src, uint16_t count) {
    EmuPc& pc = Pc();
    CheckBda(pc, offset, count, "BIOS data area write");
    NoteBdaWrite(pc, offset, count);
    memcpy(&pc.bda[offset], src, count);
}

void PortWrite(uint16_t port, uint8_t value) {
    EmuPc& pc = Pc();
    Step(pc);
    pc.portWrites.push_back(std::make_pair(port, value));
    if (port != 0x60) return;
    EmuPc::Impl& im = *pc.impl;
    if (pc.kbcStuck || im.kbcBusyLeft > 0) ++pc.kbcWritesWhileBusy;
    if (pc.kbcStuck) return;
    im.kbcBusyLeft = pc.kbcBusyReads;
    im.kbcAckLeft = 0;
    im.kbcAckArmed = true;
}

namespace {
const uint8_t kKbcStatusIdle = 0x14;   // system flag, keyboard not inhibited
const uint8_t kKbcInputFull = 0x02, kKbcOutputFull = 0x01;
}  // namespace

uint8_t PortRead(uint16_t port) {
    EmuPc& pc = Pc();
    Step(pc);
    if (port == 0x60) return 0xFA;   // the keyboard's acknowledgement
    if (port != 0x64) return 0xFF;
    EmuPc::Impl& im = *pc.impl;
    if (pc.kbcStuck) return kKbcStatusIdle | kKbcInputFull;
    if (im.kbcBusyLeft > 0) {
        --im.kbcBusyLeft;
        return kKbcStatusIdle | kKbcInputFull;
    }
    if (im.kbcAckArmed) {
        im.kbcAckArmed = false;
        im.kbcAckLeft = pc.kbcAckReads;
        if (im.kbcAckLeft == 0) pc.bda[0x97] |= 0x10;
    }
    if (im.kbcAckLeft > 0) {
        // The BIOS keyboard handler takes the byte after the last of these reads.
        if (--im.kbcAckLeft == 0) pc.bda[0x97] |= 0x10;
        return kKbcStatusIdle | kKbcOutputFull;
    }
    return kKbcStatusIdle;
}
