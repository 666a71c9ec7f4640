// A raw CD sector (2,352 bytes, as a BIN image holds it) judged as a drive
// judges it before it hands its 2,048 bytes on: the sync pattern, a data
// mode (Mode 1, or Mode 2 form 1, whose user data DOS files are made of),
// the error-detection code over its bytes, the two Reed-Solomon parities
// over its header and data, and the address in its header, which must be
// its own: a sector dropped or moved by a ripper stands where another
// belongs. A sector that fails any of these is one the drive could not
// read. The parities are checked, not corrected: a drive corrects a few
// bytes, but an image that holds a wrong byte was copied so, and what was
// copied wrong is wrong.
//
// A Mode 2 form 2 sector (a Video CD's MPEG, a CD-i's audio: 2,324 bytes,
// guarded by its EDC alone, or by none where the EDC is zero) holds no
// 2,048 bytes: a drive answers a DOS driver's read of cooked sectors there
// with an error, as for a sector of the wrong mode. It is told apart from a
// bad sector, so that a good disc is not called damaged for it.
#pragma once
#include <stdint.h>

#include <string>

enum class RawSectorState : uint8_t {
    Good,       // data: its 2,048 user bytes
    Form2,      // a good Mode 2 form 2 sector: video or audio, no 2,048 bytes of a file
    NoSync,     // no sync pattern: not a sector at all (zeros, as a ripper leaves what it could not read)
    NoData,     // mode 0 or an unknown mode: no 2,048 bytes of a file
    BadEdc,     // the error-detection code does not match
    BadEcc,     // a parity (P or Q) does not match
    Misplaced,  // sound, but its header gives another sector's address, or none
};

const uint32_t kRawSectorBytes = 2352;
const uint32_t kMode2SectorBytes = 2336;   // a Mode 2 sector without its sync and header

// Judges raw (kRawSectorBytes), which stands at the disc's sector lsn;
// where Good, *user is where its 2,048 user bytes stand in raw.
RawSectorState CheckRawSector(const uint8_t* raw, uint32_t lsn, const uint8_t** user);
// The raw sector (kRawSectorBytes into raw) of the Mode 2 sector at lsn
// stored without its sync and header (kMode2SectorBytes from mode2): those
// put before it as a drive reads them, so that it is judged as a raw one.
void RawOfMode2Sector(const uint8_t* mode2, uint32_t lsn, uint8_t* raw);
// What the state says of the sector raw, in words ("its EDC does not
// match", "its header gives the address of sector 813").
std::string RawSectorWords(RawSectorState state, const uint8_t* raw);
// Whether raw begins as a raw data sector does: the sync pattern and mode 1 or 2.
bool LooksLikeRawSector(const uint8_t* raw);
