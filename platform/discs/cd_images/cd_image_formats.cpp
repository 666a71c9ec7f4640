// The forms of CD image, in one table (see cd_image_formats.h).
#include "platform/discs/cd_images/cd_image_formats.h"

#include <string.h>

#include "platform/discs/cd_images/ccd_layout.h"
#include "platform/discs/cd_images/cd_sector_check.h"
#include "platform/discs/cd_images/mds_layout.h"
#include "platform/discs/cd_images/nrg_layout.h"

namespace {

// A sheet of text, cue or toc, read and laid out against its files.
CdLayoutAnswer ReadSheet(CdLayoutInput& in, CdSheet* sheet, std::string* why, bool cue) {
    std::string text;
    if (!ReadDescriptorText(in, &text, why)) return CdLayoutAnswer::Refused;
    if (!(cue ? ParseCueSheet(text, sheet, why) : ParseTocSheet(text, sheet, why))) {
        *why = std::string("is not a ") + (cue ? "cue sheet" : "cdrdao table of contents") + " that can be read: " + *why;
        return CdLayoutAnswer::Refused;
    }
    std::vector<uint64_t> bytes;
    if (!in.Files(*sheet, &bytes, why)) return CdLayoutAnswer::Refused;
    if (!LayOutSheet(sheet, bytes, why)) {
        *why = "does not match its files: " + *why;
        return CdLayoutAnswer::Refused;
    }
    return CdLayoutAnswer::Laid;
}

CdLayoutAnswer ReadCue(CdLayoutInput& in, CdSheet* sheet, std::string* why) { return ReadSheet(in, sheet, why, true); }
CdLayoutAnswer ReadToc(CdLayoutInput& in, CdSheet* sheet, std::string* why) { return ReadSheet(in, sheet, why, false); }

// A BIN without a descriptor: one raw data track from its first sector,
// when it holds raw sectors (the sync pattern where the volume descriptor
// stands) and nothing but whole ones.
CdLayoutAnswer ReadRawBin(CdLayoutInput& in, CdSheet* sheet, std::string* why) {
    const uint64_t bytes = in.Bytes();
    if (bytes < 17 * (uint64_t)kRawSectorBytes || bytes % kRawSectorBytes != 0) return CdLayoutAnswer::NotThisForm;
    std::string raw;
    if (!in.Read(16 * (uint64_t)kRawSectorBytes, kRawSectorBytes, &raw, why) || raw.size() != kRawSectorBytes ||
        !LooksLikeRawSector((const uint8_t*)raw.data()))
        return CdLayoutAnswer::NotThisForm;
    *sheet = CdSheet();
    sheet->inNamedFile = true;
    sheet->files.push_back(in.Name());
    sheet->formats.push_back(CdFileFormat::Binary);
    CdTrack t;
    t.number = 1;
    t.mode = raw[15] == 1 ? CdTrackMode::Mode1 : CdTrackMode::Mode2;
    t.sectorBytes = kRawSectorBytes;
    t.sectors = t.fileSectors = (uint32_t)(bytes / kRawSectorBytes);
    sheet->tracks.push_back(t);
    return CdLayoutAnswer::Laid;
}

}  // namespace

const std::vector<CdImageFormat>& CdImageFormats() {
    static const std::vector<CdImageFormat> formats = {
        {"a cue sheet", CdTold::ByName, ".cue", "the BIN, ISO and sound files it names, beside it",
         "its name; a BIN named is read through the cue of its name beside it that names it", ReadCue},
        {"a cdrdao table of contents", CdTold::ByName, ".toc", "the files it names, beside it", "its name",
         ReadToc},
        {"a CloneCD control file", CdTold::ByName, ".ccd", "the .img of its name (raw sectors), the .sub if there",
         "its name and its [CloneCD] section; an .img named is read through the .ccd beside it", ReadCcdImage},
        {"an Alcohol 120% media descriptor", CdTold::ByName, ".mds", "the .mdf it names",
         "its name and its MEDIA DESCRIPTOR signature; an .mdf named is read through the .mds beside it",
         ReadMdsImage},
        {"a Nero image", CdTold::ByBytes, nullptr, "none: its tracks and chunk list in one file",
         "its footer (NER5 or NERO), whatever its name", ReadNrgImage},
        {"a raw BIN", CdTold::ByBytesAlone, nullptr, "none",
         "whole raw sectors, the sync pattern where its volume descriptor stands, and no descriptor beside it",
         ReadRawBin},
    };
    return formats;
}
