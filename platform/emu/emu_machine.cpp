// The emulated PC: its machine state, made and taken apart (EmuPc's
// construction and destruction). The machine interface (platform/machine.h)
// over EmuCurrent lives in the rooms beside it: emu_program.cpp, emu_heap.cpp,
// emu_drives.cpp, emu_dos_paths.cpp, emu_dos_search.cpp, emu_dos_files.cpp,
// emu_cdrom.cpp, emu_video.cpp, emu_keyboard.cpp, emu_timer.cpp,
// emu_bda_ports.cpp, emu_chinese.cpp, emu_faults.cpp; what they share is
// emu_machine.h.
#include "platform/emu/emu_machine.h"

#include <string.h>
#include <unistd.h>

using namespace emu;

EmuPc* EmuCurrent = nullptr;

EmuPc::EmuPc() : impl(new Impl) {
    for (int i = 0; i < 2000; ++i) {
        vram[i * 2] = ' ';
        vram[i * 2 + 1] = 0x07;
    }
    memset(palette, 0, sizeof palette);
    memset(bda, 0, sizeof bda);
    bda[0x49] = 3;
    SetWord(*this, kBdaColumns, 80);
    SetWord(*this, kBdaRegenSize, 4096);
    bda[kBdaRowsMinusOne] = 24;
    SetWord(*this, kBdaKeyboardHead, kRingStart);
    SetWord(*this, kBdaKeyboardTail, kRingStart);
    SetWord(*this, 0x80, kRingStart);
    SetWord(*this, 0x82, kRingEnd);
    Drive('C', EmuDriveKind::Fixed);
    currentDrive = 2;
}

EmuPc::~EmuPc() {
    for (OpenFile& f : impl->files)
        f.file.Release();
    if (EmuCurrent == this) EmuCurrent = nullptr;
}
