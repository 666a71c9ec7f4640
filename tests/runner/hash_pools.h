// The pools the hashing tests run on: one worker with a single block or a
// few (fewer than a file's blocks), a few workers with fewer blocks than
// workers, many with many, and this machine's; by the name of each.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/linux/checksums/hash_workers.h"

struct HashPool {
    const char* name;
    unsigned workers, blocks;   // 0, 0: this machine's
    std::unique_ptr<HashWorkers> Make() const {
        return std::unique_ptr<HashWorkers>(workers ? new HashWorkers(workers, blocks) : new HashWorkers());
    }
};

inline const HashPool kHashPools[] = {
    {"one_worker_one_block", 1, 1},
    {"one_worker_three_blocks", 1, 3},
    {"three_workers_two_blocks", 3, 2},
    {"eight_workers_sixty_four_blocks", 8, 64},
    {"this_machine", 0, 0},
};

inline std::string HashPoolName(const ::testing::TestParamInfo<HashPool>& info) { return info.param.name; }
