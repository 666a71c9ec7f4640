// The digests made from what the program reads: only a whole, in-order
// reading by one handle gives a file its digests; every other reading
// leaves it without, with the reason. The events are given to the watcher
// as the emulated PC gives them.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/discs/source/memory_disc.h"
#include "platform/emu/emu_pc.h"
#include "platform/linux/checksums/file_hashes.h"
#include "platform/linux/checksums/hash_workers.h"
#include "tests/runner/hash_pools.h"

namespace {

// SHA-256 and MD5 of "hello world\n" and of nothing.
const char kHelloSha256[] = "a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447";
const char kHelloMd5[] = "6f5902ac237024bdd0c176cb93063dc4";
const char kEmptySha256[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Twelve bytes: eleven characters and the newline. So a read of 11 from 0 stops one short of the
// end, and one of 0 at 12 is a read at the end.
const std::string kHello = "hello world\n";

using Kind = EmuFileEvent::Kind;

// One event of a script: kind, handle, and for a read its range of kHello.
struct Step {
    Kind kind;
    uint16_t handle;
    // Opened and Closed steps leave both at 0. A read must keep pos + count within the 12 bytes of
    // kHello, because its data pointer is taken straight from that string.
    uint32_t pos = 0, count = 0;
};

// One script and the state it must end in. The name becomes part of the test's name, so it must be
// unique and hold just letters, digits and underscores.
struct Case {
    const char* name;
    std::vector<Step> steps;
    FileDigests::State state;
};

// Keeps no state of its own: each case builds a new PC and a new FileHashes, so no reading carries
// over to the next.
class FileHashesTest : public ::testing::TestWithParam<Case> {};

TEST_P(FileHashesTest, OnlyAWholeReadingByOneHandleGivesDigests) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom).File("HELLO.TXT", kHello).File("OTHER.TXT", kHello);
    const int32_t node = pc.Disc('D')->Find("HELLO.TXT");
    ASSERT_GE(node, 0);
    bool want[kSumAlgorithms] = {};
    want[(int)SumAlgorithm::Sha256] = true;
    want[(int)SumAlgorithm::Md5] = true;
    FileHashes hashes(want);
    hashes.Watch(pc);
    for (const Step& s : GetParam().steps) {
        EmuFileEvent e{s.kind, 'D', s.handle, node};
        e.pos = s.pos;
        e.count = s.count;
        e.data = (const uint8_t*)kHello.data() + s.pos;
        if (s.kind == Kind::Failed) e.dosError = 21;
        for (auto& w : pc.fileWatchers) w(e);
    }
    const FileDigests d = hashes.Of('D', node);
    EXPECT_EQ((int)GetParam().state, (int)d.state);
    if (GetParam().state == FileDigests::State::Whole) {
        EXPECT_EQ(kHelloSha256, d.Hex(SumAlgorithm::Sha256));
        EXPECT_EQ(kHelloMd5, d.Hex(SumAlgorithm::Md5));
        EXPECT_EQ("", d.Hex(SumAlgorithm::Sha1));   // not asked for
    } else {
        EXPECT_TRUE(d.hex.empty());
    }
    // Nothing of it reaches another file of the drive, nor the same node of another drive.
    EXPECT_EQ((int)FileDigests::State::NotRead, (int)hashes.Of('D', pc.Disc('D')->Find("OTHER.TXT")).state);
    EXPECT_EQ((int)FileDigests::State::NotRead, (int)hashes.Of('E', node).state);
}

// The position must run on without a break: 0+4=4, then 4+8=12, is whole. The end position alone
// proves nothing: reads of 0-4, 0-4 and 4-12 also end at 12, but deliver 16 bytes, so they are
// Partial. Across readings, a failure outweighs a whole reading made before it, while a whole
// reading outweighs a partial one before or after it. Two handles that both read while open
// together give Shared, even if each reads everything.
const Case kCases[] = {
    {"whole_in_one_read", {{Kind::Opened, 5}, {Kind::Read, 5, 0, 12}, {Kind::Closed, 5}}, FileDigests::State::Whole},
    {"whole_in_pieces_and_a_read_at_the_end",
     {{Kind::Opened, 5}, {Kind::Read, 5, 0, 4}, {Kind::Read, 5, 4, 8}, {Kind::Read, 5, 12, 0}, {Kind::Closed, 5}},
     FileDigests::State::Whole},
    {"never_opened", {}, FileDigests::State::NotRead},
    {"opened_and_closed_unread", {{Kind::Opened, 5}, {Kind::Closed, 5}}, FileDigests::State::NotRead},
    {"not_to_its_end", {{Kind::Opened, 5}, {Kind::Read, 5, 0, 11}, {Kind::Closed, 5}}, FileDigests::State::Partial},
    {"not_closed", {{Kind::Opened, 5}, {Kind::Read, 5, 0, 12}}, FileDigests::State::Partial},
    {"a_gap", {{Kind::Opened, 5}, {Kind::Read, 5, 0, 4}, {Kind::Read, 5, 5, 7}, {Kind::Closed, 5}},
     FileDigests::State::Partial},
    {"a_seek_back",
     {{Kind::Opened, 5}, {Kind::Read, 5, 0, 8}, {Kind::Read, 5, 4, 8}, {Kind::Closed, 5}},
     FileDigests::State::Partial},
    {"a_seek_back_that_ends_at_the_size",
     {{Kind::Opened, 5}, {Kind::Read, 5, 0, 4}, {Kind::Read, 5, 0, 4}, {Kind::Read, 5, 4, 8}, {Kind::Closed, 5}},
     FileDigests::State::Partial},
    {"not_from_position_0", {{Kind::Opened, 5}, {Kind::Read, 5, 1, 11}, {Kind::Closed, 5}},
     FileDigests::State::Partial},
    {"a_failed_read_then_the_rest",
     {{Kind::Opened, 5}, {Kind::Read, 5, 0, 4}, {Kind::Failed, 5, 4, 8}, {Kind::Read, 5, 4, 8}, {Kind::Closed, 5}},
     FileDigests::State::Failed},
    {"a_failed_read_even_after_a_whole_reading",
     {{Kind::Opened, 5}, {Kind::Read, 5, 0, 12}, {Kind::Closed, 5}, {Kind::Opened, 6}, {Kind::Failed, 6, 0, 12},
      {Kind::Closed, 6}},
     FileDigests::State::Failed},
    {"two_handles_interleaved",
     {{Kind::Opened, 5}, {Kind::Opened, 6}, {Kind::Read, 5, 0, 6}, {Kind::Read, 6, 0, 6}, {Kind::Read, 5, 6, 6},
      {Kind::Read, 6, 6, 6}, {Kind::Closed, 5}, {Kind::Closed, 6}},
     FileDigests::State::Shared},
    {"two_handles_splitting_the_file",
     {{Kind::Opened, 5}, {Kind::Opened, 6}, {Kind::Read, 5, 0, 6}, {Kind::Read, 6, 6, 6}, {Kind::Closed, 5},
      {Kind::Closed, 6}},
     FileDigests::State::Shared},
    // The read-speed test reads the first blocks; the file test's whole
    // reading after it counts.
    {"first_blocks_then_a_whole_reading",
     {{Kind::Opened, 5}, {Kind::Read, 5, 0, 4}, {Kind::Closed, 5}, {Kind::Opened, 5}, {Kind::Read, 5, 0, 12},
      {Kind::Closed, 5}},
     FileDigests::State::Whole},
    {"a_handle_number_used_again",
     {{Kind::Opened, 5}, {Kind::Read, 5, 0, 12}, {Kind::Closed, 5}, {Kind::Opened, 5}, {Kind::Read, 5, 0, 3},
      {Kind::Closed, 5}},
     FileDigests::State::Whole},
};

INSTANTIATE_TEST_SUITE_P(Readings, FileHashesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(FileHashes, ReadsOfAnotherFileOrHandleDoNotMix) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom).File("A.TXT", kHello).File("B.TXT", "hello");
    DiscSource& disc = *pc.Disc('D');
    const int32_t a = disc.Find("A.TXT"), b = disc.Find("B.TXT");
    bool want[kSumAlgorithms] = {};
    want[(int)SumAlgorithm::Sha256] = true;
    FileHashes hashes(want);
    hashes.Watch(pc);
    const uint8_t* bytes = (const uint8_t*)kHello.data();
    auto send = [&](Kind k, uint16_t h, int32_t node, uint32_t pos, uint32_t count) {
        EmuFileEvent e{k, 'D', h, node};
        e.pos = pos;
        e.count = count;
        e.data = bytes + pos;
        for (auto& w : pc.fileWatchers) w(e);
    };
    // A and B open at once, each read whole by its own handle.
    send(Kind::Opened, 5, a, 0, 0);
    send(Kind::Opened, 6, b, 0, 0);
    send(Kind::Read, 5, a, 0, 6);
    send(Kind::Read, 6, b, 0, 5);
    send(Kind::Read, 5, a, 6, 6);
    send(Kind::Closed, 6, b, 0, 0);
    send(Kind::Closed, 5, a, 0, 0);
    EXPECT_EQ(kHelloSha256, hashes.Of('D', a).Hex(SumAlgorithm::Sha256));
    EXPECT_EQ("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824",
              hashes.Of('D', b).Hex(SumAlgorithm::Sha256));
    EXPECT_EQ(kEmptySha256, hashes.EmptyDigest(SumAlgorithm::Sha256));
}

// BLAKE2b as b2sum computes it: 512 bits always, another length where
// this OpenSSL offers it, and where it does not, no digest and why. What
// is wanted may grow at the first file opened on a drive, before its
// reading is hashed.
TEST(FileHashes, Blake2bAndWhatTheFirstOpenAsksFor) {
    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom).File("A.TXT", kHello);
    const int32_t a = pc.Disc('D')->Find("A.TXT");
    bool want[kSumAlgorithms] = {};
    FileHashes hashes(want);
    std::vector<char> firstOpens;
    hashes.Watch(pc, [&](char drive) {
        firstOpens.push_back(drive);
        hashes.Want(kBlake2b512);
        hashes.Want(Blake2bOfBits(256));
    });
    for (int round = 0; round < 2; ++round)
        for (Kind k : {Kind::Opened, Kind::Read, Kind::Closed}) {
            EmuFileEvent e{k, 'D', 5, a};
            e.count = k == Kind::Read ? 12 : 0;
            e.data = (const uint8_t*)kHello.data();
            for (auto& w : pc.fileWatchers) w(e);
        }
    EXPECT_EQ(std::vector<char>{'D'}, firstOpens);
    const FileDigests d = hashes.Of('D', a);
    EXPECT_EQ("fec91c70284c72d0d4e3684788a90de9338a5b2f47f01fedbe203cafd68708718ae5672d10eca804a8121904047d40d1d6cf11"
              "e7a76419357a9469af41f22d01",
              d.Hex(kBlake2b512));
    std::string why;
    if (SumAlgorithmComputable(Blake2bOfBits(256), &why)) {
        EXPECT_EQ("c71b05fd1d1c7bf7e928ff18e58db5193e9316416cc26ba9cc9094da80d7011e", d.Hex(Blake2bOfBits(256)));
    } else {
        EXPECT_EQ("", d.Hex(Blake2bOfBits(256)));
        EXPECT_NE(std::string::npos, why.find("OpenSSL")) << why;
        EXPECT_NE(std::string::npos, why.find("blake2b-256")) << why;
    }
    EXPECT_TRUE(SumAlgorithmComputable(kBlake2b512, &why));
}

// How a file is read among many in flight at once, and what that leaves.
enum class Reading { Whole, ToAllButItsLastByte, SeekBack, LeftOpen, TwoHandles, WholeThenAFailedRead };

class FileHashesInFlight : public ::testing::TestWithParam<HashPool> {};

std::string OneShot(const EVP_MD* md, const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, md, nullptr);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

// Thirty files open at once, each by its own handle, read in turns in
// pieces of up to 32 KiB from one buffer that the next read writes over (as
// the program's is), three digests each: whatever the pool, each file read
// whole has the digests of its bytes, as OpenSSL makes them at once, and
// every other reading the state it leaves when one file alone is read.
// Some are still open when the digests are asked for, and when the hashes
// end.
TEST_P(FileHashesInFlight, EachFileHasTheDigestsOfItsOwnBytes) {
    std::unique_ptr<HashWorkers> workers = GetParam().Make();
    const size_t kSizes[] = {1, 100, 32768, 32769, 65543, 200000, 4095, 98304, 1000, 150001};
    const Reading kReadings[] = {Reading::Whole,    Reading::Whole,      Reading::ToAllButItsLastByte,
                                 Reading::Whole,    Reading::SeekBack,   Reading::Whole,
                                 Reading::LeftOpen, Reading::TwoHandles, Reading::WholeThenAFailedRead};
    const int kFiles = 30;
    std::mt19937 rng(2024);
    EmuPc pc;
    MemoryDisc& disc = pc.Drive('D', EmuDriveKind::Cdrom);
    std::vector<std::string> bytes(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        bytes[i].resize(kSizes[i % 10] + i);
        for (char& c : bytes[i]) c = (char)rng();
        disc.File("F" + std::to_string(i) + ".BIN", bytes[i]);
    }
    bool want[kSumAlgorithms] = {};
    want[(int)SumAlgorithm::Md5] = want[(int)SumAlgorithm::Sha256] = want[(int)kBlake2b512] = true;
    {
        FileHashes hashes(want, workers.get());
        hashes.Watch(pc);
        std::vector<uint8_t> buffer(32768);
        auto send = [&](Kind k, uint16_t handle, int i, uint32_t pos, uint32_t count) {
            EmuFileEvent e{k, 'D', handle, pc.Disc('D')->Find("F" + std::to_string(i) + ".BIN")};
            e.pos = pos;
            e.count = count;
            if (k == Kind::Read) memcpy(buffer.data(), bytes[i].data() + pos, count);
            e.data = buffer.data();
            if (k == Kind::Failed) e.dosError = 21;
            for (auto& w : pc.fileWatchers) w(e);
            std::fill(buffer.begin(), buffer.end(), 0xEE);
        };
        // Each file's handle is 5 + its number; the second handle of two, 100 + it.
        std::vector<uint32_t> at(kFiles, 0), end(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            const Reading r = kReadings[i % 9];
            end[i] = (uint32_t)bytes[i].size() - (r == Reading::ToAllButItsLastByte ? 1 : 0);
            send(Kind::Opened, (uint16_t)(5 + i), i, 0, 0);
            if (r == Reading::TwoHandles) send(Kind::Opened, (uint16_t)(100 + i), i, 0, 0);
        }
        bool seekedBack[kFiles] = {};
        for (bool more = true; more;) {
            more = false;
            for (int i = 0; i < kFiles; ++i) {
                if (at[i] >= end[i]) continue;
                more = true;
                const uint32_t count = std::min<uint32_t>(end[i] - at[i], 1 + rng() % 32768);
                send(Kind::Read, (uint16_t)(5 + i), i, at[i], count);
                at[i] += count;
                if (kReadings[i % 9] == Reading::SeekBack && !seekedBack[i] && at[i] > 1) {
                    seekedBack[i] = true;
                    at[i] = 1;
                }
            }
        }
        for (int i = 0; i < kFiles; ++i) {
            const Reading r = kReadings[i % 9];
            if (r == Reading::LeftOpen) continue;
            send(Kind::Closed, (uint16_t)(5 + i), i, 0, 0);
            if (r == Reading::TwoHandles) send(Kind::Closed, (uint16_t)(100 + i), i, 0, 0);
            if (r == Reading::WholeThenAFailedRead) {
                send(Kind::Opened, (uint16_t)(5 + i), i, 0, 0);
                send(Kind::Failed, (uint16_t)(5 + i), i, 0, 2048);
                send(Kind::Closed, (uint16_t)(5 + i), i, 0, 0);
            }
        }
        for (int i = 0; i < kFiles; ++i) {
            SCOPED_TRACE("F" + std::to_string(i) + ".BIN");
            const FileDigests d = hashes.Of('D', pc.Disc('D')->Find("F" + std::to_string(i) + ".BIN"));
            switch (kReadings[i % 9]) {
            case Reading::Whole:
                ASSERT_EQ((int)FileDigests::State::Whole, (int)d.state);
                EXPECT_EQ(OneShot(EVP_md5(), bytes[i]), d.Hex(SumAlgorithm::Md5));
                EXPECT_EQ(OneShot(EVP_sha256(), bytes[i]), d.Hex(SumAlgorithm::Sha256));
                EXPECT_EQ(OneShot(EVP_blake2b512(), bytes[i]), d.Hex(kBlake2b512));
                EXPECT_EQ(3u, d.hex.size());
                continue;
            case Reading::ToAllButItsLastByte:
            case Reading::SeekBack:
            case Reading::LeftOpen: EXPECT_EQ((int)FileDigests::State::Partial, (int)d.state); break;
            case Reading::TwoHandles: EXPECT_EQ((int)FileDigests::State::Shared, (int)d.state); break;
            case Reading::WholeThenAFailedRead: EXPECT_EQ((int)FileDigests::State::Failed, (int)d.state); break;
            }
            EXPECT_TRUE(d.hex.empty());
        }
    }
    // The hashes are gone with readings still open: nothing waits on them.
    workers->Stop();
}

INSTANTIATE_TEST_SUITE_P(Pools, FileHashesInFlight, ::testing::ValuesIn(kHashPools), HashPoolName);

}  // namespace
