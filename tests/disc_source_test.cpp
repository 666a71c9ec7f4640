// What every disc source offers whatever its kind: the volume label a host
// gives it.
#include <gtest/gtest.h>

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/discs/host_disc.h"
#include "platform/discs/memory_disc.h"
#include "platform/emu/emu_pc.h"
#include "tests/scratch_dir.h"

namespace {

// The names a search of the root for the volume label meets.
std::vector<std::string> LabelsFound(EmuPc& pc) {
    std::vector<std::string> found;
    EXPECT_EQ(kEmuReturned, EmuCall(pc, [&] {
                  FindRecord r;
                  DosSetDta(&r);
                  for (uint16_t e = DosFindFirst("D:\\*.*", kAttrVolume); e == 0; e = DosFindNext())
                      found.push_back(r.name);
              }));
    return found;
}

// A host tree has no label of its own; the one set is the drive's, in the
// case it was given, from the next search on.
TEST(DiscLabel, ATreeHasTheLabelSetInItsOwnCase) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    EmuPc pc;
    ASSERT_TRUE(pc.Mount('D', EmuDriveKind::Cdrom, OpenHostDisc(dir.path, HostMedium::Cdrom)));
    DiscSource& disc = *pc.Disc('D');
    EXPECT_FALSE(disc.HasLabel());
    EXPECT_TRUE(LabelsFound(pc).empty());

    disc.SetLabel("Mixed Case1");
    EXPECT_TRUE(disc.HasLabel());
    EXPECT_EQ("Mixed Case1", disc.VolumeLabel());
    EXPECT_EQ(std::vector<std::string>{"Mixed Ca.se1"}, LabelsFound(pc));
}

// A label of no characters is still a label: the search finds its entry.
TEST(DiscLabel, AnEmptyLabelIsAnEntryOfItsOwn) {
    MemoryDisc disc;
    disc.SetLabel("");
    EXPECT_TRUE(disc.HasLabel());
    EXPECT_EQ("", disc.VolumeLabel());

    EmuPc pc;
    pc.Drive('D', EmuDriveKind::Cdrom).SetLabel("");
    EXPECT_EQ(std::vector<std::string>{""}, LabelsFound(pc));
}

}  // namespace
