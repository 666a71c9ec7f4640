// The disc's own names of its files, as a checksum list spells them, and
// the program's entry (the disc source's node) that each names: for a host
// tree the host path relative to its root; for an ISO 9660 disc, whatever
// holds it (an image, a CD image of any form, a drive, under a mapfile),
// the Rock Ridge, Joliet and ISO 9660 names the disc source reads of each
// entry's own records (SectorDisc::OwnNames, iso_own_names.h), and the
// program's DOS paths.
#pragma once
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/discs/source/disc_source.h"
#include "platform/discs/source/sector_disc.h"

class DiscNames {
public:
    // The names of disc's files; the disc source reads them itself,
    // whatever holds it.
    explicit DiscNames(DiscSource& disc);

    struct Match {
        enum Kind : uint8_t {
            Found,       // node
            Missing,     // the disc holds no file of that name
            NotReached,  // the disc holds it, but the program met no entry of it
            Ambiguous,   // only in another case, and there as more than one file
        } kind;
        int32_t node;
    };
    // The file a list path (ResolveSumPath) names: its own spelling first,
    // else in any case where that names one file only.
    Match Find(const std::string& path) const;
    // The name --write-sums gives a node: a tree's relative host path; an
    // image's Rock Ridge name, else its Joliet name, else its ISO 9660 name
    // without the version; "" when it has none.
    std::string NameOf(int32_t node) const;
    // Whether the disc holds node as a file: not the placeholder of a
    // directory Rock Ridge moved, nor a symbolic link, though DOS shows
    // either as an empty file.
    bool IsFile(int32_t node) const { return notFiles_.count(node) == 0; }
    // Every file the program met, by every name it has.
    std::vector<std::pair<std::string, int32_t>> Files() const;

private:
    void ReadTree(DiscSource& disc);
    void ReadOwn(DiscSource& disc, const DiscOwnNames& own);
    void Add(const std::string& path, int32_t node);
    std::string root_;   // a tree's host root; "" for an image
    // Every name of every file: node, or -1 for a file that no node is.
    std::map<std::string, int32_t> names_;
    std::map<std::string, std::vector<std::string>> lower_;   // lower-cased: the names
    std::map<int32_t, std::string> preferred_;
    std::set<int32_t> notFiles_;
};
