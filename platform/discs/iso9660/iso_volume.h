// An ISO 9660 volume opened: an image file (under the mask of its rescue's
// mapfile, when it has one; a CD image of tracks, cd_image.h; the last
// session of a plain copy of a multi-session disc, iso_sessions.h) or a block device (an optical drive through the
// drive reader, from the last session the drive says the disc holds; any
// other block device, a loop device or a memory stick, is read as an image), as its sectors and its primary volume descriptor, whose
// fields are read through libiso9660; and the volume label as the drive
// shows it, which the runner gives a mounted disc too.
#pragma once
#include <cdio/iso9660.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/discs/host_io/input_open.h"
#include "platform/discs/sectors/sector_reader.h"

struct DriveCalls;

struct IsoVolume {
    enum class State : uint8_t {
        Volume,     // sectors and pvd
        NoDisc,     // a drive without a disc, or a disc whose descriptor cannot be
                    // read (error: its errno, 0 when none; why: in words)
        NoVolume,   // it holds no ISO 9660 volume (why: what it is, when that can be told)
        Failed,     // it cannot be opened (error)
    };
    State state = State::Failed;
    int error = 0;
    std::string why;
    std::unique_ptr<SectorReader> sectors;
    iso9660_pvd_t pvd = {};
    // Where pvd's volume descriptor set begins: 16 sectors into the session served.
    uint32_t descriptorsAt = ISO_PVD_SECTOR;
    // The sectors the disc holds (an image file's whole sectors, a drive's
    // volume); 0 when not known. No buffer is sized beyond them.
    uint64_t sectorCount = 0;
    // What the disc shows beside its tree, for the report: the session
    // served when there are more (empty: one), the tracks of a CD image that
    // hold no data and their sectors (empty: none).
    std::string session;
    std::string otherTracks;
    uint32_t otherSectors = 0;
    // The host files opened, each once, whatever the state: the image or
    // the block device first, then what a CD image's sheet brought.
    std::vector<DiscInputFile> inputs;
};

// Opens the disc the user named, open as disc (OpenInput, a file or a
// block device): a block device through the drive reader when the kernel
// calls it an optical drive (its kernel calls through calls), else an image
// read through disc's descriptor, which the volume then owns. A block
// device not open (fd -1, device set) is known by its path alone, as a
// test's fake drive is, and opened through calls alone. map, when given, is
// the rescue's mapfile of the image.
IsoVolume OpenIsoVolume(InputOpen&& disc, const Mapfile* map, const std::shared_ptr<DriveCalls>& calls);

// The volume label as the redirector shows it: the first 11 characters of
// the volume identifier, trailing blanks dropped, its case kept.
std::string IsoVolumeLabel(const iso9660_pvd_t& pvd);
// The label of the disc in an image file or a block device, read as a drive
// over it reads it (of the session it shows): false when no volume
// descriptor can be read.
bool ReadIsoLabel(const std::string& path, std::string* label);
// The same of path, a block device (device, its kernel calls through calls)
// or an image file.
bool ReadIsoLabel(const std::string& path, bool device, const std::shared_ptr<DriveCalls>& calls,
                  std::string* label);
