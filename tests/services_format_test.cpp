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
