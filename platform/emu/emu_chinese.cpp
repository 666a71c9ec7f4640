// The emulated PC: a resident Chinese display system: its commands in the
// character writes, its reply keys, its answers to the video BIOS queries.
#include "platform/emu/emu_machine.h"

using namespace emu;

namespace {

void ResidentCommandDone(EmuPc& pc) {
    pc.impl->capturing = false;
    pc.chineseCommands.push_back(pc.impl->command);
    if (pc.chineseDialect == 1 && pc.impl->command == "(RES)") {
        pc.impl->pendingReply = pc.resReply;
        RefillReply(pc);
    }
}

}  // namespace

namespace emu {

bool ResidentTakes(EmuPc& pc, uint8_t ch) {
    if (!pc.chineseDialect) return false;
    EmuPc::Impl& im = *pc.impl;
    if (!im.capturing) {
        if (ch != 0x1B) return false;
        im.capturing = true;
        im.command.clear();
        return true;
    }
    if (ch == '\r' || im.command.size() >= 200) {   // not a command after all
        ResidentCommandDone(pc);
        return true;
    }
    im.command += (char)ch;
    if ((pc.chineseDialect == 1 && ch == ')') || (pc.chineseDialect == 2 && ch == ';'))
        ResidentCommandDone(pc);
    return true;
}

}  // namespace emu

uint16_t BiosQuery91() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.chineseDialect == 2 ? pc.chineseAnswer91 : 0;
}

uint16_t BiosQueryCC00() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.chineseDialect == 1 ? pc.chineseAnswerCC00 : 0;
}
