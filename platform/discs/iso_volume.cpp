// ISO 9660 volumes opened, and their labels (see iso_volume.h).
#include "platform/discs/iso_volume.h"

#include <cdio/bytesex.h>
#include <cdio/logging.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/discs/drive_reader.h"
#include "platform/discs/image_sectors.h"

namespace {

const uint32_t kSector = SectorReader::kSector;

// libcdio's warnings would go to stderr; the runner says what went wrong itself.
void QuietLog(cdio_log_level_t, const char*) {}

// What the NoDisc note says of a descriptor that cannot be read.
const char kPvdUnreadable[] = "the volume descriptor (sector 16) cannot be read";

bool IsPrimary(const iso9660_pvd_t& pvd) {
    return iso9660_get_pvd_type(&pvd) == ISO_VD_PRIMARY &&
           strncmp(iso9660_get_pvd_id(&pvd), ISO_STANDARD_ID, sizeof ISO_STANDARD_ID - 1) == 0;
}

IsoVolume NoDisc(int error, const std::string& why) {
    IsoVolume v;
    v.state = IsoVolume::State::NoDisc;
    v.error = error;
    v.why = why;
    return v;
}

// An optical drive with a disc: its descriptor through the drive reader.
IsoVolume OpenDrive(std::unique_ptr<DriveReader> drive) {
    uint8_t sector[kSector];
    switch (drive->Read(ISO_PVD_SECTOR, 1, sector)) {
    case DriveReader::kRead: break;
    case DriveReader::kNoDisc: return NoDisc(ENOMEDIUM, "no disc in the drive");
    case DriveReader::kBadSector: return NoDisc(drive->LastError(), kPvdUnreadable);
    }
    IsoVolume v;
    memcpy(&v.pvd, sector, sizeof v.pvd);
    // A disc of another kind (audio, UDF alone): a redirector finds no
    // volume it can show and answers as for no disc.
    if (!IsPrimary(v.pvd))
        return NoDisc(0, "the disc holds no ISO 9660 volume (no primary volume descriptor in sector 16)");
    v.state = IsoVolume::State::Volume;
    v.sectorCount = from_733(v.pvd.volume_space_size);
    v.sectors.reset(new DriveSectors(std::move(drive)));
    return v;
}

// An image file, or a block device read as one: its descriptor through
// libiso9660, its sectors straight from the file.
IsoVolume OpenImage(const std::string& path, uint64_t fileBytes, const Mapfile* map) {
    if (map && map->AnyBad((uint64_t)ISO_PVD_SECTOR * kSector, (uint64_t)(ISO_PVD_SECTOR + 1) * kSector))
        return NoDisc(0, std::string(kPvdUnreadable) + " (the mapfile marks it not rescued)");
    // The user's image is read, not touched: not even its access time, where
    // the host lets us (we own it, or may act as if we did).
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    IsoVolume v;
    if (fd < 0) {
        v.error = errno;
        v.state = errno == ENOMEDIUM ? IsoVolume::State::NoDisc : IsoVolume::State::Failed;
        return v;
    }
    std::unique_ptr<SectorReader> sectors(new ImageSectors(fd, fileBytes));
    iso9660_t* image = iso9660_open_ext(path.c_str(), ISO_EXTENSION_NONE);
    const bool read = image && iso9660_ifs_read_pvd(image, &v.pvd);
    if (image) iso9660_close(image);
    if (!read) {
        // No descriptor: a sector the host cannot read, or one that holds none.
        uint8_t sector[kSector];
        if (pread(fd, sector, kSector, (off_t)ISO_PVD_SECTOR * kSector) < 0)
            return NoDisc(errno, kPvdUnreadable);
        v.state = IsoVolume::State::NoVolume;
        return v;
    }
    v.state = IsoVolume::State::Volume;
    v.sectorCount = fileBytes > 0 ? fileBytes / kSector : from_733(v.pvd.volume_space_size);
    if (map) sectors.reset(new MaskedSectors(std::move(sectors), *map));
    v.sectors = std::move(sectors);
    return v;
}

}  // namespace

IsoVolume OpenIsoVolume(const std::string& path, bool device, uint64_t fileBytes, const Mapfile* map,
                        const std::shared_ptr<DriveCalls>& calls) {
    cdio_log_set_handler(QuietLog);
    if (device) {
        DeviceOpen opened = OpenBlockDevice(path, calls);
        switch (opened.kind) {
        case DeviceKind::Unopened: {
            IsoVolume v;
            v.error = opened.error;
            return v;
        }
        case DeviceKind::NoDisc: return NoDisc(opened.error, opened.why);
        case DeviceKind::NotOptical: break;
        case DeviceKind::Drive: return OpenDrive(std::move(opened.reader));
        }
    }
    return OpenImage(path, fileBytes, map);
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
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))) return false;
    const IsoVolume v = OpenIsoVolume(path, S_ISBLK(st.st_mode), 0, nullptr, KernelDriveCalls());
    if (v.state != IsoVolume::State::Volume) return false;
    *label = IsoVolumeLabel(v.pvd);
    return true;
}
