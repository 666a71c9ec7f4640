// A path split at its last '/': the directory that holds it and its last
// name. For host paths (the files a disc is read from, the runner's
// outputs and inputs) and for the root-relative paths of a disc's own
// names alike.
#pragma once
#include <string>

// The name after the last '/': all of path when it holds none.
std::string BaseName(const std::string& path);
// What stands before the last '/': "" when path holds none (for a
// root-relative path, the root).
std::string DirectoryPart(const std::string& path);
// The host directory that holds path, as it is opened: "." for a bare
// name, "/" for a name at the root.
std::string DirectoryOf(const std::string& path);
// path without the '/'s that end it; "/" stays.
std::string WithoutEndSlashes(std::string path);
