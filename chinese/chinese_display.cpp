// A resident Chinese display system: found at start-up by two video-service
// queries that only such a system answers, then set up with commands written
// as ESC-prefixed character writes through BIOS function 09h.
#include "chinese/chinese_display.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "services/clock.h"

uint8_t ChineseMode RUN_STORAGE;

namespace {

// The BIOS keyboard buffer state at 0040:001A: head, tail and the ring of
// 16 key words.
const uint16_t KeyboardStateBytes = 36;
uint8_t SavedKeyboard[KeyboardStateBytes] RUN_STORAGE;

const uint8_t MaxReplyKeys = 20;

}  // namespace

void DetectChineseDisplay() {
    const uint16_t dx = BiosQuery91();
    if (dx == 0xC000 || dx == 0x4000) {
        ChineseMode = 2;
        return;
    }
    if (BiosQueryCC00() != 0) ChineseMode = 1;
}

// Function 09h leaves the cursor where it is, so the whole command goes to
// one screen cell; the resident system reads it from the stream of writes.
void SendChineseCommand(const Text& command) {
    BiosWriteCharAttr(0x1B, 0x07);
    for (int i = 0; i < command.len; ++i) BiosWriteCharAttr((uint8_t)command.text[i], 0x07);
}

void SaveKeyboardBuffer() {
    BdaRead(kBdaKeyboardHead, SavedKeyboard, KeyboardStateBytes);
    FlushKeys();
}

void RestoreKeyboardBuffer() {
    BdaWrite(kBdaKeyboardHead, SavedKeyboard, KeyboardStateBytes);
}

void ResetChineseDisplay() {
    if (ChineseMode == 2) {
        ConsoleClear();
        SendChineseCommand(MakeText("W0,0,15W2,0,15;"));
    } else if (ChineseMode == 1) {
        SaveKeyboardBuffer();
        SendChineseCommand(MakeText("(RES)"));
        if (ConsoleKeyPressed()) {
            // The reply is read and dropped; the restore below removes any rest.
            for (uint8_t keys = 0; keys < MaxReplyKeys && ConsoleKeyPressed(); ++keys)
                ReadKeyText();
            ConsoleClear();
            SendChineseCommand(MakeText("(DOT 0,0,0,15)"));
            SendChineseCommand(MakeText("(DOT 2,0,0,15)"));
        }
        RestoreKeyboardBuffer();
    }
}
