// The emulated PC: its drives (the discs mounted at their letters, the
// current directories, the floppy types of INT 13h) and the files on them as
// the tests inspect them.
#include "platform/emu/emu_machine.h"

#include <string.h>

#include <algorithm>
#include <vector>

using namespace emu;

namespace {

int DriveIndex(char letter) {
    const int i = (letter & ~0x20) - 'A';
    return i >= 0 && i < 26 ? i : -1;
}

}  // namespace

bool EmuPc::Mount(char letter, EmuDriveKind kind, std::unique_ptr<DiscSource> disc) {
    int i = DriveIndex(letter);
    if (i < 0) i = 25;
    if (!disc) return false;
    EmuDrive& d = drives[i];
    d.kind = kind;
    d.ioctlAttr = kind == EmuDriveKind::Remote ? 0x0800 : 0x0040;
    d.sectorsPerCluster = kind == EmuDriveKind::Cdrom ? 1 : 4;
    d.disc = std::move(disc);
    ++impl->generation[i];
    currentDir[i].clear();
    return true;
}

MemoryDisc& EmuPc::Drive(char letter, EmuDriveKind kind) {
    MemoryDisc* disc = new MemoryDisc;
    Mount(letter, kind, std::unique_ptr<DiscSource>(disc));
    return *disc;
}

void EmuPc::RemoveDrive(char letter) {
    const int i = DriveIndex(letter);
    if (i < 0) return;
    drives[i] = EmuDrive();
    ++impl->generation[i];
}

DiscSource* EmuPc::Disc(char letter) {
    const int i = DriveIndex(letter);
    if (i < 0 || !drives[i].disc || drives[i].kind == EmuDriveKind::Absent) return nullptr;
    return drives[i].disc.get();
}

MemoryDisc* EmuPc::InMemory(char letter) {
    return dynamic_cast<MemoryDisc*>(Disc(letter));
}

void EmuPc::SetCurrent(char letter, const std::string& dir) {
    const int i = DriveIndex(letter);
    if (i < 0) return;
    currentDrive = (uint8_t)i;
    std::string d = DosUpper(dir);
    while (!d.empty() && d.front() == '\\') d.erase(d.begin());
    while (!d.empty() && d.back() == '\\') d.pop_back();
    currentDir[i] = d;
}

std::string EmuPc::CurrentDirOf(char letter) const {
    const int i = DriveIndex(letter);
    return i >= 0 ? currentDir[i] : std::string();
}

namespace {

// The node of a full DOS path, -1 when absent.
int32_t NodeOf(EmuPc& pc, const std::string& dosPath, DiscSource** disc) {
    DosPath p;
    if (ParsePath(pc, dosPath.c_str(), p, kFilePath)) return -1;
    *disc = pc.Disc((char)('A' + p.drive));
    if (!*disc) return -1;
    return Lookup(**disc, p, p.parts);
}

}  // namespace

bool EmuPc::FileExists(const std::string& dosPath) {
    DiscSource* d = nullptr;
    int32_t n = NodeOf(*this, dosPath, &d);
    return n >= 0 && !d->Nodes()[n].IsDir();
}

bool EmuPc::DirExists(const std::string& dosPath) {
    DiscSource* d = nullptr;
    int32_t n = NodeOf(*this, dosPath, &d);
    return n >= 0 && d->Nodes()[n].IsDir();
}

// Read from the disc as DOS reads it, up to its size; what a failed read
// leaves out is missing.
std::string EmuPc::FileBytes(const std::string& dosPath) {
    DiscSource* d = nullptr;
    const int32_t id = NodeOf(*this, dosPath, &d);
    if (id < 0 || d->Nodes()[id].IsDir()) return std::string();
    DiscFile file;
    if (d->Open(id, DiscAccess::Read, &file).Failed()) return std::string();
    std::string bytes;
    std::vector<uint8_t> block(1 << 16);
    for (uint32_t pos = 0; pos < d->Nodes()[id].size;) {
        const uint32_t want = std::min<uint32_t>((uint32_t)block.size(), d->Nodes()[id].size - pos);
        uint32_t got = 0;
        if (d->Read(file, pos, block.data(), want, &got).Failed() || got == 0) break;
        bytes.append((const char*)block.data(), got);
        pos += got;
    }
    file.Release();
    return bytes;
}

// --- the BIOS disk (INT 13h): the floppy drives' types ----------------------------

uint8_t BiosDriveType(uint8_t biosDrive) {
    EmuPc& pc = Pc();
    Step(pc);
    return biosDrive < 2 ? pc.floppyType[biosDrive] : 0;
}
