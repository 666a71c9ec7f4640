// UTF-8, written and read once for every text: a disc's names and all the
// runner shows. A code point appended as its bytes, the valid sequence at a
// place in a text.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

// A code point as one to four bytes.
void AddUtf8(std::string& out, uint32_t cp);
// The length of the valid UTF-8 sequence at s[i] (1 to 4), 0 when none
// starts there (no overlong form, no surrogate, nothing past U+10FFFF); its
// code point in *cp.
size_t Utf8Sequence(const std::string& s, size_t i, uint32_t* cp);
// How many bytes the character at s[i] takes: its sequence's, or 1 for a
// byte that starts none (it counts as a character of its own).
size_t Utf8CharLength(const std::string& s, size_t i);
