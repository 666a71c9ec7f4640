// Host paths as the runner compares them.
#pragma once
#include <string>

// The canonical absolute path (symbolic links resolved), empty when the path
// does not exist.
std::string RealPath(const std::string& path);
// The path made absolute against the current directory, as it is spelled
// (no link resolved, nothing looked up); an absolute one as it is.
std::string AbsolutePath(const std::string& path);

// A path as the directory that holds its last name, and that name, as they
// are spelled: "a/b/c" as "a/b" and "c", "/c" as "/" and "c", "c" as "."
// and "c"; "a/b/" as "a/b" and "" (WithoutEndSlashes first where a slash
// at the end means nothing).
struct SplitPath {
    std::string dir, name;
};
SplitPath SplitHostPath(const std::string& path);
// The path without the slashes that end it: "a/b//" as "a/b", "/" as it is.
std::string WithoutEndSlashes(const std::string& path);
