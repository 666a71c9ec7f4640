// The layout of a Nero image (.nrg), read here rather than through
// libcdio, whose reader of them misplaces the tracks. The image is its
// tracks' sectors, then a list of chunks that says where they lie, then a
// footer: "NER5" and the list's offset in 64 bits (the last 12 bytes), or
// "NERO" and it in 32 bits (the last 8). Each chunk is a 4-byte id, a
// 32-bit big-endian size and that many bytes. Per session, a disc-at-once
// image holds its cue points (CUEX, or CUES in the older form) and its
// tracks (DAOX, or DAOI); a track-at-once image its tracks (ETN2, or ETNF);
// SINF gives the tracks of each session and END! ends the list. What they
// say is given as a sheet of one file, the image itself, already laid out
// (cd_sheet.h), so that the image is served as a cue sheet's tracks are.
// Nothing here opens a file: the caller reads the footer and the list.
#pragma once
#include <stdint.h>

#include <string>

#include "platform/discs/cd_images/cd_layout_input.h"

struct NrgChunkList {
    uint64_t offset = 0;   // where the list begins in the image
    uint64_t bytes = 0;    // up to the footer
    bool wide = false;     // NER5: 64-bit offsets in its chunks
};

enum class NrgFooter : uint8_t {
    None,        // no Nero image
    ChunkList,   // one, its list where NrgChunkList says
    Malformed,   // one whose footer points where no list can be (why)
};

const uint32_t kNrgFooterBytes = 12;   // what FindNrgChunkList is given of the image's end

// What the last bytes of an image fileBytes long say (tail: its last
// kNrgFooterBytes, or all of it when it is shorter).
NrgFooter FindNrgChunkList(const uint8_t* tail, uint64_t fileBytes, NrgChunkList* list, std::string* why);

// The tracks the chunk list (its bytes, read from list.offset) describes:
// one file, named name, each track's place in it and on the disc; false
// with why when the list is cut short, malformed, or names a track that
// does not lie within the image's sectors.
bool ReadNrgLayout(const NrgChunkList& list, const std::string& chunks, const std::string& name, CdSheet* sheet,
                   std::string* why);

// A Nero image, the file the user named: its footer, then its chunk list,
// read through in; NotThisForm when it ends in no footer, or in bytes that
// only look like one before an ISO 9660 volume (a disc whose last file is
// a Nero image, unpadded).
CdLayoutAnswer ReadNrgImage(CdLayoutInput& in, CdSheet* sheet, std::string* why);
