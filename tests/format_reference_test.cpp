// FormatReal, BarText and the read-speed rate work in integers (the DOS
// program has no floating point). They must give the texts that the
// double-precision versions gave, which live on here, and only here, as the
// reference: on tables of edge cases and on large random sweeps.
//
// The one place where the two may differ is an exact decimal tie that the
// double misses. The rule: the integer versions round the exact value, as
// the rounding is stated (half away from zero); where the exact value lies
// on a rounding boundary and the double, by binary rounding of 18.2 and of
// the quotient, lands just below it, the double's result is wrong and is not
// kept. Likewise a bar whose Value * Width is an exact multiple of Total gets
// the exact quotient, where the double's product may fall just short of it.
// Every other case must match the double exactly.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "run/read_speed.h"
#include "services/format.h"
#include "tests/test_support.h"

namespace {

const auto& S = TextStr;

// ---------------------------------------------------------------------------
// The double-precision reference.

// The exact decimal expansion of a finite double of 0 or more: printf prints
// it exactly when asked for as many decimals as the double has binary places
// below its point.
std::string ExactDecimalOfDouble(double v) {
    int exponent = 0;
    std::frexp(v, &exponent);                       // v = m * 2^exponent, 0.5 <= m < 1
    const int places = std::max(1, 53 - exponent);  // the last of 53 bits is 2^(exponent - 53)
    std::vector<char> buffer((size_t)places + 400);
    snprintf(buffer.data(), buffer.size(), "%.*f", places, v);
    return buffer.data();
}

// The decimal expansion of numerator / denominator to `digits` decimals,
// cut there (never rounded), by hosted long division.
std::string DecimalOfFraction(uint64_t numerator, uint64_t denominator, int digits) {
    std::string s = std::to_string(numerator / denominator) + ".";
    unsigned __int128 rest = numerator % denominator;
    for (int i = 0; i < digits; ++i) {
        rest *= 10;
        s += (char)('0' + (int)(rest / denominator));
        rest %= denominator;
    }
    return s;
}

// Adds one unit in the last place of a digit text with or without a '.';
// returns false when every digit was 9 (all have become 0).
bool AddOneUnit(std::string& s, size_t end) {
    for (size_t i = end; i-- > 0;) {
        if (s[i] == '.' || s[i] == ' ') continue;
        if (s[i] != '9') {
            ++s[i];
            return true;
        }
        s[i] = '0';
    }
    return false;
}

// Fixed-point text of a decimal expansion (exact, or cut far enough beyond
// the place) with `decimals` decimals, rounded half away from zero: up when
// the next digit is 5 or more, right-aligned in width.
std::string RefFixed(const std::string& exact, int width, int decimals) {
    const size_t point = exact.find('.');
    std::string integer = exact.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : exact.substr(point + 1);
    fraction.resize((size_t)decimals + 1, '0');
    const bool up = fraction[(size_t)decimals] >= '5';
    fraction.resize((size_t)decimals);
    std::string s = integer + "." + fraction;
    if (up && !AddOneUnit(s, s.size())) s = "1" + s;
    if ((int)s.size() < width) s = std::string((size_t)width - s.size(), ' ') + s;
    return s;
}

// The two-stage rounding of FormatReal on a decimal expansion: a fixed text
// with one decimal more, then that text rounded on its extra digit, a carry
// through nothing but nines taking a leading blank for its new '1' when
// there is one.
std::string RefFormatRealOfDecimal(const std::string& exact, int width, int decimals) {
    std::string t = decimals >= 1 ? RefFixed(exact, width + 1, decimals + 1)
                                  : RefFixed(exact, width + 2, 1);
    const char extra = t.back();
    t.resize(t.size() - (decimals >= 1 ? 1 : 2));
    if (extra >= '5' && !AddOneUnit(t, t.size())) {
        t.insert(t.find_first_not_of(' '), "1");
        if (t[0] == ' ') t.erase(0, 1);
    }
    return t;
}

// What the program showed when FormatReal took a double.
std::string RefFormatReal(double value, int width, int decimals) {
    return RefFormatRealOfDecimal(ExactDecimalOfDouble(value), width, decimals);
}

// The read speed as the double version computed it.
double RefRate(uint32_t bytes, uint32_t ticks) {
    return (double)bytes / (double)ticks * 18.2 / 1000.0;
}

// BarText's done length as the double version computed it.
uint32_t RefBarDone(uint32_t value, uint32_t total, uint32_t width) {
    if (total == 0) return 0;
    const double share = (double)value / (double)total * (double)width;
    return share >= (double)width ? width : (uint32_t)share;
}

std::string Bar(uint32_t done, uint32_t width) {
    return std::string(done, '\xDB') + std::string(width - done, '\xB1');
}

uint32_t DoneOf(const Text& bar) {
    return (uint32_t)std::count(bar.text, bar.text + bar.len, '\xDB');
}

// ---------------------------------------------------------------------------
// FormatReal

struct RealCase {
    uint64_t numerator, denominator;
    int width, decimals;
    const char* want;
    bool tie = false;   // on a boundary of the first rounding, which the double misses
};

// Examples of the rounding rules, carries and boundaries. Each is checked
// against its literal text, against the two-stage rounding of the exact
// value, and, but for the marked ties, against the double reference, which
// holds the fraction as the nearest double.
TEST(FormatRealTest, RoundsTwiceAndAbsorbsTheCarry) {
    const RealCase cases[] = {
        {996, 100, 5, 1, " 10.0"},       // the new digit takes a leading blank
        {9996, 100, 5, 1, "100.0"},
        {99996, 100, 5, 1, "1000.0"},    // no blank to take: one character longer
        {996, 100, 3, 1, "10.0"},
        {949, 1000, 5, 1, "  1.0"},      // 0.95 first, then 1.0
        {2449, 1000, 5, 1, "  2.5"},     // 2.45 first, then 2.5
        {150, 1, 5, 1, "150.0"},
        {123456, 100, 5, 1, "1234.6"},
        {123456, 100, 4, 0, "1235"},
        {1235, 100, 4, 0, "  12"},       // 12.4 first; its 4 rounds down
        {45, 100, 1, 0, "1"},            // 0.5 first, then 1
        {9995, 100, 0, 0, "100"},
        {12345675, 100, 4, 0, "123457"},
        {5, 1, 0, 1, "5.0"},
        {0, 1, 6, 2, "  0.00"},
        {0, 7, 5, 1, "  0.0"},
        {0, 3, 5, 0, "    0"},
        {9449, 10000, 5, 1, "  0.9"},    // 0.94: below every boundary
        {9450, 10000, 5, 1, "  1.0", true},   // 0.945: the double holds 0.94499999...
        {94999, 100000, 5, 1, "  1.0"},  // 0.95 first
        {1, 1024, 1, 10, "0.0009765625"},
        {1, 1024, 1, 9, "0.000976563"},  // the last 5 rounds up
        {12345675, 100, 1, 10, "123456.7500000000"},
        {1, 10, 14, 10, "  0.1000000000"},
        {1, 3, 1, 10, "0.3333333333"},
        {2, 3, 1, 10, "0.6666666667"},
        // The largest numerator: every place of the integer part is used.
        {UINT64_MAX, 1, 0, 1, "18446744073709551615.0"},
        {UINT64_MAX, 3, 0, 1, "6148914691236517205.0"},
        // The largest denominator: one part in 2^60 below 1 carries through
        // eleven nines at the first stage.
        {(1ull << 60) - 2, (1ull << 60) - 1, 1, 10, "1.0000000000"},
        {1, (1ull << 60) - 1, 1, 3, "0.000"},
    };
    for (const RealCase& c : cases) {
        const std::string got =
            S(FormatReal(c.numerator, c.denominator, (uint8_t)c.width, (uint8_t)c.decimals));
        const std::string where = std::to_string(c.numerator) + "/" +
                                  std::to_string(c.denominator) + " width " +
                                  std::to_string(c.width) + " decimals " +
                                  std::to_string(c.decimals);
        EXPECT_EQ(c.want, got) << where;
        EXPECT_EQ(RefFormatRealOfDecimal(DecimalOfFraction(c.numerator, c.denominator, 300),
                                         c.width, c.decimals),
                  got)
            << where;
        const std::string old =
            RefFormatReal((double)c.numerator / (double)c.denominator, c.width, c.decimals);
        if (c.tie)
            EXPECT_NE(old, got) << where << " (double)";
        else if (c.numerator < (1ull << 53) && c.denominator < (1ull << 53) && c.decimals <= 2)
            EXPECT_EQ(old, got) << where << " (double)";
    }
}

// A carry through every digit, at every length: 9.96, 99.96, ... 999999999.96
// with one decimal, in a width with and without a blank to take the new '1'.
TEST(FormatRealTest, CarriesThroughEveryDigit) {
    uint64_t power = 10;
    for (int digits = 1; digits <= 12; ++digits, power *= 10) {
        const uint64_t numerator = power * 100 - 4;
        const std::string want = "1" + std::string((size_t)digits, '0') + ".0";
        for (int width : {0, digits + 2, digits + 3, digits + 5}) {
            const std::string got = S(FormatReal(numerator, 100, (uint8_t)width, 1));
            const std::string padded =
                (int)want.size() < width ? std::string((size_t)width - want.size(), ' ') + want
                                         : want;
            EXPECT_EQ(padded, got) << digits << " nines, width " << width;
            EXPECT_EQ(RefFormatReal((double)numerator / 100, width, 1), got)
                << digits << " nines, width " << width << " (double)";
        }
        // The same at no decimals: 9.5 rounds to 10.
        const uint64_t half = power * 10 - 5;
        EXPECT_EQ("1" + std::string((size_t)digits, '0'), S(FormatReal(half, 10, 1, 0)));
    }
}

TEST(FormatRealTest, ZeroDenominatorGivesWhatADoubleWould) {
    EXPECT_EQ("  Inf", S(FormatReal(5, 0, 5, 1)));
    EXPECT_EQ("  NaN", S(FormatReal(0, 0, 5, 1)));
    EXPECT_EQ("Inf", S(FormatReal(1, 0, 0, 0)));
    EXPECT_EQ("   Inf", S(FormatReal(1, 0, 6, 3)));
}

// Random fractions at every width and number of decimals in use: the integer
// long division and both roundings against the exact expansion.
TEST(FormatRealTest, MatchesTheExactExpansionOnRandomFractions) {
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 200000; ++i) {
        const int numeratorBits = (int)(random() % 64) + 1;
        const int denominatorBits = (int)(random() % 60) + 1;
        uint64_t numerator = random() >> (64 - numeratorBits);
        uint64_t denominator = (random() >> (64 - denominatorBits)) | 1;
        const int width = (int)(random() % 16);
        const int decimals = (int)(random() % 11);
        ASSERT_EQ(RefFormatRealOfDecimal(DecimalOfFraction(numerator, denominator, decimals + 2),
                                         width, decimals),
                  S(FormatReal(numerator, denominator, (uint8_t)width, (uint8_t)decimals)))
            << numerator << "/" << denominator << " width " << width << " decimals " << decimals;
    }
}

// ---------------------------------------------------------------------------
// The read-speed rate: bytes 1 to 10 files of 544,768 bytes (the last block
// of a file may begin at 512,000), ticks 1 to 1,573,039 (a day, the most that
// TicksSince gives).

const uint32_t MaxBytes = 10u * (512000u + 32768u);
const uint32_t MaxTicks = 1573039u;

// Where the exact rate lies on a boundary of the first rounding (k + 1/2
// hundredths): 91 * bytes / (50 * ticks) has a fraction of exactly one half.
bool IsTie(uint32_t bytes, uint32_t ticks) {
    return (182ull * bytes) % (100ull * ticks) == 50ull * ticks;
}

// The rate by the stated rounding of its exact value bytes * 182 / (ticks *
// 10000); the expansion cut at 4 decimals decides both stages.
std::string ExactRateText(uint32_t bytes, uint32_t ticks) {
    return RefFormatRealOfDecimal(DecimalOfFraction(182ull * bytes, 10000ull * ticks, 4), 5, 1);
}

TEST(ReadSpeedRateTest, ShowsTheExamples) {
    struct Case {
        uint32_t bytes, ticks;
        const char* want;
    };
    const Case cases[] = {
        {524288, 16, "596.4"},
        {510000, 16, "580.1"},
        {524288, 96, " 99.4"},
        {1, MaxTicks, "  0.0"},
        {MaxBytes, 1, "99147.8"},
        {1000, 182, "  0.1"},
        {5000, 91, "  1.0"},
        // Ties at the first rounding: 0.345, 1.245, 8.645 and 99.645 exactly.
        // The double lands below each and gave 0.3, 1.2, 8.6 and 99.6.
        {1725, 91, "  0.4"},
        {6225, 91, "  1.3"},
        {475, 1, "  8.7"},
        {5475, 1, " 99.7"},
    };
    for (const Case& c : cases) {
        const std::string got = S(RateText(c.bytes, c.ticks));
        EXPECT_EQ(c.want, got) << c.bytes << " bytes in " << c.ticks << " ticks";
        EXPECT_EQ(ExactRateText(c.bytes, c.ticks), got) << c.bytes << " in " << c.ticks;
        if (!IsTie(c.bytes, c.ticks))
            EXPECT_EQ(RefFormatReal(RefRate(c.bytes, c.ticks), 5, 1), got)
                << c.bytes << " in " << c.ticks << " (double)";
    }
    // The ties of the table are ones the double gets wrong.
    EXPECT_EQ("  0.3", RefFormatReal(RefRate(1725, 91), 5, 1));
    EXPECT_EQ("  1.2", RefFormatReal(RefRate(6225, 91), 5, 1));
    EXPECT_EQ("  8.6", RefFormatReal(RefRate(475, 1), 5, 1));
    EXPECT_EQ(" 99.6", RefFormatReal(RefRate(5475, 1), 5, 1));
}

// Every exact tie of the whole range, and there are few enough to visit them
// all: bytes = 25 * ticks * m / gcd(ticks, 91) for odd m. Each must follow
// the stated rounding; where the double differs, it must be one that fell
// below the boundary (its hundredths rounded down), never anything else.
TEST(ReadSpeedRateTest, EveryExactTieRoundsHalfUp) {
    uint64_t ties = 0, doubleBelow = 0, textsDiffer = 0;
    for (uint32_t ticks = 1; ticks <= MaxTicks; ++ticks) {
        const uint32_t g = std::gcd(ticks, 91u);
        const uint64_t step = 25ull * ticks / g;
        for (uint64_t m = 1; step * m <= MaxBytes; m += 2) {
            const uint32_t bytes = (uint32_t)(step * m);
            ASSERT_TRUE(IsTie(bytes, ticks)) << bytes << " in " << ticks;
            ++ties;
            // k + 1/2 hundredths: the stated rounding gives k + 1 at the
            // first stage, then the second stage on its last digit.
            const uint64_t k = (182ull * bytes - 50ull * ticks) / (100ull * ticks);
            const uint64_t tenths = (k + 1 + 5) / 10;
            char want[32];
            snprintf(want, sizeof want, "%3llu.%llu", (unsigned long long)(tenths / 10),
                     (unsigned long long)(tenths % 10));
            const std::string got = S(RateText(bytes, ticks));
            ASSERT_EQ(want, got) << bytes << " in " << ticks;
            // The double: the same, or what rounding k down would give.
            const double rate = RefRate(bytes, ticks);
            const long double hundredths = (long double)rate * 100;   // exact: 53 + 7 bits
            if (hundredths < (long double)k + 0.5L) ++doubleBelow;
            const std::string old = RefFormatReal(rate, 5, 1);
            if (old != got) {
                ++textsDiffer;
                const uint64_t downTenths = (k + 5) / 10;
                snprintf(want, sizeof want, "%3llu.%llu", (unsigned long long)(downTenths / 10),
                         (unsigned long long)(downTenths % 10));
                ASSERT_EQ(want, old) << bytes << " in " << ticks;
                ASSERT_LT(hundredths, (long double)k + 0.5L) << bytes << " in " << ticks;
            }
        }
    }
    // Every tie is met (the count follows from the range) and the double does
    // miss some: this is the case the rule decides.
    EXPECT_GT(ties, 1000000u);
    EXPECT_GT(textsDiffer, 0u);
    RecordProperty("ties", std::to_string(ties));
    RecordProperty("double_below", std::to_string(doubleBelow));
    RecordProperty("texts_differ", std::to_string(textsDiffer));
    printf("exact ties: %llu; the double below %llu of them; a different text at %llu\n",
           (unsigned long long)ties, (unsigned long long)doubleBelow,
           (unsigned long long)textsDiffer);
}

// Random pairs over the whole range, each bound drawn on a log scale half of
// the time so that short measurements and small rates are met as often as
// long ones: away from the ties the integer text is the double's.
TEST(ReadSpeedRateTest, MatchesTheDoubleOnRandomPairs) {
    std::mt19937_64 random(7);
    auto draw = [&random](uint32_t most) {
        if (random() & 1) return (uint32_t)(random() % most) + 1;
        const double e = std::ldexp((double)(random() >> 11), -53) * std::log((double)most);
        return std::min(most, (uint32_t)std::exp(e));
    };
    int ties = 0;
    for (int i = 0; i < 2000000; ++i) {
        const uint32_t bytes = draw(MaxBytes);
        const uint32_t ticks = draw(MaxTicks);
        const std::string got = S(RateText(bytes, ticks));
        if (IsTie(bytes, ticks)) {
            ++ties;
            ASSERT_EQ(ExactRateText(bytes, ticks), got) << bytes << " in " << ticks;
        } else {
            ASSERT_EQ(RefFormatReal(RefRate(bytes, ticks), 5, 1), got)
                << bytes << " in " << ticks;
        }
    }
    RecordProperty("ties_met", std::to_string(ties));
}

// The pairs nearest to a boundary without being on it: for random ticks and
// hundredths k, the bytes on either side of the tie k + 1/2. These are the
// cases a wrong integer rounding, or a double error large enough to matter,
// would show first.
TEST(ReadSpeedRateTest, MatchesTheDoubleNextToEveryKindOfBoundary) {
    std::mt19937_64 random(11);
    int compared = 0;
    for (int i = 0; i < 500000; ++i) {
        const uint32_t ticks = (uint32_t)(random() % MaxTicks) + 1;
        const uint64_t most = 182ull * MaxBytes / (100ull * ticks);   // hundredths reachable
        if (most == 0) continue;
        const uint64_t k = random() % most;
        // 182 * bytes = 50 * ticks * (2k + 1) at the tie.
        const uint64_t tie = 50ull * ticks * (2 * k + 1);
        const uint64_t below = tie / 182;
        for (uint64_t bytes : {below - 1, below, below + 1, below + 2}) {
            if (bytes < 1 || bytes > MaxBytes || IsTie((uint32_t)bytes, ticks)) continue;
            ++compared;
            ASSERT_EQ(RefFormatReal(RefRate((uint32_t)bytes, ticks), 5, 1),
                      S(RateText((uint32_t)bytes, ticks)))
                << bytes << " in " << ticks;
        }
    }
    EXPECT_GT(compared, 1000000);
}

// ---------------------------------------------------------------------------
// BarText

TEST(BarTextTest, SplitsDoneAndRest) {
    struct Case {
        uint32_t value, total;
        int width, done;
    };
    const Case cases[] = {
        {0, 10, 5, 0},
        {10, 10, 5, 5},
        {20, 10, 5, 5},           // above the total: full
        {1, 2, 57, 28},           // 28.5 truncated
        {3, 0, 4, 0},             // no total: nothing done
        {4000000000u, 1, 255, 255},
        {3000000000u, 4000000000u, 8, 6},
        {1, 3, 0, 0},
        {4294967294u, 4294967295u, 255, 254},
        {4294967295u, 4294967295u, 255, 255},
        {1, 4294967295u, 255, 0},
        {16843009u, 4294967295u, 255, 1},      // exactly 1/255 of the total
        {16843008u, 4294967295u, 255, 0},
        {2, 3, 57, 38},
        {64, 65, 65, 64},
    };
    for (const Case& c : cases) {
        const std::string got = S(BarText(c.value, c.total, (uint16_t)c.width));
        EXPECT_EQ(Bar((uint32_t)c.done, (uint32_t)c.width), got)
            << c.value << "/" << c.total << " width " << c.width;
        EXPECT_EQ((uint32_t)c.done, RefBarDone(c.value, c.total, (uint32_t)c.width))
            << c.value << "/" << c.total << " width " << c.width << " (double)";
    }
}

// An exact share the double misses: 1/49 * 49 is 0.99999999999999989 in
// binary, so the double version drew no block at all for 1 of 49 in a bar of
// 49. The exact quotient is 1.
TEST(BarTextTest, AnExactShareIsNotLostToBinaryRounding) {
    EXPECT_EQ(0u, RefBarDone(1, 49, 49));
    EXPECT_EQ(Bar(1, 49), S(BarText(1, 49, 49)));
}

// Random bars over the whole 32-bit range, the widths of the program's bars
// (57 and 65) most of the time: the double's length wherever Value * Width
// is not a multiple of Total; at a multiple, the exact quotient, which the
// double may miss by one below and never otherwise.
TEST(BarTextTest, MatchesTheDoubleOnRandomBars) {
    std::mt19937_64 random(3);
    int multiples = 0, doubleShort = 0;
    for (int i = 0; i < 1000000; ++i) {
        const uint32_t widths[] = {57, 65, (uint32_t)(random() % 256)};
        const uint32_t width = widths[random() % 3];
        const int totalBits = (int)(random() % 32) + 1;
        uint32_t total = (uint32_t)(random() >> (64 - totalBits)) | 1;
        uint32_t value;
        switch (random() % 4) {
        case 0: value = (uint32_t)random(); break;                     // often above the total
        case 1: value = total - (uint32_t)(random() % 3); break;       // at the end
        case 2:                                                         // an exact share
            if (width > 0) {
                // Total = (Width / j) * m and Value = p * m with p below
                // Width / j, j a divisor of Width: Value * Width / Total = p * j.
                std::vector<uint32_t> divisors;
                for (uint32_t j = 1; j <= width; ++j)
                    if (width % j == 0) divisors.push_back(j);
                const uint32_t q = width / divisors[random() % divisors.size()];
                const uint32_t m = (uint32_t)(random() % (0xFFFFFFFFu / q)) + 1;
                total = q * m;
                value = (uint32_t)(random() % q) * m;
                break;
            }
            value = (uint32_t)random();
            break;
        default: value = (uint32_t)(random() % total); break;
        }
        const Text bar = BarText(value, total, (uint16_t)width);
        ASSERT_EQ(width, bar.len);
        const uint32_t done = DoneOf(bar);
        ASSERT_EQ(Bar(done, width), S(bar));
        const uint32_t old = RefBarDone(value, total, width);
        if (value < total && (uint64_t)value * width % total == 0) {
            ++multiples;
            ASSERT_EQ((uint64_t)value * width / total, done) << value << "/" << total << " " << width;
            if (old != done) {
                ++doubleShort;
                ASSERT_EQ(done - 1, old) << value << "/" << total << " " << width;
            }
        } else {
            const uint32_t exact = value >= total ? width : (uint32_t)((uint64_t)value * width / total);
            ASSERT_EQ(exact, done) << value << "/" << total << " " << width;
            ASSERT_EQ(old, done) << value << "/" << total << " " << width;
        }
    }
    RecordProperty("exact_multiples", std::to_string(multiples));
    RecordProperty("double_short", std::to_string(doubleShort));
    printf("bars at an exact multiple: %d; the double one short at %d\n", multiples, doubleShort);
}

// The test without a division holds for the done length alone: on the edge
// cases, at the bounds of a step (Value * Width a multiple of Total, and one
// below it) and on random bars, with the 64-bit products of large values.
TEST(BarTextTest, DoneIsFoundWithoutADivision) {
    std::mt19937_64 random(5);
    struct Bar { uint32_t value, total; uint16_t width; };
    std::vector<Bar> bars = {
        {0, 0, 57},  {5, 0, 57},  {0, 10, 5},  {9, 10, 5},  {10, 10, 5},  {11, 10, 5},
        {1, 3, 0},   {2, 3, 57},  {4294967294u, 4294967295u, 255},
        {4294967295u, 4294967295u, 255}, {16843009u, 4294967295u, 255},
        {16843008u, 4294967295u, 255}, {739688447u, 739688448u, 57},
        {1, 2, 1000}, {0, 7, 65535}, {65534, 65535, 65535},
    };
    for (int i = 0; i < 200000; ++i) {
        const uint16_t width = i % 2 ? 57 : (uint16_t)(random() % 300);
        const uint32_t total = (uint32_t)(random() >> (32 + random() % 32)) | 1;
        uint32_t value = (uint32_t)(random() % total);
        if (i % 3 == 0 && width > 0) {
            // The first value of a step, or the last one of the step before.
            const uint64_t step = random() % width + 1;
            value = (uint32_t)((step * total + width - 1) / width - (i % 6 == 0 ? 1 : 0));
        }
        bars.push_back({value, total, width});
    }
    for (const Bar& b : bars) {
        const uint16_t done = BarDone(b.value, b.total, b.width);
        ASSERT_EQ(DoneOf(BarText(b.value, b.total, b.width)), std::min<uint32_t>(done, 255));
        ASSERT_TRUE(BarDoneIs(done, b.value, b.total, b.width)) << b.value << "/" << b.total;
        if (done > 0) ASSERT_FALSE(BarDoneIs((uint16_t)(done - 1), b.value, b.total, b.width));
        ASSERT_FALSE(BarDoneIs((uint16_t)(done + 1), b.value, b.total, b.width))
            << b.value << "/" << b.total << " width " << b.width;
    }
}

// Widths past what a Text holds still give the right share of what is shown.
TEST(BarTextTest, WideBarsAreCutAtTheTextsCapacity) {
    const Text bar = BarText(1, 2, 1000);
    ASSERT_EQ(255, bar.len);
    EXPECT_EQ(Bar(255, 255), S(bar));   // 500 done: the first 255 are all full
    EXPECT_EQ(Bar(0, 255), S(BarText(0, 7, 65535)));
}

}  // namespace
