// The layout of a CD image described by a sheet: a cue sheet (.cue) or a
// cdrdao table of contents (.toc), read here rather than through libcdio,
// whose image readers take a cue's data file from the sheet's own name, not
// from its FILE line, and read a cooked cdrdao track as zeros. A sheet is
// read in two steps: its text into tracks (ParseCueSheet, ParseTocSheet),
// then, once the sizes of the files it names are known, where each track
// lies in its file and on the disc (LayOutSheet). Nothing here opens a file.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

enum class CdTrackMode : uint8_t {
    Audio,
    Mode1,       // data, 2,048 bytes a sector
    Mode2Form1,  // data of Mode 2 (XA), form 1: 2,048 bytes a sector
    Mode2,       // Mode 2 of 2,336 bytes a sector: no 2,048-byte sectors to give
};

struct CdTrack {
    uint8_t number = 0;
    uint8_t session = 1;
    CdTrackMode mode = CdTrackMode::Audio;
    uint32_t sectorBytes = 2352;   // 2,048 (cooked), 2,336 or 2,352 (raw)
    uint32_t file = 0;             // which of the sheet's files holds it
    // Read from the sheet:
    uint32_t indexFrames = 0;      // index 1 in frames: a cue's from its file's start, a toc's from its data's
    uint32_t pregapFrames = 0;     // cue: frames of its INDEX 00 before index 1, in the file
    uint32_t gapFrames = 0;        // sectors before it that no file holds (PREGAP, ZERO, a toc's START)
    bool hasOffset = false;        // toc: where its data begins in the file is given
    uint64_t givenOffset = 0;      //   in bytes
    uint32_t givenSectors = 0;     // toc: its length, 0 when not given (to the file's end)
    // Laid out (LayOutSheet):
    uint64_t fileOffset = 0;       // the byte of the file where its index 1 stands
    uint32_t start = 0;            // the disc's sector of its index 1
    uint32_t sectors = 0;          // from there to its end in the file
    bool IsData() const { return mode == CdTrackMode::Mode1 || mode == CdTrackMode::Mode2Form1; }
    bool Raw() const { return sectorBytes == 2352; }
};

struct CdSheet {
    std::vector<std::string> files;   // as the sheet names them, in order
    std::vector<CdTrack> tracks;
    bool pieces = false;   // a toc: each track a piece of its file, where it says or after the last
};

// The tracks of a sheet's text; false with why in words when it is no
// sheet of its kind, or one cut short or malformed.
bool ParseCueSheet(const std::string& text, CdSheet* sheet, std::string* why);
bool ParseTocSheet(const std::string& text, CdSheet* sheet, std::string* why);
// Lays the tracks out, fileBytes giving the size of each of the sheet's
// files; false with why when a track begins beyond its file's end.
bool LayOutSheet(CdSheet* sheet, const std::vector<uint64_t>& fileBytes, std::string* why);

// Whether name, a file a sheet names, lies in the sheet's directory or
// beneath it: relative, its ".." parts never climbing above the directory
// ("sub/../x" stays in it). A backslash parts names as a slash does (a sheet
// written on Windows parts them so). The name alone tells: no link is
// followed where a sheet's files are opened.
bool LiesBesideSheet(const std::string& name);

// The sectors between the end of one session and the start of the next on
// a disc: the first lead-out, the next lead-in and pregap (11,400), and
// after the second session 6,900.
uint32_t SessionGap(uint8_t nextSession);
