// Clock, keyboard and time texts on the emulated PC: tick differences across
// midnight, the elapsed and clock texts, the Esc test that leaves the key
// waiting, key texts, the input flush and the typematic command.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/emu/emu_pc.h"
#include "services/clock.h"

namespace {

template <int N>
std::string S(const CountedString<N>& t) { return std::string(t.text, t.len); }

// A PC whose clock moves only when the test moves it, and a console that
// holds no scan code from an earlier test.
struct ClockTest : ::testing::Test {
    EmuPc pc;
    void SetUp() override {
        pc.callsPerTick = 0;
        ASSERT_EQ(kEmuReturned, EmuCall(pc, [] { ClearRunStorage(); }));
    }
    template <typename F>
    void Call(F fn) { ASSERT_EQ(kEmuReturned, EmuCall(pc, fn)); }
};

TEST_F(ClockTest, TicksSinceCorrectsOneMidnight) {
    struct Case {
        int32_t start;
        uint32_t now;
        int32_t want;
    };
    const Case cases[] = {
        {1572000, 100, 1140},   // midnight passed
        {500, 500, 0},
        {100, 600, 500},
        {0, 1573039, 1573039},
        {1573039, 0, 1},
    };
    for (const Case& c : cases) {
        pc.ticks = c.now;
        int32_t got = -1;
        Call([&] { got = TicksSince(c.start); });
        EXPECT_EQ(c.want, got) << c.start << " -> " << c.now;
    }
}

// The count comes without taking the BIOS's midnight flag, which DOS needs
// to move its date on.
TEST_F(ClockTest, ReadTicksGivesTheBiosCountAndLeavesTheMidnightFlag) {
    pc.ticks = kEmuTicksPerDay - 1;
    pc.Tick(2);
    ASSERT_EQ(1, pc.bda[0x70]);
    int32_t got = -1;
    Call([&] { got = ReadTicks(); });
    EXPECT_EQ(1, got);
    EXPECT_EQ(1, pc.bda[0x70]);
    pc.ticks = 0x123456;
    Call([&] { got = ReadTicks(); });
    EXPECT_EQ(0x123456, got);
}

TEST_F(ClockTest, ElapsedTextSplitsHoursMinutesSeconds) {
    struct Case {
        int32_t start;
        uint32_t now;
        const char* want;
    };
    const Case cases[] = {
        {0, 0, " 0:00:00"},
        {1000, 1091, " 0:00:05"},
        {0, 65519, " 0:59:59"},
        {0, 65520, " 1:00:00"},
        {0, 34034, " 0:31:10"},   // 31 minutes and 182 ticks
        {0, 655200, "10:00:00"},
        {0, 1573039, "24:00:30"},
        {1572000, 100, " 0:01:02"},
    };
    for (const Case& c : cases) {
        pc.ticks = c.now;
        Text got;
        Call([&] { got = ElapsedText(c.start); });
        EXPECT_EQ(c.want, S(got)) << c.start << " -> " << c.now;
    }
}

TEST_F(ClockTest, ClockTextIsZeroFilled) {
    struct Case {
        DosTime time;
        const char* want;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, "00:00:00.00"},
        {{9, 5, 3, 7}, "09:05:03.07"},
        {{23, 59, 59, 99}, "23:59:59.99"},
    };
    pc.dosTimeSet = true;
    for (const Case& c : cases) {
        pc.dosTime = c.time;
        CountedString<11> got;
        Call([&] { got = ClockText(); });
        EXPECT_EQ(c.want, S(got));
    }
}

// Esc anywhere among the waiting keys is seen, however the ring stands, and
// nothing is taken out.
TEST_F(ClockTest, EscWaitingSeesEscAnywhereInTheBufferAndLeavesIt) {
    struct Case {
        const char* name;
        int skip;            // keys typed and taken first, moving the ring's head
        const char* keys;
        bool seen;
    } cases[] = {
        {"empty", 0, "", false},
        {"Esc alone", 0, "\x1b", true},
        {"behind another key", 0, "a\x1b", true},
        {"behind many keys", 0, "abcdefghijklmn\x1b", true},
        {"no Esc", 0, "abc", false},
        {"across the ring's end", 13, "xy\x1bz", true},
        {"no Esc across the end", 13, "xyzw", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc.ClearKeys();
        for (int k = 0; k < c.skip; ++k) {
            pc.TypeKeys("q");
            Call([] { BiosReadKey(); });
        }
        pc.TypeKeys(c.keys);
        const std::vector<uint16_t> before = pc.WaitingKeys();
        for (int call = 0; call < 2; ++call) {
            bool seen = !c.seen;
            Call([&] { seen = EscWaiting(); });
            EXPECT_EQ(c.seen, seen) << "call " << call;
        }
        EXPECT_EQ(before, pc.WaitingKeys()) << "keys stay waiting";
    }
}

// A BIOS whose ring bounds at 0040:0080 are not sane: the usual ring is read.
TEST_F(ClockTest, EscWaitingFallsBackToTheUsualRing) {
    pc.bda[0x80] = pc.bda[0x81] = pc.bda[0x82] = pc.bda[0x83] = 0;
    pc.TypeKeys("a\x1b");
    bool seen = false;
    Call([&] { seen = EscWaiting(); });
    EXPECT_TRUE(seen);
}

TEST_F(ClockTest, EscWaitingIgnoresAHeldScanCode) {
    // F1's NUL has been read; its scan code (3Bh) is held by the console.
    pc.PushKey(0x3B00);
    bool seen = true;
    Call([&] {
        ConsoleReadKey();
        seen = EscWaiting();
    });
    EXPECT_FALSE(seen);
    Call([&] { seen = ConsoleKeyPressed(); });
    EXPECT_TRUE(seen) << "the held scan code is still to be delivered";
}

TEST_F(ClockTest, ReadKeyTextGivesExtendedKeysAsTwoCharacters) {
    struct Case {
        uint16_t key;
        std::string want;
    };
    const Case cases[] = {
        {0x1E61, "a"},
        {0x3B00, std::string("\0;", 2)},   // F1
        {0x4800, std::string("\0H", 2)},   // Up arrow
    };
    for (const Case& c : cases) {
        pc.ClearKeys();
        ASSERT_TRUE(pc.PushKey(c.key));
        pc.TypeKeys("z");
        CountedString<2> got;
        bool more = false;
        Call([&] {
            got = ReadKeyText();
            more = ConsoleKeyPressed();
        });
        EXPECT_EQ(c.want, S(got)) << std::hex << c.key;
        // Only the following key is left: nothing of this one is held back.
        EXPECT_TRUE(more);
        EXPECT_EQ(1u, pc.WaitingKeys().size());
    }
}

TEST_F(ClockTest, FlushKeysDiscardsEverythingWaiting) {
    Call([] { FlushKeys(); });   // nothing waiting: returns at once

    pc.TypeKeys("ab");
    pc.PushKey(0x3B00);
    pc.TypeKeys("\x1b");
    Call([] { FlushKeys(); });
    EXPECT_TRUE(pc.WaitingKeys().empty());
}

// Each byte waits until the controller has taken the one before, the
// parameter until the keyboard acknowledged the command; a controller that
// never gets ready is given nothing, and the wait ends all the same: after
// two ticks, or, with a timer that stands still, after a number of reads.
TEST(KeyboardRate, WaitsOnTheController) {
    struct Case {
        const char* name;
        uint32_t busy, ack;
        bool stuck;
        uint32_t callsPerTick;   // 0: the timer does not move
        size_t writes;
    } cases[] = {
        {"ready at once", 0, 0, false, 0, 2},
        {"slow controller", 500, 40, false, 0, 2},
        {"slow keyboard", 3, 3000, false, 0, 2},
        {"stuck controller", 0, 0, true, 64, 0},
        {"stuck, timer standing", 0, 0, true, 0, 0},
        {"slower than two ticks", 1000000, 0, false, 64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmuPc m;
        m.kbcBusyReads = c.busy;
        m.kbcAckReads = c.ack;
        m.kbcStuck = c.stuck;
        m.callsPerTick = c.callsPerTick;
        ASSERT_EQ(kEmuReturned, EmuCall(m, [] { SetKeyboardRate(); }));
        std::vector<std::pair<uint16_t, uint8_t>> want = {{0x60, 0xF3}, {0x60, 0x00}};
        want.resize(c.writes);
        EXPECT_EQ(want, m.portWrites);
        EXPECT_EQ(0u, m.kbcWritesWhileBusy);
        if (c.callsPerTick) EXPECT_LE(m.ticks, 4u) << "the wait is bounded in time";
    }
}

}  // namespace
