// CD images of tracks, in every form of cd_image_formats.h (see cd_image.h).
#include "platform/discs/cd_images/cd_image.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/discs/text/ascii_case.h"
#include "platform/discs/cd_images/cd_image_formats.h"
#include "platform/discs/cd_images/cd_image_sectors.h"
#include "platform/discs/cd_images/cd_sector_check.h"
#include "platform/discs/cd_images/cd_sheet.h"
#include "platform/discs/host_io/host_read.h"
#include "platform/discs/iso9660/iso_sessions.h"
#include "platform/discs/host_io/path_parts.h"
#include "platform/discs/sectors/sector_size.h"

namespace {

const size_t kLargestDescriptor = 1 << 20;

std::string Extension(const std::string& path) {
    const std::string name = BaseName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : AsciiLower(name.substr(dot));
}

CdImage Refused(const std::string& why) {
    CdImage image;
    image.kind = CdImage::Kind::Refused;
    image.why = why;
    return image;
}

// Where name, beside the file at path, is as a user would name it.
std::string Beside(const std::string& path, const std::string& name) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// A file beside the one at path, its directory open at dir: a regular
// file, with no link followed.
InputOpen OpenPart(int dir, const std::string& path, const std::string& name) {
    InputOpen in = OpenInputAt(dir, name, InputKind::File);
    in.file.path = Beside(path, name);
    return in;
}

// The one entry of the directory open at dir whose name is name but for
// case (a sheet written on Windows names "GAME.BIN" for game.bin); empty
// when there is none, or more than one.
std::string NameInAnyCase(int dir, const std::string& name) {
    const int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::string();
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return std::string();
    }
    std::string found;
    int matches = 0;
    while (struct dirent* e = readdir(d))
        if (AsciiSameButCase(e->d_name, name)) {
            found = e->d_name;
            ++matches;
        }
    closedir(d);
    return matches == 1 ? found : std::string();
}

bool ReadAll(int fd, uint64_t offset, size_t count, std::string* bytes, std::string* why) {
    bytes->assign(count, '\0');
    int error = 0;
    const size_t have = PreadFull(fd, &(*bytes)[0], count, offset, &error);
    if (error) {
        *why = std::string("cannot be read: ") + strerror(error);
        return false;
    }
    bytes->resize(have);
    return true;
}

uint32_t Le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// A WAVE file's data chunk, when it is sound as a CD holds it (PCM, 44,100
// samples a second, 16 bits, two channels): its size. False when it is
// not, and its length then not known.
bool WaveData(int fd, uint64_t fileBytes, uint64_t* bytes) {
    std::string head, why;
    if (!ReadAll(fd, 0, 4096, &head, &why) || head.size() < 12) return false;
    const uint8_t* h = (const uint8_t*)head.data();
    if (memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "WAVE", 4) != 0) return false;
    bool cdSound = false;
    for (size_t at = 12; at + 8 <= head.size();) {
        const uint32_t size = Le32(h + at + 4);
        if (memcmp(h + at, "fmt ", 4) == 0 && size >= 16 && at + 8 + 16 <= head.size()) {
            const uint8_t* f = h + at + 8;
            cdSound = Le16(f) == 1 && Le16(f + 2) == 2 && Le32(f + 4) == 44100 && Le16(f + 14) == 16;
        }
        if (memcmp(h + at, "data", 4) == 0) {
            if (!cdSound) return false;
            const uint64_t from = at + 8;
            *bytes = std::min<uint64_t>(size, fileBytes > from ? fileBytes - from : 0);
            return true;
        }
        at += 8 + (uint64_t)size + (size & 1);
    }
    return false;
}

// The file the user named, or a descriptor found beside it, as its form's
// reader sees it: its bytes, and the files its layout names opened beside it.
class FileInput : public CdLayoutInput {
public:
    // fd: the file, at path (not owned); mustName: a file its layout must
    // name, or it is no layout of it (a descriptor found beside an image).
    FileInput(int fd, const std::string& path, uint64_t bytes, const std::string& mustName = std::string())
        : fd_(fd), path_(path), name_(BaseName(path)), bytes_(bytes), mustName_(mustName) {}

    const std::string& Name() const override { return name_; }
    uint64_t Bytes() const override { return bytes_; }
    bool Read(uint64_t offset, size_t count, std::string* bytes, std::string* why) override {
        if (!ReadAll(fd_, offset, count, bytes, why)) return false;
        return true;
    }
    bool Files(const CdSheet& sheet, std::vector<uint64_t>* bytes, std::string* why) override;

    std::vector<InputOpen> parts;   // the files opened, in the sheet's order (-1: one that may be missing and is)
    bool named = false;             // the layout was read far enough to be seen naming mustName

private:
    int fd_;
    std::string path_, name_;
    uint64_t bytes_;
    std::string mustName_;
};

bool FileInput::Files(const CdSheet& sheet, std::vector<uint64_t>* bytes, std::string* why) {
    if (!mustName_.empty()) {
        for (const std::string& f : sheet.files) named = named || AsciiSameButCase(BaseName(f), mustName_);
        if (!named) {
            *why = "names no file " + mustName_;
            return false;
        }
    }
    // None is opened before every name is known to lie beside it or below.
    for (const std::string& name : sheet.files)
        if (!LiesBesideSheet(name)) {
            *why = "names the file " + name +
                   ", which lies outside the sheet's directory: only files beside the sheet or below it are read";
            return false;
        }
    const int dir = open(DirectoryOf(path_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *why = std::string("cannot be read: its directory: ") + strerror(errno);
        return false;
    }
    bytes->clear();
    parts.clear();
    for (size_t i = 0; i < sheet.files.size(); ++i) {
        const std::string& name = sheet.files[i];
        InputOpen in = OpenPart(dir, path_, name);
        // A sheet written on Windows may part its names with backslashes.
        if (in.error == ENOENT && name.find('\\') != std::string::npos) {
            std::string slashed = name;
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            in = OpenPart(dir, path_, slashed);
        }
        if (in.error == ENOENT && name.find('/') == std::string::npos) {
            const std::string other = NameInAnyCase(dir, name);
            if (!other.empty()) in = OpenPart(dir, path_, other);
        }
        const bool optional = i < sheet.optional.size() && sheet.optional[i];
        if (in.fd < 0 && !(optional && in.error == ENOENT)) {
            if (in.error == ENOENT) *why = "names the file " + name + ", which is missing";
            else if (in.error == ELOOP)
                *why = "names the file " + name + ", which is (or lies behind) a symbolic link: no link is followed";
            else *why = "names the file " + name + ", which " + in.why;
            close(dir);
            return false;
        }
        uint64_t size = in.fd < 0 ? 0 : in.bytes;
        if (in.fd >= 0 && sheet.formats[i] == CdFileFormat::Wave && !WaveData(in.fd, in.bytes, &size)) size = kWaveNotCdSound;
        bytes->push_back(size);
        parts.push_back(std::move(in));
    }
    close(dir);
    return true;
}

// --- the disc a laid-out sheet describes ---

std::string Minutes(uint32_t sectors) {
    const uint32_t seconds = sectors / 75;
    return std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
}

// The tracks that are not served, in words.
void DescribeOthers(const CdSheet& sheet, CdImage* image) {
    std::string words;
    uint32_t count = 0, sectors = 0;
    for (const CdTrack& t : sheet.tracks) {
        if (t.IsData()) continue;
        if (count++ > 0) words += ", ";
        words += std::to_string(t.number) + " (";
        switch (t.mode) {
        case CdTrackMode::Audio: words += "audio"; break;
        case CdTrackMode::Mode2Form2: words += "Mode 2 form 2: video or audio"; break;
        default: words += "Mode 2 without a subheader, 2,336 bytes a sector"; break;
        }
        words += ", " + (t.lengthKnown ? Minutes(t.sectors) : std::string("length not known")) + ")";
        sectors += t.sectors;
    }
    if (words.empty()) return;
    image->otherTracks = (count == 1 ? "track " : "tracks ") + words + ": no DOS file holds " +
                         (count == 1 ? "it" : "them");
    image->otherSectors = sectors;
}

// The user bytes of sector k of a data track in its file (fd), as a drive
// would give them were the sector good; false when the file does not hold it.
bool UserBytes(int fd, const CdTrack& t, uint32_t k, uint8_t* user) {
    if (k >= t.fileSectors) return false;
    uint8_t s[kRawSectorBytes];
    const uint64_t at = t.fileOffset + (uint64_t)k * t.sectorBytes;
    if (PreadFull(fd, s, t.sectorBytes, at) != t.sectorBytes) return false;
    size_t from = 0;
    if (t.sectorBytes == kRawSectorBytes) from = s[15] == 1 ? 16 : 24;
    else if (t.sectorBytes == kMode2SectorBytes) from = 8;
    memcpy(user, s + from, kSector);
    return true;
}

uint32_t Le32At(const uint8_t* p) { return Le32(p); }

// Where the volume in a data track says the track begins: its primary
// descriptor 16 sectors in names its root directory's sector, and the
// root's "." names itself; the sector of the track that holds it says
// where the track lies. False when the track holds no such volume.
bool VolumeStart(int fd, const CdTrack& t, uint32_t* start) {
    uint8_t u[kSector];
    if (!UserBytes(fd, t, ISO_PVD_SECTOR, u) || u[0] != 1 || memcmp(u + 1, "CD001", 5) != 0) return false;
    const uint32_t root = Le32At(u + 156 + 2);
    const uint32_t last = std::min<uint32_t>(t.fileSectors, ISO_PVD_SECTOR + 1 + 512);
    for (uint32_t k = ISO_PVD_SECTOR + 1; k < last && k <= root; ++k) {
        if (!UserBytes(fd, t, k, u)) return false;
        if (u[0] >= 34 && u[32] == 1 && u[33] == 0 && (u[25] & 2) && Le32At(u + 2) == root) {
            *start = root - k;
            return true;
        }
    }
    return false;
}

// Where a raw track's first sector says it lies: its header's address.
bool HeaderStart(int fd, const CdTrack& t, uint32_t* start) {
    if (!t.Raw() || t.fileSectors == 0) return false;
    uint8_t raw[kRawSectorBytes];
    if (PreadFull(fd, raw, sizeof raw, t.fileOffset) != sizeof raw || !LooksLikeRawSector(raw)) return false;
    auto bcd = [](uint8_t b) { return (uint32_t)(b >> 4) * 10 + (b & 15); };
    const uint32_t address = (bcd(raw[12]) * 60 + bcd(raw[13])) * 75 + bcd(raw[14]);
    if (address < 150) return false;
    *start = address - 150;
    return true;
}

// A data track whose place the sheet cannot be sure of (the first of a
// later session, whose gap before it a cue sheet does not give and a
// writer may have made longer; one after a track of a length not known)
// is placed where its volume says it lies, or else where its first raw
// sector's header says, when that is past the track before.
void PlaceTracks(CdSheet& sheet, const std::vector<int>& fds) {
    for (size_t i = 0; i < sheet.tracks.size(); ++i) {
        CdTrack& t = sheet.tracks[i];
        const bool sessionFirst = i > 0 && sheet.tracks[i - 1].session != t.session;
        if (!t.IsData() || (!sessionFirst && t.placeKnown)) continue;
        uint32_t start = 0;
        if (!VolumeStart(fds[t.file], t, &start) && !HeaderStart(fds[t.file], t, &start)) continue;
        const CdTrack& prev = sheet.tracks[i - 1];
        if (start == t.start || (uint64_t)start < (uint64_t)prev.start + prev.sectors) continue;
        if ((uint64_t)start + t.sectors > UINT32_MAX) continue;
        const int64_t shift = (int64_t)start - t.start;
        for (size_t k = i; k < sheet.tracks.size(); ++k) {
            const int64_t moved = (int64_t)sheet.tracks[k].start + shift;
            sheet.tracks[k].start = (uint32_t)std::max<int64_t>(0, std::min<int64_t>(moved, UINT32_MAX));
        }
    }
}

std::string DeclaredMode(const CdTrack& t) {
    const char* mode = t.mode == CdTrackMode::Mode1 ? "Mode 1" : "Mode 2";
    return std::string(mode) + " in " + (t.sectorBytes == kSector ? "2,048" : t.sectorBytes == 2336 ? "2,336" : "2,352") +
           "-byte sectors";
}

// Whether a data track's file holds sectors of the size and mode its
// layout declares, as its first sectors tell: raw ones begin with the sync
// pattern and name their mode in their header; cooked ones do not, and a
// volume's descriptor stands 16 in. A track that does not fit is refused,
// whichever way the mistake runs, rather than read as the damaged disc it
// would then seem.
bool FitsItsFile(int fd, const CdTrack& t, const std::string& file, std::string* why) {
    const uint32_t probe = t.fileSectors > ISO_PVD_SECTOR ? ISO_PVD_SECTOR : 0;
    auto at = [&](uint32_t bytes, uint32_t k, uint8_t* s) {
        return PreadFull(fd, s, bytes, t.fileOffset + (uint64_t)k * bytes) == bytes;
    };
    uint8_t raw[kRawSectorBytes], cooked[kSector];
    const bool rawThere = at(kRawSectorBytes, probe, raw) && LooksLikeRawSector(raw);
    const bool cookedVolume = at(kSector, ISO_PVD_SECTOR, cooked) && cooked[0] == 1 && memcmp(cooked + 1, "CD001", 5) == 0;
    const std::string declared = "track " + std::to_string(t.number) + " is declared " + DeclaredMode(t) + ", but " + file;
    if (t.Raw()) {
        if (rawThere) {
            const int mode = t.mode == CdTrackMode::Mode1 ? 1 : 2;
            if (raw[15] != mode) {
                *why = declared + " holds sectors of Mode " + std::to_string(raw[15]);
                return false;
            }
            return true;
        }
        if (cookedVolume) {
            *why = declared + " holds 2,048-byte sectors";
            return false;
        }
        return true;   // neither: damage, which the sectors' own checks name
    }
    if (rawThere && !cookedVolume) {
        *why = declared + " holds raw 2,352-byte sectors";
        return false;
    }
    return true;
}

// The disc a laid-out sheet describes, its files open at fds (named as
// the sheet names them).
CdImage ServeSheet(CdSheet& sheet, std::vector<int>& fds) {
    uint8_t lastSession = 0, sessions = 1;
    for (const CdTrack& t : sheet.tracks) {
        sessions = std::max(sessions, t.session);
        if (t.IsData()) lastSession = std::max(lastSession, t.session);
    }
    if (lastSession == 0) return Refused("is an audio CD image with no data track");
    std::string why;
    for (const CdTrack& t : sheet.tracks)
        if (t.IsData() && t.fileSectors > 0 && !FitsItsFile(fds[t.file], t, sheet.files[t.file], &why))
            return Refused("does not match its files: " + why);
    PlaceTracks(sheet, fds);
    CdImage image;
    image.kind = CdImage::Kind::Disc;
    std::vector<CdDataRun> runs;
    bool startSet = false;
    for (const CdTrack& t : sheet.tracks) {
        if (!t.IsData() || t.fileSectors == 0) continue;
        CdDataRun r;
        r.fd = fds[t.file];
        r.file = sheet.files[t.file];
        r.fileOffset = t.fileOffset;
        r.start = t.start;
        r.sectors = t.fileSectors;
        r.sectorBytes = t.sectorBytes;
        runs.push_back(r);
        image.sectorCount = (uint64_t)t.start + t.fileSectors;
        if (t.session == lastSession && !startSet) {
            image.sessionStart = t.start;
            startSet = true;
        }
    }
    if (!startSet) return Refused("has a data track that holds no sector");
    std::sort(runs.begin(), runs.end(), [](const CdDataRun& a, const CdDataRun& b) { return a.start < b.start; });
    if (sessions > 1) image.session = SessionServed(lastSession, sessions, image.sessionStart);
    DescribeOthers(sheet, &image);
    image.sectors.reset(new CdImageSectors(std::move(fds), std::move(runs)));
    fds.clear();
    return image;
}

// The image a form's reader laid out: its files served.
CdImage Serve(CdSheet& sheet, FileInput& in, InputOpen& named) {
    std::vector<int> fds;
    std::vector<DiscInputFile> inputs;
    if (sheet.inNamedFile) {
        fds.push_back(named.fd);
    } else {
        for (InputOpen& part : in.parts) {
            if (part.fd >= 0) {
                inputs.push_back(part.file);
                inputs.back().role = DiscInputRole::Track;
            }
            fds.push_back(part.Release());
        }
    }
    CdImage image = ServeSheet(sheet, fds);
    if (sheet.inNamedFile) {
        if (fds.empty()) named.Release();   // handed on
    } else {
        for (int fd : fds)
            if (fd >= 0) close(fd);   // those not handed on
    }
    image.inputs = std::move(inputs);
    return image;
}

// What the form's reader makes of the file the user named.
CdImage ReadAs(const CdImageFormat& f, InputOpen& image) {
    FileInput in(image.fd, image.file.path, image.bytes);
    CdSheet sheet;
    std::string why;
    switch (f.read(in, &sheet, &why)) {
    case CdLayoutAnswer::Refused: return Refused(why);
    case CdLayoutAnswer::Laid: return Serve(sheet, in, image);
    case CdLayoutAnswer::NotThisForm: break;
    }
    return CdImage();
}

CdImage FirstOf(CdTold told, InputOpen& image) {
    for (const CdImageFormat& f : CdImageFormats()) {
        if (f.told != told) continue;
        CdImage cd = ReadAs(f, image);
        if (cd.kind != CdImage::Kind::None) return cd;
    }
    return CdImage();
}

// A descriptor beside the image the user named, of its name but for its
// extension, that names it: the image is read through it. Kind::None when
// there is none: what stands there under that name and is no regular file
// (a link, a FIFO, a directory), or is of no form, or cannot be read as far
// as the files it names, or names other files, is no descriptor of this
// image. One that names it and does not fit it is refused.
CdImage DescriptorBeside(InputOpen& image) {
    const std::string path = image.file.path, base = BaseName(path);
    const int dir = open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return CdImage();
    CdImage found;
    for (const CdImageFormat& f : CdImageFormats()) {
        if (f.told != CdTold::ByName) continue;
        const std::string upper = AsciiUpper(f.extension);
        for (const std::string& ext : {std::string(f.extension), upper}) {
            const std::string name = WithExtension(base, ext);
            if (name == base) continue;
            InputOpen d = OpenPart(dir, path, name);
            if (d.fd < 0 || d.bytes == 0 || d.bytes > kLargestDescriptor) continue;
            FileInput in(d.fd, d.file.path, d.bytes, base);
            CdSheet sheet;
            std::string why;
            const CdLayoutAnswer answer = f.read(in, &sheet, &why);
            // What cannot be read as far as its files' names, or names
            // others, is no descriptor of this image (a sheet of another
            // disc, a file of another program under that name).
            if (answer == CdLayoutAnswer::NotThisForm || !in.named) continue;
            if (answer == CdLayoutAnswer::Refused) {
                // A descriptor of it that cannot be read, or whose files do
                // not match: refused as the descriptor would be.
                found = Refused(why);
            } else {
                found = Serve(sheet, in, image);
            }
            found.inputs.insert(found.inputs.begin(), d.file);
            found.inputs.front().role = DiscInputRole::Sheet;
            close(dir);
            return found;
        }
    }
    close(dir);
    return CdImage();
}

}  // namespace

CdImage OpenCdImage(InputOpen& image) {
    if (image.device) return CdImage();   // read as a plain image
    // A descriptor the user named: its form's reader, or it is refused.
    for (const CdImageFormat& f : CdImageFormats()) {
        if (f.told != CdTold::ByName || Extension(image.file.path) != AsciiLower(f.extension)) continue;
        if (image.bytes == 0) return Refused("is empty: not a disc image");
        image.file.role = DiscInputRole::Sheet;
        CdImage cd = ReadAs(f, image);
        return cd.kind == CdImage::Kind::None ? Refused("is not " + std::string(f.name)) : std::move(cd);
    }
    // An image told by its bytes (a Nero image, by its footer), then one
    // read through its descriptor beside it, then one told by its bytes
    // alone (a raw BIN).
    CdImage cd = FirstOf(CdTold::ByBytes, image);
    if (cd.kind == CdImage::Kind::None) cd = DescriptorBeside(image);
    if (cd.kind == CdImage::Kind::None) cd = FirstOf(CdTold::ByBytesAlone, image);
    return cd;
}
