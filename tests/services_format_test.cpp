// Number and text formatting: widths, separators, the counter of
// IncrementText and the text utilities. FormatReal and BarText, with their
// double-precision reference: format_reference_test.cpp.
#include <gtest/gtest.h>

#include "tests/test_support.h"

#include <stdint.h>
#include <string>

#include "services/format.h"

namespace {

const auto& S = TextStr;
const auto& T = TextOf;

struct IntCase {
    int32_t n;
    int width;
    const char* want;
};

TEST(FormatLongTest, RightAlignsAndNeverCuts) {
    const IntCase cases[] = {
        {-5, 4, "  -5"},
        {123456, 3, "123456"},
        {0, 0, "0"},
        {7, 1, "7"},
        {42, 5, "   42"},
        {INT32_MIN, 0, "-2147483648"},
        {INT32_MAX, 11, " 2147483647"},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(c.want, S(FormatLong(c.n, (uint8_t)c.width))) << c.n << " width " << c.width;
}

TEST(FormatZeroPaddedTest, FillsWithZeros) {
    const IntCase cases[] = {
        {7, 2, "07"},
        {0, 2, "00"},
        {123, 2, "123"},
        {5, 0, "5"},
        {59, 2, "59"},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(c.want, S(FormatZeroPadded(c.n, (uint16_t)c.width))) << c.n;
}

// Added in place, a number is what TextAdd of its own text adds: the front of
// it, as far as the text still holds, on texts short, nearly full and full.
TEST(TextAddLongTest, AddsWhatTextAddOfTheNumbersTextAdds) {
    const int32_t numbers[] = {0, -7, 12345, INT32_MIN, INT32_MAX};
    const int widths[] = {0, 1, 7, 12, 255};
    const int lengths[] = {0, 5, 240, 250, 253, 254, 255};
    for (const int length : lengths) {
        for (const int32_t n : numbers) {
            for (const int width : widths) {
                const Text before = T(std::string((size_t)length, 'x'));
                Text want = before, got = before;
                TextAdd(want, FormatLong(n, (uint8_t)width));
                TextAddLong(got, n, (uint8_t)width);
                EXPECT_EQ(S(want), S(got)) << n << " width " << width << " after " << length;
                want = before;
                got = before;
                TextAdd(want, FormatZeroPadded(n, (uint16_t)(width + 40)));
                TextAddZeroPadded(got, n, (uint16_t)(width + 40));
                EXPECT_EQ(S(want), S(got)) << n << " zeros to " << width + 40 << " after " << length;
            }
        }
    }
}

TEST(FormatThousandsTest, GroupsDigitsAndAlignsTheWhole) {
    struct Case {
        uint32_t n;
        int width;
        const char* want;
    };
    const Case cases[] = {
        {1000, 8, "   1,000"},
        {1234567, 7, "1,234,567"},
        {1234567, 8, "1,234,567"},
        {1234567, 12, "   1,234,567"},
        {0, 3, "  0"},
        {999, 0, "999"},
        {100000, 1, "100,000"},
        // Sizes of 2 GiB and more stay positive.
        {3000000000u, 13, "3,000,000,000"},
        {4294967295u, 1, "4,294,967,295"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, S(FormatThousands(c.n, (uint8_t)c.width))) << c.n << " width " << c.width;
}

// The refresh keeps its counts in small texts: the same characters as
// FormatThousands, cut by the capacity as a Text is cut by its 255.
TEST(FormatThousandsTest, SmallTextsHoldTheSameCharactersAsFarAsTheyGo) {
    struct Case {
        uint32_t n;
        int width, capacity;
        const char* want;
    };
    const Case cases[] = {
        {1234, 8, 13, "   1,234"},
        {4294967295u, 12, 13, "4,294,967,295"},
        {1234, 8, 5, "   1,"},      // blanks first, then as much of the body as fits
        {7, 12, 4, "    "},
        {1234567, 3, 4, "1,23"},
        {0, 0, 1, "0"},
    };
    for (const Case& c : cases) {
        char out[16];
        const uint8_t n = FormatThousandsChars(c.n, (uint8_t)c.width, out, c.capacity);
        EXPECT_EQ(c.want, std::string(out, n)) << c.n << " width " << c.width;
        EXPECT_EQ(S(FormatThousands(c.n, (uint8_t)c.width)).substr(0, c.capacity), std::string(out, n));
    }
    CountedString<13> field;
    field.len = 0;
    SetThousands(field, 123456789, 8);
    EXPECT_EQ("123,456,789", std::string(field.text, field.len));
}

// Texts are copied in blocks: a text cut from its own front, or added to
// itself, must come out as by characters one at a time.
TEST(TextUtilitiesTest, CopiesWithinOneText) {
    Text t = T("\x12Information");
    TextSetChars(t, t.text + 1, t.len - 1);
    EXPECT_EQ("Information", S(t));
    Text ab = T("ab");
    TextAdd(ab, ab);
    EXPECT_EQ("abab", S(ab));
    std::string digits;
    Text many;
    TextClear(many);
    for (int i = 0; i < 200; ++i) {
        digits += (char)('0' + i % 10);
        TextAddChar(many, (char)('0' + i % 10));
    }
    for (int cut = 1; cut <= 5; ++cut) {
        Text t2 = many;
        TextSetChars(t2, t2.text + cut, t2.len - cut);
        EXPECT_EQ(digits.substr(cut), S(t2)) << cut;
    }
}

TEST(IncrementTextTest, CountsLikeAnOdometer) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"12.9", "13.0"},
        {"A9", "B0"},
        {"Az", "Ba"},
        {"FILE0009", "FILE0010"},
        {"ZZ", "AA"},
        {"9", "0"},
        {"19  ", "20  "},   // trailing blanks stay
        {"", ""},
        {"   ", "   "},
        {"-9", "-0"},        // the carry is dropped at the sign
        {" 9.9", " 0.0"},
        {"1..9", "1..0"},    // one '.' per step: the second stops the carry
        {"x#", "x#"},        // neither digit nor letter: nothing changes
    };
    for (const Case& c : cases) {
        Text t = T(c.before);
        IncrementText(t);
        EXPECT_EQ(c.after, S(t)) << '"' << c.before << '"';
    }
}

TEST(TextUtilitiesTest, PadTrimAndRepeat) {
    EXPECT_EQ("Sta", S(PadRight(T("Status"), 3)));
    EXPECT_EQ("Status  ", S(PadRight(T("Status"), 8)));
    EXPECT_EQ("", S(PadRight(T("Status"), 0)));

    EXPECT_EQ("a b", S(Trim(T("  a b  "))));
    EXPECT_EQ("  a", S(TrimRight(T("  a  "))));
    EXPECT_EQ("", S(Trim(T("    "))));
    EXPECT_EQ("", S(TrimRight(T("    "))));
    EXPECT_EQ("\t", S(Trim(T(" \t "))));

    const Text ten = T("0123456789");
    const Text long_ = RepeatText(ten, 30);
    ASSERT_EQ(255, long_.len);
    EXPECT_EQ(std::string("0123456789").substr(0, 5), S(long_).substr(250));
    EXPECT_EQ("ababab", S(RepeatText(T("ab"), 3)));
    EXPECT_EQ("", S(RepeatText(T("ab"), 0)));
    EXPECT_EQ("", S(RepeatText(T(""), 9)));

    EXPECT_EQ("   ", S(Spaces(3)));
    EXPECT_EQ("****", S(FillString('*', 4)));
    EXPECT_EQ(255, FillString('-', 255).len);
}

TEST(TextUtilitiesTest, BlankMeansSpacesOnly) {
    EXPECT_TRUE(IsBlank(T("")));
    EXPECT_TRUE(IsBlank(T("   ")));
    EXPECT_FALSE(IsBlank(T("\t")));
    EXPECT_FALSE(IsBlank(T(" a ")));
}

}  // namespace
