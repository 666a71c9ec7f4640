// The Rock Ridge fields of a directory record: its System Use area's SUSP
// entries, as far as a file's own name and place need them. NM (the name,
// across as many entries as carry on, in the record and in its
// continuation areas), CE (where the entries go on), CL (a placeholder file
// standing for a directory moved elsewhere: that directory's first sector),
// RE (a directory moved out of its place, shown where its placeholder
// stands), PX (its POSIX mode: whether it is a regular file), SL (a
// symbolic link), ST (the end). A disc has Rock Ridge when its root's "." record
// begins its entries with SP; the System Use area of every record may begin
// with bytes SP tells to skip (genisoimage's -XA puts the 14 bytes of its
// XA attributes there).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

struct SuspFields {
    std::string name;          // NM's text so far
    bool nameSeen = false;     // an NM entry was met
    bool nameContinues = false;// the last NM entry says more of the name follows
    bool relocated = false;    // RE
    bool childLink = false;    // CL
    uint32_t childLinkLsn = 0;
    bool modeSeen = false;     // PX
    uint32_t mode = 0;
    bool symbolicLink = false; // SL
    // CE: where the entries go on (an area of length bytes, offset bytes
    // into sector lsn), when continued.
    bool continued = false;
    uint32_t ceLsn = 0, ceOffset = 0, ceLength = 0;
    // The name is whole: an NM entry was met and none said more follows.
    bool NameWhole() const { return nameSeen && !nameContinues; }
    // What PX and SL say: something other than a regular file or a directory.
    bool NotRegular() const { return symbolicLink || (modeSeen && (mode & 0170000) != 0100000 && (mode & 0170000) != 0040000); }
};

// Where the root's "." record (its bytes, record[0] its length) shows SP:
// the bytes to skip at the start of every other record's System Use area;
// -1 when it has none, and the disc no Rock Ridge.
int SuspSkipOfRoot(const uint8_t* record);

// The System Use area of record (its bytes, record[0] its length) after
// skip bytes: where it begins in the record and how long it is (0: none,
// at the record's end).
void SystemUseArea(const uint8_t* record, int skip, size_t* at, size_t* length);

// Reads the SUSP entries of an area of length bytes into f, the fields of
// the entries met before (a continuation area adds to them). The CE an
// area names replaces the one before it: f.continued says whether the
// entries go on after this area.
void ReadSuspEntries(const uint8_t* area, size_t length, SuspFields* f);
