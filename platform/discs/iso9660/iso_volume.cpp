// ISO 9660 volumes opened, and their labels (see iso_volume.h).
#include "platform/discs/iso9660/iso_volume.h"
#include "platform/discs/host_io/host_read.h"

#include <cdio/bytesex.h>
#include <cdio/logging.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/discs/cd_images/cd_image.h"
#include "platform/discs/sectors/drive_reader.h"
#include "platform/discs/sectors/image_sectors.h"
#include "platform/discs/iso9660/iso_sessions.h"
#include "platform/discs/sectors/sector_size.h"

namespace {


// libcdio's warnings would go to stderr; the runner says what went wrong itself.
void QuietLog(cdio_log_level_t, const char*) {}

// What the NoDisc note says of a descriptor that cannot be read.
std::string PvdUnreadable(uint32_t at) {
    return "the volume descriptor (sector " + std::to_string(at) + ") cannot be read";
}

IsoVolume NoDisc(int error, const std::string& why) {
    IsoVolume v;
    v.state = IsoVolume::State::NoDisc;
    v.error = error;
    v.why = why;
    return v;
}

IsoVolume NoVolume(const std::string& why) {
    IsoVolume v;
    v.state = IsoVolume::State::NoVolume;
    v.why = why;
    return v;
}

// What a file that holds no ISO 9660 volume is, in words, from its first
// sectors: empty, too short, UDF alone (its volume recognition sequence
// from sector 16), text, or none of these.
std::string WhatFileIs(int fd, uint64_t bytes) {
    if (bytes == 0) return "is empty: not a disc image";
    std::vector<uint8_t> head(32 * kSector, 0);
    const size_t have = PreadFull(fd, head.data(), head.size(), 0);
    for (uint32_t lsn = ISO_PVD_SECTOR; (lsn + 1) * (size_t)kSector <= have; ++lsn) {
        const char* id = (const char*)&head[(size_t)lsn * kSector + 1];
        if (memcmp(id, "NSR02", 5) == 0 || memcmp(id, "NSR03", 5) == 0)
            return "is a UDF-only image: it holds no ISO 9660 volume, and DOS reads none other";
        if (memcmp(id, "BEA01", 5) && memcmp(id, "CD001", 5) && memcmp(id, "BOOT2", 5) && memcmp(id, "CDW02", 5))
            break;
    }
    if (have >= (ISO_PVD_SECTOR + 1) * (size_t)kSector && memcmp(&head[ISO_PVD_SECTOR * kSector + 1], "CD001", 5) == 0)
        return "holds no ISO 9660 volume: sector 16 holds a volume descriptor, but no primary one";
    bool text = true;
    for (size_t i = 0; i < std::min<size_t>(have, 4096) && text; ++i) {
        const uint8_t c = head[i];
        text = c >= 0x20 || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    }
    if (text) return "is a text file, not a disc image";
    if (bytes < (ISO_PVD_SECTOR + 1) * (uint64_t)kSector)
        return "is not a disc image: " + std::to_string(bytes) + " bytes, too short to hold a volume descriptor";
    return "is not a disc image: no ISO 9660 volume descriptor in sector 16";
}

// A CD image of tracks: the descriptor 16 sectors into its served session.
IsoVolume OpenCd(CdImage&& cd) {
    uint8_t sector[kSector];
    const uint32_t at = cd.sessionStart + ISO_PVD_SECTOR;
    if (!cd.sectors->Read(at, 1, sector)) {
        const std::string damage = cd.sectors->Damage(at);
        return NoDisc(0, PvdUnreadable(at) + (damage.empty() ? "" : " (" + damage + ")"));
    }
    IsoVolume v;
    memcpy(&v.pvd, sector, sizeof v.pvd);
    if (!IsPrimaryDescriptor(v.pvd)) return NoVolume("holds no ISO 9660 volume in its data track");
    v.state = IsoVolume::State::Volume;
    v.descriptorsAt = at;
    v.sectorCount = cd.sectorCount;
    v.sectors = std::move(cd.sectors);
    v.session = cd.session;
    v.otherTracks = cd.otherTracks;
    v.otherSectors = cd.otherSectors;
    return v;
}

// An optical drive with a disc: its descriptor through the drive reader, 16
// sectors into the session the drive shows (its last). A descriptor there
// that cannot be read is the disc's trouble, as one at sector 16 is: the
// first session is not shown instead, since a drive does not show it.
IsoVolume OpenDrive(std::unique_ptr<DriveReader> drive, uint32_t sessionStart) {
    uint8_t sector[kSector];
    const uint32_t at = sessionStart + ISO_PVD_SECTOR;
    switch (drive->Read(at, 1, sector)) {
    case DriveReader::kRead: break;
    case DriveReader::kNoDisc: return NoDisc(ENOMEDIUM, "no disc in the drive");
    case DriveReader::kBadSector: return NoDisc(drive->LastError(), PvdUnreadable(at));
    }
    IsoVolume v;
    memcpy(&v.pvd, sector, sizeof v.pvd);
    // A disc of another kind (audio, UDF alone): a redirector finds no
    // volume it can show and answers as for no disc.
    if (!IsPrimaryDescriptor(v.pvd))
        return NoDisc(0, "the disc holds no ISO 9660 volume (no primary volume descriptor in sector " +
                             std::to_string(at) + ")");
    v.state = IsoVolume::State::Volume;
    v.descriptorsAt = at;
    v.sectorCount = SessionEnd(sessionStart, v.pvd);
    if (sessionStart > 0) v.session = SessionServed(0, 0, sessionStart);
    v.sectors.reset(new DriveSectors(std::move(drive)));
    return v;
}

// An image file, or a block device read as one, through its descriptor:
// a CD image of tracks, or the volume descriptor at sector 16.
IsoVolume OpenImage(InputOpen& image, const Mapfile* map) {
    CdImage cd = OpenCdImage(image);
    if (cd.kind == CdImage::Kind::Refused) return NoVolume(cd.why);
    if (cd.kind == CdImage::Kind::Disc) {
        if (map) return NoVolume("is a CD image of tracks: a mapfile goes with a plain image of 2,048-byte sectors");
        std::vector<DiscInputFile> inputs = std::move(cd.inputs);
        IsoVolume v = OpenCd(std::move(cd));
        v.inputs = std::move(inputs);
        return v;
    }
    if (map && map->AnyBad((uint64_t)ISO_PVD_SECTOR * kSector, (uint64_t)(ISO_PVD_SECTOR + 1) * kSector))
        return NoDisc(0, PvdUnreadable(ISO_PVD_SECTOR) + " (the mapfile marks it not rescued)");
    const int fd = image.fd;
    std::unique_ptr<SectorReader> sectors(new ImageSectors(image.Release(), image.bytes));
    IsoVolume v;
    uint8_t sector[kSector];
    int error = 0;
    const size_t got = PreadFull(fd, sector, kSector, (uint64_t)ISO_PVD_SECTOR * kSector, &error);
    // No descriptor: a sector the host cannot read.
    if (error) return NoDisc(error, PvdUnreadable(ISO_PVD_SECTOR));
    if (got == kSector) memcpy(&v.pvd, sector, sizeof v.pvd);
    if (got != kSector || !IsPrimaryDescriptor(v.pvd))
        return NoVolume(image.device ? std::string() : WhatFileIs(fd, image.bytes));
    v.state = IsoVolume::State::Volume;
    v.sectorCount = image.bytes > 0 ? image.bytes / kSector : from_733(v.pvd.volume_space_size);
    if (map) sectors.reset(new MaskedSectors(std::move(sectors), *map));
    // A copy of a multi-session disc: its last session, as a drive shows it.
    const IsoSessions sessions = FindIsoSessions(*sectors, v.sectorCount, v.pvd);
    if (sessions.count > 1) {
        v.pvd = sessions.pvd;
        v.descriptorsAt = sessions.lastStart + ISO_PVD_SECTOR;
        v.session = SessionServed(sessions.count, sessions.count, sessions.lastStart);
    }
    v.sectors = std::move(sectors);
    return v;
}

// The disc the user named: an optical drive's, or an image's.
IsoVolume OpenDisc(InputOpen& disc, const Mapfile* map, const std::shared_ptr<DriveCalls>& calls) {
    if (disc.device) {
        DeviceOpen opened = OpenBlockDevice(disc.file.path, calls);
        switch (opened.kind) {
        case DeviceKind::Unopened: {
            IsoVolume v;
            v.error = opened.error;
            return v;
        }
        case DeviceKind::NoDisc: return NoDisc(opened.error, opened.why);
        case DeviceKind::NotOptical: break;
        case DeviceKind::Drive: return OpenDrive(std::move(opened.reader), opened.lastSession);
        }
        if (disc.fd < 0) {   // known by its path alone: opened now, to be read as an image
            const std::string path = disc.file.path;
            disc = OpenInput(path, InputKind::FileOrDevice);
            if (disc.fd < 0 && !disc.error) return NoVolume(disc.why);
            if (disc.fd < 0) {
                IsoVolume v;
                v.error = disc.error;
                return v;
            }
        }
    }
    return OpenImage(disc, map);
}

// Whether the volume is one, and its label.
bool LabelOf(const IsoVolume& v, std::string* label) {
    if (v.state != IsoVolume::State::Volume) return false;
    *label = IsoVolumeLabel(v.pvd);
    return true;
}

}  // namespace

IsoVolume OpenIsoVolume(InputOpen&& disc, const Mapfile* map, const std::shared_ptr<DriveCalls>& calls) {
    cdio_log_set_handler(QuietLog);
    InputOpen held = std::move(disc);
    IsoVolume v = OpenDisc(held, map, calls);
    // The disc itself first (as opened, also where the volume has taken its
    // descriptor); a file reached again through a sheet only once.
    std::vector<DiscInputFile> inputs{held.file};
    for (DiscInputFile& f : v.inputs) {
        bool known = false;
        for (const DiscInputFile& k : inputs) known = known || (k.device == f.device && k.inode == f.inode);
        if (!known) inputs.push_back(std::move(f));
    }
    v.inputs = std::move(inputs);
    return v;
}

std::string IsoVolumeLabel(const iso9660_pvd_t& pvd) {
    std::string label;
    if (char* id = iso9660_get_volume_id(&pvd)) {
        label = id;
        free(id);
    }
    if (label.size() > 11) label.resize(11);
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
}

bool ReadIsoLabel(const std::string& path, std::string* label) {
    InputOpen disc = OpenInput(path, InputKind::FileOrDevice);
    return disc.fd >= 0 && LabelOf(OpenIsoVolume(std::move(disc), nullptr, KernelDriveCalls()), label);
}

bool ReadIsoLabel(const std::string& path, bool device, const std::shared_ptr<DriveCalls>& calls,
                  std::string* label) {
    InputOpen disc;
    if (device) {
        disc.file.path = path;
        disc.device = true;
    } else {
        disc = OpenInput(path, InputKind::File);
        if (disc.fd < 0) return false;
    }
    return LabelOf(OpenIsoVolume(std::move(disc), nullptr, calls), label);
}
