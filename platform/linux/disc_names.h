// The disc's own names of its files, as a checksum list spells them, and
// the program's entry (the disc source's node) that each names: for a host
// tree the host path relative to its root; for an image or a drive the
// Rock Ridge, Joliet and ISO 9660 names of the same directory record, read
// with libiso9660 and matched to the node by the file's first sector.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "platform/discs/disc_source.h"

class DiscNames {
public:
    // The names of disc's files; imagePath: the image or device behind an
    // ISO 9660 disc ("" for a tree). rootOnly: the root's files alone.
    DiscNames(DiscSource& disc, const std::string& imagePath, bool rootOnly);

    struct Match {
        enum Kind : uint8_t {
            Found,       // node
            Missing,     // the disc holds no file of that name
            NotReached,  // the disc holds it, but the program met no entry of it
            Ambiguous,   // only in another case, and there as more than one file
        } kind;
        int32_t node;
    };
    // The file a list path (NormalSumPath) names: its own spelling first,
    // else in any case where that names one file only.
    Match Find(const std::string& path) const;
    // The name --write-sums gives a node: a tree's relative host path; an
    // image's Rock Ridge name, else its Joliet name, else its ISO 9660 name
    // without the version; "" when it has none.
    std::string NameOf(int32_t node) const;
    // The root's files by every name they have.
    std::vector<std::pair<std::string, int32_t>> RootFiles() const;
    // Every file the program met, by every name it has.
    std::vector<std::pair<std::string, int32_t>> Files() const;

private:
    void ReadTree(DiscSource& disc, bool rootOnly);
    void ReadImage(DiscSource& disc, const std::string& imagePath, bool rootOnly);
    void Add(const std::string& path, int32_t node);
    std::string root_;   // a tree's host root; "" for an image
    // Every name of every file: node, or -1 for a file that no node is.
    std::map<std::string, int32_t> names_;
    std::map<std::string, std::vector<std::string>> lower_;   // lower-cased: the names
    std::map<int32_t, std::string> preferred_;
};
