// A letter's case as ASCII has it, whatever the host's locale: for words
// that are compared in any case (an extension, a keyword of a sheet, a key
// of a control file, an algorithm's name). Only the letters A to Z and a
// to z change; every other byte stays. (A DOS name's upper case is DOS's
// rule, dos_names.h.)
#pragma once
#include <string>
#include <string_view>

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

inline std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

inline std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// Whether a and b are the same but for ASCII case.
inline bool AsciiSameButCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}
