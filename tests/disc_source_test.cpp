// What every disc source offers whatever its kind: the volume label a host
// gives it, its sectors where it has them, and what its notes tell.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/discs/host_tree/host_disc.h"
#include "platform/discs/iso9660/iso_disc.h"
#include "platform/discs/source/memory_disc.h"
#include "platform/discs/source/sector_disc.h"
#include "platform/discs/sectors/sector_size.h"
#include "platform/emu/emu_pc.h"
#include "tests/scratch_dir.h"
#include "tests/test_support.h"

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

// A tree and a disc in memory hold no sectors: nothing of a sector layout
// is theirs to give.
TEST(DiscSectors, ATreeAndADiscInMemoryHaveNone) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::unique_ptr<HostDisc> tree = OpenHostDisc(dir.path, HostMedium::Cdrom);
    ASSERT_NE(nullptr, tree);
    MemoryDisc memory;
    memory.File("A.TXT", 10);
    for (DiscSource* disc : {(DiscSource*)tree.get(), (DiscSource*)&memory}) {
        EXPECT_EQ(nullptr, disc->Sectors());
        EXPECT_EQ(nullptr, static_cast<const DiscSource*>(disc)->Sectors());
    }
}

// An image's sectors are the disc itself: where its entries lie, its
// sectors read, the file it is read from.
TEST(DiscSectors, AnImageGivesItsOwn) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string bytes = NestedImage(dir.path);
    ASSERT_FALSE(bytes.empty());
    std::string error;
    std::unique_ptr<IsoDisc> iso = OpenIsoDisc(dir / "disc.iso", "", &error);
    ASSERT_NE(nullptr, iso) << error;
    DiscSource& disc = *iso;
    SectorDisc* sectors = disc.Sectors();
    ASSERT_NE(nullptr, sectors);
    EXPECT_EQ(static_cast<SectorDisc*>(iso.get()), sectors);
    EXPECT_EQ(sectors, static_cast<const DiscSource&>(disc).Sectors());

    EXPECT_EQ(bytes.size() / kSector, sectors->SectorCount());
    const std::vector<DiscExtent> root = sectors->Extents(0);
    ASSERT_EQ(1u, root.size());
    uint8_t sector[kSector];
    ASSERT_TRUE(sectors->ReadSectors(root[0].lsn, 1, sector));
    EXPECT_EQ(0, memcmp(sector, bytes.data() + (size_t)root[0].lsn * kSector, kSector));
    EXPECT_FALSE(sectors->ReadSectors((uint32_t)sectors->SectorCount(), 1, sector));   // past the disc's end
    EXPECT_TRUE(sectors->ReadFailures().empty());
    const std::vector<DiscInputFile> inputs = sectors->InputFiles();
    ASSERT_EQ(1u, inputs.size());
    EXPECT_EQ(DiscInputRole::Disc, inputs[0].role);
    EXPECT_EQ(dir / "disc.iso", inputs[0].path);
}

// An entry that no DOS name reaches says which entry its name opens
// instead; a directory whose name begins with a dot opens none.
TEST(DiscNotes, AShadowedEntryNamesTheEntryItsNameOpens) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    PutHostFile(dir / "tree/ALBUMS_2020/A.TXT", "a");
    PutHostFile(dir / "tree/ALBUMS_2021/B.TXT", "b");
    PutHostFile(dir / "tree/.CACHE/C.TXT", "c");
    ASSERT_EQ(0, system(("genisoimage -quiet -iso-level 2 -allow-leading-dots -o '" + dir / "disc.iso" + "' '" +
                         dir / "tree" + "'").c_str()));
    std::string error;
    std::unique_ptr<IsoDisc> disc = OpenIsoDisc(dir / "disc.iso", "", &error);
    ASSERT_NE(nullptr, disc) << error;
    const int32_t first = disc->Find("ALBUMS_2");
    ASSERT_GE(first, 0);
    int32_t later = -1, dotted = -1;
    for (const int32_t c : disc->Children(0)) {
        const std::string& name = disc->Nodes()[(size_t)c].name;
        if (name == "ALBUMS_2" && c != first) later = c;
        if (name[0] == '.') dotted = c;
    }
    ASSERT_GE(later, 0);
    ASSERT_GE(dotted, 0);
    std::vector<DiscNote> shadowed;
    for (const DiscNote& n : disc->Notes())
        if (n.kind == DiscNoteKind::Shadowed) shadowed.push_back(n);
    ASSERT_EQ(2u, shadowed.size());
    for (const DiscNote& n : shadowed) {
        EXPECT_TRUE(n.node == later || n.node == dotted) << n.node;
        EXPECT_EQ(n.node == later ? first : -1, n.opens) << n.detail;
        EXPECT_EQ(0u, n.bytes);
        EXPECT_EQ(0u, n.sectors);
    }
}

}  // namespace
