// Cue sheets and cdrdao tables of contents (see cd_sheet.h).
#include "platform/discs/cd_images/cd_sheet.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/discs/text/ascii_case.h"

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

// What is wrong with a line, for the reader that meets it: false.
bool Fault(std::string* fault, const std::string& words) {
    *fault = words;
    return false;
}

// Each line of text to reader.Line (the first word in upper case, the
// words, the line), up to a comment's marker when given; then reader.End.
// A line that is wrong ends the reading, named.
template <class Reader>
bool ReadSheet(const std::string& text, const char* comment, Reader& reader, std::string* why) {
    const std::vector<std::string> lines = Lines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        const size_t from = comment ? line.find(comment) : std::string::npos;
        if (from != std::string::npos) line.resize(from);
        const Words w = SplitLine(line);
        if (!w.ok) return Fail(why, "a quote left open", n);
        if (w.list.empty()) continue;
        std::string fault;
        if (!reader.Line(AsciiUpper(w.list[0]), w.list, line, &fault)) return Fail(why, fault, n);
    }
    return reader.End(why);
}

// A cue sheet's lines, one after another, into the sheet's files and
// tracks: each keyword that says where sectors lie has a reader of its own.
class CueReader {
public:
    explicit CueReader(CdSheet* sheet) : sheet_(sheet) {}

    bool Line(const std::string& key, const std::vector<std::string>& w, const std::string& line, std::string* fault);

    bool End(std::string* why) const {
        if (sheet_->tracks.empty()) {
            *why = "it names no track";
            return false;
        }
        if (!haveIndex1_) {
            *why = "its last track has no INDEX 01: the sheet is cut short";
            return false;
        }
        return true;
    }

private:
    typedef bool (CueReader::*Read)(const std::string& key, const std::vector<std::string>& w, std::string* fault);
    struct Keyword {
        const char* word;
        Read read;
    };
    static const Keyword kKeywords[];

    // "REM SESSION 02": the tracks that follow are the next session's.
    bool Rem(const std::string&, const std::vector<std::string>& w, std::string* fault) {
        if (w.size() < 3 || AsciiUpper(w[1]) != "SESSION") return true;
        uint64_t s = 0;
        if (!Number(w[2], &s) || s < session_ || s > 99) return Fault(fault, "a session out of order");
        session_ = (uint8_t)s;
        return true;
    }

    // A file's tracks are those that follow its FILE line: one named again
    // after another would have its tracks in two places.
    bool File(const std::string&, const std::vector<std::string>& w, std::string* fault) {
        if (w.size() < 2 || w[1].empty()) return Fault(fault, "a FILE without a name");
        const size_t files = sheet_->files.size();
        CdFileFormat format = CdFileFormat::Binary;
        if (w.size() >= 3 && !FormatOf(w[2], &format)) return Fault(fault, "a FILE of a type not known: " + w[2]);
        if (FileIndex(sheet_, w[1], format) + 1 < files) return Fault(fault, "a FILE named again after another");
        haveFile_ = true;
        return true;
    }

    static bool FormatOf(const std::string& word, CdFileFormat* format) {
        for (const FormatWord& f : kCueFormats)
            if (AsciiUpper(word) == f.word) {
                *format = f.format;
                return true;
            }
        return false;
    }

    bool Track(const std::string&, const std::vector<std::string>& w, std::string* fault) {
        if (!haveFile_) return Fault(fault, "a TRACK before any FILE");
        if (!haveIndex1_) return Fault(fault, "a track without INDEX 01");
        uint64_t number = 0;
        if (w.size() < 3 || !Number(w[1], &number) || number < 1 || number > 99)
            return Fault(fault, "a TRACK without its number and mode");
        CdTrack t;
        t.number = (uint8_t)number;
        t.session = session_;
        t.file = (uint32_t)sheet_->files.size() - 1;
        if (!ModeOf(kCueModes, w[2], &t)) return Fault(fault, "a track of a mode not known: " + w[2]);
        if (!sheet_->tracks.empty() && t.number <= sheet_->tracks.back().number)
            return Fault(fault, "track numbers out of order");
        sheet_->tracks.push_back(t);
        haveIndex1_ = false;
        return true;
    }

    // Sectors before the track that no file holds.
    bool Pregap(const std::string& key, const std::vector<std::string>& w, std::string* fault) {
        if (sheet_->tracks.empty()) return Fault(fault, key + " before any TRACK");
        uint32_t frames = 0;
        if (w.size() < 2 || !Msf(w[1], &frames)) return Fault(fault, "a PREGAP without its length");
        sheet_->tracks.back().gapFrames += frames;
        return true;
    }

    // Index 0 stands before index 1, in the sheet as in the file.
    bool Index(const std::string& key, const std::vector<std::string>& w, std::string* fault) {
        if (sheet_->tracks.empty()) return Fault(fault, key + " before any TRACK");
        CdTrack& t = sheet_->tracks.back();
        uint64_t index = 0;
        uint32_t frames = 0;
        if (w.size() < 3 || !Number(w[1], &index) || !Msf(w[2], &frames))
            return Fault(fault, "an INDEX without its number and time");
        if (index <= 1 && haveIndex1_) return Fault(fault, index == 0 ? "an INDEX 00 after INDEX 01" : "a second INDEX 01");
        if (index == 0) t.pregapFrames = frames;   // for now: where index 0 stands
        if (index == 1) {
            if (t.pregapFrames > frames) return Fault(fault, "an INDEX 00 after INDEX 01");
            t.pregapFrames = t.pregapFrames ? frames - t.pregapFrames : 0;
            t.indexFrames = frames;
            haveIndex1_ = true;
        }
        return true;
    }

    CdSheet* sheet_;
    bool haveFile_ = false;
    bool haveIndex1_ = true;   // the last track's INDEX 01 met (true before any track)
    uint8_t session_ = 1;
};

const CueReader::Keyword CueReader::kKeywords[] = {
    {"REM", &CueReader::Rem},       {"FILE", &CueReader::File},   {"TRACK", &CueReader::Track},
    {"PREGAP", &CueReader::Pregap}, {"INDEX", &CueReader::Index},
};

bool CueReader::Line(const std::string& key, const std::vector<std::string>& w, const std::string&,
                     std::string* fault) {
    for (const Keyword& k : kKeywords)
        if (key == k.word) return (this->*k.read)(key, w, fault);
    // CATALOG, CDTEXTFILE, FLAGS, ISRC, PERFORMER, POSTGAP, SONGWRITER,
    // TITLE: nothing of where the sectors lie.
    return true;
}

// A cdrdao table of contents' lines, one after another, into the sheet's
// files and tracks of pieces: each keyword that says where sectors lie has
// a reader of its own, some of them of the disc (before any track too),
// the others of the track they follow.
class TocReader {
public:
    explicit TocReader(CdSheet* sheet) : sheet_(sheet) {}

    bool Line(const std::string& key, const std::vector<std::string>& w, const std::string& line, std::string* fault);

    bool End(std::string* why) const {
        if (depth_ > 0) {
            *why = "a CD_TEXT block left open: the sheet is cut short";
            return false;
        }
        if (sheet_->tracks.empty()) {
            *why = "it names no track";
            return false;
        }
        for (const CdTrack& t : sheet_->tracks)
            if (t.file == UINT32_MAX) {
                *why = "track " + std::to_string(t.number) + " names no file";
                return false;
            }
        return true;
    }

private:
    typedef bool (TocReader::*Read)(const std::string& key, const std::vector<std::string>& w, std::string* fault);
    struct Keyword {
        const char* word;
        Read read;   // none: a word that says nothing of the layout
    };
    static const Keyword kOfTheDisc[], kOfATrack[];

    bool Track(const std::string&, const std::vector<std::string>& w, std::string* fault) {
        if (w.size() < 2) return Fault(fault, "a TRACK without its mode");
        if (sheet_->tracks.size() == 99) return Fault(fault, "more than 99 tracks");
        CdTrack t;
        t.number = (uint8_t)(sheet_->tracks.size() + 1);
        if (!ModeOf(kTocModes, w[1], &t)) return Fault(fault, "a track of a mode not known: " + w[1]);
        t.file = UINT32_MAX;
        sheet_->tracks.push_back(t);
        return true;
    }

    // "name" [#byte offset] then, but for DATAFILE, the start in frames
    // (msf or 0), then the length (to the file's end when not given).
    bool File(const std::string& key, const std::vector<std::string>& w, std::string* fault) {
        if (w.size() < 2 || w[1].empty()) return Fault(fault, key + " without a name");
        CdTrack& t = sheet_->tracks.back();
        CdPiece p;
        p.file = FileIndex(sheet_, w[1], TocFormat(w[1]));
        if (t.file == UINT32_MAX) t.file = p.file;
        size_t next = 2;
        if (next < w.size() && w[next][0] == '#') {
            if (!Number(w[next].substr(1), &p.offset)) return Fault(fault, "an offset that is no number");
            ++next;
        }
        if (key != "DATAFILE") {
            if (next >= w.size()) return Fault(fault, key + " without its start");
            if (!AddStart(w[next], t.sectorBytes, &p)) return Fault(fault, "a start that is no time");
            ++next;
        }
        if (next < w.size()) {
            uint32_t frames = 0;
            if (!Msf(w[next], &frames) || frames == 0) return Fault(fault, "a length that is no time");
            p.frames = frames;
        }
        t.pieces.push_back(p);
        return true;
    }

    // The piece's start in the file, frames (msf or 0) of sectorBytes,
    // added to its offset: past any file's end, as far as it can be, when
    // that lies beyond (LayOutSheet refuses it). False when it is no time.
    static bool AddStart(const std::string& word, uint32_t sectorBytes, CdPiece* p) {
        uint32_t frames = 0;
        if (word != "0" && !Msf(word, &frames)) return false;
        const uint64_t start = (uint64_t)frames * sectorBytes;
        p->offset = p->offset > UINT64_MAX - start ? UINT64_MAX : p->offset + start;
        return true;
    }

    // ZERO [mode] length; SILENCE length; PREGAP length, zeros that are
    // all of the pregap; START [length], the pregap's end.
    bool Gap(const std::string& key, const std::vector<std::string>& w, std::string* fault) {
        CdTrack& t = sheet_->tracks.back();
        uint32_t frames = 0;
        const bool timed = w.size() >= 2;
        if (timed && !Msf(w.back(), &frames)) return Fault(fault, key + " without a time");
        if (!timed && key != "START") return Fault(fault, key + " without a time");
        if (key == "START" || key == "PREGAP") {
            if (t.startGiven) return Fault(fault, "a second START or PREGAP");
            if (key == "PREGAP" && !t.pieces.empty()) return Fault(fault, "a PREGAP after the track's data");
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
        return true;
    }

    CdSheet* sheet_;
    int depth_ = 0;   // within CD_TEXT's braces
};

// The disc's type, when it is given (cdrdao takes CD_DA when not), and its
// catalog number say nothing of where its sectors lie.
const TocReader::Keyword TocReader::kOfTheDisc[] = {
    {"CD_DA", nullptr}, {"CD_ROM", nullptr}, {"CD_ROM_XA", nullptr}, {"CD_I", nullptr},
    {"CATALOG", nullptr}, {"TRACK", &TocReader::Track},
};
const TocReader::Keyword TocReader::kOfATrack[] = {
    {"DATAFILE", &TocReader::File}, {"FILE", &TocReader::File},       {"AUDIOFILE", &TocReader::File},
    {"ZERO", &TocReader::Gap},      {"SILENCE", &TocReader::Gap},     {"PREGAP", &TocReader::Gap},
    {"START", &TocReader::Gap},
};

bool TocReader::Line(const std::string& key, const std::vector<std::string>& w, const std::string& line,
                     std::string* fault) {
    // CD_TEXT { ... } blocks (braces within braces) say nothing of the layout.
    if (depth_ > 0 || key == "CD_TEXT") {
        depth_ += BraceDepth(line);
        return true;
    }
    for (const Keyword& k : kOfTheDisc)
        if (key == k.word) return !k.read || (this->*k.read)(key, w, fault);
    if (sheet_->tracks.empty()) return Fault(fault, "\"" + w[0] + "\" before any TRACK");
    for (const Keyword& k : kOfATrack)
        if (key == k.word) return (this->*k.read)(key, w, fault);
    // COPY, NO COPY, PRE_EMPHASIS, TWO_CHANNEL_AUDIO, ISRC, INDEX: nothing of where the sectors lie.
    return true;
}

}  // namespace

uint32_t SessionGap(uint8_t nextSession) { return nextSession <= 2 ? 11250 : 6750; }

bool ParseCueSheet(const std::string& text, CdSheet* sheet, std::string* why) {
    *sheet = CdSheet();
    CueReader reader(sheet);
    return ReadSheet(text, nullptr, reader, why);
}

bool ParseTocSheet(const std::string& text, CdSheet* sheet, std::string* why) {
    *sheet = CdSheet();
    sheet->pieces = true;
    TocReader reader(sheet);
    return ReadSheet(text, "//", reader, why);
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
        const bool sessionFirst = t.session != session;   // a session's first track, after its gap
        if (sessionFirst) {
            disc += SessionGap(t.session);
            session = t.session;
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
        uint32_t givenPregap;   // the frames before index 1 that the sheet gives the track
        if (prev) {
            // A cue's track in the file of the one before: index 1 is the
            // frames after the earlier one's, of that one's size.
            if (t.indexFrames < prev->indexFrames) {
                *why = "track " + std::to_string(t.number) + " begins before the track before it";
                return false;
            }
            t.fileOffset = prev->fileOffset + (uint64_t)(t.indexFrames - prev->indexFrames) * prev->sectorBytes;
            givenPregap = t.gapFrames + t.pregapFrames;
        } else {
            // A cue's first track of a file: the file's first frames lie on
            // the disc before its index 1.
            t.fileOffset = (uint64_t)t.indexFrames * t.sectorBytes;
            disc += t.indexFrames;
            givenPregap = t.gapFrames + t.indexFrames;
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
        if (sessionFirst && givenPregap < kSessionPregap) disc += kSessionPregap - givenPregap;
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
