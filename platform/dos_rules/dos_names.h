// Upper-casing as DOS does it for names: the letters a to z only; every
// other byte, those of a code page's upper half among them, stays.
#pragma once
#include <string>

inline char DosUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

inline std::string DosUpper(std::string s) {
    for (char& c : s) c = DosUpper(c);
    return s;
}
