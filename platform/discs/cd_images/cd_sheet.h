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
    Mode1,          // data: 2,048 bytes cooked, 2,352 raw
    Mode2,          // CD-ROM XA: form 1 (2,048 bytes of a file) or form 2 sector by sector;
                    // 2,048 bytes cooked (form 1's user data), 2,336 (from the subheader on), 2,352 raw
    Mode2Form2,     // every sector form 2, 2,324 bytes cooked (a toc's MODE2_FORM2): video or audio
    Mode2Formless,  // Mode 2 of 2,336 bytes of user data and no subheader (a toc's MODE2)
};

// What a file a sheet names holds, as its sheet says (a cue's FILE type)
// or its name does (a toc's): raw sectors, or sound in a form whose frames
// are not its bytes.
enum class CdFileFormat : uint8_t {
    Binary,     // sectors as they are (BINARY, a toc's data and raw audio)
    Motorola,   // raw audio, its samples big-endian: sectors all the same
    Wave,       // a WAVE file: sectors from its data chunk on (LayOutSheet is given that chunk's size)
    Other,      // MP3, FLAC, AIFF, Ogg...: sound whose length its bytes do not give
};

// A piece of a toc's track: sectors of zeros (SILENCE, ZERO, PREGAP) or of a file.
struct CdPiece {
    bool zeros = false;
    uint32_t file = 0;
    uint64_t offset = 0;     // its first byte in the file (in a WAVE file, in its data)
    uint32_t frames = 0;     // its length; 0 with a file: to the file's end
};

struct CdTrack {
    uint8_t number = 0;
    uint8_t session = 1;
    CdTrackMode mode = CdTrackMode::Audio;
    uint32_t sectorBytes = 2352;   // 2,048 or 2,324 (cooked), 2,336 or 2,352 (raw)
    uint32_t file = 0;             // which of the sheet's files holds it (a toc: its first piece of one)
    // Read from the sheet:
    uint32_t indexFrames = 0;      // cue: index 1 in frames from its file's start
    uint32_t pregapFrames = 0;     // cue: frames of its INDEX 00 before index 1, in the file
    uint32_t gapFrames = 0;        // cue: sectors before it that no file holds (PREGAP)
    std::vector<CdPiece> pieces;   // toc: its data, piece by piece
    bool startGiven = false;       // toc: START, where index 1 stands in its pieces
    uint32_t startFrames = 0;      //   with a time
    size_t startPieces = 0;        //   without: after this many pieces
    // Laid out (LayOutSheet):
    uint64_t fileOffset = 0;       // the byte of the file where its index 1 stands
    uint32_t start = 0;            // the disc's sector of its index 1
    uint32_t sectors = 0;          // from there to its end, on the disc
    uint32_t fileSectors = 0;      // of those, the ones that lie one after another in its file from fileOffset
    bool lengthKnown = true;       // false: a sound file whose length its format does not give
    bool placeKnown = true;        // false: it follows a track of a length not known
    bool IsData() const { return mode == CdTrackMode::Mode1 || mode == CdTrackMode::Mode2; }
    bool Raw() const { return sectorBytes == 2352; }
};

struct CdSheet {
    std::vector<std::string> files;      // as the sheet names them, in order
    std::vector<CdFileFormat> formats;   // what each holds
    std::vector<bool> optional;          // where given: the file may be missing (a CloneCD image's subchannel)
    std::vector<CdTrack> tracks;
    bool pieces = false;     // a toc: each track of pieces, each where it says in its file
    bool inNamedFile = false;   // file 0 is the file the user named (a Nero image, a BIN alone)
};

// The tracks of a sheet's text; false with why in words when it is no
// sheet of its kind, or one cut short or malformed.
bool ParseCueSheet(const std::string& text, CdSheet* sheet, std::string* why);
bool ParseTocSheet(const std::string& text, CdSheet* sheet, std::string* why);
// Lays the tracks out, fileBytes giving the size of each of the sheet's
// files (a WAVE file's: its data chunk's, or kWaveNotCdSound; an Other's
// is not looked at); false with why when a track begins beyond its file's end.
const uint64_t kWaveNotCdSound = UINT64_MAX;   // a WAVE file not of a CD's sound: its length not known
bool LayOutSheet(CdSheet* sheet, const std::vector<uint64_t>& fileBytes, std::string* why);

// Whether name, a file a sheet names, lies in the sheet's directory or
// beneath it: relative, its ".." parts never climbing above the directory
// ("sub/../x" stays in it). A backslash parts names as a slash does (a sheet
// written on Windows parts them so). The name alone tells: no link is
// followed where a sheet's files are opened.
bool LiesBesideSheet(const std::string& name);

// The sectors between the end of one session and the pregap of the next's
// first track on a disc: the first lead-out and the next lead-in (11,250),
// and after the second session 6,750. That pregap is 150 sectors at least
// (2 seconds): what the sheet gives of it, or those.
uint32_t SessionGap(uint8_t nextSession);
const uint32_t kSessionPregap = 150;
