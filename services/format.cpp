// Number and text formatting. Every result is a fresh Text; anything longer
// than 255 characters is cut by the Text itself.
#include "services/format.h"

namespace {

const char FullBlock = (char)0xDB;
const char MediumShade = (char)0xB1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits of a magnitude, most significant first, at the end of
// the buffer; returns where they start.
char* DecimalDigits(uint32_t n, char buffer[10]) {
    char* p = buffer + 10;
    do {
        *--p = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return p;
}

// Count copies of c (none when count is 0 or less), as far as the Text
// holds: one block fill.
void AddFill(Text& t, char c, int count) {
    const int room = 255 - t.len;
    if (count > room) count = room;
    if (count <= 0) return;
    __builtin_memset(t.text + t.len, c, (size_t)count);
    t.len = (uint8_t)(t.len + count);
}

// Leading blanks that bring a body of `length` characters up to `width`.
void AddLeadingBlanks(Text& t, int length, int width) {
    AddFill(t, ' ', width - length);
}

// The number right-aligned in width by fill characters, added to the text
// as far as it holds (the front of the whole number text, as TextAdd keeps).
void AddLong(Text& t, int32_t n, int width, char fill) {
    t.len = (uint8_t)(t.len + FormatLongChars(n, width, fill, t.text + t.len, 255 - t.len));
}

Text LongText(int32_t n, int width, char fill) {
    Text t;
    TextClear(t);
    AddLong(t, n, width, fill);
    return t;
}

// ---------------------------------------------------------------------------
// Exact decimal expansion of a fraction, in integers only.
//
// The digits of numerator / denominator come by long division, each digit by
// counting how often the divisor goes into what is left (at most nine
// subtractions): the integer digits against the denominator times the power
// of ten of their place, the decimals against the denominator itself while
// the rest is scaled by ten. No quotient wider than one digit is ever made,
// so nothing calls the runtime library's 64-bit division. Rounding half away
// from zero at the last decimal then needs only what is left: the value goes
// up when the rest is at least half the denominator.

const int MaxIntegerDigits = 20;    // 2^64 has 20 digits
const int MaxDecimals = 256;        // FormatReal asks for one more than 255

uint8_t NextDigit(uint64_t& rest, uint64_t divisor) {
    uint8_t digit = 0;
    while (rest >= divisor) {
        rest -= divisor;
        ++digit;
    }
    return digit;
}

// Fixed-point text of numerator / denominator with `decimals` (1 or more)
// decimals, rounded half away from zero, right-aligned in width. The
// denominator must be 1 to 2^60 - 1, so that ten times the rest still fits.
Text FixedText(uint64_t numerator, uint64_t denominator, int width, int decimals) {
    Text t;
    TextClear(t);
    if (decimals > MaxDecimals) decimals = MaxDecimals;

    // place[p] is the denominator times 10^p, for every integer digit place.
    const uint64_t Largest = ~(uint64_t)0 / 10;   // still times ten without overflow
    uint64_t place[MaxIntegerDigits];
    int places = 1;
    place[0] = denominator;
    while (places < MaxIntegerDigits && place[places - 1] <= Largest &&
           place[places - 1] * 10 <= numerator) {
        place[places] = place[places - 1] * 10;
        ++places;
    }

    // digits[0] is room for the '1' that a carry through nothing but nines
    // puts in front.
    char digits[1 + MaxIntegerDigits + MaxDecimals];
    int count = 1;
    uint64_t rest = numerator;
    for (int p = places - 1; p >= 0; --p)
        digits[count++] = (char)('0' + NextDigit(rest, place[p]));
    for (int i = 0; i < decimals; ++i) {
        rest *= 10;
        digits[count++] = (char)('0' + NextDigit(rest, denominator));
    }
    int first = 1;
    if (rest >= denominator - rest) {
        int i = count - 1;
        while (i >= 1 && digits[i] == '9') digits[i--] = '0';
        if (i >= 1) {
            ++digits[i];
        } else {
            digits[0] = '1';
            first = 0;
        }
    }

    const int integerCount = count - decimals - first;
    AddLeadingBlanks(t, integerCount + 1 + decimals, width);
    TextAddChars(t, digits + first, integerCount);
    TextAddChar(t, '.');
    TextAddChars(t, digits + count - decimals, decimals);
    return t;
}

// numerator / denominator for a quotient below 2^16 (numerator below
// denominator * 2^16), by shift and subtract where it does not fit 32 bits.
uint32_t DivideWide(uint64_t numerator, uint32_t denominator) {
    if ((numerator >> 32) == 0) return (uint32_t)numerator / denominator;
    uint32_t quotient = 0;
    for (int bit = 15; bit >= 0; --bit) {
        const uint64_t part = (uint64_t)denominator << bit;
        if (numerator >= part) {
            numerator -= part;
            quotient |= 1u << bit;
        }
    }
    return quotient;
}

}  // namespace

// The fill characters first, then a '-' for a negative number, then the
// digits.
uint8_t FormatLongChars(int32_t n, int width, char fill, char* out, int capacity) {
    const bool negative = n < 0;
    // The magnitude is taken unsigned, so that the smallest value has one too.
    const uint32_t magnitude = negative ? 0u - (uint32_t)n : (uint32_t)n;
    char buffer[11];
    char* body = DecimalDigits(magnitude, buffer + 1);
    if (negative) *--body = '-';
    const int length = (int)(buffer + 11 - body);
    int fills = width - length;
    if (fills < 0) fills = 0;
    if (fills > capacity) fills = capacity;
    const int count = length < capacity - fills ? length : capacity - fills;
    __builtin_memset(out, fill, (size_t)fills);
    __builtin_memcpy(out + fills, body, (size_t)count);
    return (uint8_t)(fills + count);
}

Text FormatLong(int32_t n, uint8_t width) { return LongText(n, width, ' '); }

void TextAddLong(Text& t, int32_t n, uint8_t width) { AddLong(t, n, width, ' '); }

// The blanks that would bring the number up to width, as zeros.
Text FormatZeroPadded(int32_t n, uint16_t width) { return LongText(n, width, '0'); }

void TextAddZeroPadded(Text& t, int32_t n, uint16_t width) { AddLong(t, n, width, '0'); }

// The body is made from the right, three digits to a group and a comma
// before every group but the first: at most ten digits and three commas.
// The blanks come first, then the body, as far as the capacity holds.
uint8_t FormatThousandsChars(uint32_t n, uint8_t width, char* out, int capacity) {
    char body[13];
    char* digits = body + 13;
    for (;;) {
        *--digits = (char)('0' + n % 10);
        if ((n /= 10) == 0) break;
        *--digits = (char)('0' + n % 10);
        if ((n /= 10) == 0) break;
        *--digits = (char)('0' + n % 10);
        if ((n /= 10) == 0) break;
        *--digits = ',';
    }
    const int length = (int)(body + 13 - digits);
    int blanks = width - length;
    if (blanks < 0) blanks = 0;
    if (blanks > capacity) blanks = capacity;
    const int count = length < capacity - blanks ? length : capacity - blanks;
    __builtin_memset(out, ' ', (size_t)blanks);
    __builtin_memcpy(out + blanks, digits, (size_t)count);
    return (uint8_t)(blanks + count);
}

Text FormatThousands(uint32_t n, uint8_t width) {
    Text t;
    t.len = FormatThousandsChars(n, width, t.text, 255);
    return t;
}

// Two roundings: the fixed-point text is made with one decimal more than
// asked (rounded half away from zero there), and that extra digit then rounds
// the rest of the text through IncrementText. A carry through nothing but
// nines gains a leading '1', which takes the place of a leading blank when
// there is one.
Text FormatReal(uint64_t numerator, uint64_t denominator, uint8_t width, uint8_t decimals) {
    Text t;
    if (denominator == 0) {
        // As a division in floating point would give: infinity, or no number.
        TextClear(t);
        AddLeadingBlanks(t, 3, width);
        TextAdd(t, numerator != 0 ? "Inf" : "NaN");
        return t;
    }
    if (decimals >= 1) {
        t = FixedText(numerator, denominator, width + 1, decimals + 1);
    } else {
        t = FixedText(numerator, denominator, width + 2, 1);
    }
    const char extra = t.text[t.len - 1];
    t.len = (uint8_t)(t.len - (decimals >= 1 ? 1 : 2));
    if (extra < '5') return t;

    bool allNines = false;
    int firstDigit = -1;
    for (int i = 0; i < t.len; ++i) {
        if (!IsDigit(t.text[i])) continue;
        if (firstDigit < 0) {
            firstDigit = i;
            allNines = true;
        }
        if (t.text[i] != '9') allNines = false;
    }
    IncrementText(t);
    if (allNines) {
        // Insert '1' before the first digit (a full text loses its last character).
        int end = t.len < 255 ? t.len : 254;
        for (int i = end; i > firstDigit; --i) t.text[i] = t.text[i - 1];
        t.text[firstDigit] = '1';
        t.len = (uint8_t)(end + 1);
        if (t.text[0] == ' ') {
            for (int i = 0; i + 1 < t.len; ++i) t.text[i] = t.text[i + 1];
            --t.len;
        }
    }
    return t;
}

// The text counts like an odometer whose lowest place is its last non-blank
// character: digits, capital and small letters each roll over within their
// own range and carry one place to the left; one '.' is passed over per
// step. A carry that meets anything else (a blank, a sign) or runs off the
// front is dropped. The length never changes.
void IncrementText(Text& t) {
    int p = t.len;
    while (p >= 1 && t.At(p) == ' ') --p;
    while (p >= 1) {
        if (t.At(p) == '.') {
            --p;
            if (p < 1) return;
        }
        char& c = t.text[p - 1];
        if (c >= '0' && c <= '8') { ++c; return; }
        if (c >= 'A' && c <= 'Y') { ++c; return; }
        if (c >= 'a' && c <= 'y') { ++c; return; }
        if (c == '9') c = '0';
        else if (c == 'Z') c = 'A';
        else if (c == 'z') c = 'a';
        else return;
        --p;
    }
}

// The done length is Value * Width / Total, truncated: exactly, in integers;
// below Total it is below Width, so below 2^16.
// A Total of 0 has no meaningful share, so it gives a bar with nothing done.
uint16_t BarDone(uint32_t value, uint32_t total, uint16_t width) {
    if (total == 0) return 0;
    return value >= total ? width : (uint16_t)DivideWide((uint64_t)value * width, total);
}

// The same rule without the division: done is the truncated quotient when
// done * Total <= Value * Width < (done + 1) * Total.
bool BarDoneIs(uint16_t done, uint32_t value, uint32_t total, uint16_t width) {
    if (total == 0) return done == 0;
    if (value >= total) return done == width;
    const uint64_t share = (uint64_t)value * width, step = total;
    return (uint64_t)done * step <= share && share < (uint64_t)(done + 1u) * step;
}

// Two block fills, each cut by the capacity.
uint8_t BarChars(uint16_t done, uint16_t width, char* out, int capacity) {
    const int full = done < capacity ? done : capacity;
    const int rest = width - done < capacity - full ? width - done : capacity - full;
    __builtin_memset(out, FullBlock, (size_t)full);
    __builtin_memset(out + full, MediumShade, (size_t)rest);
    return (uint8_t)(full + rest);
}

Text BarText(uint32_t value, uint32_t total, uint16_t width) {
    Text t;
    t.len = BarChars(BarDone(value, total, width), width, t.text, 255);
    return t;
}

bool IsBlank(const Text& t) {
    for (int i = 0; i < t.len; ++i)
        if (t.text[i] != ' ') return false;
    return true;
}

Text Spaces(uint8_t count) { return FillString(' ', count); }

Text FillString(char c, uint8_t count) {
    Text t;
    TextClear(t);
    for (int i = 0; i < count; ++i) TextAddChar(t, c);
    return t;
}

Text RepeatText(const Text& s, uint8_t count) {
    Text t;
    TextClear(t);
    if (s.len == 0) return t;
    for (int i = 0; i < count && t.len < 255; ++i) TextAdd(t, s);
    return t;
}

Text PadRight(const Text& s, uint8_t width) {
    Text t;
    TextClear(t);
    TextAddChars(t, s.text, s.len < width ? s.len : width);
    AddFill(t, ' ', width - t.len);
    return t;
}

Text TrimRight(const Text& s) {
    int end = s.len;
    while (end > 0 && s.text[end - 1] == ' ') --end;
    return TextLeft(s, end);
}

Text Trim(const Text& s) {
    int start = 0;
    int end = s.len;
    while (end > 0 && s.text[end - 1] == ' ') --end;
    while (start < end && s.text[start] == ' ') ++start;
    Text t;
    TextClear(t);
    TextAddChars(t, s.text + start, end - start);
    return t;
}
