// The emulated PC: the CD-ROM extension (INT 2Fh).
#include "platform/emu/emu_machine.h"

using namespace emu;

namespace {
std::vector<char> CdromLetters(EmuPc& pc) {
    // A cdromOrder that is set is returned as it stands, whether or not those drives hold discs.
    if (!pc.cdromOrder.empty()) return pc.cdromOrder;
    std::vector<char> letters;
    for (int i = 0; i < 26; ++i)
        if (pc.drives[i].disc && pc.drives[i].kind == EmuDriveKind::Cdrom) letters.push_back((char)('A' + i));
    return letters;
}
}  // namespace

uint16_t CdromInstallCheck() {
    EmuPc& pc = Pc();
    Step(pc);
    return pc.cdromExtension ? (uint16_t)CdromLetters(pc).size() : 0;
}

void CdromGetDriveLetters(uint8_t letters[26]) {
    EmuPc& pc = Pc();
    Step(pc);
    if (!pc.cdromExtension) return;
    std::vector<char> l = CdromLetters(pc);
    // Drive numbers count from 0: 'd' and 'D' both become 3. Slots past the last drive found keep
    // the caller's bytes.
    for (size_t i = 0; i < l.size() && i < 26; ++i) letters[i] = (uint8_t)((l[i] & ~0x20) - 'A');
}
