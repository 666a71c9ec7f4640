// The emulated PC: the keyboard (its buffer in the BIOS data area, the BIOS
// keyboard INT 16h, DOS's keyboard input), typed keys and the triggers that
// type them or press Ctrl-Break.
#include "platform/emu/emu_machine.h"

#include <string.h>

using namespace emu;

namespace {

// Ring offsets count from the start of the BIOS data area: even, from 1Eh up to 3Ch, which makes
// 16 words. Head is the oldest key, tail the next free word, and equal offsets mean empty.
bool RingOffsetOk(uint16_t o) { return o >= kRingStart && o < kRingEnd && (o & 1) == 0; }
// Wraps at the end: after 3Ch comes 1Eh, since 3Eh is already one past the last word.
uint16_t NextOffset(uint16_t o) { return (uint16_t)(o + 2 >= kRingEnd ? kRingStart : o + 2); }

void CheckRing(EmuPc& pc) {
    if (!RingOffsetOk(Word(pc, kBdaKeyboardHead)) || !RingOffsetOk(Word(pc, kBdaKeyboardTail)))
        Violation(pc, "keyboard buffer head or tail outside the ring");
}

// Only looks: the key stays in the ring until TakeKey moves the head. key may be null when just
// the answer matters, and is left alone when nothing waits.
bool KeyWaiting(EmuPc& pc, uint16_t* key) {
    CheckRing(pc);
    uint16_t head = Word(pc, kBdaKeyboardHead);
    if (head == Word(pc, kBdaKeyboardTail)) return false;
    if (key) *key = Word(pc, head);
    return true;
}

// Call only after KeyWaiting said true: an empty ring is not noticed here, and the head would run
// past the tail.
uint16_t TakeKey(EmuPc& pc) {
    uint16_t head = Word(pc, kBdaKeyboardHead);
    uint16_t key = Word(pc, head);
    SetWord(pc, kBdaKeyboardHead, NextOffset(head));
    // Must follow the move of the head, which frees the word that RefillReply can then fill.
    if (!pc.impl->pendingReply.empty()) RefillReply(pc);
    return key;
}

// The code is the row's first scan code plus the place in the row: 's' is second in its row, so
// 1Eh + 1 = 1Fh, and 'S' gives the same from the shifted row.
uint16_t ScanCodeOf(char c) {
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    static const uint8_t starts[] = {0x02, 0x10, 0x1E, 0x2B};
    uint8_t uc = (uint8_t)c;
    if (uc == 0x1B) return 0x01;
    if (uc == '\r') return 0x1C;
    if (uc == 8) return 0x0E;
    if (uc == '\t') return 0x0F;
    if (uc == ' ') return 0x39;
    // Backspace, Tab and Enter also lie in 1..26, so they are answered above. Character 3 becomes
    // 'c', 2Bh + 3 = 2Eh.
    if (uc >= 1 && uc <= 26) return ScanCodeOf((char)('a' + uc - 1));  // Ctrl + letter
    for (int r = 0; r < 4; ++r) {
        const char* a = strchr(rows[r], c);
        // strchr also finds a string's closing zero, so without the test of c a zero character
        // would get 0Eh from the first row.
        if (a && c) return (uint16_t)(starts[r] + (a - rows[r]));
        const char* b = strchr(shifted[r], c);
        if (b && c) return (uint16_t)(starts[r] + (b - shifted[r]));
    }
    return 0;
}

}  // namespace

namespace emu {

void RefillReply(EmuPc& pc) {
    std::vector<uint16_t>& pending = pc.impl->pendingReply;
    size_t used = 0;
    while (used < pending.size() && pc.PushKey(pending[used])) ++used;
    // Drops just what PushKey accepted; the rest keeps its order for the next TakeKey.
    pending.erase(pending.begin(), pending.begin() + (ptrdiff_t)used);
}

}  // namespace emu

// Each key is a word as the BIOS keeps it, scan code high and character low: 'a' is 1E61h. Keys
// that no longer fit are dropped.
void EmuPc::TypeKeys(const std::string& chars) {
    for (char c : chars) PushKey((uint16_t)((ScanCodeOf(c) << 8) | (uint8_t)c));
}

bool EmuPc::PushKey(uint16_t ax) {
    uint16_t tail = Word(*this, kBdaKeyboardTail);
    if (!RingOffsetOk(tail)) return false;
    uint16_t next = NextOffset(tail);
    // One word always stays free, so the ring holds 15 keys: filling the last one would make head
    // and tail equal, which reads as empty.
    if (next == Word(*this, kBdaKeyboardHead)) return false;
    SetWord(*this, tail, ax);
    SetWord(*this, kBdaKeyboardTail, next);
    return true;
}

std::vector<uint16_t> EmuPc::WaitingKeys() const {
    std::vector<uint16_t> keys;
    uint16_t head = Word(*this, kBdaKeyboardHead), tail = Word(*this, kBdaKeyboardTail);
    // The loop ends only on meeting the tail, which an odd or outside offset would prevent.
    if (!RingOffsetOk(head) || !RingOffsetOk(tail)) return keys;
    for (uint16_t o = head; o != tail; o = NextOffset(o)) keys.push_back(Word(*this, o));
    return keys;
}

void EmuPc::ClearKeys() {
    SetWord(*this, kBdaKeyboardHead, kRingStart);
    SetWord(*this, kBdaKeyboardTail, kRingStart);
    // Otherwise the next TakeKey would put the rest of an old reply into the cleared ring.
    impl->pendingReply.clear();
}

void EmuPc::BreakAfterCharWrites(uint32_t k) {
    EmuTrigger t;
    t.afterCharWrites = k;
    t.pressBreak = true;
    triggers.push_back(t);
}

void EmuPc::BreakWhenText(const std::string& text) {
    EmuTrigger t;
    t.whenText = text;
    t.pressBreak = true;
    triggers.push_back(t);
}

void EmuPc::KeysWhenText(const std::string& text, const std::string& chars) {
    EmuTrigger t;
    t.whenText = text;
    for (char c : chars) t.keys.push_back((uint16_t)((ScanCodeOf(c) << 8) | (uint8_t)c));
    triggers.push_back(t);
}

bool DosInputReady() {
    EmuPc& pc = Pc();
    Step(pc);
    // The second half of an extended key counts as input, though the ring may already be empty.
    return pc.impl->dosPendingScan >= 0 || KeyWaiting(pc, nullptr);
}

// An extended key takes two calls: for 4800h the first returns 0 and the second 48h. The scan code
// is held in between, with -1 for none.
uint8_t DosReadCharNoEcho() {
    EmuPc& pc = Pc();
    Step(pc);
    // Comes before the ring, so that a later key cannot slip between the two halves.
    if (pc.impl->dosPendingScan >= 0) {
        uint8_t scan = (uint8_t)pc.impl->dosPendingScan;
        pc.impl->dosPendingScan = -1;
        return scan;
    }
    if (!KeyWaiting(pc, nullptr))
        Violation(pc, "DOS read character with no key waiting: the program would wait forever");
    uint16_t key = TakeKey(pc);
    uint8_t ch = (uint8_t)key;
    if (ch == 0) {
        pc.impl->dosPendingScan = key >> 8;
        return 0;
    }
    if (ch == 3) {   // Ctrl-C: DOS shows ^C and ends the program through INT 23h
        Teletype(pc, '^');
        Teletype(pc, 'C');
        Teletype(pc, '\r');
        Teletype(pc, '\n');
        // Does not return: the run ends with 255 and the caller never gets the 3.
        Unwind(pc, 255);
    }
    return ch;
}

// Gives the whole word at once, so an extended key needs no second call, and Ctrl-C is handed over
// like other keys.
uint16_t BiosReadKey() {
    EmuPc& pc = Pc();
    Step(pc);
    if (!KeyWaiting(pc, nullptr))
        Violation(pc, "BIOS read key with no key waiting: the program would wait forever");
    return TakeKey(pc);
}

bool BiosKeyStatus(uint16_t* key) {
    EmuPc& pc = Pc();
    Step(pc);
    return KeyWaiting(pc, key);
}
