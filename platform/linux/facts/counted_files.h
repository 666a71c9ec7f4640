// The files of a disc that the program's scan counted (its FileCount and
// TotalSize): those of the directories the scan listed, the tree from the
// root down through the directories listed, none whose name begins with a
// dot, as their searches met them: no directory, volume label or system
// file. The one rule of which files those are, for the report's true total
// and the live view's bytes still to read.
#pragma once
#include <stdint.h>

#include <functional>

#include "platform/discs/source/disc_source.h"

// Calls each with the node of every such file, in no particular order;
// returns how many there were, or -1 when the root was never listed. Only
// directories already listed are looked into: nothing is listed anew.
int64_t ForEachCountedFile(DiscSource& disc, const std::function<void(int32_t node)>& each);
