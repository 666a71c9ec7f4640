// Cue sheets and cdrdao tables of contents (see cd_sheet.h).
#include "platform/discs/cd_sheet.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/discs/ascii_case.h"

namespace {

// A sheet's words, a line at a time: bare words and "quoted names".
struct Words {
    std::vector<std::string> list;
    bool ok = true;   // false: a quote left open
};

Words SplitLine(const std::string& line) {
    Words w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isspace((unsigned char)line[i])) ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                w.ok = false;
                return w;
            }
            w.list.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && !isspace((unsigned char)line[end])) ++end;
        w.list.push_back(line.substr(i, end - i));
        i = end;
    }
    return w;
}

// The braces a line opens less those it closes, none within quotes.
int BraceDepth(const std::string& line) {
    int depth = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '{') ++depth;
        if (!quoted && c == '}') --depth;
    }
    return depth;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    // A sheet written on Windows may begin with a byte-order mark.
    if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].erase(0, 3);
    return lines;
}

// mm:ss:ff (75 frames a second) into frames; false when it is none.
bool Msf(const std::string& s, uint32_t* frames) {
    unsigned m = 0, sec = 0, f = 0;
    char tail = 0;
    if (sscanf(s.c_str(), "%u:%u:%u%c", &m, &sec, &f, &tail) != 3 || sec > 59 || f > 74 || m > 99)
        return false;
    *frames = (m * 60 + sec) * 75 + f;
    return true;
}

bool Number(const std::string& s, uint64_t* n) {
    if (s.empty() || !isdigit((unsigned char)s[0])) return false;
    char* end = nullptr;
    *n = strtoull(s.c_str(), &end, 10);
    return *end == 0;
}

bool Fail(std::string* why, const std::string& words, size_t line) {
    *why = words + " (line " + std::to_string(line + 1) + ")";
    return false;
}

struct ModeWord {
    const char* word;
    CdTrackMode mode;
    uint32_t bytes;
};
const ModeWord kCueModes[] = {
    {"AUDIO", CdTrackMode::Audio, 2352},        {"MODE1/2048", CdTrackMode::Mode1, 2048},
    {"MODE1/2352", CdTrackMode::Mode1, 2352},   {"MODE2/2048", CdTrackMode::Mode2, 2048},
    {"MODE2/2324", CdTrackMode::Mode2Form2, 2324}, {"MODE2/2336", CdTrackMode::Mode2, 2336},
    {"MODE2/2352", CdTrackMode::Mode2, 2352},   {"CDI/2336", CdTrackMode::Mode2, 2336},
    {"CDI/2352", CdTrackMode::Mode2, 2352},
};
const ModeWord kTocModes[] = {
    {"AUDIO", CdTrackMode::Audio, 2352},          {"MODE1", CdTrackMode::Mode1, 2048},
    {"MODE1_RAW", CdTrackMode::Mode1, 2352},      {"MODE2_FORM1", CdTrackMode::Mode2, 2048},
    {"MODE2_FORM2", CdTrackMode::Mode2Form2, 2324}, {"MODE2_FORM_MIX", CdTrackMode::Mode2, 2336},
    {"MODE2_RAW", CdTrackMode::Mode2, 2352},      {"MODE2", CdTrackMode::Mode2Formless, 2336},
};

template <size_t N>
bool ModeOf(const ModeWord (&table)[N], const std::string& word, CdTrack* t) {
    for (const ModeWord& m : table)
        if (AsciiUpper(word) == m.word) {
            t->mode = m.mode;
            t->sectorBytes = m.bytes;
            return true;
        }
    return false;
}

// A cue's FILE types.
struct FormatWord {
    const char* word;
    CdFileFormat format;
};
const FormatWord kCueFormats[] = {
    {"BINARY", CdFileFormat::Binary}, {"MOTOROLA", CdFileFormat::Motorola}, {"WAVE", CdFileFormat::Wave},
    {"MP3", CdFileFormat::Other},     {"AIFF", CdFileFormat::Other},        {"FLAC", CdFileFormat::Other},
    {"OGG", CdFileFormat::Other},     {"WV", CdFileFormat::Other},          {"APE", CdFileFormat::Other},
};

// What a toc's file holds, by its name, as cdrdao takes it: a WAVE file's
// data after its header, a compressed one's sound of a length its bytes do
// not tell, anything else raw.
CdFileFormat TocFormat(const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : AsciiUpper(name.substr(dot + 1));
    if (ext == "WAV") return CdFileFormat::Wave;
    if (ext == "MP3" || ext == "OGG" || ext == "FLAC") return CdFileFormat::Other;
    return CdFileFormat::Binary;
}

uint32_t FileIndex(CdSheet* sheet, const std::string& name, CdFileFormat format) {
    for (uint32_t i = 0; i < sheet->files.size(); ++i)
        if (sheet->files[i] == name) return i;
    sheet->files.push_back(name);
    sheet->formats.push_back(format);
    return (uint32_t)sheet->files.size() - 1;
}

}  // namespace

uint32_t SessionGap(uint8_t nextSession) { return nextSession <= 2 ? 11250 : 6750; }

bool ParseCueSheet(const std::string& text, CdSheet* sheet, std::string* why) {
    *sheet = CdSheet();
    const std::vector<std::string> lines = Lines(text);
    bool haveFile = false, haveIndex1 = true;
    uint8_t session = 1;
    for (size_t n = 0; n < lines.size(); ++n) {
        const Words w = SplitLine(lines[n]);
        if (!w.ok) return Fail(why, "a quote left open", n);
        if (w.list.empty()) continue;
        const std::string key = AsciiUpper(w.list[0]);
        if (key == "REM") {
            // "REM SESSION 02": the tracks that follow are the next session's.
            if (w.list.size() >= 3 && AsciiUpper(w.list[1]) == "SESSION") {
                uint64_t s = 0;
                if (!Number(w.list[2], &s) || s < session || s > 99) return Fail(why, "a session out of order", n);
                session = (uint8_t)s;
            }
            continue;
        }
        if (key == "FILE") {
            if (w.list.size() < 2 || w.list[1].empty()) return Fail(why, "a FILE without a name", n);
            // A file's tracks are those that follow its FILE line: one named
            // again after another would have its tracks in two places.
            const size_t files = sheet->files.size();
            CdFileFormat format = CdFileFormat::Binary;
            if (w.list.size() >= 3) {
                bool known = false;
                for (const FormatWord& f : kCueFormats)
                    if (AsciiUpper(w.list[2]) == f.word) {
                        format = f.format;
                        known = true;
                    }
                if (!known) return Fail(why, "a FILE of a type not known: " + w.list[2], n);
            }
            if (FileIndex(sheet, w.list[1], format) + 1 < files) return Fail(why, "a FILE named again after another", n);
            haveFile = true;
            continue;
        }
        if (key == "TRACK") {
            if (!haveFile) return Fail(why, "a TRACK before any FILE", n);
            if (!haveIndex1) return Fail(why, "a track without INDEX 01", n);
            uint64_t number = 0;
            if (w.list.size() < 3 || !Number(w.list[1], &number) || number < 1 || number > 99)
                return Fail(why, "a TRACK without its number and mode", n);
            CdTrack t;
            t.number = (uint8_t)number;
            t.session = session;
            t.file = (uint32_t)sheet->files.size() - 1;
            if (!ModeOf(kCueModes, w.list[2], &t)) return Fail(why, "a track of a mode not known: " + w.list[2], n);
            if (!sheet->tracks.empty() && t.number <= sheet->tracks.back().number)
                return Fail(why, "track numbers out of order", n);
            sheet->tracks.push_back(t);
            haveIndex1 = false;
            continue;
        }
        if (key == "INDEX" || key == "PREGAP") {
            if (sheet->tracks.empty()) return Fail(why, key + " before any TRACK", n);
            CdTrack& t = sheet->tracks.back();
            uint32_t frames = 0;
            if (key == "PREGAP") {
                if (w.list.size() < 2 || !Msf(w.list[1], &frames)) return Fail(why, "a PREGAP without its length", n);
                t.gapFrames += frames;
                continue;
            }
            uint64_t index = 0;
            if (w.list.size() < 3 || !Number(w.list[1], &index) || !Msf(w.list[2], &frames))
                return Fail(why, "an INDEX without its number and time", n);
            // Index 0 stands before index 1, in the sheet as in the file.
            if (index <= 1 && haveIndex1)
                return Fail(why, index == 0 ? "an INDEX 00 after INDEX 01" : "a second INDEX 01", n);
            if (index == 0) t.pregapFrames = frames;   // for now: where index 0 stands
            if (index == 1) {
                if (t.pregapFrames > frames) return Fail(why, "an INDEX 00 after INDEX 01", n);
                t.pregapFrames = t.pregapFrames ? frames - t.pregapFrames : 0;
                t.indexFrames = frames;
                haveIndex1 = true;
            }
            continue;
        }
        // CATALOG, CDTEXTFILE, FLAGS, ISRC, PERFORMER, POSTGAP, SONGWRITER,
        // TITLE: nothing of where the sectors lie.
    }
    if (sheet->tracks.empty()) {
        *why = "it names no track";
        return false;
    }
    if (!haveIndex1) {
        *why = "its last track has no INDEX 01: the sheet is cut short";
        return false;
    }
    return true;
}

bool ParseTocSheet(const std::string& text, CdSheet* sheet, std::string* why) {
    *sheet = CdSheet();
    sheet->pieces = true;
    const std::vector<std::string> lines = Lines(text);
    int depth = 0;   // within CD_TEXT's braces
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        const size_t comment = line.find("//");
        if (comment != std::string::npos) line.resize(comment);
        const Words w = SplitLine(line);
        if (!w.ok) return Fail(why, "a quote left open", n);
        if (w.list.empty()) continue;
        const std::string key = AsciiUpper(w.list[0]);
        // CD_TEXT { ... } blocks (braces within braces) say nothing of the layout.
        if (depth > 0 || key == "CD_TEXT") {
            depth += BraceDepth(line);
            continue;
        }
        // The disc's type, when it is given (cdrdao takes CD_DA when not).
        if (key == "CD_DA" || key == "CD_ROM" || key == "CD_ROM_XA" || key == "CD_I") continue;
        if (key == "TRACK") {
            if (w.list.size() < 2) return Fail(why, "a TRACK without its mode", n);
            if (sheet->tracks.size() == 99) return Fail(why, "more than 99 tracks", n);
            CdTrack t;
            t.number = (uint8_t)(sheet->tracks.size() + 1);
            if (!ModeOf(kTocModes, w.list[1], &t)) return Fail(why, "a track of a mode not known: " + w.list[1], n);
            t.file = UINT32_MAX;
            sheet->tracks.push_back(t);
            continue;
        }
        if (sheet->tracks.empty()) {
            if (key == "CATALOG") continue;
            return Fail(why, "\"" + w.list[0] + "\" before any TRACK", n);
        }
        CdTrack& t = sheet->tracks.back();
        if (key == "DATAFILE" || key == "FILE" || key == "AUDIOFILE") {
            // "name" [#byte offset] then, but for DATAFILE, the start in
            // frames (msf or 0), then the length (to the file's end when not given).
            if (w.list.size() < 2 || w.list[1].empty()) return Fail(why, key + " without a name", n);
            CdPiece p;
            p.file = FileIndex(sheet, w.list[1], TocFormat(w.list[1]));
            if (t.file == UINT32_MAX) t.file = p.file;
            size_t next = 2;
            if (next < w.list.size() && w.list[next][0] == '#') {
                if (!Number(w.list[next].substr(1), &p.offset)) return Fail(why, "an offset that is no number", n);
                ++next;
            }
            uint32_t frames = 0;
            if (key != "DATAFILE") {
                if (next >= w.list.size()) return Fail(why, key + " without its start", n);
                if (w.list[next] != "0" && !Msf(w.list[next], &frames)) return Fail(why, "a start that is no time", n);
                // Past any file's end, as far as it can be (LayOutSheet refuses it).
                const uint64_t start = (uint64_t)frames * t.sectorBytes;
                p.offset = p.offset > UINT64_MAX - start ? UINT64_MAX : p.offset + start;
                ++next;
            }
            if (next < w.list.size()) {
                if (!Msf(w.list[next], &frames) || frames == 0) return Fail(why, "a length that is no time", n);
                p.frames = frames;
            }
            t.pieces.push_back(p);
            continue;
        }
        if (key == "ZERO" || key == "SILENCE" || key == "PREGAP" || key == "START") {
            // ZERO [mode] length; SILENCE length; PREGAP length, zeros that
            // are all of the pregap; START [length], the pregap's end.
            uint32_t frames = 0;
            const bool timed = w.list.size() >= 2;
            if (timed && !Msf(w.list.back(), &frames)) return Fail(why, key + " without a time", n);
            if (!timed && key != "START") return Fail(why, key + " without a time", n);
            if (key == "START" || key == "PREGAP") {
                if (t.startGiven) return Fail(why, "a second START or PREGAP", n);
                if (key == "PREGAP" && !t.pieces.empty()) return Fail(why, "a PREGAP after the track's data", n);
                t.startGiven = true;
                t.startFrames = frames;
                t.startPieces = timed ? SIZE_MAX : t.pieces.size();
            }
            if (key != "START" && frames) {
                CdPiece p;
                p.zeros = true;
                p.frames = frames;
                t.pieces.push_back(p);
            }
            continue;
        }
        // COPY, NO COPY, PRE_EMPHASIS, TWO_CHANNEL_AUDIO, ISRC, INDEX: nothing of where the sectors lie.
    }
    if (depth > 0) {
        *why = "a CD_TEXT block left open: the sheet is cut short";
        return false;
    }
    if (sheet->tracks.empty()) {
        *why = "it names no track";
        return false;
    }
    for (const CdTrack& t : sheet->tracks)
        if (t.file == UINT32_MAX) {
            *why = "track " + std::to_string(t.number) + " names no file";
            return false;
        }
    return true;
}

namespace {

// Whether a file's frames are not its bytes: sound in another form, or a
// WAVE file of sound other than a CD's.
bool LengthNotKnown(const CdSheet& sheet, uint32_t file, const std::vector<uint64_t>& fileBytes) {
    return sheet.formats[file] == CdFileFormat::Other ||
           (sheet.formats[file] == CdFileFormat::Wave && fileBytes[file] == kWaveNotCdSound);
}

bool TooFar(std::string* why, const CdTrack& t) {
    *why = "track " + std::to_string(t.number) + " ends past the last sector a disc can have";
    return false;
}

// A toc's track laid out from the disc's sector at (its index 0): its
// pieces one after another, index 1 where START says, the data DOS reads
// the piece of a file index 1 stands in, from there. at moves to its end.
bool LayOutTocTrack(const CdSheet& sheet, CdTrack* t, const std::vector<uint64_t>& fileBytes, uint64_t* at,
                    std::string* why) {
    std::vector<uint64_t> lengths, held;   // each piece's frames on the disc, and those its file holds
    uint64_t total = 0;
    for (const CdPiece& p : t->pieces) {
        uint64_t frames = p.frames, has = p.frames;
        if (!p.zeros) {
            const uint64_t bytes = fileBytes[p.file];
            if (LengthNotKnown(sheet, p.file, fileBytes)) {
                if (!frames) t->lengthKnown = false;
                has = 0;
            } else if (p.offset > bytes) {
                *why = "track " + std::to_string(t->number) + " begins beyond the end of " + sheet.files[p.file];
                return false;
            } else {
                // The length the toc gives stands on the disc, as cdrdao
                // takes it; a file shorter than that holds what it has.
                has = std::min<uint64_t>(frames ? frames : UINT64_MAX, (bytes - p.offset) / t->sectorBytes);
                if (!frames) frames = has;
            }
        }
        lengths.push_back(frames);
        held.push_back(has);
        total += frames;
    }
    uint64_t pregap = t->startGiven ? t->startFrames : 0;
    if (t->startGiven && t->startPieces != SIZE_MAX) {
        pregap = 0;
        for (size_t k = 0; k < t->startPieces; ++k) pregap += lengths[k];
    }
    if (pregap > total) pregap = total;
    t->givenPregap = (uint32_t)std::min<uint64_t>(pregap, UINT32_MAX);
    if (*at + total > UINT32_MAX) return TooFar(why, *t);
    t->start = (uint32_t)(*at + pregap);
    t->sectors = (uint32_t)(total - pregap);
    t->fileSectors = 0;
    t->fileOffset = 0;
    uint64_t from = 0;
    for (size_t k = 0; k < t->pieces.size(); ++k) {
        const CdPiece& p = t->pieces[k];
        if (pregap < from + lengths[k]) {
            if (!p.zeros && !LengthNotKnown(sheet, p.file, fileBytes)) {
                t->file = p.file;
                t->fileOffset = p.offset + (pregap - from) * t->sectorBytes;
                t->fileSectors = from + held[k] > pregap ? (uint32_t)(from + held[k] - pregap) : 0;
            }
            break;
        }
        from += lengths[k];
    }
    if (!t->lengthKnown) t->sectors = 0;
    *at += total;
    return true;
}

}  // namespace

bool LayOutSheet(CdSheet* sheet, const std::vector<uint64_t>& fileBytes, std::string* why) {
    uint64_t disc = 0;   // the disc's next sector
    uint8_t session = 1;
    bool placeKnown = true;
    for (size_t i = 0; i < sheet->tracks.size(); ++i) {
        CdTrack& t = sheet->tracks[i];
        t.placeKnown = placeKnown;
        uint64_t sessionFrom = UINT64_MAX;   // a session's first track: where its gap ends
        if (t.session != session) {
            disc += SessionGap(t.session);
            session = t.session;
            sessionFrom = disc;
        }
        if (sheet->pieces) {
            if (!LayOutTocTrack(*sheet, &t, fileBytes, &disc, why)) return false;
            if (!t.lengthKnown) placeKnown = false;
            continue;
        }
        const uint64_t bytes = fileBytes[t.file];
        const bool sound = LengthNotKnown(*sheet, t.file, fileBytes);
        disc += t.gapFrames;
        const CdTrack* prev = i > 0 && sheet->tracks[i - 1].file == t.file ? &sheet->tracks[i - 1] : nullptr;
        const CdTrack* next =
            i + 1 < sheet->tracks.size() && sheet->tracks[i + 1].file == t.file ? &sheet->tracks[i + 1] : nullptr;
        if (prev) {
            // A cue's track in the file of the one before: index 1 is the
            // frames after the earlier one's, of that one's size.
            if (t.indexFrames < prev->indexFrames) {
                *why = "track " + std::to_string(t.number) + " begins before the track before it";
                return false;
            }
            t.fileOffset = prev->fileOffset + (uint64_t)(t.indexFrames - prev->indexFrames) * prev->sectorBytes;
            t.givenPregap = t.gapFrames + t.pregapFrames;
        } else {
            // A cue's first track of a file: the file's first frames lie on
            // the disc before its index 1.
            t.fileOffset = (uint64_t)t.indexFrames * t.sectorBytes;
            disc += t.indexFrames;
            t.givenPregap = t.gapFrames + t.indexFrames;
        }
        if (!sound && t.fileOffset > bytes) {
            *why = "track " + std::to_string(t.number) + " begins beyond the end of " + sheet->files[t.file];
            return false;
        }
        const uint32_t toEnd =
            sound ? 0 : (uint32_t)std::min<uint64_t>((bytes - t.fileOffset) / t.sectorBytes, UINT32_MAX);
        if (next && next->indexFrames >= t.indexFrames) {
            // Up to the next one's pregap, which cannot begin before this one.
            const uint32_t nextIndex0 = next->indexFrames - next->pregapFrames;
            if (nextIndex0 < t.indexFrames) {
                *why = "track " + std::to_string(next->number) + "'s INDEX 00 lies before the INDEX 01 of track " +
                       std::to_string(t.number);
                return false;
            }
            t.sectors = nextIndex0 - t.indexFrames;
        } else {
            t.sectors = toEnd;   // the file's last track (or one the next refuses to follow)
        }
        if (t.sectors > toEnd) t.sectors = toEnd;   // a file shorter than its sheet says: what it holds
        if (sound) {
            t.lengthKnown = false;
            t.sectors = 0;
            placeKnown = false;
        }
        t.fileSectors = t.sectors;
        if (prev) disc += t.pregapFrames;   // the pregap the track before did not take
        // A session's first track has its 2 seconds of pregap at least.
        if (sessionFrom != UINT64_MAX && t.givenPregap < kSessionPregap) disc += kSessionPregap - t.givenPregap;
        if (disc + t.sectors > UINT32_MAX) return TooFar(why, t);
        t.start = (uint32_t)disc;
        disc += t.sectors;
    }
    return true;
}

bool LiesBesideSheet(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    int depth = 0;
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}
