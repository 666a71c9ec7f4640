// The files the program's scan counted (see counted_files.h).
#include "platform/linux/facts/counted_files.h"

#include <vector>

int64_t ForEachCountedFile(DiscSource& disc, const std::function<void(int32_t node)>& each) {
    if (disc.Nodes().empty() || !disc.Nodes()[0].listed) return -1;
    int64_t files = 0;
    std::vector<int32_t> todo = {0};
    while (!todo.empty()) {
        const int32_t dir = todo.back();
        todo.pop_back();
        for (int32_t c : disc.Children(dir)) {
            const DiscNode& n = disc.Nodes()[c];
            if (n.IsDir()) {
                if (n.listed && !n.name.empty() && n.name[0] != '.') todo.push_back(c);
                continue;
            }
            if (n.attr & (kAttrVolume | kAttrSystem)) continue;
            each(c);
            ++files;
        }
    }
    return files;
}
