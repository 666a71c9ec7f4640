// The emulated PC: its drives (the discs at their letters, the current
// directories, the floppy types of INT 13h) and the files on them as the
// tests inspect them.
#include "platform/emu/emu_machine.h"
#include "platform/discs/host_reader.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace emu;

EmuDisc& EmuPc::Drive(char letter, EmuDriveKind kind) {
    int i = (letter & ~0x20) - 'A';
    if (i < 0 || i >= 26) i = 25;
    drives[i].reset(new EmuDisc);
    drives[i]->kind = kind;
    drives[i]->ioctlAttr = kind == EmuDriveKind::Remote ? 0x0800 : 0x0040;
    drives[i]->sectorsPerCluster = kind == EmuDriveKind::Cdrom ? 1 : 4;
    ++impl->generation[i];
    currentDir[i].clear();
    return *drives[i];
}

bool EmuPc::HostDrive(char letter, const std::string& hostDir, EmuDriveKind kind) {
    // The tree is read below its real path, where no part is a link.
    char* real = realpath(hostDir.c_str(), nullptr);
    if (!real) return false;
    const std::string root = real;
    free(real);
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    EmuDisc& d = Drive(letter, kind);
    d.hostRoot = root;
    d.nodes[0].hostPath = root;
    d.nodes[0].listed = false;
    if (hostReadAhead) d.readAhead = std::make_shared<HostReadAhead>(root);
    return true;
}

void EmuPc::RemoveDrive(char letter) {
    int i = (letter & ~0x20) - 'A';
    if (i < 0 || i >= 26) return;
    drives[i].reset();
    ++impl->generation[i];
}

EmuDisc* EmuPc::Disc(char letter) {
    int i = (letter & ~0x20) - 'A';
    if (i < 0 || i >= 26 || !drives[i] || drives[i]->kind == EmuDriveKind::Absent) return nullptr;
    return drives[i].get();
}

void EmuPc::SetCurrent(char letter, const std::string& dir) {
    int i = (letter & ~0x20) - 'A';
    if (i < 0 || i >= 26) return;
    currentDrive = (uint8_t)i;
    std::string d = Upper(dir);
    while (!d.empty() && d.front() == '\\') d.erase(d.begin());
    while (!d.empty() && d.back() == '\\') d.pop_back();
    currentDir[i] = d;
}

namespace {

// The node of a full DOS path, -1 when absent.
int32_t NodeOf(EmuPc& pc, const std::string& dosPath, EmuDisc** disc) {
    DosPath p;
    if (ParsePath(pc, dosPath.c_str(), p, kFilePath)) return -1;
    *disc = pc.Disc((char)('A' + p.drive));
    if (!*disc) return -1;
    return Lookup(**disc, p, p.parts);
}

}  // namespace

bool EmuPc::FileExists(const std::string& dosPath) {
    EmuDisc* d = nullptr;
    int32_t n = NodeOf(*this, dosPath, &d);
    return n >= 0 && !d->nodes[n].IsDir();
}

bool EmuPc::DirExists(const std::string& dosPath) {
    EmuDisc* d = nullptr;
    int32_t n = NodeOf(*this, dosPath, &d);
    return n >= 0 && d->nodes[n].IsDir();
}

std::string EmuPc::FileBytes(const std::string& dosPath) {
    EmuDisc* d = nullptr;
    int32_t id = NodeOf(*this, dosPath, &d);
    if (id < 0 || d->nodes[id].IsDir()) return std::string();
    const EmuNode& n = d->nodes[id];
    if (n.hasContent) return n.content;
    if (!n.hostPath.empty()) {
        std::string s;
        int fd = open(n.hostPath.c_str(), O_RDONLY);
        if (fd < 0) return s;
        char buf[65536];
        ssize_t got;
        while ((got = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)got);
        close(fd);
        return s;
    }
    std::string s(n.size, '\0');
    if (n.size) EmuPatternFill((uint8_t*)&s[0], 0, n.size);
    return s;
}

std::string EmuPc::CurrentDirOf(char letter) const {
    int i = (letter & ~0x20) - 'A';
    return i >= 0 && i < 26 ? currentDir[i] : std::string();
}

// --- the BIOS disk (INT 13h): the floppy drives' types ----------------------------

uint8_t BiosDriveType(uint8_t biosDrive) {
    EmuPc& pc = Pc();
    Step(pc);
    return biosDrive < 2 ? pc.floppyType[biosDrive] : 0;
}
