// The layout of an Alcohol 120% image: its media descriptor (.mds), binary
// and little-endian, beside the .mdf that holds the sectors. What is read
// of it, by byte offset:
//   header (88 bytes): 0 "MEDIA DESCRIPTOR", 16 the version (two bytes),
//     18 the medium (0 CD-ROM, 1 CD-R, 2 CD-RW; 0x10 and up DVDs), 20 the
//     sessions, 80 where the session blocks begin
//   session block (24 bytes each): 0 its first sector and 4 its end (32
//     bits, signed), 8 its number, 10 its blocks and 11 those of them that
//     are no track (the points A0, A1, A2), 12 its first track and 14 its
//     last (16 bits), 20 where its blocks begin
//   track block (80 bytes each): 0 its mode (the low four bits: 9 audio,
//     10 Mode 1, 11 to 13 Mode 2), 1 its subchannel (0 none, 8 its 96
//     bytes after each sector), 4 its point (the track's number, or A0 to
//     A2), 12 where its extra block stands, 16 its sector's size, 36 the
//     disc's sector of its index 1, 40 the byte of the .mdf where that
//     sector stands (64 bits), 48 its files, 52 where its footer stands
//   extra block (8 bytes): 0 its pregap, 4 its length from index 1 (sectors)
//   footer (16 bytes): 0 where its file's name stands, 4 whether that name
//     is in 16-bit characters; the name "*.mdf" is the .mds's own with .mdf
#pragma once
#include "platform/discs/cd_images/cd_layout_input.h"

// The tracks of an .mds (in, the file the user named) and its .mdf, laid out.
CdLayoutAnswer ReadMdsImage(CdLayoutInput& in, CdSheet* sheet, std::string* why);

// The tracks the bytes of an .mds (named mds) describe, laid out against
// mdfBytes, the size of the file it names (the sheet's file 0); false with
// why when they are malformed or do not fit.
bool ReadMdsLayout(const std::string& bytes, const std::string& mds, uint64_t mdfBytes, CdSheet* sheet,
                   std::string* why);
