// The emulated PC: DOS file handles (create, open, read, write, seek,
// close) on in-memory, host-directory and ISO 9660 discs.
#include "platform/emu/emu_machine.h"
#include "platform/emu/emu_host.h"
#include "platform/emu/emu_iso.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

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

uint16_t OpenOrCreate(EmuPc& pc, const char* path, bool create, uint8_t mode, uint16_t attr,
                      uint16_t* handle) {
    DosPath p;
    if (uint16_t err = ParsePath(pc, path, p, kFilePath)) return err == 15 ? 3 : err;
    EmuDisc* disc = pc.Disc((char)('A' + p.drive));
    if (!disc || p.parts == 0) return 3;
    const std::string_view full = p.Full();
    uint16_t failed = 0;
    if (OneShotStrikes(pc, create ? 0x3C : 0x3D, full, &failed)) return failed;
    EmuFault* f = MatchFault(pc, p.drive, full, create ? EmuFaultKind::Create : EmuFaultKind::Open);
    if (f) return FaultCode(pc, *f, create ? 0x3C : 0x3D);
    const UnreadablePlace unreadable = UnreadableAt(pc, p.drive, full);
    switch (unreadable.where) {
    case kUnreadableParent: return unreadable.Struck(2);
    case kUnreadableAbove: return unreadable.Struck(3);
    default: break;
    }
    int32_t parent = Lookup(*disc, p, p.parts - 1u);
    if (parent < 0 || !disc->nodes[parent].IsDir()) return 3;
    const std::string name(p.Part(p.parts - 1u));
    int32_t node = disc->ChildNamed(parent, name);
    uint8_t access = mode & 7;
    if (!create && access > 2) return 12;   // invalid access code
    bool wantWrite = create || access != 0;
    if (node >= 0 && disc->nodes[node].IsDir()) return 5;
    if (!create && node < 0) return 2;
    if (wantWrite && disc->kind == EmuDriveKind::Cdrom) return 5;
    if (node >= 0 && wantWrite && (disc->nodes[node].attr & kAttrReadOnly)) return 5;
    int h = FreeHandle(pc);
    if (h < 0) return 4;
    int fd = -1;
    if (create && pc.hostCreate) {
        // The host decides where a new file goes, if anywhere.
        std::string hostPath;
        if (uint16_t err = pc.hostCreate(std::string(full), &fd, &hostPath)) return err;
        if (node < 0) node = disc->AddNode(parent, name, (uint8_t)(attr & 0x27));
        disc->nodes[node].hostPath = hostPath;
    } else if (!disc->hostRoot.empty()) {
        int flags = create ? (O_RDWR | O_CREAT | O_TRUNC) : access == 0 ? O_RDONLY
                                                          : access == 1 ? O_WRONLY : O_RDWR;
        if (node >= 0 && !create) {
            if (uint16_t err = EmuHostOpen(*disc, node, flags, &fd)) return err;
        } else {
            // A new host file keeps the spelling the program gave it.
            std::string given(p.Last());
            if (Upper(given) != name) given = name;
            std::string hostPath = node >= 0 ? disc->nodes[node].hostPath
                                             : disc->nodes[parent].hostPath + "/" + given;
            fd = OpenHostPath(hostPath, flags | O_NONBLOCK);
            if (fd < 0) return errno == ENOENT ? 2 : 5;
            if (node < 0) {
                node = disc->AddNode(parent, name, (uint8_t)(attr & 0x27));
                disc->nodes[node].hostPath = hostPath;
            }
        }
    } else if (create) {
        if (node < 0) node = disc->AddNode(parent, name, 0);
    }
    EmuNode& n = disc->nodes[node];
    if (create) {
        n.attr = (uint8_t)(attr & 0x27);
        n.size = 0;
        n.hasContent = disc->hostRoot.empty();
        n.content.clear();
    }
    if (create && (pc.filesWritten.empty() || pc.filesWritten.back() != full))
        pc.filesWritten.emplace_back(full);
    OpenFile& of = pc.impl->files[h];
    of.Clear();
    of.used = true;
    of.drive = p.drive;
    of.node = node;
    of.canRead = create || access != 1;
    of.canWrite = wantWrite;
    of.fd = fd;
    of.path.assign(full.data(), full.size());
    *handle = (uint16_t)h;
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
    std::vector<uint8_t>& block = Block(pc, buffer, 0, count, "read");
    AdvanceTicks(pc, pc.ticksPerBlockRead);
    ++of.reads;
    *got = 0;
    uint16_t failed = 0;
    if (OneShotStrikes(pc, 0x3F, of.path, &failed)) return failed;
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + of.drive) continue;
        if (f.kind != EmuFaultKind::Read && f.kind != EmuFaultKind::Any) continue;
        if (!FaultPathMatches(f, of.path)) continue;
        if (f.kind == EmuFaultKind::Read && f.block && f.block != of.reads) continue;
        return FaultCode(pc, f, 0x3F);
    }
    if (!of.canRead) return 5;
    EmuDisc* disc = pc.drives[of.drive].get();
    if (!disc) return 150 + kCritNotReady;
    const EmuNode& n = disc->nodes[of.node];
    uint32_t want = 0;
    if (of.pos < n.size) want = std::min<uint32_t>(count, n.size - of.pos);
    // A bad sector fails the read that needs it, and only that read.
    for (EmuFault& f : pc.faults) {
        if (f.kind != EmuFaultKind::BadSector || (f.drive & ~0x20) != 'A' + of.drive) continue;
        if (CanonicalFaultPath(f.path) != of.path) continue;
        const uint64_t first = (uint64_t)(f.offset / 2048u) * 2048u, end = first + 2048u;
        if (want > 0 && of.pos < end && (uint64_t)of.pos + want > first) {
            ++f.hits;
            return 21;
        }
    }
    uint8_t* dst = block.data();
    if (of.fd >= 0) {
        // As far as the directory entry's size goes, as DOS reads: a host
        // file past 4 GiB ends at 4 GiB - 1 and a position never wraps.
        uint32_t done = 0;
        while (done < want) {
            ssize_t r = pread(of.fd, dst + done, want - done, (off_t)of.pos + done);
            if (r < 0) {
                if (errno == EINTR) continue;
                return EmuHostReadError(*disc, of.node, errno);
            }
            if (r == 0) break;
            done += (uint32_t)r;
        }
        want = done;
    } else if (disc->iso) {
        if (uint16_t e = EmuIsoRead(*disc, of.node, of.pos, dst, want)) return e;
    } else if (n.hasContent) {
        if (want) memcpy(dst, n.content.data() + of.pos, want);
    } else {
        EmuPatternFill(dst, of.pos, want);
    }
    of.pos += want;
    *got = (uint16_t)want;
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
    EmuDisc* disc = pc.drives[of.drive].get();
    if (!disc) return 150 + kCritNotReady;
    EmuNode& n = disc->nodes[of.node];
    if (of.fd >= 0) {
        if (count == 0) {
            if (ftruncate(of.fd, of.pos) != 0) return 150 + kCritWriteFault;
            n.size = of.pos;
            return 0;
        }
        ssize_t r = pwrite(of.fd, data, count, (off_t)of.pos);
        if (r < 0) return EmuHostWriteError(*disc, of.node, errno);
        if (r < count) EmuHostWriteError(*disc, of.node, ENOSPC);
        of.pos += (uint32_t)r;
        if (of.pos > n.size) n.size = of.pos;
        *written = (uint16_t)r;
        return 0;
    }
    if (!n.hasContent) {   // a pattern file becomes a file with bytes
        if (n.size > (64u << 20)) return 5;
        n.content.resize(n.size);
        if (n.size) EmuPatternFill((uint8_t*)&n.content[0], 0, n.size);
        n.hasContent = true;
    }
    if (count == 0) {
        n.content.resize(of.pos);
    } else {
        if (n.content.size() < (size_t)of.pos + count) n.content.resize((size_t)of.pos + count);
        memcpy(&n.content[of.pos], data, count);
        of.pos += count;
    }
    n.size = (uint32_t)n.content.size();
    *written = count;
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
        const EmuDisc* disc = pc.drives[of.drive].get();
        base = disc ? disc->nodes[of.node].size : 0;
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
    if (OneShotStrikes(pc, 0x3E, of.path, &result)) {
        if (of.fd >= 0) close(of.fd);
        of.Clear();
        return result;
    }
    for (EmuFault& f : pc.faults) {
        if ((f.drive & ~0x20) != 'A' + of.drive || f.kind != EmuFaultKind::Close) continue;
        if (!FaultPathMatches(f, of.path)) continue;
        result = FaultCode(pc, f, 0x3E);
        break;
    }
    if (of.fd >= 0) close(of.fd);
    of.Clear();
    return result;
}

size_t EmuPc::OpenHandles() const {
    size_t n = 0;
    for (const OpenFile& f : impl->files) n += f.used;
    return n;
}
