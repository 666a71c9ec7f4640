// CD images named by sheets, and raw BINs (see cd_image.h).
#include "platform/discs/cd_image.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/discs/cd_image_sectors.h"
#include "platform/discs/cd_sector_check.h"
#include "platform/discs/cd_sheet.h"
#include "platform/discs/iso_sessions.h"
#include "platform/discs/nrg_layout.h"

namespace {

const uint32_t kSector = SectorReader::kSector;
const size_t kLargestSheet = 1 << 20;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

std::string Extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return Lower(path.substr(dot));
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CdImage Refused(const std::string& why) {
    CdImage image;
    image.kind = CdImage::Kind::Refused;
    image.why = why;
    return image;
}

// Where name, beside the sheet at sheetPath, is as a user would name it.
std::string Beside(const std::string& sheetPath, const std::string& name) {
    const size_t slash = sheetPath.rfind('/');
    return slash == std::string::npos ? name : sheetPath.substr(0, slash + 1) + name;
}

// A file of the image beside the sheet at sheetPath, its directory open at
// dir: a regular file, with no link followed.
InputOpen OpenPart(int dir, const std::string& sheetPath, const std::string& name) {
    InputOpen in = OpenInputAt(dir, name, InputKind::File);
    in.file.path = Beside(sheetPath, name);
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
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ++matches;
        }
    closedir(d);
    return matches == 1 ? found : std::string();
}

// The text of the sheet open at fd; false with why when it is no text a
// sheet can be.
bool ReadSheet(int fd, std::string* text, std::string* why) {
    text->assign(kLargestSheet + 1, '\0');
    size_t have = 0;
    while (have < text->size()) {
        const ssize_t got = pread(fd, &(*text)[have], text->size() - have, (off_t)have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *why = std::string("cannot be read: ") + strerror(errno);
            return false;
        }
        if (got == 0) break;
        have += (size_t)got;
    }
    text->resize(have);
    if (have > kLargestSheet) {
        *why = "is not a disc image: far too long for a sheet, and no ISO 9660 volume";
        return false;
    }
    if (text->find('\0') != std::string::npos) {
        *why = "is not a disc image: no sheet (it holds binary bytes) and no ISO 9660 volume";
        return false;
    }
    return true;
}

// The tracks that are not served, in words.
void DescribeOthers(const CdSheet& sheet, CdImage* image) {
    std::string words;
    uint32_t count = 0, sectors = 0;
    for (const CdTrack& t : sheet.tracks) {
        if (t.IsData()) continue;
        if (count++ > 0) words += ", ";
        words += std::to_string(t.number);
        if (t.mode == CdTrackMode::Audio) {
            const uint32_t seconds = t.sectors / 75;
            words += " (audio, " + std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                     std::to_string(seconds % 60) + ")";
        } else {
            words += " (Mode 2 in 2,336-byte sectors, not read)";
        }
        sectors += t.sectors;
    }
    if (words.empty()) return;
    image->otherTracks = (count == 1 ? "track " : "tracks ") + words + ": no DOS file holds " +
                         (count == 1 ? "it" : "them");
    image->otherSectors = sectors;
}

// The disc a laid-out sheet describes, its files open at fds.
CdImage ServeSheet(CdSheet& sheet, std::vector<int>& fds) {
    uint8_t lastSession = 0, sessions = 1;
    for (const CdTrack& t : sheet.tracks) {
        sessions = std::max(sessions, t.session);
        if (t.IsData()) lastSession = std::max(lastSession, t.session);
    }
    if (lastSession == 0) return Refused("is an audio CD image with no data track");
    // A raw sector says where it lies on the disc: the start of a later
    // session is taken from its first sector's header where the sheet cannot
    // say how long the gap before it is (a cue sheet), or says it otherwise
    // (a Nero image's track written a track at once may give its start as
    // its place in the image).
    for (size_t i = 0; i < sheet.tracks.size(); ++i) {
        CdTrack& t = sheet.tracks[i];
        if (t.session == 1 || !t.IsData() || !t.Raw() || (i > 0 && sheet.tracks[i - 1].session == t.session))
            continue;
        uint8_t raw[kRawSectorBytes];
        if (pread(fds[t.file], raw, sizeof raw, (off_t)t.fileOffset) != (ssize_t)sizeof raw ||
            !LooksLikeRawSector(raw))
            continue;
        auto bcd = [](uint8_t b) { return (uint32_t)(b >> 4) * 10 + (b & 15); };
        const uint32_t address = (bcd(raw[12]) * 60 + bcd(raw[13])) * 75 + bcd(raw[14]);
        if (address < 150 || address - 150 < sheet.tracks[i - 1].start + sheet.tracks[i - 1].sectors) continue;
        const uint32_t shift = address - 150 - t.start;
        for (size_t k = i; k < sheet.tracks.size(); ++k) sheet.tracks[k].start += shift;
    }
    CdImage image;
    image.kind = CdImage::Kind::Disc;
    std::vector<CdDataRun> runs;
    bool startSet = false;
    for (const CdTrack& t : sheet.tracks) {
        if (!t.IsData() || t.sectors == 0) continue;
        CdDataRun r;
        r.fd = fds[t.file];
        r.file = sheet.files[t.file];
        r.fileOffset = t.fileOffset;
        r.start = t.start;
        r.sectors = t.sectors;
        r.sectorBytes = t.sectorBytes;
        runs.push_back(r);
        image.sectorCount = (uint64_t)t.start + t.sectors;
        if (t.session == lastSession && !startSet) {
            image.sessionStart = t.start;
            startSet = true;
        }
    }
    if (!startSet) return Refused("has a data track that holds no sector");
    if (sessions > 1) image.session = SessionServed(lastSession, sessions, image.sessionStart);
    DescribeOthers(sheet, &image);
    image.sectors.reset(new CdImageSectors(std::move(fds), std::move(runs)));
    fds.clear();
    return image;
}

// The disc the sheet read from path describes, with the files it names:
// each must lie beside the sheet or beneath it (none is opened before
// every name is known to), and be a regular file reached with no link.
CdImage OpenSheetFiles(const std::string& path, CdSheet& sheet) {
    for (const std::string& name : sheet.files)
        if (!LiesBesideSheet(name))
            return Refused("names the file " + name +
                           ", which lies outside the sheet's directory: only files beside the sheet or below it are read");
    const int dir = open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Refused(std::string("cannot be read: its directory: ") + strerror(errno));
    std::vector<InputOpen> parts;
    std::string why;
    for (const std::string& name : sheet.files) {
        InputOpen in = OpenPart(dir, path, name);
        // A sheet written on Windows may part its names with backslashes.
        if (in.error == ENOENT && name.find('\\') != std::string::npos) {
            std::string slashed = name;
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            in = OpenPart(dir, path, slashed);
        }
        if (in.error == ENOENT && name.find('/') == std::string::npos) {
            const std::string other = NameInAnyCase(dir, name);
            if (!other.empty()) in = OpenPart(dir, path, other);
        }
        if (in.fd < 0) {
            if (in.error == ENOENT) why = "names the file " + name + ", which is missing";
            else if (in.error == ELOOP)
                why = "names the file " + name + ", which is (or lies behind) a symbolic link: no link is followed";
            else why = "names the file " + name + ", which " + in.why;
            break;
        }
        parts.push_back(std::move(in));
    }
    close(dir);
    if (!why.empty()) return Refused(why);
    std::vector<uint64_t> sizes;
    for (const InputOpen& in : parts) sizes.push_back(in.bytes);
    if (!LayOutSheet(&sheet, sizes, &why)) return Refused("does not match its files: " + why);
    std::vector<int> fds;
    for (InputOpen& in : parts) fds.push_back(in.Release());
    CdImage image = ServeSheet(sheet, fds);
    for (int fd : fds) close(fd);   // those not handed on
    for (const InputOpen& in : parts) {
        image.inputs.push_back(in.file);
        image.inputs.back().role = DiscInputRole::Track;
    }
    return image;
}

// The sheet the user named, open as file (its kind by cue), with the files
// it names.
CdImage OpenSheet(const InputOpen& file, bool cue) {
    std::string text, why;
    if (!ReadSheet(file.fd, &text, &why)) return Refused(why);
    CdSheet sheet;
    if (!(cue ? ParseCueSheet(text, &sheet, &why) : ParseTocSheet(text, &sheet, &why)))
        return Refused(std::string("is not a ") + (cue ? "cue sheet" : "cdrdao table of contents") +
                       " that can be read: " + why);
    return OpenSheetFiles(file.file.path, sheet);
}

// A cue sheet beside a BIN, of the same name, that names it: the BIN is
// read through it. False when there is none: what stands there under that
// name and is no regular file (a link, a FIFO, a directory), or is no cue
// sheet, or names other files, is no sheet of this BIN.
bool CueBeside(const std::string& path, InputOpen* cue, CdSheet* sheet) {
    const std::string base = BaseName(path);
    const size_t dot = base.rfind('.');
    const std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    const int dirfd = open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return false;
    bool found = false;
    for (const char* ext : {".cue", ".CUE", ".Cue"}) {
        InputOpen in = OpenPart(dirfd, path, stem + ext);
        std::string text, why;
        CdSheet named;
        if (in.fd < 0 || !ReadSheet(in.fd, &text, &why) || !ParseCueSheet(text, &named, &why)) continue;
        for (const std::string& f : named.files)
            if (strcasecmp(BaseName(f).c_str(), base.c_str()) == 0) found = true;
        if (found) {
            *cue = std::move(in);
            *sheet = std::move(named);
            break;
        }
    }
    close(dirfd);
    return found;
}

// A BIN without a sheet: one raw data track from its first sector, when
// it holds raw sectors (the sync pattern where the volume descriptor stands).
CdImage OpenRawBin(InputOpen& bin) {
    const uint64_t fileBytes = bin.bytes;
    if (fileBytes < 17 * (uint64_t)kRawSectorBytes || fileBytes % kRawSectorBytes != 0) return CdImage();
    uint8_t raw[kRawSectorBytes];
    if (pread(bin.fd, raw, sizeof raw, 16 * (off_t)kRawSectorBytes) != (ssize_t)sizeof raw || !LooksLikeRawSector(raw))
        return CdImage();
    CdDataRun r;
    r.fd = bin.Release();
    r.file = BaseName(bin.file.path);
    r.sectors = (uint32_t)(fileBytes / kRawSectorBytes);
    r.sectorBytes = kRawSectorBytes;
    CdImage image;
    image.kind = CdImage::Kind::Disc;
    image.sectorCount = r.sectors;
    image.sectors.reset(new CdImageSectors({r.fd}, {r}));
    return image;
}

// Whether the file holds an ISO 9660 volume descriptor where a plain image
// holds its first, in sector 16.
bool HoldsIsoDescriptor(int fd) {
    uint8_t head[6];
    return pread(fd, head, sizeof head, (off_t)ISO_PVD_SECTOR * kSector) == (ssize_t)sizeof head && head[0] == 1 &&
           memcmp(head + 1, "CD001", 5) == 0;
}

// A Nero image: its tracks where its chunk list says, in the image itself.
// Kind::None when the file does not end in a Nero footer.
CdImage OpenNrg(InputOpen& nrg) {
    const int fd = nrg.fd;
    const uint64_t fileBytes = nrg.bytes;
    uint8_t tail[kNrgFooterBytes];
    const size_t tailBytes = (size_t)std::min<uint64_t>(fileBytes, sizeof tail);
    NrgChunkList list;
    std::string why;
    const NrgFooter footer =
        pread(fd, tail, tailBytes, (off_t)(fileBytes - tailBytes)) == (ssize_t)tailBytes
            ? FindNrgChunkList(tail, fileBytes, &list, &why)
            : NrgFooter::None;
    if (footer == NrgFooter::None) return CdImage();
    std::string chunks;
    if (footer == NrgFooter::ChunkList) {
        chunks.resize((size_t)list.bytes);
        const ssize_t got = pread(fd, &chunks[0], chunks.size(), (off_t)list.offset);
        if (got != (ssize_t)chunks.size())
            return Refused(std::string("cannot be read: its chunk list: ") + (got < 0 ? strerror(errno) : "cut short"));
    }
    CdSheet sheet;
    if (footer == NrgFooter::Malformed || !ReadNrgLayout(list, chunks, BaseName(nrg.file.path), &sheet, &why)) {
        // An ISO image whose last bytes only look like a Nero footer (a disc
        // whose last file is a Nero image, unpadded) is the ISO it is.
        if (HoldsIsoDescriptor(fd)) return CdImage();
        return Refused("is a Nero image that cannot be read: " + why);
    }
    std::vector<int> fds{fd};
    CdImage image = ServeSheet(sheet, fds);
    if (fds.empty()) nrg.Release();   // handed on
    return image;
}

}  // namespace

CdImage OpenCdImage(InputOpen& image) {
    if (image.device) return CdImage();   // read as a plain image
    const std::string ext = Extension(image.file.path);
    if (ext == ".cue" || ext == ".toc") {
        image.file.role = DiscInputRole::Sheet;
        if (image.bytes == 0) return Refused("is empty: not a disc image");
        return OpenSheet(image, ext == ".cue");
    }
    CdImage nrg = OpenNrg(image);
    if (nrg.kind != CdImage::Kind::None) return nrg;
    InputOpen cue;
    CdSheet sheet;
    if (CueBeside(image.file.path, &cue, &sheet)) {
        CdImage served = OpenSheetFiles(cue.file.path, sheet);
        cue.file.role = DiscInputRole::Sheet;
        served.inputs.insert(served.inputs.begin(), cue.file);
        return served;
    }
    return OpenRawBin(image);
}
