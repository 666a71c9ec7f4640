// Host paths as the runner compares them.
#pragma once
#include <string>

// The canonical absolute path (symbolic links resolved), empty when the path
// does not exist.
std::string RealPath(const std::string& path);
// The path made absolute against the current directory, as it is spelled
// (no link resolved, nothing looked up); an absolute one as it is.
std::string AbsolutePath(const std::string& path);
// A path's directory and last name: platform/discs/host_io/path_parts.h.
