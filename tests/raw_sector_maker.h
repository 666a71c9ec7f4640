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

enum class RawMode : uint8_t { Mode1, Mode2Form1 };

// The raw 2,352 bytes of the sector at lsn holding user (2,048 bytes).
std::vector<uint8_t> MakeRawSector(const uint8_t* user, uint32_t lsn, RawMode mode);
// Every 2,048-byte sector of iso (its size a multiple of 2,048) as a raw sector.
std::string RawImageOf(const std::string& iso, RawMode mode);
