// The layout of a CloneCD image: its control file (.ccd), text of
// [sections] and key=value lines, beside the .img of its name, every
// sector of the disc raw (2,352 bytes) from the disc's sector 0 on, one
// after another, the sectors between sessions too, so that sector n of the
// disc stands at byte n x 2,352; and, if there, the .sub of its name, 96
// bytes of subchannel a sector, which nothing here reads but its size.
//   [CloneCD] Version=3
//   [Disc] TocEntries=N, Sessions=S, DataTracksScrambled=0
//   [Session s] PreGapMode, PreGapSubC
//   [Entry k] (k from 0 to N-1) Session, Point (0x01..0x63 a track, 0xA0
//     the first track, 0xA1 the last, 0xA2 the lead-out), Control (bit 2:
//     data), PMin/PSec/PFrame and PLBA: where the point begins
//   [TRACK t] MODE (0 audio, 1, 2), INDEX 0 and INDEX 1 (sectors)
// A track runs from its PLBA to the next track's INDEX 0 (or PLBA) in its
// session, the last one of a session to that session's lead-out.
#pragma once
#include "platform/discs/cd_images/cd_layout_input.h"

// The tracks of a .ccd (in, the file the user named) and its files, laid out.
CdLayoutAnswer ReadCcdImage(CdLayoutInput& in, CdSheet* sheet, std::string* why);

// The tracks the text of a .ccd describes, laid out against imgBytes, the
// size of its .img (the sheet's file 0, img named; its .sub, file 1, may be
// missing); false with why when the text is malformed or does not fit.
bool ReadCcdLayout(const std::string& text, const std::string& img, uint64_t imgBytes, CdSheet* sheet,
                   std::string* why);
