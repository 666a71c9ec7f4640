// The workers that hash beside the reading thread: every sink takes its
// bytes in the order they were given, and its End after them, whatever the
// number of workers and however few the blocks; the bytes are given from one
// buffer written over after every give, as the program's buffer is by its
// next read. The reader waits while every block is in flight; once the
// workers are stopped, the sinks are fed on the calling thread.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/checksums/hash_workers.h"
#include "tests/runner/hash_pools.h"

namespace {

// What a sink took, and when its End came. A slow one works over every
// byte a while, as a costly digest would, so that lanes fall behind.
class Recorder : public HashSink {
public:
    explicit Recorder(size_t expected, bool slow = false) : slow_(slow) { took.reserve(expected); }
    void Take(const uint8_t* data, size_t count) override {
        if (ends) takenAfterEnd = true;
        took.append((const char*)data, count);
        taker = std::this_thread::get_id();
        for (size_t i = 0; slow_ && i < count; ++i)
            for (int k = 0; k < 40; ++k) work_ = work_ * 31 + data[i];
    }
    void End() override {
        ++ends;
        tookAtEnd = took.size();
    }
    std::string took;
    int ends = 0;
    size_t tookAtEnd = 0;
    bool takenAfterEnd = false;
    std::thread::id taker;

private:
    const bool slow_;
    uint64_t work_ = 0;
};

class HashWorkersTest : public ::testing::TestWithParam<HashPool> {};

// Groups of sinks given the same bytes (the digests of one file), many
// groups in flight at once, in pieces of 1 byte to over two blocks, some
// slow to take them.
TEST_P(HashWorkersTest, EachSinkTakesItsBytesInOrderAndItsEndLast) {
    std::unique_ptr<HashWorkers> workers = GetParam().Make();
    std::mt19937 rng(1994);
    const size_t kGroupSizes[] = {3, 2, 1, 1, 4, 1, 2, 1, 1, 1, 3, 1};
    struct Group {
        std::vector<std::shared_ptr<HashSink>> sinks;
        std::string bytes;   // what they are all to take
        size_t given = 0;
        bool ended = false;
    };
    std::vector<Group> groups;
    for (size_t n : kGroupSizes) {
        Group g;
        g.bytes.resize(rng() % 300000);
        for (char& c : g.bytes) c = (char)rng();
        for (size_t i = 0; i < n; ++i) g.sinks.push_back(std::make_shared<Recorder>(g.bytes.size(), groups.size() % 3 == 0));
        groups.push_back(std::move(g));
    }
    std::vector<uint8_t> buffer(2 * kHashBlockBytes + 5000);
    for (size_t left = groups.size(); left;) {
        Group& g = groups[rng() % groups.size()];
        if (g.ended) continue;
        const size_t piece = std::min<size_t>(g.bytes.size() - g.given, 1 + rng() % buffer.size());
        memcpy(buffer.data(), g.bytes.data() + g.given, piece);
        workers->Give(g.sinks.data(), g.sinks.size(), buffer.data(), piece);
        std::fill(buffer.begin(), buffer.end(), 0xEE);   // the next read
        g.given += piece;
        if (g.given < g.bytes.size()) continue;
        for (const auto& s : g.sinks) workers->End(s);
        g.ended = true;
        --left;
    }
    workers->Drain();
    for (size_t gi = 0; gi < groups.size(); ++gi)
        for (size_t si = 0; si < groups[gi].sinks.size(); ++si) {
            SCOPED_TRACE("group " + std::to_string(gi) + ", sink " + std::to_string(si));
            const Recorder& r = static_cast<const Recorder&>(*groups[gi].sinks[si]);
            EXPECT_EQ(groups[gi].bytes.size(), r.took.size());
            EXPECT_TRUE(groups[gi].bytes == r.took) << "the bytes differ, or come out of order";
            EXPECT_EQ(1, r.ends);
            EXPECT_EQ(groups[gi].bytes.size(), r.tookAtEnd);
            EXPECT_FALSE(r.takenAfterEnd);
        }
}

INSTANTIATE_TEST_SUITE_P(Pools, HashWorkersTest, ::testing::ValuesIn(kHashPools), HashPoolName);

// A sink that holds its worker until the test lets it go.
class Gate : public HashSink {
public:
    void Take(const uint8_t*, size_t) override {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
        if (takes++ == 0) thirdGaveFirst = thirdGave->load();
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    std::atomic<bool>* thirdGave = nullptr;
    bool thirdGaveFirst = false;
    int takes = 0;

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// With both blocks held by a worker that cannot go on, a third block's give
// waits: it cannot come back before the worker has let the first block go,
// which it does only once its Take of it has seen that it has not.
TEST(HashWorkers, TheReaderWaitsWhileEveryBlockIsInFlight) {
    HashWorkers workers(1, 2);
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> thirdGave{false};
    gate->thirdGave = &thirdGave;
    const std::shared_ptr<HashSink> sink = gate;
    std::vector<uint8_t> bytes(2 * kHashBlockBytes, 7);
    workers.Give(&sink, 1, bytes.data(), bytes.size());   // both blocks
    std::thread third([&] {
        workers.Give(&sink, 1, bytes.data(), 1);
        thirdGave = true;
    });
    // The third give must not come back while the gate is shut: it is
    // watched a while first. A slow machine can only make this miss a give
    // that does not wait, never fail one that does.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!thirdGave && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(thirdGave);
    gate->Open();
    third.join();
    workers.Drain();
    EXPECT_EQ(3, gate->takes);
    EXPECT_FALSE(gate->thirdGaveFirst);
}

// Stop does everything given before it; what is given after is taken at
// once, on the thread that gives it.
TEST(HashWorkers, StoppedTheSinksAreFedOnTheGivingThread) {
    HashWorkers workers(2, 2);
    auto recorder = std::make_shared<Recorder>(3 * kHashBlockBytes + 10);
    const std::shared_ptr<HashSink> sink = recorder;
    const std::string before(3 * kHashBlockBytes, 'b');
    workers.Give(&sink, 1, (const uint8_t*)before.data(), before.size());
    workers.Stop();
    EXPECT_EQ(before, recorder->took);
    EXPECT_NE(std::this_thread::get_id(), recorder->taker);
    workers.Give(&sink, 1, (const uint8_t*)"after12345", 10);
    EXPECT_EQ(std::this_thread::get_id(), recorder->taker);
    workers.End(sink);
    EXPECT_EQ(1, recorder->ends);
    EXPECT_EQ(before + "after12345", recorder->took);
}

}  // namespace
