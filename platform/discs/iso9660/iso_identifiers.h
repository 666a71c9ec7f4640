// A directory record's identifier as the name the disc gives its file: an
// ISO 9660 identifier without its version, a Joliet identifier (UCS-2,
// big-endian) as UTF-8 without its version; and the volume descriptors
// that hold a Joliet tree.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

// The identifier without the version after its last ';' (digits, or
// none) and, where that leaves one, without a trailing dot ("README.;1"
// is README): a ';' that no version follows is the name's own.
std::string IsoNameWithoutVersion(const char* identifier, size_t length);

// A Joliet identifier of length bytes as UTF-8: each UCS-2 character, a
// pair of surrogates as the one character they stand for, one that pairs
// with none (and an odd last byte) as U+FFFD; then without its version.
std::string JolietName(const uint8_t* identifier, size_t length);

// Whether the volume descriptor in sector is a supplementary one of a
// Joliet tree (its escape sequences those of UCS-2 level 1, 2 or 3).
bool IsJolietDescriptor(const uint8_t* sector);
