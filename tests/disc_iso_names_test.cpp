// The DOS names of ISO 9660 identifiers, as the CD-ROM redirector gives them.
#include <gtest/gtest.h>

#include <string.h>

#include <utility>

#include "platform/discs/iso9660/iso_names.h"

namespace {

TEST(IsoName, AsTheRedirectorGivesIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"README.TXT;1", "README.TXT"},
        {"LONGFILENAME.TXT;1", "LONGFILE.TXT"},
        {"A.LONGEXT;1", "A.LON"},
        {"NOEXTENSIONNAME.;1", "NOEXTENS"},
        {"LONGDIRECTORYNAME", "LONGDIRE"},   // a directory has no version
        {"NOVERSION.TXT", "NOVERSIO.TXT"},
        {"lower.txt;1", "LOWER.TXT"},
        {"A.B.C;1", "A.B"},                  // the extension ends at a further dot
        {"FILE.;1", "FILE"},
        {";1", ""},
        // up to sixteen characters and longer: each part's cut, the case of
        // letters only, an identifier with no end of its own
        {"ABCDEFGHIJ.TXT;1", "ABCDEFGH.TXT"},
        {"ABCDEFGHIJK.TXT;1", "ABCDEFGH.TXT"},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGH"},
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGH"},
        {"ABCDEFGHIJKLMNO.", "ABCDEFGH"},
        {"A.BCDEFGHIJKLMNO", "A.BCD"},
        {"A.BCDEFGHIJKLMNOP", "A.BCD"},
        {"ABCDEFG.H;1", "ABCDEFG.H"},
        {"a_z@[`{.~b;1", "A_Z@[`{.~B"},
        {"\xE9t\xE9.txt;1", "\xE9T\xE9.TXT"},
        {"F000474.DAT;1", "F000474.DAT"},
        {"X", "X"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, IsoDosName(c.first, strlen(c.first))) << c.first;
}

}  // namespace
