// Discs whose files' names try every form a disc names them by: small
// trees (long names that go on in continuation areas, trees deeper than
// ISO 9660's eight levels, hard links, empty files, names with semicolons
// and characters of three and four bytes, symbolic links) made into images
// by genisoimage and xorriso with the options their users give (Rock
// Ridge, Joliet, both, -joliet-long, -XA, -D, a relocation directory), and
// the names pycdlib reads of an image, the judge of the disc's own names.
#pragma once
#include <ostream>
#include <string>
#include <vector>

// One entry of a tree: a file of size bytes ('a' to 'z' over and over), a
// directory (size -1), a hard link to another file, a symbolic link.
struct NameEntry {
    std::string path;
    int size;
    const char* hardLinkTo = nullptr;
    const char* symlinkTo = nullptr;
};
struct NameTree {
    const char* name;
    std::vector<NameEntry> entries;
    bool wideCharacters = false;   // names of characters beyond UCS-2, which genisoimage's Joliet refuses
    bool deep = false;             // deeper than eight levels, which an image without Rock Ridge cannot place
};
struct NameMaker {
    const char* name;
    const char* command;           // the image maker and its options, before "-o IMAGE TREE"
    bool rockRidge;
    bool joliet;
    bool wideCharacters;           // it writes names beyond UCS-2
    bool xa = false;               // XA attribute records before Rock Ridge's, which xorriso does not read past
};
struct NameCase {
    const NameTree* tree;
    const NameMaker* maker;
    std::string name;              // tree_maker, for the test's name
};
// A case printed by its name where gtest shows it.
inline void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const std::vector<NameTree>& NameTrees();
const std::vector<NameMaker>& NameMakers();
// Every tree with every maker that can write it.
std::vector<NameCase> NameCases();

// The tree of c at dir/tree and its image at dir/disc.iso; false, with
// why, when it cannot be made (the maker missing).
bool MakeNameDisc(const std::string& dir, const NameCase& c, std::string* why);
// The files of the image at dir/disc.iso extracted into dir/extracted by
// the names its readers prefer (Rock Ridge's, else Joliet's, else the ISO
// 9660 ones): by xorriso, or where xorriso misses Rock Ridge (behind XA
// records), from pycdlib's reading; false, with why, when it cannot be.
bool ExtractNameDisc(const std::string& dir, const NameMaker& maker, std::string* why);
// How many of the tree's entries are regular files (hard links each once
// more, symbolic links none).
size_t RegularFiles(const NameTree& tree);

// What pycdlib reads of image (tests/pycdlib_names.py): a line a file and
// form, "form<TAB>path<TAB>first sector<TAB>size", the sector 0 for an
// empty file (it has none of its own), sorted; false, with why, when no
// Python with pycdlib can be run.
bool PycdlibNames(const std::string& image, std::vector<std::string>* lines, std::string* why);
