// Number and text formatting: pure functions, each text result a new Text
// (capacity 255, longer results cut). Numbers are right-aligned in Width by
// blanks and never cut when longer.
#pragma once
#include "platform/counted_string.h"

Text FormatLong(int32_t n, uint8_t width);
Text FormatZeroPadded(int32_t n, uint16_t width);
// The same added to the end of a text, as TextAdd would add them, without a
// text of their own.
void TextAddLong(Text& t, int32_t n, uint8_t width);
void TextAddZeroPadded(Text& t, int32_t n, uint16_t width);
// The characters of TextAddLong (fill ' ') or TextAddZeroPadded (fill '0')
// into out, as far as capacity holds; the length is returned.
uint8_t FormatLongChars(int32_t n, int width, char fill, char* out, int capacity);
// Counts and sizes are never negative; they are taken as unsigned so that a
// size of 2 GiB or more is shown as it is.
Text FormatThousands(uint32_t n, uint8_t width);
// The same characters into a text of another capacity, cut by it (the
// screen refresh keeps small texts); the length is returned.
uint8_t FormatThousandsChars(uint32_t n, uint8_t width, char* out, int capacity);
template <int N>
inline void SetThousands(CountedString<N>& t, uint32_t n, uint8_t width) {
    t.len = FormatThousandsChars(n, width, t.text, N);
}
// The fraction numerator / denominator (denominator below 2^60) as a
// fixed-point text with `decimals` decimals, right-aligned in width. Rounded
// in two stages: the exact value half away from zero at one decimal more
// than asked, then that text on its extra digit, so 0.949 gives 1.0 at one
// decimal (0.95 first). A denominator of 0 gives "Inf" ("NaN" for 0 / 0).
Text FormatReal(uint64_t numerator, uint64_t denominator, uint8_t width, uint8_t decimals);
void IncrementText(Text& t);
// Value * Width / Total characters DBh, truncated (at most Width), the rest
// B1h; a Total of 0 gives nothing done.
Text BarText(uint32_t value, uint32_t total, uint16_t width);
// How many characters of that bar are done; and whether done is that many,
// found without a division (a bar shown again when nothing moved).
uint16_t BarDone(uint32_t value, uint32_t total, uint16_t width);
bool BarDoneIs(uint16_t done, uint32_t value, uint32_t total, uint16_t width);
// The characters of a bar of width with done of them done, into out as far
// as capacity holds; the length is returned.
uint8_t BarChars(uint16_t done, uint16_t width, char* out, int capacity);
bool IsBlank(const Text& t);
// A text from the disc (a name, a path, a label) as it may be shown and
// logged: every control character (00h..1Fh), which the console would act
// on and the text writer take as a mark, becomes '?'.
template <int N>
inline void MakeShowable(CountedString<N>& t) {
    for (int i = 0; i < t.len; ++i)
        if ((uint8_t)t.text[i] < 0x20) t.text[i] = '?';
}
template <int N>
inline CountedString<N> Showable(const CountedString<N>& t) {
    CountedString<N> s = t;
    MakeShowable(s);
    return s;
}
Text Spaces(uint8_t count);
Text FillString(char c, uint8_t count);
Text RepeatText(const Text& t, uint8_t count);
Text PadRight(const Text& t, uint8_t width);
Text TrimRight(const Text& t);
Text Trim(const Text& t);
