// The drive reader over a fake drive: a sector answers for itself (short
// counts, page partners), a bad one is tried a bounded number of times over
// a whole run and then fails at once, a disc taken out is a drive without a
// disc; what kind of device a block device is, and where a drive's disc has
// its last session.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/cdrom.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/sectors/drive_reader.h"
#include "platform/discs/sectors/sector_size.h"
#include "tests/fake_drive.h"

namespace {


std::shared_ptr<FakeDrive> Fake(uint32_t sectors, std::set<uint32_t> bad = {}) {
    std::shared_ptr<FakeDrive> f = std::make_shared<FakeDrive>();
    f->disc = FakeDrive::PatternDisc(sectors);
    f->bad = std::move(bad);
    return f;
}

std::unique_ptr<DriveReader> Open(const std::shared_ptr<FakeDrive>& fake) {
    DeviceOpen o = OpenBlockDevice(fake->path, fake);
    EXPECT_EQ(DeviceKind::Drive, o.kind);
    return std::move(o.reader);
}

// Reads [lsn, lsn + count) into a buffer that is deliberately not aligned:
// the reader's own buffer takes the direct read.
DriveReader::Result ReadInto(DriveReader& r, uint32_t lsn, uint32_t count, std::string* bytes) {
    std::vector<uint8_t> room((size_t)count * kSector + 1);
    const DriveReader::Result result = r.Read(lsn, count, room.data() + 1);
    bytes->assign((const char*)room.data() + 1, (size_t)count * kSector);
    return result;
}

std::string Sectors(uint32_t lsn, uint32_t count) {
    std::string s;
    for (uint32_t k = 0; k < count; ++k) s += FakeDrive::SectorBytes(lsn + k);
    return s;
}

// Each case: bad sectors, how the fake answers a direct read over one, and
// reads made in turn with what each must answer. The reader reads directly
// and gives exactly the disc's bytes whenever it says kRead.
struct ReadCase {
    const char* name;
    std::set<uint32_t> bad;
    bool directShort;
    std::vector<std::pair<uint32_t, uint32_t>> reads;   // first sector, count
    std::vector<DriveReader::Result> want;
};

TEST(DriveReader, EachSectorAnswersForItself) {
    using R = DriveReader;
    const ReadCase cases[] = {
        {"more than one read's worth, all good", {}, false, {{3, 60}}, {R::kRead}},
        {"a bad sector fails the read that needs it; its neighbours read", {21}, false,
         {{16, 16}, {16, 5}, {22, 10}, {21, 1}}, {R::kBadSector, R::kRead, R::kRead, R::kBadSector}},
        {"a short count is not success: the rest is read again and fails", {21}, true,
         {{16, 16}, {16, 5}, {22, 10}}, {R::kBadSector, R::kRead, R::kRead}},
        {"the good sector of a page whose partner is bad", {11}, true,
         {{10, 1}, {8, 3}, {10, 2}}, {R::kRead, R::kRead, R::kBadSector}},
        {"the partner on the other side", {10}, false, {{11, 1}, {11, 4}}, {R::kRead, R::kRead}},
        {"a bad first and a bad last sector", {0, 63}, true, {{0, 64}, {1, 62}, {62, 2}},
         {R::kBadSector, R::kRead, R::kBadSector}},
        {"past the disc's end", {}, false, {{60, 4}, {60, 8}}, {R::kRead, R::kBadSector}},
        {"nothing asked", {5}, false, {{5, 0}}, {R::kRead}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<FakeDrive> fake = Fake(64, c.bad);
        fake->directShort = c.directShort;
        std::unique_ptr<DriveReader> r = Open(fake);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->Direct());
        for (size_t i = 0; i < c.reads.size(); ++i) {
            std::string bytes;
            EXPECT_EQ(c.want[i], ReadInto(*r, c.reads[i].first, c.reads[i].second, &bytes)) << "read " << i;
            if (c.want[i] == R::kRead)
                EXPECT_TRUE(bytes == Sectors(c.reads[i].first, c.reads[i].second)) << "read " << i;
        }
        EXPECT_EQ(0u, fake->misaligned);
        // Only sectors that are bad are taken for bad (and past the end).
        for (uint32_t s : r->BadSectors()) EXPECT_TRUE(c.bad.count(s) || s >= 64) << s;
    }
}

// The same page-partner read through a device without direct reads: the
// page cache spoils the good sector, which is what the direct read avoids.
TEST(DriveReader, WithoutDirectReadsAPagePartnerCannotBeRead) {
    std::shared_ptr<FakeDrive> fake = Fake(16, {11});
    fake->directOpenError = EINVAL;
    std::unique_ptr<DriveReader> r = Open(fake);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->Direct());
    std::string bytes;
    EXPECT_EQ(DriveReader::kBadSector, ReadInto(*r, 10, 1, &bytes));
    EXPECT_EQ(DriveReader::kRead, ReadInto(*r, 12, 4, &bytes));
    EXPECT_TRUE(bytes == Sectors(12, 4));
}

// A run's reads, repeated as the speed test and the file test, level 1 and
// level 2 repeat them: each bad sector is read alone at most kTries times
// over the whole run (it never reads, so each try is a failure), touched by no more than the two reads of several
// sectors that led to it, and never again once found bad. No clock: the fake
// counts the tries a real drive would spend seconds on.
TEST(DriveReader, ABadSectorIsTriedABoundedNumberOfTimesOverARun) {
    const std::set<uint32_t> bad = {17, 18, 40, 41, 42, 90};
    for (bool directShort : {false, true}) {
        SCOPED_TRACE(directShort ? "short counts" : "failed reads");
        std::shared_ptr<FakeDrive> fake = Fake(128, bad);
        fake->directShort = directShort;
        std::unique_ptr<DriveReader> r = Open(fake);
        ASSERT_TRUE(r);
        const std::vector<std::pair<uint32_t, uint32_t>> pass = {
            {0, 31}, {16, 1}, {19, 31}, {36, 8}, {38, 3}, {43, 1}, {64, 31}, {88, 4}, {89, 2}, {16, 2}};
        std::map<uint32_t, uint32_t> touchesAfterFirst;
        for (int round = 0; round < 4; ++round) {
            for (const auto& p : pass) {
                std::string bytes;
                const DriveReader::Result got = ReadInto(*r, p.first, p.second, &bytes);
                bool needsBad = false;
                for (uint32_t s = p.first; s < p.first + p.second; ++s) needsBad |= bad.count(s) > 0;
                // A read of good sectors only reads, whatever bad ones lie beside it.
                if (!needsBad) {
                    EXPECT_EQ(DriveReader::kRead, got) << p.first << "+" << p.second;
                    EXPECT_TRUE(bytes == Sectors(p.first, p.second)) << p.first << "+" << p.second;
                } else {
                    EXPECT_EQ(DriveReader::kBadSector, got) << p.first << "+" << p.second;
                }
            }
            if (round == 0) touchesAfterFirst = fake->touches;
        }
        for (uint32_t s : bad) {
            SCOPED_TRACE(s);
            EXPECT_LE(fake->alone[s], DriveReader::kTries);
            EXPECT_LE(fake->touches[s], DriveReader::kTries + 2);
            EXPECT_EQ(touchesAfterFirst[s], fake->touches[s]) << "read again after the first round";
        }
        // Every bad sector that some read met first was found and given up.
        for (uint32_t s : {17u, 40u, 90u}) {
            EXPECT_EQ(1u, r->BadSectors().count(s)) << s;
            EXPECT_EQ(DriveReader::kTries, fake->alone[s]) << s;
        }
        for (uint32_t s : r->BadSectors()) EXPECT_EQ(1u, bad.count(s)) << s;
    }
}

// A sector that fails once and then reads is read; its failures count over
// the run, so that one failing again is given up after kTries failures in all.
TEST(DriveReader, ASectorThatFailsOnceIsReadOnItsSecondTry) {
    std::shared_ptr<FakeDrive> fake = Fake(32);
    fake->failsFirst[9] = 2;   // the read of 8..11, then 9 alone, fail
    std::unique_ptr<DriveReader> r = Open(fake);
    ASSERT_TRUE(r);
    std::string bytes;
    EXPECT_EQ(DriveReader::kRead, ReadInto(*r, 8, 4, &bytes));
    EXPECT_TRUE(bytes == Sectors(8, 4));
    EXPECT_TRUE(r->BadSectors().empty());
    EXPECT_EQ(2u, fake->alone[9]);
    fake->failsFirst[9] = 1;   // it fails again later: the run's second failure of it
    EXPECT_EQ(DriveReader::kBadSector, ReadInto(*r, 9, 1, &bytes));
    EXPECT_EQ(std::set<uint32_t>{9}, r->BadSectors());
    EXPECT_EQ(3u, fake->alone[9]);
    EXPECT_EQ(DriveReader::kBadSector, ReadInto(*r, 8, 2, &bytes));
    EXPECT_EQ(4u, fake->touches[9]);   // the read of 8..11, three alone, and no more
}

// The disc taken out: the read that meets it answers as a drive without a
// disc, and so does every later one, without asking the drive again.
TEST(DriveReader, ADiscTakenOutIsADriveWithoutADisc) {
    std::shared_ptr<FakeDrive> fake = Fake(64, {30});
    fake->readsBeforeGone = 2;
    std::unique_ptr<DriveReader> r = Open(fake);
    ASSERT_TRUE(r);
    std::string bytes;
    EXPECT_EQ(DriveReader::kRead, ReadInto(*r, 0, 4, &bytes));
    EXPECT_EQ(DriveReader::kRead, ReadInto(*r, 4, 4, &bytes));
    EXPECT_EQ(DriveReader::kNoDisc, ReadInto(*r, 8, 4, &bytes));
    EXPECT_TRUE(r->DiscGone());
    EXPECT_EQ(ENOMEDIUM, r->LastError());
    EXPECT_EQ(DriveReader::kNoDisc, ReadInto(*r, 0, 4, &bytes));
    EXPECT_EQ(DriveReader::kNoDisc, ReadInto(*r, 30, 1, &bytes));
    EXPECT_EQ(1u, fake->readsWithoutDisc);
    // Taken out while a failed read's sectors are read one by one.
    fake = Fake(64, {30});
    fake->readsBeforeGone = 3;   // the read of 28..31, then 28 and 29 alone
    r = Open(fake);
    EXPECT_EQ(DriveReader::kNoDisc, ReadInto(*r, 28, 4, &bytes));
    EXPECT_TRUE(r->BadSectors().empty());
    EXPECT_EQ(1u, fake->readsWithoutDisc);
}

// What a block device is, as the kernel answers; nothing is left open but a
// drive's reader, and no open waits for or moves a tray.
TEST(DriveReader, ABlockDeviceIsADriveOnlyWhenTheKernelSaysSo) {
    struct KindCase {
        const char* name;
        bool optical;
        int status, openError, directOpenError;
        DeviceKind kind;
        int error;
        const char* why;
    };
    const KindCase cases[] = {
        {"an optical drive with a disc", true, CDS_DISC_OK, 0, 0, DeviceKind::Drive, 0, ""},
        {"a drive that cannot tell", true, CDS_NO_INFO, 0, 0, DeviceKind::Drive, 0, ""},
        {"a drive without direct reads", true, CDS_DISC_OK, 0, EINVAL, DeviceKind::Drive, 0, ""},
        {"a loop device", false, CDS_DISC_OK, 0, 0, DeviceKind::NotOptical, 0, ""},
        {"no disc", true, CDS_NO_DISC, 0, 0, DeviceKind::NoDisc, ENOMEDIUM, "no disc in the drive"},
        {"the tray open", true, CDS_TRAY_OPEN, 0, 0, DeviceKind::NoDisc, ENOMEDIUM,
         "no disc in the drive (its tray is open)"},
        {"no medium at the open", true, CDS_DISC_OK, ENOMEDIUM, 0, DeviceKind::NoDisc, ENOMEDIUM,
         "no disc in the drive"},
        {"no permission", true, CDS_DISC_OK, EACCES, 0, DeviceKind::Unopened, EACCES, ""},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<FakeDrive> fake = Fake(32);
        fake->optical = c.optical;
        fake->status = c.status;
        fake->openError = c.openError;
        fake->directOpenError = c.directOpenError;
        {
            DeviceOpen o = OpenBlockDevice(fake->path, fake);
            EXPECT_EQ(c.kind, o.kind);
            EXPECT_EQ(c.error, o.error);
            EXPECT_EQ(c.why, o.why);
            EXPECT_EQ(c.kind == DeviceKind::Drive, o.reader != nullptr);
            EXPECT_EQ(c.kind == DeviceKind::Drive ? 1 : 0, fake->openNow);
            if (o.reader) EXPECT_EQ(c.directOpenError == 0, o.reader->Direct());
        }
        EXPECT_EQ(0, fake->openNow);
        ASSERT_FALSE(fake->openFlags.empty());
        for (int flags : fake->openFlags) {
            EXPECT_EQ(O_RDONLY, flags & O_ACCMODE);
            EXPECT_NE(0, flags & O_NONBLOCK);
        }
        EXPECT_EQ(0u, fake->reads);   // opening reads nothing
    }
    std::shared_ptr<FakeDrive> fake = Fake(32);
    DeviceOpen o = OpenBlockDevice("/dev/elsewhere", fake);
    EXPECT_EQ(DeviceKind::Unopened, o.kind);
    EXPECT_EQ(ENOENT, o.error);
}

// Where the last session of a drive's disc begins, as the kernel answers
// CDROMMULTISESSION: its start whenever it is past sector 0 (the XA flag
// aside, as the kernel's mount takes it); sector 0, the first session, for
// a disc of one session and for a drive that cannot tell or fails to. The
// question is asked once, at the open, and reads nothing.
TEST(DriveReader, TheLastSessionIsWhereTheDriveSaysItBegins) {
    struct SessionCase {
        const char* name;
        int32_t lastSession;
        bool xa;
        int sessionError;
        uint32_t want;
    };
    const SessionCase cases[] = {
        {"one session", 0, false, 0, 0},
        {"one session of an XA disc", 0, true, 0, 0},
        {"a later session", 11718, true, 0, 11718},
        {"a later session without the XA flag", 30000, false, 0, 30000},
        {"a drive that cannot tell", 11718, true, ENOSYS, 0},
        {"a drive whose answer fails", 11718, true, EIO, 0},
        {"an answer before the disc's start", -150, true, 0, 0},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<FakeDrive> fake = Fake(32);
        fake->lastSession = c.lastSession;
        fake->xa = c.xa;
        fake->sessionError = c.sessionError;
        DeviceOpen o = OpenBlockDevice(fake->path, fake);
        EXPECT_EQ(DeviceKind::Drive, o.kind);
        EXPECT_EQ(c.want, o.lastSession);
        EXPECT_EQ(1u, fake->sessionAsks);
        EXPECT_EQ(0u, fake->reads);
    }
    // A device that is no drive, or a drive without a disc, is not asked.
    for (bool optical : {false, true}) {
        std::shared_ptr<FakeDrive> fake = Fake(32);
        fake->optical = optical;
        fake->status = CDS_NO_DISC;
        fake->lastSession = 11718;
        EXPECT_EQ(0u, OpenBlockDevice(fake->path, fake).lastSession);
        EXPECT_EQ(0u, fake->sessionAsks);
    }
}

}  // namespace
