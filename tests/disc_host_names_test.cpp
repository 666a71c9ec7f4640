// Host names as a CD made from the tree shows them: the 8.3 names a
// directory's host names get, as its listing gives them, and the order a
// directory lists them in.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/discs/host_tree/host_names.h"

namespace {

// Each case is one directory: its host names, and the 8.3 name each gets.
// The names go in in listing order, as the listing hands them over.
TEST(HostNames, ADirectorysNamesKeepWhatFitsAndMangleTheRestUniquely) {
    using Names = std::vector<std::pair<std::string, std::string>>;
    const Names cases[] = {
        {{"a.b", "A.B"}},
        {{"my file+name.text", "MYFILE~1.TEX"}},      // only legal characters, three of the extension
        {{"archive.tar.gz", "ARCHIV~1.GZ"}},          // the extension after the last dot
        {{"++", "_~1"}},                              // nothing legal left
        // The first of equal fitting names in listing order keeps it.
        {{"A.B", "A.B"}, {"a.b", "A~1.B"}},
        {{"UPPER.TXT", "UPPER.TXT"}, {"upper.txt", "UPPER~1.TXT"}},
        // A mangled name takes the lowest number no name of the directory has.
        {{"X", "X"}, {"X~1", "X~1"}, {"X~2", "X~2"}, {"x", "X~3"}},
        // ... not even a fitting name listed after it.
        {{"long name.txt", "LONGNA~2.TXT"}, {"LONGNA~1.TXT", "LONGNA~1.TXT"}},
        // Names that cut to the same stem number on in listing order, and
        // from ~10 on the stem gives up a character.
        {{"report1.document", "REPORT~1.DOC"}, {"report10.document", "REPORT~2.DOC"},
         {"report11.document", "REPORT~3.DOC"}, {"report2.document", "REPORT~4.DOC"},
         {"report3.document", "REPORT~5.DOC"}, {"report4.document", "REPORT~6.DOC"},
         {"report5.document", "REPORT~7.DOC"}, {"report6.document", "REPORT~8.DOC"},
         {"report7.document", "REPORT~9.DOC"}, {"report8.document", "REPOR~10.DOC"},
         {"report9.document", "REPOR~11.DOC"}},
        // A leading dot never fits: the name without it, mangled.
        {{".hidden", "HIDDEN~1"}, {"hidden", "HIDDEN"}},
        {{"LongFileName.data", "LONGFI~2.DAT"}, {"longfilename.dat2", "LONGFI~1.DAT"}},
    };
    for (const Names& c : cases) {
        std::vector<std::string> hosts;
        for (const auto& e : c) hosts.push_back(e.first);
        std::sort(hosts.begin(), hosts.end(), HostNameBefore);
        const std::vector<std::string> got = HostShortNames(hosts);
        ASSERT_EQ(hosts.size(), got.size());
        std::map<std::string, std::string> byHost;
        for (size_t i = 0; i < hosts.size(); ++i) byHost[hosts[i]] = got[i];
        for (const auto& e : c) EXPECT_EQ(e.second, byHost[e.first]) << e.first;
    }
}

TEST(HostNames, ListedInTheOrderOfACdromDirectory) {
    struct Case { const char* first; const char* second; };
    const Case cases[] = {
        {"A.TXT", "A-B.TXT"},     // the shorter name counts as filled with blanks
        {"A", "A.TXT"},
        {"b.txt", "C.TXT"},       // case does not count
        {"X.DAT2", "X.DATA"},
        {"SUB", "SUB1"},
        {"UPPER.TXT", "upper.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(HostNameBefore(c.first, c.second)) << c.first << " " << c.second;
        EXPECT_FALSE(HostNameBefore(c.second, c.first)) << c.first << " " << c.second;
    }
}

}  // namespace
