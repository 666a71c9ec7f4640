// CD images other than a plain ISO file, in the forms of the formats' table
// (cd_image_formats.h): a descriptor the user names (a cue sheet, a cdrdao
// table of contents, a CloneCD control file, an Alcohol media descriptor)
// with the files it names; an image named with such a descriptor of its
// name beside it that names it; a raw BIN alone; a Nero image (known by its
// footer, whatever its name: nrg_layout.h). What they give the disc
// layer: the data tracks' sectors (cd_image_sectors.h), where the served
// session begins (a multi-session image shows its last session, as a drive
// does) and, in words, what is left out: the audio tracks, which no DOS file
// holds. The sheet is read as the user named it; every file it names must
// lie in the sheet's directory or beneath it, and is opened relative to it
// with no symbolic link followed; nothing is ever written.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/discs/host_io/input_open.h"
#include "platform/discs/sectors/sector_reader.h"

struct CdImage {
    enum class Kind : uint8_t {
        None,      // none of these: an ISO file, or not a disc image at all
        Disc,      // sectors, from sessionStart
        Refused,   // one of these that cannot be served (why)
    };
    Kind kind = Kind::None;
    std::string why;
    std::unique_ptr<SectorReader> sectors;
    uint32_t sessionStart = 0;   // the served session's first data sector: its descriptors 16 on
    uint64_t sectorCount = 0;    // the end of the last data track
    std::string session;         // "session 2 of 2 (from sector 11718)"; empty for one session
    std::string otherTracks;     // the tracks not served, in words; empty when none
    uint32_t otherSectors = 0;   // their sectors
    // The host files opened beside the image itself: the cue sheet found
    // beside a BIN, the files a sheet names.
    std::vector<DiscInputFile> inputs;
};

// What the file the user named, open as image (OpenInput), is as a CD
// image; Kind::None for a file of none of these forms (a block device is
// none). A disc that reads through image's descriptor (a BIN alone, a Nero
// image) takes it: image.fd is then -1.
CdImage OpenCdImage(InputOpen& image);
