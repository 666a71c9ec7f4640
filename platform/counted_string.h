// CountedString<N>: a length byte followed by up to N characters (N <= 255).
// Assigning or appending past the capacity keeps the first N characters.
// Plain aggregate: a zero-initialised global is the empty text, and nothing
// here needs a constructor, the heap or a hosted header.
#pragma once
#include <stdint.h>
#include <stddef.h>

template <int N>
struct CountedString {
    static_assert(N >= 1 && N <= 255, "capacity is 1..255");
    uint8_t len;
    char text[N];

    int Capacity() const { return N; }
    char At(int i) const { return text[i - 1]; }  // 1-based, as the texts are described
};

typedef CountedString<255> Text;

// --- writing ---------------------------------------------------------------

template <int N>
inline void TextClear(CountedString<N>& d) { d.len = 0; }

// One block copy (string instructions on DOS), as far as the text holds.
// The characters may come from the text itself (a text cut from its front).
template <int N>
inline void TextAddChars(CountedString<N>& d, const char* s, int n) {
    const int room = N - d.len;
    if (n > room) n = room;
    if (n <= 0) return;
    __builtin_memmove(d.text + d.len, s, (size_t)n);
    d.len = (uint8_t)(d.len + n);
}

template <int N>
inline void TextAddChar(CountedString<N>& d, char c) {
    if (d.len < N) d.text[d.len++] = c;
}

template <int N, int M>
inline void TextAdd(CountedString<N>& d, const CountedString<M>& s) {
    TextAddChars(d, s.text, s.len);
}

// A string literal, embedded NULs included: TextAdd(t, "\0No Name") adds 8 characters.
template <int N, size_t K>
inline void TextAdd(CountedString<N>& d, const char (&lit)[K]) {
    TextAddChars(d, lit, (int)(K - 1));
}

template <int N>
inline void TextSetChars(CountedString<N>& d, const char* s, int n) {
    d.len = 0;
    TextAddChars(d, s, n);
}

template <int N, int M>
inline void TextSet(CountedString<N>& d, const CountedString<M>& s) {
    if ((const void*)&d == (const void*)&s) return;
    d.len = 0;
    TextAdd(d, s);
}

template <int N, size_t K>
inline void TextSet(CountedString<N>& d, const char (&lit)[K]) {
    d.len = 0;
    TextAdd(d, lit);
}

// A NUL-terminated C string (DOS paths and names).
template <int N>
inline void TextAddAsciz(CountedString<N>& d, const char* s) {
    int len = d.len;
    while (*s && len < N) d.text[len++] = *s++;
    d.len = (uint8_t)len;
}

// --- making ----------------------------------------------------------------

template <size_t K>
inline Text MakeText(const char (&lit)[K]) {
    Text t;
    t.len = 0;
    TextAdd(t, lit);
    return t;
}

template <int M>
inline Text MakeText(const CountedString<M>& s) {
    Text t;
    t.len = 0;
    TextAdd(t, s);
    return t;
}

// The first n characters (all of it when shorter).
template <int M>
inline Text TextLeft(const CountedString<M>& s, int n) {
    Text t;
    t.len = 0;
    TextAddChars(t, s.text, n < s.len ? n : s.len);
    return t;
}

// --- reading ---------------------------------------------------------------

template <int N, int M>
inline bool TextEqual(const CountedString<N>& a, const CountedString<M>& b) {
    if (a.len != b.len) return false;
    for (int i = 0; i < a.len; ++i)
        if (a.text[i] != b.text[i]) return false;
    return true;
}

template <int N, size_t K>
inline bool TextEqual(const CountedString<N>& a, const char (&lit)[K]) {
    if (a.len != (int)(K - 1)) return false;
    for (int i = 0; i < a.len; ++i)
        if (a.text[i] != lit[i]) return false;
    return true;
}

// Copies the text into buf as a NUL-terminated string (buf holds N + 1 bytes).
template <int N>
inline void TextToAsciz(const CountedString<N>& s, char* buf) {
    for (int i = 0; i < s.len; ++i) buf[i] = s.text[i];
    buf[s.len] = 0;
}
