// The emulated PC: DOS file handles (create, open, read, write, seek,
// close) on the discs of its drives.
#include "platform/emu/emu_machine.h"

#include <string.h>

#include <algorithm>

#include "platform/discs/sectors/sector_size.h"

using namespace emu;

namespace {

[[noreturn]] __attribute__((noinline, cold)) void NotOpen(EmuPc& pc, uint16_t handle,
                                                         const char* what) {
    Violation(pc, std::string(what) + " on handle " + std::to_string(handle) + ", which is not open");
}

// Every handle call asks: kept inline, the violation out of the way.
inline OpenFile& HandleFile(EmuPc& pc, uint16_t handle, const char* what) {
    if (handle >= 256 || !pc.impl->files[handle].used) NotOpen(pc, handle, what);
    return pc.impl->files[handle];
}

int FreeHandle(EmuPc& pc) {
    for (int h = 5; h < pc.handleLimit && h < 256; ++h)
        if (!pc.impl->files[h].used) return h;
    return -1;
}

// Tells the host's watchers what the program did with a file it opened.
void Tell(EmuPc& pc, const OpenFile& of, uint16_t handle, EmuFileEvent::Kind kind, uint32_t count = 0,
          const uint8_t* data = nullptr, uint16_t dosError = 0) {
    if (pc.fileWatchers.empty() || of.created) return;
    EmuFileEvent e{kind, (char)('A' + of.drive), handle, of.file.node};
    e.pos = of.pos;
    e.count = count;
    e.data = data;
    e.dosError = dosError;
    for (const auto& watch : pc.fileWatchers) watch(e);
}

// A read of want bytes failed with err: the watchers are told, and err answered.
uint16_t ReadFailed(EmuPc& pc, const OpenFile& of, uint16_t handle, uint32_t want, uint16_t err) {
    Tell(pc, of, handle, EmuFileEvent::Kind::Failed, want, nullptr, err);
    return err;
}

uint16_t OpenOrCreate(EmuPc& pc, const char* path, bool create, uint8_t mode, uint16_t attr,
                      uint16_t* handle) {
    DosPath p;
    if (uint16_t err = ParsePath(pc, path, p, kFilePath)) return err == 15 ? 3 : err;
    DiscSource* disc = pc.Disc((char)('A' + p.drive));
    if (!disc || p.parts == 0) return 3;
    const std::string_view full = p.Full();
    const uint8_t function = create ? 0x3C : 0x3D;
    uint16_t failed = 0;
    if (OneShotStrikes(pc, function, full, &failed)) return failed;
    if (NotReady(pc, p.drive, function, &failed)) return failed;
    EmuFault* f = MatchFault(pc, p.drive, full, create ? EmuFaultKind::Create : EmuFaultKind::Open);
    if (f) return FaultCode(pc, *f, function);
    const UnreadablePlace unreadable = UnreadableAt(pc, p.drive, full);
    switch (unreadable.where) {
    case kUnreadableParent: return unreadable.Struck(2);
    case kUnreadableAbove: return unreadable.Struck(3);
    default: break;
    }
    int32_t parent = Lookup(*disc, p, p.parts - 1u);
    if (parent < 0 || !disc->Nodes()[parent].IsDir()) return 3;
    const std::string name(p.Part(p.parts - 1u));
    int32_t node = disc->ChildNamed(parent, name);
    uint8_t access = mode & 7;
    if (!create && access > 2) return 12;   // invalid access code
    bool wantWrite = create || access != 0;
    if (node >= 0 && disc->Nodes()[node].IsDir()) return 5;
    if (!create && node < 0) return 2;
    if (wantWrite && pc.drives[p.drive].kind == EmuDriveKind::Cdrom) return 5;
    if (node >= 0 && wantWrite && (disc->Nodes()[node].attr & kAttrReadOnly)) return 5;
    int h = FreeHandle(pc);
    if (h < 0) return 4;
    const uint8_t created = (uint8_t)(attr & 0x27);
    DiscFile file;
    if (create && pc.hostCreate) {
        // The host decides where a new file goes, if anywhere.
        int fd = -1;
        std::string hostPath;
        if (uint16_t err = pc.hostCreate(std::string(full), &fd, &hostPath)) return err;
        file = disc->CreateOnHost(parent, node, name, created, fd, hostPath);
    } else {
        const DiscAnswer a = create ? disc->Create(parent, node, name, std::string(p.Last()), created, &file)
                                    : disc->Open(node, access == 0   ? DiscAccess::Read
                                                       : access == 1 ? DiscAccess::Write
                                                                     : DiscAccess::ReadWrite,
                                                 &file);
        if (a.Failed()) return AnswerOf(pc, a, function);
    }
    if (create && (pc.filesWritten.empty() || pc.filesWritten.back() != full))
        pc.filesWritten.emplace_back(full);
    OpenFile& of = pc.impl->files[h];
    of.Clear();
    of.used = true;
    of.drive = p.drive;
    of.file = file;
    of.canRead = create || access != 1;
    of.canWrite = wantWrite;
    of.path.assign(full.data(), full.size());
    *handle = (uint16_t)h;
    of.created = create;
    if (!create) Tell(pc, of, (uint16_t)h, EmuFileEvent::Kind::Opened);
    return 0;
}

}  // namespace

uint16_t DosCreate(const char* path, uint16_t attr, uint16_t* handle) {
    EmuPc& pc = Pc();
    Step(pc);
    return OpenOrCreate(pc, path, true, 2, attr, handle);
}

uint16_t DosOpen(const char* path, uint8_t mode, uint16_t* handle) {
    EmuPc& pc = Pc();
    Step(pc);
    return OpenOrCreate(pc, path, false, mode, 0, handle);
}

uint16_t DosRead(uint16_t handle, FarBlock buffer, uint16_t count, uint16_t* got) {
    EmuPc& pc = Pc();
    Step(pc);
    OpenFile& of = HandleFile(pc, handle, "read");
    FarBytes& block = Block(pc, buffer, 0, count, "read");
    AdvanceTicks(pc, pc.ticksPerBlockRead);
    ++of.reads;
    *got = 0;
    DiscSource* disc = pc.drives[of.drive].disc.get();
    uint32_t want = 0;
    if (disc && of.pos < disc->Nodes()[of.file.node].size)
        want = std::min<uint32_t>(count, disc->Nodes()[of.file.node].size - of.pos);
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x3F, of.path, &failed)) return ReadFailed(pc, of, handle, want, failed);
    if (NotReady(pc, of.drive, 0x3F, &failed)) return ReadFailed(pc, of, handle, want, failed);
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + of.drive) continue;
        if (f.kind != EmuFaultKind::Read && f.kind != EmuFaultKind::Any) continue;
        if (!FaultPathMatches(f, of.path)) continue;
        if (f.kind == EmuFaultKind::Read && f.block && f.block != of.reads) continue;
        return ReadFailed(pc, of, handle, want, FaultCode(pc, f, 0x3F));
    }
    if (!of.canRead) return ReadFailed(pc, of, handle, want, 5);
    if (!disc) return ReadFailed(pc, of, handle, want, 150 + kCritNotReady);
    // A bad sector fails the read that needs it, and only that read.
    for (EmuFault& f : pc.faults) {
        if (f.kind != EmuFaultKind::BadSector || (f.drive & ~0x20) != 'A' + of.drive) continue;
        if (CanonicalFaultPath(f.path) != of.path) continue;
        const uint64_t first = (uint64_t)(f.offset / kSector) * kSector, end = first + kSector;
        if (want > 0 && of.pos < end && (uint64_t)of.pos + want > first) {
            ++f.hits;
            return ReadFailed(pc, of, handle, want, 21);
        }
    }
    uint32_t read = 0;
    const DiscAnswer a = disc->Read(of.file, of.pos, block.data(), want, &read);
    if (a.Failed()) return ReadFailed(pc, of, handle, want, AnswerOf(pc, a, 0x3F));
    Tell(pc, of, handle, EmuFileEvent::Kind::Read, read, block.data());
    of.pos += read;
    *got = (uint16_t)read;
    return 0;
}

uint16_t DosWrite(uint16_t handle, const void* data, uint16_t count, uint16_t* written) {
    EmuPc& pc = Pc();
    Step(pc);
    OpenFile& of = HandleFile(pc, handle, "write");
    *written = 0;
    if (!of.canWrite) return 5;
    ++of.writes;
    if (pc.filesWritten.empty() || pc.filesWritten.back() != of.path) pc.filesWritten.push_back(of.path);
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x40, of.path, &failed)) return failed;
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + of.drive || f.kind != EmuFaultKind::Write) continue;
        if (!FaultPathMatches(f, of.path)) continue;
        if (f.block && f.block != of.writes) continue;
        return FaultCode(pc, f, 0x40);
    }
    DiscSource* disc = pc.drives[of.drive].disc.get();
    if (!disc) return 150 + kCritNotReady;
    const DiscAnswer a = disc->Write(of.file, of.pos, data, count, written);
    if (a.Failed()) return AnswerOf(pc, a, 0x40);
    of.pos += *written;
    return 0;
}

uint16_t DosSeek(uint16_t handle, uint8_t method, int32_t offset, uint32_t* position) {
    EmuPc& pc = Pc();
    Step(pc);
    OpenFile& of = HandleFile(pc, handle, "seek");
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x42, of.path, &failed)) return failed;
    uint32_t base;
    switch (method) {
    case kSeekStart: base = 0; break;
    case kSeekCurrent: base = of.pos; break;
    case kSeekEnd: {
        const DiscSource* disc = pc.drives[of.drive].disc.get();
        base = disc ? disc->Nodes()[of.file.node].size : 0;
        break;
    }
    default: return 1;
    }
    of.pos = base + (uint32_t)offset;
    *position = of.pos;
    return 0;
}

uint16_t DosClose(uint16_t handle) {
    EmuPc& pc = Pc();
    Step(pc);
    OpenFile& of = HandleFile(pc, handle, "close");
    uint16_t result = 0;
    // A close that fails still gives the handle back, as DOS does.
    Tell(pc, of, handle, EmuFileEvent::Kind::Closed);
    if (OneShotStrikes(pc, 0x3E, of.path, &result)) {
        of.file.Release();
        of.Clear();
        return result;
    }
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + of.drive || f.kind != EmuFaultKind::Close) continue;
        if (!FaultPathMatches(f, of.path)) continue;
        result = FaultCode(pc, f, 0x3E);
        break;
    }
    of.file.Release();
    of.Clear();
    return result;
}

size_t EmuPc::OpenHandles() const {
    size_t n = 0;
    for (const OpenFile& f : impl->files) n += f.used;
    return n;
}
