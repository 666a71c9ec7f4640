// Host paths as the runner compares them.
#pragma once
#include <string>

// The canonical absolute path (symbolic links resolved), empty when the path
// does not exist.
std::string RealPath(const std::string& path);
