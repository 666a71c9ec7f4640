// ISO 9660 discs of the emulated PC (see emu_iso.h). The volume descriptor
// and the sectors come through libiso9660 (image files) and the drive reader
// (drive_reader.h: optical drives), the descriptor's fields through
// libiso9660's functions; a directory's records are read in the library's
// record layout, sector by sector, as a redirector reads them, so that a
// sector that cannot be read costs only the entries it holds.
#include "platform/emu/emu_iso.h"

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <errno.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/discs/drive_reader.h"
#include "platform/emu/emu_machine.h"
#include "platform/discs/mapfile.h"

namespace {

const uint32_t kSector = ISO_BLOCKSIZE;
const uint16_t kReadFault = 21;   // 15h, as the CD-ROM extension answers a bad sector

struct Extent {
    uint32_t lsn = 0;
    uint32_t bytes = 0;
};

// An image file's sectors come through a mapping of the whole file: a read is
// then one copy from the page cache into the program's buffer, with no system
// call, where a pread of each read costs markedly more. A page that
// cannot be read (an I/O error under the image, a file cut short since)
// raises SIGBUS in the copy; the guard turns that into a failed copy, and the
// read is made again with pread, which answers as without the mapping.
// Volatile: the copy reads no global, so its stores could otherwise be moved
// past it or dropped.
thread_local sigjmp_buf* volatile BusJump = nullptr;   // set while this thread copies
struct sigaction BusBefore;                   // the action the guard took the place of
bool BusGuarded = false;

void OnBus(int, siginfo_t*, void*) {
    if (BusJump) siglongjmp(*BusJump, 1);
    // Not in a copy: the fault is someone else's, and so is what it does. The
    // faulting instruction runs again under the action before ours.
    sigaction(SIGBUS, &BusBefore, nullptr);
}

// The guard goes in with the first copy, after whatever the host set up
// before the run (the runner's own handlers), and hands faults not its own on.
bool GuardedCopy(uint8_t* dst, const uint8_t* src, size_t n) {
    if (!BusGuarded) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = OnBus;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;   // left by a jump, so never blocked
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, &BusBefore);
        BusGuarded = true;
    }
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0)) {
        BusJump = nullptr;
        return false;
    }
    BusJump = &jump;
    memcpy(dst, src, n);
    BusJump = nullptr;
    return true;
}

}  // namespace

struct EmuIsoImage {
    iso9660_t* image = nullptr;   // an image file: its volume descriptor
    int fd = -1;                  // the image file: its sectors
    const uint8_t* mapped = nullptr;   // ... mapped whole, when it could be
    uint64_t mappedBytes = 0;
    std::unique_ptr<DriveReader> drive;   // an optical drive
    char letter = 0;              // the drive it serves
    bool gone = false;            // the drive's disc was taken out during the run
    bool hasMap = false;
    Mapfile map;
    std::vector<Extent> extent;                 // per node: its (first) extent
    std::map<int32_t, std::vector<Extent>> more;  // multi-extent files: the further ones
    std::vector<uint8_t> sector;                // one sector, for the parts of one
    // The bytes of the directories met in records but not listed yet: room
    // for the entries they can hold is made at once (see EmuIsoList).
    uint64_t unlistedBytes = 0;

    // The sectors the disc holds (an image file's whole sectors, a drive's
    // volume); 0 when not known. No buffer is sized beyond them.
    uint64_t sectorCount = 0;
    // The directories listed, by their first sector: a second directory
    // with the same extent is a loop, and is not listed again.
    std::unordered_map<uint32_t, int32_t> listedAt;

    ~EmuIsoImage() {
        if (image) iso9660_close(image);
        if (mapped) munmap((void*)mapped, mappedBytes);
        if (fd >= 0) close(fd);
    }

    // Reads count whole sectors from lsn; false when any of them cannot be read.
    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) {
        if (count == 0) return true;
        if (hasMap && map.AnyBad((uint64_t)lsn * kSector, (uint64_t)(lsn + count) * kSector))
            return false;
        if (drive) return drive->Read(lsn, count, dst) == DriveReader::kRead;
        // An image's sectors straight from the file: libiso9660's own reads go
        // through a 128 KiB stdio buffer that every seek throws away, so that
        // each file's first small read would cost 128 KiB.
        const size_t want = (size_t)count * kSector;
        if (mapped && ((uint64_t)lsn + count) * kSector <= mappedBytes &&
            GuardedCopy(dst, mapped + (uint64_t)lsn * kSector, want))
            return true;
        size_t done = 0;
        while (done < want) {
            ssize_t r = pread(fd, dst + done, want - done, (off_t)lsn * kSector + (off_t)done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;   // a read error, or past the image's end
            done += (size_t)r;
        }
        return true;
    }

    // Whether a drive's disc has gone: its reads fail as on a drive without one.
    bool DiscGone() const { return drive && drive->DiscGone(); }

    // How many of count sectors from lsn lie on the disc.
    uint32_t SectorsFrom(uint32_t lsn, uint32_t count) const {
        if (sectorCount == 0) return count;
        return lsn >= sectorCount ? 0 : (uint32_t)std::min<uint64_t>(count, sectorCount - lsn);
    }
    // A size from the disc, no more than the disc holds.
    uint64_t Clamped(uint64_t bytes) const {
        return sectorCount == 0 ? bytes : std::min<uint64_t>(bytes, sectorCount * kSector);
    }

    Extent& Of(int32_t node) {
        if ((size_t)node >= extent.size()) extent.resize((size_t)node + 1);
        return extent[(size_t)node];
    }
};

namespace {

// libcdio's warnings would go to stderr; the runner says what went wrong itself.
void QuietLog(cdio_log_level_t, const char*) {}

uint16_t RecordTime(const iso9660_dtime_t& t) {
    return (uint16_t)(((t.dt_hour % 24) << 11) | ((t.dt_minute % 60) << 5) | ((t.dt_second % 60) / 2));
}

uint16_t RecordDate(const iso9660_dtime_t& t) {
    int year = (int)t.dt_year + 1900 - 1980;
    year = std::max(0, std::min(127, year));
    const int month = t.dt_month >= 1 && t.dt_month <= 12 ? t.dt_month : 1;
    const int day = t.dt_day >= 1 && t.dt_day <= 31 ? t.dt_day : 1;
    return (uint16_t)((year << 9) | (month << 5) | day);
}

const size_t kDosNameMax = 12;   // "NAMEPART.EXT"

char UpperChar(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// EmuIsoDosName into name (kDosNameMax bytes): its length, 0 for none. It runs
// once for every record listed, so it works in place, in one pass that ends
// at the version. A trailing dot ("NAME.") needs no step of its own: the
// extension after it is empty, and an empty one takes no dot.
size_t DosName(const char* id, size_t length, char* name) {
    size_t i = 0, n = 0;
    for (; i < length && id[i] != '.' && id[i] != ';'; ++i)
        if (n < 8) name[n++] = UpperChar(id[i]);
    if (i < length && id[i] == '.') {   // the extension, up to a further dot
        const size_t dot = n;
        name[n++] = '.';
        for (++i; i < length && id[i] != '.' && id[i] != ';' && n < dot + 4; ++i)
            name[n++] = UpperChar(id[i]);
        if (n == dot + 1) n = dot;
    }
    return n;
}

// Room for a name as ShortDosName writes it: its stores run past the twelve
// characters of the name.
const size_t kDosNameRoom = 16;
// The bytes ShortDosName reads from an identifier, whatever its length.
const size_t kIdentifierRead = 16;

// DosName for an identifier of at most kIdentifierRead characters, with that
// many bytes readable from id: they are looked at all at once, the ends of
// the two parts found in a mask of the dots, the semicolons and the bytes
// past the length.
size_t ShortDosName(const char* id, size_t length, char* name) {
#if defined(__SSE2__)
    const __m128i c = _mm_loadu_si128((const __m128i*)id);
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('a' - 1)),
                                        _mm_cmplt_epi8(c, _mm_set1_epi8('z' + 1)));
    alignas(16) char upper[32];
    _mm_store_si128((__m128i*)upper, _mm_sub_epi8(c, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
    _mm_store_si128((__m128i*)(upper + 16), _mm_setzero_si128());
    const uint32_t past = ~0u << length;   // length <= 16: bits 16 and up are always set
    const uint32_t dots =
        (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8('.'))) & ~past;
    const uint32_t ends =
        dots | (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(';'))) | past;
    const uint32_t base = (uint32_t)__builtin_ctz(ends);
    const size_t n = base < 8 ? base : 8;
    memcpy(name, upper, 8);
    if (!(dots >> base & 1)) return n;
    uint32_t extension = (uint32_t)__builtin_ctz(ends >> (base + 1));   // base < length
    if (extension == 0) return n;
    if (extension > 3) extension = 3;
    name[n] = '.';
    memcpy(name + n + 1, upper + base + 1, 4);
    return n + 1 + extension;
#else
    return DosName(id, length, name);
#endif
}

// How far opening a disc source got (OpenVolume).
enum class Opened { Volume, NoDisc, NoVolume, Failed };

// What the NoDisc note says of a descriptor that cannot be read.
const char kPvdUnreadable[] = "the volume descriptor (sector 16) cannot be read";

bool IsPrimary(const iso9660_pvd_t& pvd) {
    return iso9660_get_pvd_type(&pvd) == ISO_VD_PRIMARY &&
           strncmp(iso9660_get_pvd_id(&pvd), ISO_STANDARD_ID, sizeof ISO_STANDARD_ID - 1) == 0;
}

// Opens path into iso, as a block device (device) or an image file, and
// reads its primary volume descriptor into pvd: Volume; NoDisc for a drive
// without a disc or a disc whose descriptor cannot be read (*error its errno,
// *why the note's detail); NoVolume when it holds no ISO 9660 volume; Failed
// when it cannot be opened (*error). A block device goes through calls, the
// kernel's calls on it; one that the kernel does not call an optical drive is
// read as an image.
Opened OpenVolume(EmuIsoImage& iso, const std::string& path, bool device,
                  const std::shared_ptr<DriveCalls>& calls, iso9660_pvd_t* pvd, int* error,
                  std::string* why) {
    if (device) {
        DeviceOpen opened = OpenBlockDevice(path, calls);
        *error = opened.error;
        *why = opened.why;
        switch (opened.kind) {
        case DeviceKind::Unopened: return Opened::Failed;
        case DeviceKind::NoDisc: return Opened::NoDisc;
        case DeviceKind::NotOptical: break;
        case DeviceKind::Drive:
            iso.drive = std::move(opened.reader);
            switch (iso.drive->Read(ISO_PVD_SECTOR, 1, iso.sector.data())) {
            case DriveReader::kRead: break;
            case DriveReader::kNoDisc:
                *error = ENOMEDIUM;
                *why = "no disc in the drive";
                return Opened::NoDisc;
            case DriveReader::kBadSector:
                *error = iso.drive->LastError();
                *why = kPvdUnreadable;
                return Opened::NoDisc;
            }
            memcpy(pvd, iso.sector.data(), sizeof *pvd);
            if (IsPrimary(*pvd)) return Opened::Volume;
            // A disc of another kind (audio, UDF alone): a redirector finds
            // no volume it can show and answers as for no disc.
            *error = 0;
            *why = "the disc holds no ISO 9660 volume (no primary volume descriptor in sector 16)";
            return Opened::NoDisc;
        }
    }
    if (iso.hasMap && iso.map.AnyBad((uint64_t)ISO_PVD_SECTOR * kSector,
                                     (uint64_t)(ISO_PVD_SECTOR + 1) * kSector)) {
        *error = 0;
        *why = std::string(kPvdUnreadable) + " (the mapfile marks it not rescued)";
        return Opened::NoDisc;
    }
    iso.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (iso.fd < 0) {
        *error = errno;
        return errno == ENOMEDIUM ? Opened::NoDisc : Opened::Failed;
    }
    iso.image = iso9660_open_ext(path.c_str(), ISO_EXTENSION_NONE);
    if (iso.image && iso9660_ifs_read_pvd(iso.image, pvd)) return Opened::Volume;
    // No descriptor: a sector the host cannot read, or one that holds none.
    if (pread(iso.fd, iso.sector.data(), kSector, (off_t)ISO_PVD_SECTOR * kSector) < 0) {
        *error = errno;
        *why = kPvdUnreadable;
        return Opened::NoDisc;
    }
    return Opened::NoVolume;
}

// The volume label as the redirector shows it: the first 11 characters of
// the volume identifier, trailing blanks dropped, its case kept.
std::string LabelOf(const iso9660_pvd_t& pvd) {
    std::string label;
    if (char* id = iso9660_get_volume_id(&pvd)) {
        label = id;
        free(id);
    }
    if (label.size() > 11) label.resize(11);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
}

// EmuIsoDrive and EmuIsoDeviceDrive: path, a block device (device) or an
// image file of fileBytes (its sectors mapped when it has any).
bool Serve(EmuPc& pc, char letter, const std::string& path, const std::string& mapfile, bool device,
           uint64_t fileBytes, const std::shared_ptr<DriveCalls>& calls, std::string* error) {
    cdio_log_set_handler(QuietLog);
    std::shared_ptr<EmuIsoImage> iso = std::make_shared<EmuIsoImage>();
    iso->sector.resize(kSector);
    iso->letter = letter;
    if (!mapfile.empty()) {
        if (!LoadMapfile(mapfile, &iso->map, error)) {
            *error = "mapfile " + *error;
            return false;
        }
        iso->hasMap = true;
    }
    iso9660_pvd_t pvd;
    int failure = 0;
    std::string why;
    switch (OpenVolume(*iso, path, device, calls, &pvd, &failure, &why)) {
    case Opened::Volume: break;
    case Opened::Failed:
        *error = "cannot read " + path + ": " + strerror(failure);
        return false;
    case Opened::NoVolume:
        *error = path + " holds no ISO 9660 volume";
        return false;
    case Opened::NoDisc: {
        // Every call fails as on a drive without a disc: not ready.
        EmuDisc& disc = pc.Drive(letter, EmuDriveKind::Cdrom);
        disc.iso = iso;
        disc.Note(EmuNoteKind::NoDisc, 0, failure, 0, why.empty() ? "no disc in the drive" : why);
        pc.InjectNoDisc(letter);
        return true;
    }
    }
    if (iso->fd >= 0 && fileBytes > 0 && fileBytes <= SIZE_MAX) {
        void* m = mmap(nullptr, (size_t)fileBytes, PROT_READ, MAP_SHARED, iso->fd, 0);
        if (m != MAP_FAILED) {
            iso->mapped = static_cast<const uint8_t*>(m);
            iso->mappedBytes = fileBytes;
        }
    }
    // No buffer is sized beyond the disc: an image file's whole sectors, or
    // as many as a drive's volume says.
    iso->sectorCount = fileBytes > 0 ? fileBytes / kSector : from_733(pvd.volume_space_size);
    EmuDisc& disc = pc.Drive(letter, EmuDriveKind::Cdrom);
    disc.iso = iso;
    disc.label = LabelOf(pvd);
    disc.hasLabel = !disc.label.empty();
    Extent& root = iso->Of(0);
    root.lsn = (uint32_t)from_733(pvd.root_directory_record.extent);
    root.bytes = (uint32_t)from_733(pvd.root_directory_record.size);
    iso->unlistedBytes = iso->Clamped(root.bytes);
    disc.nodes[0].listed = false;   // listed when the program first looks into it
    const iso9660_dtime_t& t = pvd.root_directory_record.recording_time;
    disc.nodes[0].time = RecordTime(t);
    disc.nodes[0].date = RecordDate(t);
    return true;
}


}  // namespace

std::string EmuIsoDosName(const char* identifier, size_t length) {
    char name[kDosNameRoom];
    if (length > kIdentifierRead) return std::string(name, DosName(identifier, length, name));
    char padded[kIdentifierRead] = {};
    memcpy(padded, identifier, length);
    return std::string(name, ShortDosName(padded, length, name));
}

bool EmuIsoDrive(EmuPc& pc, char letter, const std::string& path, const std::string& mapfile,
                 std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    const bool device = S_ISBLK(st.st_mode);
    if (!device && !S_ISREG(st.st_mode)) {
        *error = path + " is neither a directory, an image file nor a block device";
        return false;
    }
    if (device && !mapfile.empty()) {
        *error = "a mapfile goes with an image file, not with " + path;
        return false;
    }
    return Serve(pc, letter, path, mapfile, device, device ? 0 : (uint64_t)st.st_size,
                 KernelDriveCalls(), error);
}

bool EmuIsoDeviceDrive(EmuPc& pc, char letter, const std::string& path,
                       std::shared_ptr<DriveCalls> calls, std::string* error) {
    return Serve(pc, letter, path, "", true, 0, calls, error);
}

bool EmuIsoLabel(const std::string& path, std::string* label) {
    cdio_log_set_handler(QuietLog);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))) return false;
    EmuIsoImage iso;
    iso.sector.resize(kSector);
    iso9660_pvd_t pvd;
    int failure = 0;
    std::string why;
    if (OpenVolume(iso, path, S_ISBLK(st.st_mode), KernelDriveCalls(), &pvd, &failure, &why) !=
        Opened::Volume)
        return false;
    *label = LabelOf(pvd);
    return true;
}

uint16_t EmuIsoDiscGone(EmuPc& pc, EmuDisc& disc, uint8_t function) {
    EmuIsoImage& iso = *disc.iso;
    if (!iso.gone) {
        iso.gone = true;
        disc.Note(EmuNoteKind::NoDisc, 0, ENOMEDIUM, 0, "the disc was taken out of the drive during the run");
        pc.InjectNoDisc(iso.letter);
    }
    return emu::CriticalResult(pc, function, kCritNotReady);
}

namespace {

// The first sector a directory or a file may begin at: sectors 0 to 15 are
// the system area, 16 the primary volume descriptor.
const uint32_t kFirstDataSector = ISO_PVD_SECTOR + 1;
const uint32_t kRecordMin = 34;   // 33 bytes and a name of at least one
const uint32_t kChunk = 64;       // sectors of a directory read at once

std::string Sector(uint32_t lsn) { return "sector " + std::to_string(lsn); }

// What was wrong with one directory's structure: the first thing in words,
// and how many more.
struct Faults {
    std::string first;
    uint32_t more = 0;
    void Add(const std::string& what) {
        if (first.empty()) first = what;
        else ++more;
    }
    std::string Words() const {
        if (more == 0) return first;
        return first + "; and " + std::to_string(more) + " more " + (more == 1 ? "fault" : "faults");
    }
};

// One directory's records, listed as the redirector lists them (EmuIsoList).
class Lister {
public:
    Lister(EmuDisc& disc, int32_t dir) : disc_(disc), iso_(*disc.iso), dir_(dir) {}

    void List() {
        EmuNode& node = disc_.nodes[dir_];
        node.listed = true;
        node.dots = 0;   // until its records show them
        const Extent at = iso_.Of(dir_);
        iso_.unlistedBytes -= std::min<uint64_t>(iso_.unlistedBytes, iso_.Clamped(at.bytes));
        if (!Sound(at)) return;
        const uint32_t claimed = (uint32_t)(((uint64_t)at.bytes + kSector - 1) / kSector);
        const uint32_t sectors = iso_.SectorsFrom(at.lsn, claimed);
        if (sectors < claimed)
            unreadable_.Add("its extent (" + Sector(at.lsn) + ", " + std::to_string(claimed) +
                            " sectors) runs past the disc's end, " +
                            std::to_string(claimed - sectors) + " of them beyond it");
        iso_.listedAt[at.lsn] = dir_;
        // A chunk of the extent at a time, so that what a directory claims
        // never sizes the memory taken.
        data_.reset(new uint8_t[(size_t)kChunk * kSector + kIdentifierRead]);
        memset(&data_[(size_t)kChunk * kSector], 0, kIdentifierRead);
        uint64_t left = at.bytes;   // the records lie within the directory's size
        for (uint32_t s = 0; s < sectors; s += kChunk) {
            const uint32_t n = std::min(kChunk, sectors - s);
            const uint32_t readable = ReadChunk(at.lsn + s, n);
            if (iso_.DiscGone()) {   // answered by the search as a drive without a disc
                disc_.nodes[dir_].listError = ENOMEDIUM;
                return;
            }
            MakeRoom(readable);
            for (uint32_t k = 0; k < readable; ++k) {
                const uint32_t limit = (uint32_t)std::min<uint64_t>(left, kSector);
                left -= limit;
                Records(at.lsn + s + k, &data_[(size_t)k * kSector], limit, s + k == 0);
            }
            if (readable < n) {
                Unreadable(at.lsn, sectors, s + readable);
                break;
            }
        }
        if (open_ >= 0) {
            faults_.Add("its last record says more extents follow, and none do");
            CloseMultiExtent();
        }
        if (!faults_.first.empty()) disc_.Note(EmuNoteKind::Malformed, dir_, 0, 0, faults_.Words());
        if (!unreadable_.first.empty())
            disc_.Note(EmuNoteKind::Unreadable, dir_, EIO, 0, unreadable_.Words());
    }

private:
    // A directory whose extent cannot be one lists nothing, and says why.
    bool Sound(const Extent& at) {
        std::string wrong;
        if (at.bytes == 0) {
            wrong = "its size is 0: it holds no record, not even \".\"";
        } else if (at.lsn < kFirstDataSector) {
            wrong = "its extent begins at " + Sector(at.lsn) + ", within the system area or the "
                    "volume descriptor";
        } else if (iso_.listedAt.count(at.lsn)) {
            const int32_t other = iso_.listedAt[at.lsn];
            wrong = "its extent (" + Sector(at.lsn) + ") is that of " +
                    (other == 0 ? std::string("the root") : disc_.PathOf(other)) +
                    (IsAbove(other) ? ", a directory above it: a loop" : " too");
        } else if (iso_.SectorsFrom(at.lsn, 1) == 0) {
            unreadable_.Add("its extent (" + Sector(at.lsn) + ") lies past the disc's end");
            disc_.Note(EmuNoteKind::Unreadable, dir_, EIO, 0, unreadable_.Words());
            disc_.nodes[dir_].listError = EIO;
            return false;
        }
        if (wrong.empty()) return true;
        disc_.Note(EmuNoteKind::Malformed, dir_, 0, 0, wrong);
        return false;
    }

    bool IsAbove(int32_t other) const {
        for (int32_t n = disc_.nodes[dir_].parent; n >= 0; n = disc_.nodes[n].parent)
            if (n == other) return true;
        return false;
    }

    // Sectors of a chunk of the extent: all at once, or where that fails,
    // one by one up to the first that cannot be read. Returns those read.
    uint32_t ReadChunk(uint32_t lsn, uint32_t n) {
        if (iso_.Read(lsn, n, data_.get())) return n;
        uint32_t k = 0;
        while (k < n && iso_.Read(lsn + k, 1, &data_[(size_t)k * kSector])) ++k;
        return k;
    }

    // The listing ends before the first sector that cannot be read, as the
    // redirector's does; every later one that cannot be read is counted.
    void Unreadable(uint32_t lsn, uint32_t sectors, uint32_t first) {
        uint32_t bad = 1;
        uint8_t spare[kSector];
        for (uint32_t s = first + 1; s < sectors; ++s)
            if (!iso_.Read(lsn + s, 1, spare)) ++bad;
        unreadable_.Add(Sector(lsn + first) + (bad > 1 ? " and " + std::to_string(bad - 1) + " more" : "") +
                        " of its " + std::to_string(sectors) + (sectors == 1 ? " sector" : " sectors") +
                        " cannot be read: its entries from there on are lost");
        if (first == 0) disc_.nodes[dir_].listError = EIO;
    }

    // A record takes at least 34 bytes. When this directory's records may
    // not fit, room is made for those of every directory known and not
    // listed yet (a walk lists the next ones soon): the node table, whose
    // entries are large, then grows about once per level of the tree
    // rather than by doubling, each time into fresh memory. Up to
    // kRoomAhead entries.
    void MakeRoom(uint32_t sectors) {
        const size_t kRoomAhead = (size_t)1 << 18;
        const size_t most = (size_t)sectors * kSector / kRecordMin;
        const size_t need = disc_.nodes.size() + most;
        if (need > disc_.nodes.capacity()) {
            const size_t ahead = (size_t)std::min<uint64_t>(iso_.unlistedBytes / kRecordMin, kRoomAhead);
            disc_.Reserve(std::max(need + ahead, 2 * disc_.nodes.capacity()));
        }
        if (iso_.extent.size() < disc_.nodes.capacity()) iso_.extent.resize(disc_.nodes.capacity());
        disc_.nodes[dir_].children.reserve(disc_.nodes[dir_].children.size() + most);
    }

    std::string At(uint32_t lsn, uint32_t off) const {
        return Sector(lsn) + ", byte " + std::to_string(off);
    }

    // The records of one sector, up to limit bytes (the directory's size).
    // A record never spans sectors: a zero length ends the sector's records;
    // a record that cannot be one ends them too, and is named.
    void Records(uint32_t lsn, const uint8_t* sec, uint32_t limit, bool first) {
        uint32_t off = 0;
        for (; off < limit; ++records_) {
            const iso9660_dir_t* rec = (const iso9660_dir_t*)(sec + off);
            const uint32_t length = sec[off];
            if (length == 0) break;
            if (length < kRecordMin) {
                faults_.Add("a record of " + std::to_string(length) + " bytes, fewer than 34, at " + At(lsn, off));
                break;
            }
            if (off + length > limit) {
                faults_.Add("a record that runs past " +
                            std::string(limit < kSector ? "the directory's size" : "its sector's end") +
                            " at " + At(lsn, off));
                break;
            }
            const uint32_t nameLength = from_711(rec->filename.len);
            if (33 + nameLength > length) {
                faults_.Add("a record whose name is longer than the record at " + At(lsn, off));
                break;
            }
            if (nameLength == 0) {
                faults_.Add("a record without a name at " + At(lsn, off));
                off += length;
                continue;
            }
            Record(rec, nameLength, first && records_ < 2, lsn, off);
            off += length;
        }
        if (off == 0 && sec[0] == 0)
            faults_.Add(Sector(lsn) + " holds no record (zeros, as a rescue leaves what it could not read)");
    }

    void Record(const iso9660_dir_t* rec, uint32_t nameLength, bool dotPlace, uint32_t lsn, uint32_t off) {
        const char* id = &rec->filename.str[1];
        const uint8_t flags = rec->file_flags;
        if (nameLength == 1 && (id[0] == 0 || id[0] == 1)) {   // "." and ".."
            if (dotPlace && records_ == (uint32_t)id[0]) disc_.nodes[dir_].dots |= (uint8_t)(1u << id[0]);
            else faults_.Add(std::string(id[0] == 0 ? "a \".\"" : "a \"..\"") +
                             " record out of its place at " + At(lsn, off));
            return;
        }
        if (records_ < 2 && disc_.nodes[dir_].dots != 3 && !dotsMissed_) {
            dotsMissed_ = true;
            faults_.Add(std::string("its records do not begin with \".\" and \"..\" (") + Sector(lsn) + ")");
        }
        const Extent piece = {(uint32_t)from_733(rec->extent), (uint32_t)from_733(rec->size)};
        if (open_ >= 0) {
            // A further extent of a multi-extent file.
            EmuNode& n = disc_.nodes[open_];
            openTotal_ += piece.bytes;
            n.size = openTotal_ > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)openTotal_;
            iso_.more[open_].push_back(piece);
            CheckData(open_, piece);
            if (!(flags & ISO_MULTIEXTENT)) CloseMultiExtent();
            return;
        }
        if (flags & ISO_ASSOCIATED) return;
        char dosName[kDosNameRoom];
        const size_t dosLength = nameLength <= kIdentifierRead ? ShortDosName(id, nameLength, dosName)
                                                               : DosName(id, nameLength, dosName);
        if (dosLength == 0) {
            faults_.Add("a record whose name DOS cannot show at " + At(lsn, off));
            return;
        }
        // A path separator in a name would make its path another's.
        if (memchr(dosName, '\\', dosLength) || memchr(dosName, '/', dosLength)) {
            faults_.Add("a name that no DOS path can carry (it holds \\ or /) at " + At(lsn, off));
            return;
        }
        const bool isDir = (flags & ISO_DIRECTORY) != 0;
        uint8_t attr = isDir ? kAttrDirectory : kAttrReadOnly;
        if (flags & ISO_EXISTENCE) attr |= kAttrHidden;
        std::string name(dosName, dosLength);
        int32_t earlier = -1;
        const int32_t id32 = disc_.AddNode(dir_, std::move(name), attr, &earlier);
        EmuNode& n = disc_.nodes[id32];
        n.size = isDir ? 0 : piece.bytes;
        n.listed = !isDir;
        n.time = RecordTime(rec->recording_time);
        n.date = RecordDate(rec->recording_time);
        iso_.Of(id32) = piece;
        if (isDir) iso_.unlistedBytes += iso_.Clamped(piece.bytes);
        else CheckData(id32, piece);
        // Of two records whose DOS names are the same, DOS finds the first:
        // no DOS name reaches the later one.
        if (earlier >= 0)
            disc_.Note(EmuNoteKind::Shadowed, id32, 0, (uint64_t)earlier,
                       "its DOS name is that of an earlier entry of its directory, which opens instead");
        if (!isDir && (flags & ISO_MULTIEXTENT)) {
            open_ = id32;
            openTotal_ = piece.bytes;
        }
    }

    void CloseMultiExtent() {
        if (openTotal_ > 0xFFFFFFFFu) disc_.Note(EmuNoteKind::Oversized, open_, 0, openTotal_);
        open_ = -1;
    }

    // A file's data past the disc's end cannot be read: named now, so that a
    // run that reads nothing (level 0) says so too.
    void CheckData(int32_t file, const Extent& piece) {
        if (piece.bytes == 0) return;
        const uint32_t sectors = (uint32_t)(((uint64_t)piece.bytes + kSector - 1) / kSector);
        if (iso_.SectorsFrom(piece.lsn, sectors) < sectors)
            disc_.Note(EmuNoteKind::Unreadable, file, EIO, 0,
                       "its data (" + Sector(piece.lsn) + ", " + std::to_string(sectors) +
                           " sectors) run past the disc's end");
    }

    EmuDisc& disc_;
    EmuIsoImage& iso_;
    const int32_t dir_;
    std::unique_ptr<uint8_t[]> data_;
    Faults faults_, unreadable_;
    uint32_t records_ = 0;       // records met so far, the dots included
    bool dotsMissed_ = false;
    int32_t open_ = -1;          // a multi-extent file whose further records come next
    uint64_t openTotal_ = 0;
};

}  // namespace

void EmuIsoList(EmuDisc& disc, int32_t dir) {
    Lister(disc, dir).List();
}

namespace {

// A read of count sectors from lsn failed: 21, as a drive answers a bad
// sector, the first of them that cannot be read named on the file for the
// report; or, when the drive's disc has gone, what a drive without one answers.
uint16_t ReadFault(EmuDisc& disc, int32_t node, uint32_t lsn, uint32_t count) {
    EmuIsoImage& iso = *disc.iso;
    // The drive's disc has gone: what a drive without one answers.
    if (iso.DiscGone()) return EmuIsoDiscGone(emu::Pc(), disc, 0x3F);
    uint32_t bad = lsn;
    for (uint32_t s = lsn; count > 1 && s < lsn + count; ++s)
        if (!iso.Read(s, 1, iso.sector.data())) {
            bad = s;
            break;
        }
    const bool unrescued =
        iso.hasMap && iso.map.AnyBad((uint64_t)bad * kSector, (uint64_t)(bad + 1) * kSector);
    disc.Note(EmuNoteKind::Unreadable, node, EIO, 0,
              Sector(bad) + " cannot be read" + (unrescued ? " (the mapfile marks it unrescued)" : ""));
    return kReadFault;
}

}  // namespace

uint16_t EmuIsoRead(EmuDisc& disc, int32_t node, uint32_t pos, uint8_t* dst, uint32_t count) {
    EmuIsoImage& iso = *disc.iso;
    auto further = iso.more.find(node);
    const size_t pieces = 1 + (further == iso.more.end() ? 0 : further->second.size());
    uint64_t skip = pos;
    for (size_t k = 0; k < pieces && count > 0; ++k) {
        const Extent& e = k == 0 ? iso.Of(node) : further->second[k - 1];
        if (skip >= e.bytes) {
            skip -= e.bytes;
            continue;
        }
        uint32_t lsn = e.lsn + (uint32_t)(skip / kSector);
        uint32_t within = (uint32_t)(skip % kSector);
        uint32_t take = (uint32_t)std::min<uint64_t>(count, e.bytes - skip);
        skip = 0;
        count -= take;
        // A sector's part through the one-sector buffer, whole sectors straight
        // into the caller's bytes.
        while (take > 0) {
            if (within == 0 && take >= kSector) {
                const uint32_t whole = take / kSector;
                if (!iso.Read(lsn, whole, dst)) return ReadFault(disc, node, lsn, whole);
                lsn += whole;
                dst += (size_t)whole * kSector;
                take -= whole * kSector;
                continue;
            }
            if (!iso.Read(lsn, 1, iso.sector.data())) return ReadFault(disc, node, lsn, 1);
            const uint32_t part = std::min(take, kSector - within);
            memcpy(dst, iso.sector.data() + within, part);
            dst += part;
            take -= part;
            within = 0;
            ++lsn;
        }
    }
    return 0;
}
