// Raw CD sectors made for the tests as a recorder writes them: sync,
// header, the user data, EDC and the P and Q parities. Made in the way
// recorders compute the parities (an LFSR over each codeword, then the two
// parity bytes solved for), not in the way the checker checks them (the
// codeword's syndromes), and the EDC bit by bit, so that the two cannot
// share a fault.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// Mode 2 form 2 sectors are a Video CD's MPEG or a CD-i's audio: 2,324 user
// bytes, their EDC optional (zero: none).
enum class RawMode : uint8_t { Mode1, Mode2Form1, Mode2Form2, Mode2Form2NoEdc };

// The raw 2,352 bytes of the sector at lsn holding user (2,048 bytes; of
// form 2, 2,324).
std::vector<uint8_t> MakeRawSector(const uint8_t* user, uint32_t lsn, RawMode mode);
// Every 2,048-byte sector of iso (its size a multiple of 2,048) as a raw sector.
std::string RawImageOf(const std::string& iso, RawMode mode);
// The same, each sector without its sync and header: 2,336 bytes of Mode 2
// from the subheader on, as a writer of "MODE2/2336" tracks stores them.
std::string Mode2ImageOf(const std::string& iso);
