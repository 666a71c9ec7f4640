// A raw CD sector (2,352 bytes, as a BIN image holds it) judged as a drive
// judges it before it hands its 2,048 bytes on: the sync pattern, a data
// mode (Mode 1, or Mode 2 form 1, whose user data DOS files are made of),
// the error-detection code over its bytes and the two Reed-Solomon parities
// over its header and data. A sector that fails any of these is one the
// drive could not read. The parities are checked, not corrected: a drive
// corrects a few bytes, but an image that holds a wrong byte was copied so,
// and what was copied wrong is wrong.
#pragma once
#include <stdint.h>

enum class RawSectorState : uint8_t {
    Good,      // data: its 2,048 user bytes
    NoSync,    // no sync pattern: not a sector at all (zeros, as a ripper leaves what it could not read)
    NoData,    // mode 0, an unknown mode or Mode 2 form 2: no 2,048 bytes of a file
    BadEdc,    // the error-detection code does not match
    BadEcc,    // a parity (P or Q) does not match
};

const uint32_t kRawSectorBytes = 2352;

// Judges raw (kRawSectorBytes); where Good, *user is where its 2,048 user
// bytes stand in raw.
RawSectorState CheckRawSector(const uint8_t* raw, const uint8_t** user);
// What the state says of the sector, in words ("its EDC does not match").
const char* RawSectorStateText(RawSectorState state);
// Whether raw begins as a raw data sector does: the sync pattern and mode 1 or 2.
bool LooksLikeRawSector(const uint8_t* raw);
