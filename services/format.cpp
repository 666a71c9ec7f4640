// Number and text formatting. Every result is a fresh Text; anything longer
// than 255 characters is cut by the Text itself.
#include "services/format.h"

#include "platform/machine.h"

namespace {

const char FullBlock = (char)0xDB;
const char MediumShade = (char)0xB1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits of a magnitude, most significant first, at the end of
// the buffer; returns where they start.
const char* DecimalDigits(uint32_t n, char buffer[10]) {
    char* p = buffer + 10;
    do {
        *--p = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return p;
}

// Count copies of c (none when count is 0 or less), as far as the Text holds.
void AddFill(Text& t, char c, int count) {
    const int room = 255 - t.len;
    if (count > room) count = room;
    for (int i = 0; i < count; ++i) t.text[t.len + i] = c;
    if (count > 0) t.len = (uint8_t)(t.len + count);
}

// The characters, as far as the Text holds.
void AddChars(Text& t, const char* s, int count) {
    const int room = 255 - t.len;
    if (count > room) count = room;
    for (int i = 0; i < count; ++i) t.text[t.len + i] = s[i];
    if (count > 0) t.len = (uint8_t)(t.len + count);
}

// Leading blanks that bring a body of `length` characters up to `width`.
void AddLeadingBlanks(Text& t, int length, int width) {
    AddFill(t, ' ', width - length);
}

// The number right-aligned in width by fill characters.
Text LongText(int32_t n, int width, char fill) {
    const bool negative = n < 0;
    // The magnitude is taken unsigned, so that the smallest value has one too.
    const uint32_t magnitude = negative ? 0u - (uint32_t)n : (uint32_t)n;
    char buffer[10];
    const char* digits = DecimalDigits(magnitude, buffer);
    const int count = (int)(buffer + 10 - digits);
    Text t;
    TextClear(t);
    AddFill(t, fill, width - count - (negative ? 1 : 0));
    if (negative) TextAddChar(t, '-');
    AddChars(t, digits, count);
    return t;
}

// ---------------------------------------------------------------------------
// Exact decimal expansion of a double.
//
// A finite double is M * 2^E with an integer M below 2^53. Its integer part
// and its fraction are both held as exact binary numbers in 16-bit limbs, so
// that every step below is 32-bit integer arithmetic:
//  - the integer digits come from repeated division of the integer part by 10;
//  - the fraction F = N / 2^Q is kept with its binary point on a limb
//    boundary; multiplying N by 10 pushes the next decimal digit out of the
//    top limb as the carry, exactly, however many digits are asked for.
// Rounding half away from zero at the last kept decimal then only needs the
// digit after it: the rest of the fraction is at least one half of the last
// place exactly when that digit is 5 or more. So 0.949 is 0.95 at two places
// and 12.35 (stored as 12.3499999...) is 12.3 at one place, the value as the
// machine holds it, with no drift from floating-point products.

const int LimbCount = 72;           // 1152 bits: the largest integer part and the deepest fraction
const int MaxIntegerDigits = 310;   // DBL_MAX has 309 digits; one more for a rounding carry

struct Decimal {
    bool negative;
    int integerCount;                   // digits of the integer part, 0 for zero
    char integer[MaxIntegerDigits];
};

void SetBit(uint16_t limbs[LimbCount], int bit) {
    limbs[bit >> 4] = (uint16_t)(limbs[bit >> 4] | (1u << (bit & 15)));
}

bool IsZero(const uint16_t limbs[LimbCount], int count) {
    for (int i = 0; i < count; ++i)
        if (limbs[i] != 0) return false;
    return true;
}

// Divides the number by 10 in place and returns the remainder.
uint8_t DivideBy10(uint16_t limbs[LimbCount], int count) {
    uint32_t rest = 0;
    for (int i = count - 1; i >= 0; --i) {
        const uint32_t part = (rest << 16) | limbs[i];
        limbs[i] = (uint16_t)(part / 10);
        rest = part % 10;
    }
    return (uint8_t)rest;
}

// Multiplies the number by 10 in place and returns what carries out of the top.
uint8_t MultiplyBy10(uint16_t limbs[LimbCount], int count) {
    uint32_t carry = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t part = (uint32_t)limbs[i] * 10u + carry;
        limbs[i] = (uint16_t)(part & 0xFFFFu);
        carry = part >> 16;
    }
    return (uint8_t)carry;
}

// Adds one unit in the last place of integer.fraction; a carry out of the
// integer part adds a leading '1'.
void RoundUp(Decimal& d, char* fraction, int fractionCount) {
    for (int i = fractionCount - 1; i >= 0; --i) {
        if (fraction[i] != '9') {
            ++fraction[i];
            return;
        }
        fraction[i] = '0';
    }
    for (int i = d.integerCount - 1; i >= 0; --i) {
        if (d.integer[i] != '9') {
            ++d.integer[i];
            return;
        }
        d.integer[i] = '0';
    }
    for (int i = d.integerCount; i > 0; --i) d.integer[i] = d.integer[i - 1];
    d.integer[0] = '1';
    ++d.integerCount;
}

// Fixed-point text of value with `decimals` (1 or more) decimals, rounded half
// away from zero, right-aligned in width. Infinities and NaN give "Inf",
// "-Inf" and "NaN" right-aligned.
Text FixedText(double value, int width, int decimals) {
    uint32_t words[2];
    memcpy(words, &value, sizeof words);
    const uint32_t high = words[1];
    const uint32_t low = words[0];
    const int exponentField = (int)((high >> 20) & 0x7FF);
    const uint32_t mantissaHigh = high & 0xFFFFFu;

    Text t;
    TextClear(t);
    Decimal d;
    d.negative = (high >> 31) != 0;
    d.integerCount = 0;

    if (exponentField == 0x7FF) {
        const bool nan = mantissaHigh != 0 || low != 0;
        const int length = nan ? 3 : (d.negative ? 4 : 3);
        AddLeadingBlanks(t, length, width);
        if (nan) {
            TextAdd(t, "NaN");
        } else {
            if (d.negative) TextAddChar(t, '-');
            TextAdd(t, "Inf");
        }
        return t;
    }

    // value = M * 2^exponent, M held as 53 bits: bit i of M is mantissaBit(i).
    int exponent;
    uint32_t m1 = mantissaHigh;
    if (exponentField == 0) {
        exponent = -1074;
    } else {
        exponent = exponentField - 1075;
        m1 |= 0x100000u;
    }
    const uint32_t m0 = low;

    uint16_t integerPart[LimbCount];
    uint16_t fractionPart[LimbCount];
    memset(integerPart, 0, sizeof integerPart);
    memset(fractionPart, 0, sizeof fractionPart);

    // Fraction bits sit below bit Q of M; the fraction is kept shifted so that
    // its binary point lies at the top of fractionLimbs limbs.
    const int q = exponent < 0 ? -exponent : 0;
    const int fractionLimbs = (q + 15) >> 4;
    const int shift = fractionLimbs * 16 - q;
    for (int i = 0; i < 53; ++i) {
        const bool set = i < 32 ? ((m0 >> i) & 1u) != 0 : ((m1 >> (i - 32)) & 1u) != 0;
        if (!set) continue;
        if (i + exponent >= 0)
            SetBit(integerPart, i + exponent);
        else
            SetBit(fractionPart, i + shift);
    }

    // Integer digits, least significant first, then turned round.
    int integerLimbs = LimbCount;
    while (integerLimbs > 0 && integerPart[integerLimbs - 1] == 0) --integerLimbs;
    while (!IsZero(integerPart, integerLimbs) && d.integerCount < MaxIntegerDigits - 1) {
        d.integer[d.integerCount++] = (char)('0' + DivideBy10(integerPart, integerLimbs));
        while (integerLimbs > 0 && integerPart[integerLimbs - 1] == 0) --integerLimbs;
    }
    for (int i = 0, j = d.integerCount - 1; i < j; ++i, --j) {
        const char c = d.integer[i];
        d.integer[i] = d.integer[j];
        d.integer[j] = c;
    }

    // The asked decimals and the digit after them. Decimals beyond what a Text
    // holds are never shown, so only as many as fit are produced.
    char fraction[256];
    const int kept = decimals < 255 ? decimals : 255;
    for (int i = 0; i < kept; ++i)
        fraction[i] = (char)('0' + MultiplyBy10(fractionPart, fractionLimbs));
    const uint8_t next = decimals <= 255 ? MultiplyBy10(fractionPart, fractionLimbs) : 0;
    if (next >= 5) RoundUp(d, fraction, kept);

    bool allZero = true;
    for (int i = 0; i < d.integerCount; ++i)
        if (d.integer[i] != '0') allZero = false;
    for (int i = 0; i < kept; ++i)
        if (fraction[i] != '0') allZero = false;
    // A value that rounds to zero is shown without a sign.
    const bool sign = d.negative && !allZero;

    const int integerShown = d.integerCount > 0 ? d.integerCount : 1;
    const int length = (sign ? 1 : 0) + integerShown + 1 + decimals;
    AddLeadingBlanks(t, length, width);
    if (sign) TextAddChar(t, '-');
    if (d.integerCount > 0)
        TextAddChars(t, d.integer, d.integerCount);
    else
        TextAddChar(t, '0');
    TextAddChar(t, '.');
    TextAddChars(t, fraction, kept);
    return t;
}

}  // namespace

Text FormatLong(int32_t n, uint8_t width) { return LongText(n, width, ' '); }

// The blanks that would bring the number up to width, as zeros.
Text FormatZeroPadded(int32_t n, uint16_t width) { return LongText(n, width, '0'); }

// The body is made from the right: digits, with a comma before every group
// of three but the first; at most ten digits and three commas.
Text FormatThousands(uint32_t n, uint8_t width) {
    char body[13];
    int at = 13;
    int inGroup = 0;
    do {
        if (inGroup == 3) {
            body[--at] = ',';
            inGroup = 0;
        }
        body[--at] = (char)('0' + n % 10);
        n /= 10;
        ++inGroup;
    } while (n != 0);
    const int length = 13 - at;
    Text t;
    TextClear(t);
    AddLeadingBlanks(t, length, width);
    AddChars(t, body + at, length);
    return t;
}

// Two roundings: the fixed-point text is made with one decimal more than
// asked (rounded half away from zero there), and that extra digit then rounds
// the rest of the text through IncrementText. A carry through nothing but
// nines gains a leading '1', which takes the place of a leading blank when
// there is one.
Text FormatReal(double value, uint8_t width, uint8_t decimals) {
    Text t;
    if (decimals >= 1) {
        t = FixedText(value, width + 1, decimals + 1);
    } else {
        t = FixedText(value, width + 2, 1);
    }
    if (t.len == 0 || !IsDigit(t.text[t.len - 1])) return t;  // "Inf", "NaN"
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

// The done length is Value / Total * Width, truncated. A Total of 0 has no
// meaningful share, so it gives a bar with nothing done.
Text BarText(uint32_t value, uint32_t total, uint16_t width) {
    int done = 0;
    if (total != 0) {
        const double share = (double)value / (double)total * (double)width;
        done = share >= (double)width ? width : (int)share;
    }
    Text t;
    TextClear(t);
    for (int i = 0; i < width && t.len < 255; ++i)
        TextAddChar(t, i < done ? FullBlock : MediumShade);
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
    AddChars(t, s.text, s.len < width ? s.len : width);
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
