// Fuzz target: the runner's readers of the files a user brings, each on
// its own, on no emulated PC. The input's first byte chooses the reader
// (its value modulo the number of kinds: five, then one for each form of
// CD image in cd_image_formats.h's table, in its order), the rest is what
// it is given:
//   0 a checksum list: the next byte chooses the list's name (each name
//     that tells an algorithm, and names that tell none), the rest its text
//   1 a GNU ddrescue mapfile: its text
//   2 a raw sector: a flags byte; bit 0 clear: the next 2,352 bytes (zeros
//     where the input ends) are the sector, judged where its header puts
//     it; set: a good sector is made (bit 1 Mode 2 form 1, else Mode 1) at
//     the 3-byte sector number that follows (modulo the sectors a header
//     can address), from 2,048 user bytes that repeat the input's 16 next,
//     then changed by (2-byte position, xor) triples to the end
//   3 a plain copy of a multi-session disc: 3 bytes its sector count, then
//     (3-byte sector, 2-byte length, that many bytes) patches over zeros;
//     the first session's descriptor is sector 16's
//   4 an implanted MD5: the next 2,048 bytes (zeros where the input ends)
//     are a primary volume descriptor read from sector 16, the rest the
//     volume's bytes from its first on, fed in pieces the input's byte
//     after the descriptor sizes
//   5.. a CD image of the table's forms, its reader given the file the
//     user named: 3 bytes (big-endian) that many zeros, 2 bytes the length
//     of what follows them, those bytes; then 5 bytes (little-endian) for
//     each file its layout names, its size (all ones: missing; past the
//     input: 1,000 raw sectors)
//   last: a directory record's names (iso_susp.h, iso_identifiers.h): the
//     bytes are the record (its length and name length kept within it), its
//     System Use area read as the root's "." and as any other record's, its
//     identifier as an ISO 9660 name and a Joliet one
// Beyond the sanitizers, what each reader accepts is checked: an image's
// tracks lie within their file's bytes and one after the other on the
// disc, its files asked for once and before it is laid out, a list's
// digests are of their algorithm's length in hex and its names never above
// the disc's root, an implanted sum judges the same bytes alike however
// they come, a mapfile's unreadable areas are in order and apart, a good
// sector is one with no changed byte the codes guard, and sound only where
// it stands, a session finder reads only the disc's sectors, a record's
// names lie within the record and a Joliet name is UTF-8; and none holds
// more than its input could describe. A broken rule prints what broke and
// aborts, so that libFuzzer keeps the input. KORMILAN_FUZZ_SHOW=1 prints
// what each reader made of its input.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/discs/cd_images/cd_image_formats.h"
#include "platform/discs/cd_images/cd_sector_check.h"
#include "platform/discs/cd_images/cd_sheet.h"
#include "platform/discs/iso9660/iso_identifiers.h"
#include "platform/discs/iso9660/iso_sessions.h"
#include "platform/discs/iso9660/iso_susp.h"
#include "platform/discs/sectors/mapfile.h"
#include "platform/discs/sectors/sector_reader.h"
#include "platform/discs/sectors/sector_size.h"
#include "platform/linux/checksums/implanted_md5.h"
#include "platform/linux/checksums/sum_lists.h"
#include "tests/raw_sector_maker.h"

namespace {

[[noreturn]] void Broken(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "fuzz_layouts: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    abort();
}

void Show(const char* format, ...) {
    static const bool show = getenv("KORMILAN_FUZZ_SHOW") != nullptr;
    if (!show) return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
}

uint64_t Be(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

size_t Lines(const std::string& text) {
    size_t n = 1;
    for (char c : text) n += c == '\n';
    return n;
}

// --- checksum lists ---

const char* const kListNames[] = {
    "md5sum.txt", "MD5SUMS",    "sha1sums",         "SHA1SUM.TXT",     "sha224sums", "sha256sum.txt",
    "SHA256SUMS", "sha384sums", "sha512sums.txt",   "SHA512SUMS",      "disc/md5sums", "hashes.txt",
    "CHECKSUMS",  "manifest.csv",
    // Names added since: BLAKE2b's, names that tell none, an ending.
    "B2SUMS", "b2sums.txt", "CHECKSUM", "CHECKSUM.SHA256", "arch/x86_64/airootfs.sha512", "x.iso.md5",
    "hashdeep.txt", "list",
};

bool IsLowerHex(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void SumListText(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const std::string name = kListNames[data[0] % (sizeof kListNames / sizeof kListNames[0])];
    const std::string text((const char*)data + 1, size - 1);
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const SumList list = ParseSumList(text, name, dir);
    const SumListName named = SumListNameOf(name);
    const size_t lines = Lines(text);
    Show("sum list %s: %zu entries, %zu bad lines", name.c_str(), list.Entries(), list.BadLines());
    for (size_t i = 0; i < list.BadLines(); ++i) Show("  line %d: %s", list.Bad(i).line, list.Bad(i).why.c_str());
    if (list.Entries() + list.BadLines() > lines)
        Broken("sum list: %zu entries and %zu bad lines from %zu lines", list.Entries(), list.BadLines(), lines);
    size_t hexDigits = 0;
    int lastLine = 0;
    for (size_t i = 0; i < list.Entries(); ++i) {
        const int line = list.Line(i);
        const std::vector<SumDigest> digests = list.Digests(i);
        if (line <= lastLine || (size_t)line > lines)
            Broken("sum list: an entry of line %d after line %d, of %zu lines", line, lastLine, lines);
        lastLine = line;
        if (digests.empty()) Broken("sum list: the entry of line %d has no digest", line);
        if (list.Path(i).empty()) Broken("sum list: the entry of line %d names no file", line);
        if (ResolveSumPath(dir, list.Path(i)).kind != SumDiscPath::File)
            Broken("sum list: the entry of line %d names no file of the disc", line);
        for (const SumDigest& d : digests) {
            if ((int)d.algorithm < 0 || (int)d.algorithm >= kSumAlgorithms)
                Broken("sum list: line %d: an algorithm %d", line, (int)d.algorithm);
            if (d.hex.size() != SumDigestHexLength(d.algorithm) || !IsLowerHex(d.hex))
                Broken("sum list: line %d: a %s digest \"%s\"", line, SumAlgorithmName(d.algorithm),
                       d.hex.c_str());
            if (!list.Uses(d.algorithm))
                Broken("sum list: line %d: a %s digest the list says it never uses", line, SumAlgorithmName(d.algorithm));
            hexDigits += d.hex.size();
        }
        // A GNU line of a list whose name says its algorithm holds only that
        // one (a list without tags, which need a "(").
        if (digests.size() == 1 && text.find("%%%% ") == std::string::npos && text.find('(') == std::string::npos &&
            ((named.algorithm >= 0 && (int)digests[0].algorithm != named.algorithm) ||
             (named.blake2b && !IsBlake2b(digests[0].algorithm))))
            Broken("sum list: line %d of %s holds a %s digest", line, name.c_str(),
                   SumAlgorithmName(digests[0].algorithm));
        // 128 digits are told by a name or a tag, never guessed.
        if (!digests.empty() && digests[0].byLength && digests[0].hex.size() == 128)
            Broken("sum list: line %d: 128 digits taken for %s by their length", line,
                   SumAlgorithmName(digests[0].algorithm));
    }
    if (hexDigits > text.size()) Broken("sum list: %zu digits of digests from %zu bytes", hexDigits, text.size());
    lastLine = 0;
    for (size_t i = 0; i < list.BadLines(); ++i) {
        const SumBadLine b = list.Bad(i);
        if (b.line <= lastLine || (size_t)b.line > lines)
            Broken("sum list: a bad line %d after line %d, of %zu lines", b.line, lastLine, lines);
        if (b.why.empty()) Broken("sum list: bad line %d says not why", b.line);
        lastLine = b.line;
    }
    // Read in two pieces, split where the input's first byte says, the
    // list names the same.
    SumListReader reader(name, dir);
    const size_t split = text.empty() ? 0 : data[0] % text.size();
    reader.Add(text.data(), split);
    reader.Add(text.data() + split, text.size() - split);
    const SumList pieces = reader.Finish();
    bool same = pieces.Entries() == list.Entries() && pieces.BadLines() == list.BadLines();
    for (size_t i = 0; same && i < list.Entries(); ++i)
        same = pieces.Path(i) == list.Path(i) && pieces.Line(i) == list.Line(i) &&
               pieces.Digests(i).size() == list.Digests(i).size();
    if (!same) Broken("sum list: read in two pieces at %zu, it names other files", split);
}

// --- sheets and Nero images ---

// A laid-out sheet: its tracks numbered in order, each within its file,
// one after the other on the disc (and, inFileOrder, in their file), no more
// of them than the input holds.
void CheckLayout(const char* kind, const CdSheet& sheet, const std::vector<uint64_t>& fileBytes, size_t inputBytes,
                 bool inFileOrder) {
    Show("%s: %zu files, %zu tracks", kind, sheet.files.size(), sheet.tracks.size());
    for (const CdTrack& t : sheet.tracks)
        Show("  track %u session %u file %u: %u sectors of %u bytes at byte %llu, from sector %u", t.number, t.session,
             t.file, t.sectors, t.sectorBytes, (unsigned long long)t.fileOffset, t.start);
    if (sheet.tracks.empty()) Broken("%s: accepted with no track", kind);
    if (sheet.tracks.size() > 99) Broken("%s: %zu tracks, more than a disc holds", kind, sheet.tracks.size());
    if (sheet.files.size() > inputBytes / 4 + 1)
        Broken("%s: %zu files from %zu bytes", kind, sheet.files.size(), inputBytes);
    if (fileBytes.size() != sheet.files.size())
        Broken("%s: %zu sizes for %zu files", kind, fileBytes.size(), sheet.files.size());
    for (size_t i = 0; i < sheet.tracks.size(); ++i) {
        const CdTrack& t = sheet.tracks[i];
        if (t.number < 1 || t.number > 99) Broken("%s: track %u", kind, t.number);
        if (t.file >= sheet.files.size())
            Broken("%s: track %u in file %u of %zu", kind, t.number, t.file, sheet.files.size());
        if (t.sectorBytes == 0) Broken("%s: track %u has sectors of no bytes", kind, t.number);
        const uint64_t bytes = fileBytes[t.file];
        if (t.fileSectors > t.sectors)
            Broken("%s: track %u has %u sectors in its file of its %u", kind, t.number, t.fileSectors, t.sectors);
        if (t.fileSectors && (t.fileOffset > bytes || t.fileSectors > (bytes - t.fileOffset) / t.sectorBytes))
            Broken("%s: track %u (%u sectors of %u bytes at byte %llu) ends past its file's %llu bytes", kind,
                   t.number, t.fileSectors, t.sectorBytes, (unsigned long long)t.fileOffset, (unsigned long long)bytes);
        if ((uint64_t)t.start + t.sectors > UINT32_MAX)
            Broken("%s: track %u (%u sectors from sector %u) ends past the last sector there can be", kind, t.number,
                   t.sectors, t.start);
        if (i == 0) continue;
        const CdTrack& prev = sheet.tracks[i - 1];
        if (t.number <= prev.number) Broken("%s: track %u after track %u", kind, t.number, prev.number);
        if (t.session < prev.session)
            Broken("%s: track %u of session %u after session %u", kind, t.number, t.session, prev.session);
        if (inFileOrder && prev.file == t.file &&
            prev.fileOffset + (uint64_t)prev.fileSectors * prev.sectorBytes > t.fileOffset)
            Broken("%s: track %u (from byte %llu of its file) begins before track %u (%u sectors from byte %llu) ends",
                   kind, t.number, (unsigned long long)t.fileOffset, prev.number, prev.fileSectors,
                   (unsigned long long)prev.fileOffset);
        if ((uint64_t)prev.start + prev.sectors > t.start)
            Broken("%s: track %u (from sector %u) begins before track %u (sectors %u to %llu) ends", kind, t.number,
                   t.start, prev.number, prev.start, (unsigned long long)prev.start + prev.sectors);
    }
}

// The file the user named, made of the input: zeros, then bytes; the files
// its layout names, of the sizes the input gives.
class MemoryInput : public CdLayoutInput {
public:
    MemoryInput(std::string name, uint64_t zeros, std::string bytes, const uint8_t* sizes, size_t sizeBytes)
        : name_(std::move(name)), zeros_(zeros), bytes_(std::move(bytes)), sizes_(sizes), sizeBytes_(sizeBytes) {}
    const std::string& Name() const override { return name_; }
    uint64_t Bytes() const override { return zeros_ + bytes_.size(); }
    bool Read(uint64_t offset, size_t count, std::string* out, std::string*) override {
        out->clear();
        if (offset >= Bytes()) return true;
        const uint64_t end = std::min<uint64_t>(Bytes(), offset + count);
        if (offset < zeros_) out->assign((size_t)(std::min(end, zeros_) - offset), '\0');
        if (end > zeros_) {
            const uint64_t from = std::max(offset, zeros_) - zeros_;
            out->append(bytes_, (size_t)from, (size_t)(end - zeros_ - from));
        }
        return true;
    }
    bool Files(const CdSheet& sheet, std::vector<uint64_t>* bytes, std::string* why) override {
        if (++calls > 1) Broken("%s: its files asked for twice", name_.c_str());
        if (sheet.formats.size() != sheet.files.size())
            Broken("%s: %zu formats for %zu files", name_.c_str(), sheet.formats.size(), sheet.files.size());
        bytes->clear();
        for (size_t f = 0; f < sheet.files.size(); ++f) {
            // 5 bytes (little-endian) a file; past the input, 1,000 raw sectors.
            uint64_t v = (uint64_t)kRawSectorBytes * 1000;
            if ((f + 1) * 5 <= sizeBytes_) {
                v = 0;
                for (int i = 4; i >= 0; --i) v = v << 8 | sizes_[f * 5 + i];
            }
            if (v == 0xFFFFFFFFFFull) {   // a file that is not there
                *why = "names the file " + sheet.files[f] + ", which is missing";
                return false;
            }
            bytes->push_back(v);
        }
        given = *bytes;
        return true;
    }
    std::vector<uint64_t> given;
    int calls = 0;

private:
    std::string name_;
    uint64_t zeros_;
    std::string bytes_;
    const uint8_t* sizes_;
    size_t sizeBytes_;
};

// An image of a form of the table: 3 bytes (big-endian) of zeros that
// stand before the file's bytes, 2 bytes their length, those bytes, then 5
// bytes for each file its layout names, its size.
void ImageForm(const CdImageFormat& form, const uint8_t* data, size_t size) {
    if (size < 5) return;
    const uint64_t zeros = Be(data, 3);
    const size_t length = std::min<size_t>(Be(data + 3, 2), size - 5);
    const std::string bytes((const char*)data + 5, length);
    const std::string name = std::string("game") + (form.extension ? form.extension : ".bin");
    MemoryInput in(name, zeros, bytes, data + 5 + length, size - 5 - length);
    CdSheet sheet;
    std::string why;
    const CdLayoutAnswer answer = form.read(in, &sheet, &why);
    const char* kind = form.name;
    if (answer == CdLayoutAnswer::NotThisForm) {
        Show("%s: not of this form", kind);
        if (form.told == CdTold::ByName && in.calls) Broken("%s: its files opened, then not of its form", kind);
        return;
    }
    if (answer == CdLayoutAnswer::Refused) {
        Show("%s refused: %s", kind, why.c_str());
        if (why.empty()) Broken("%s: refused without a why", kind);
        return;
    }
    std::vector<uint64_t> fileBytes = in.given;
    if (sheet.inNamedFile) {
        if (sheet.files.size() != 1) Broken("%s: %zu files, not the image alone", kind, sheet.files.size());
        if (in.calls) Broken("%s: files asked for, its tracks in the image itself", kind);
        fileBytes = {in.Bytes()};
    } else if (!in.calls) {
        Broken("%s: laid out without its files' sizes", kind);
    }
    // No more tracks than the input could describe: a line, an entry or a block each.
    if (sheet.tracks.size() > length / 8 + 1) Broken("%s: %zu tracks from %zu bytes", kind, sheet.tracks.size(), length);
    // A sheet's tracks of one file follow each other in it; a toc's pieces
    // and a Nero image's tracks lie where they say.
    CheckLayout(kind, sheet, fileBytes, size, !sheet.pieces && !sheet.inNamedFile);
}

// --- mapfiles ---

void Map(const uint8_t* data, size_t size) {
    const std::string text((const char*)data, size);
    Mapfile map;
    std::string error;
    if (!ParseMapfile(text, &map, &error)) {
        Show("mapfile refused: %s", error.c_str());
        if (error.compare(0, 5, "line ") != 0) Broken("mapfile: refused with \"%s\"", error.c_str());
        return;
    }
    Show("mapfile: %zu bad areas", map.bad.size());
    for (const auto& a : map.bad) Show("  [%llu, %llu)", (unsigned long long)a.first, (unsigned long long)a.second);
    // Before the first block, each block not finished, past the last.
    if (map.bad.size() > Lines(text) + 1) Broken("mapfile: %zu bad areas from %zu lines", map.bad.size(), Lines(text));
    if (map.bad.empty()) Broken("mapfile: nothing past its last block is unreadable");
    if (map.bad.back().second != ~(uint64_t)0) Broken("mapfile: what lies past its blocks is readable");
    for (size_t i = 0; i < map.bad.size(); ++i) {
        const auto& a = map.bad[i];
        if (a.first >= a.second)
            Broken("mapfile: an empty area [%llu, %llu)", (unsigned long long)a.first, (unsigned long long)a.second);
        if (!map.AnyBad(a.first, a.first + 1) || !map.AnyBad(a.second - 1, a.second))
            Broken("mapfile: area %zu not bad at its ends", i);
        if (i == 0) {
            if (a.first > 0 && map.AnyBad(0, a.first)) Broken("mapfile: bad before its first bad area");
            continue;
        }
        const auto& prev = map.bad[i - 1];
        // In order, apart and merged: between two areas a readable byte at least.
        if (prev.second >= a.first)
            Broken("mapfile: area [%llu, %llu) after [%llu, %llu)", (unsigned long long)a.first,
                   (unsigned long long)a.second, (unsigned long long)prev.first, (unsigned long long)prev.second);
        if (map.AnyBad(prev.second, a.first)) Broken("mapfile: bad between areas %zu and %zu", i - 1, i);
    }
}

// --- raw sectors ---

void RawSector(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const uint8_t flags = data[0];
    std::vector<uint8_t> raw(kRawSectorBytes, 0);
    bool made = false, guardedChange = false;   // made: as a recorder wrote it
    RawMode mode = RawMode::Mode1;
    uint32_t lsn = 0;   // where the sector is judged to stand
    if (!(flags & 1)) {
        memcpy(raw.data(), data + 1, std::min<size_t>(size - 1, kRawSectorBytes));
        // Where its header says, when it says: its codes are what is judged.
        auto bcd = [](uint8_t b) { return (uint32_t)(b >> 4) * 10 + (b & 15); };
        const uint32_t address = (bcd(raw[12]) * 60 + bcd(raw[13])) * 75 + bcd(raw[14]);
        lsn = address >= 150 ? address - 150 : 0;
    } else {
        if (size < 4) return;
        mode = flags & 2 ? RawMode::Mode2Form1 : RawMode::Mode1;
        // Within what a header's minutes, seconds and frames can address (99:59:74), one spare.
        lsn = (uint32_t)Be(data + 1, 3) % (100 * 60 * 75 - 150 - 1);
        size_t at = 4;
        uint8_t pattern[16] = {};
        const size_t have = std::min<size_t>(size - at, 16);
        memcpy(pattern, data + at, have);
        at += have;
        std::vector<uint8_t> user(2048);
        for (size_t i = 0; i < user.size(); ++i) user[i] = (uint8_t)(pattern[i % 16] + i / 16);
        raw = MakeRawSector(user.data(), lsn, mode);
        if (raw.size() != kRawSectorBytes) Broken("raw sector: a made sector of %zu bytes", raw.size());
        const std::vector<uint8_t> good = raw;
        for (; at + 3 <= size; at += 3) raw[Be(data + at, 2) % kRawSectorBytes] ^= data[at + 2];
        size_t changed = 0, where = 0;
        for (size_t i = 0; i < kRawSectorBytes; ++i)
            if (raw[i] != good[i]) ++changed, where = i;
        made = changed == 0;
        // One byte changed where the codes guard can never leave the sector
        // good: no EDC or parity misses a burst of one byte. The header's
        // address and mode byte are left out: Mode 2's codes do not cover
        // the header, and the mode byte decides what is checked at all.
        guardedChange = changed == 1 && !(where >= 12 && where < 16);
    }
    const uint8_t* user = nullptr;
    const RawSectorState state = CheckRawSector(raw.data(), lsn, &user);
    const std::string words = RawSectorWords(state, raw.data());
    Show("raw sector (%s): %s", made ? "as made" : guardedChange ? "one guarded byte changed" : "given or changed",
         words.c_str());
    if (words.empty()) Broken("raw sector: state %d has no words", (int)state);
    // A sound sector is so only where it stands: one sector on, it is out of place.
    if ((state == RawSectorState::Good || state == RawSectorState::Form2) &&
        CheckRawSector(raw.data(), lsn + 1, &user) != RawSectorState::Misplaced)
        Broken("raw sector: sound at sector %u and not out of place at %u", lsn, lsn + 1);
    if (state == RawSectorState::Good) {
        if (!LooksLikeRawSector(raw.data())) Broken("raw sector: good, but it does not look like a raw sector");
        const uint8_t* want = raw.data() + (raw[15] == 1 ? 16 : 24);
        if (user != want) Broken("raw sector: good, its user data at byte %td", user - raw.data());
        if (guardedChange) Broken("raw sector: one byte changed where its codes guard, and it is good");
    } else {
        if (made)
            Broken("raw sector: a %s sector made as a recorder makes it: %s",
                   mode == RawMode::Mode1 ? "Mode 1" : "Mode 2 form 1", words.c_str());
        if (state == RawSectorState::NoSync && LooksLikeRawSector(raw.data()))
            Broken("raw sector: no sync, yet it looks like a raw sector");
    }
}

// --- sessions of a plain copy ---

// How far past a session's end the finder may look for the next one, and
// the sectors it reads at a time (iso_sessions.cpp).
const uint64_t kFurthestGap = 32768, kRun = 64;

// A disc of sectorCount zero sectors but for the patches. Every read is
// checked to lie within it, and all of them together to stay within what
// the sessions there can be cost to find: the disc once over, or for each
// patch (a session at most) and once more a gap's sectors.
class PatchedSectors : public SectorReader {
public:
    PatchedSectors(uint64_t sectorCount, std::map<uint32_t, std::vector<uint8_t>> sectors)
        : count_(sectorCount), sectors_(std::move(sectors)),
          budget_(std::max<uint64_t>(sectorCount, (sectors_.size() + 1) * (kFurthestGap + kRun))) {}

    bool Read(uint32_t lsn, uint32_t count, uint8_t* dst) override {
        if (count == 0 || (uint64_t)lsn + count > count_)
            Broken("sessions: a read of %u sectors from sector %u of a disc of %llu", count, lsn,
                   (unsigned long long)count_);
        sectorsRead_ += count;
        if (sectorsRead_ > budget_)
            Broken("sessions: %llu sectors read (the last from sector %u) of a disc of %llu with %zu sectors given",
                   (unsigned long long)sectorsRead_, lsn, (unsigned long long)count_, sectors_.size());
        for (uint32_t i = 0; i < count; ++i) {
            const auto it = sectors_.find(lsn + i);
            if (it == sectors_.end()) memset(dst + (size_t)i * kSector, 0, kSector);
            else memcpy(dst + (size_t)i * kSector, it->second.data(), kSector);
        }
        return true;
    }

private:
    uint64_t count_;
    std::map<uint32_t, std::vector<uint8_t>> sectors_;
    uint64_t budget_;
    uint64_t sectorsRead_ = 0;
};

void Sessions(const uint8_t* data, size_t size) {
    if (size < 3) return;
    const uint64_t sectorCount = Be(data, 3);
    std::map<uint32_t, std::vector<uint8_t>> sectors;
    size_t at = 3;
    while (at + 5 <= size) {
        const uint32_t lsn = (uint32_t)Be(data + at, 3);
        const size_t length = std::min<size_t>(Be(data + at + 3, 2), size - at - 5);
        at += 5;
        std::vector<uint8_t>& s = sectors[lsn];
        s.resize(kSector, 0);
        memcpy(s.data(), data + at, std::min<size_t>(length, kSector));
        at += length;
    }
    if (sectorCount <= ISO_PVD_SECTOR) return;
    iso9660_pvd_t first;
    const auto pvd = sectors.find(ISO_PVD_SECTOR);
    if (pvd == sectors.end()) return;
    memcpy(&first, pvd->second.data(), sizeof first);
    if (!IsPrimaryDescriptor(first)) return;
    const size_t patches = sectors.size();
    PatchedSectors reader(sectorCount, std::move(sectors));
    const IsoSessions s = FindIsoSessions(reader, sectorCount, first);
    Show("sessions: %u, the last from sector %u", s.count, s.lastStart);
    // Each later session is a primary descriptor of a patch of its own.
    if (s.count < 1 || s.count > patches) Broken("sessions: %u sessions from %zu sectors given", s.count, patches);
    if (s.count > 1) {
        if (!IsPrimaryDescriptor(s.pvd)) Broken("sessions: the last session's descriptor is none");
        if ((uint64_t)s.lastStart + ISO_PVD_SECTOR >= sectorCount)
            Broken("sessions: the last session from sector %u, of a disc of %llu", s.lastStart,
                   (unsigned long long)sectorCount);
    } else if (s.lastStart != 0) {
        Broken("sessions: one session, from sector %u", s.lastStart);
    }
}

// --- implanted MD5 ---

void Implanted(const uint8_t* data, size_t size) {
    uint8_t descriptor[2048] = {};
    memcpy(descriptor, data, std::min<size_t>(size, sizeof descriptor));
    ImplantedMd5 sum;
    if (!ParseImplantedMd5(descriptor, 16 * 2048, &sum)) return;
    Show("implanted: %s, %u skipped, %u fragments, %llu bytes", sum.md5.c_str(), sum.skipSectors, sum.fragmentCount,
         (unsigned long long)sum.volumeBytes);
    if (sum.md5.size() != 32 || !IsLowerHex(sum.md5)) Broken("implanted: a sum \"%s\"", sum.md5.c_str());
    if (sum.fragmentCount && sum.fragmentSums.size() != (60 / sum.fragmentCount) * sum.fragmentCount)
        Broken("implanted: %zu digits of %u fragment sums", sum.fragmentSums.size(), sum.fragmentCount);
    // The volume: the input's bytes after the descriptor, over and over, up
    // to a bound; fed at once and in pieces, it is judged alike.
    const uint8_t* volume = size > 2048 ? data + 2048 : data;
    const size_t given = size > 2048 ? size - 2048 : size;
    if (!given) return;
    sum.volumeBytes = std::min<uint64_t>(sum.volumeBytes, 1u << 21);
    std::vector<uint8_t> bytes((size_t)sum.Bytes());
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = volume[i % given];
    ImplantedMd5Sum whole(sum), pieces(sum);
    whole.Add(bytes.data(), bytes.size());
    const size_t piece = 1 + volume[0] * 97u;
    for (size_t at = 0; at < bytes.size() && !pieces.Differs(); at += piece)
        pieces.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    if (whole.Next() > whole.End() || pieces.Next() > pieces.End()) Broken("implanted: past the end of the sum");
    if (whole.Differs() != pieces.Differs() || whole.Computed() != pieces.Computed() ||
        whole.DifferingFragment() != pieces.DifferingFragment())
        Broken("implanted: %zu bytes judged otherwise in pieces of %zu", bytes.size(), piece);
    if (!bytes.empty() && !whole.Differs() && whole.Computed() != sum.md5) Broken("implanted: a sum that differs, not said");
}

// Whether text is UTF-8, every sequence whole and of its shortest form.
bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = (uint8_t)text[i];
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        uint32_t v = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            if (((uint8_t)text[i + k] >> 6) != 2) return false;
            v = v << 6 | ((uint8_t)text[i + k] & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return false;
        i += n;
    }
    return true;
}

void RecordNames(const uint8_t* data, size_t size) {
    uint8_t record[256] = {};
    memcpy(record, data, std::min<size_t>(size, sizeof record));
    record[0] = (uint8_t)std::max<int>(34, record[0]);
    if (33u + record[32] > record[0]) record[32] = (uint8_t)(record[0] - 33);
    const int rootSkip = SuspSkipOfRoot(record);
    if (rootSkip < -1 || rootSkip > 255) Broken("names: SP's skip %d", rootSkip);
    for (const int skip : {-1, 0, 14, rootSkip}) {
        size_t at = 0, length = 0;
        SystemUseArea(record, skip, &at, &length);
        if (length && at + length != record[0]) Broken("names: an area of %zu bytes at %zu in %u", length, at, record[0]);
        SuspFields f;
        ReadSuspEntries(record + at, length, &f);
        Show("names: skip %d: NM '%s'%s", skip, f.name.c_str(), f.NameWhole() ? "" : " (not whole)");
        if (f.name.size() > length) Broken("names: a name of %zu bytes from %zu", f.name.size(), length);
    }
    const std::string joliet = JolietName(record + 33, record[32]);
    if (!IsUtf8(joliet) || joliet.size() > (size_t)record[32] / 2 * 3 + 3)
        Broken("names: the Joliet name of %u bytes is %zu bytes of no UTF-8", record[32], joliet.size());
    if (IsoNameWithoutVersion((const char*)record + 33, record[32]).size() > record[32])
        Broken("names: an ISO 9660 name longer than its identifier");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* rest = data + 1;
    const size_t restBytes = size - 1;
    const std::vector<CdImageFormat>& forms = CdImageFormats();
    const size_t kinds = 6 + forms.size();
    const size_t kind = data[0] % kinds;
    switch (kind) {
    case 0: SumListText(rest, restBytes); break;
    case 1: Map(rest, restBytes); break;
    case 2: RawSector(rest, restBytes); break;
    case 3: Sessions(rest, restBytes); break;
    case 4: Implanted(rest, restBytes); break;
    default:
        if (kind == kinds - 1) RecordNames(rest, restBytes);
        else ImageForm(forms[kind - 5], rest, restBytes);
        break;
    }
    return 0;
}
