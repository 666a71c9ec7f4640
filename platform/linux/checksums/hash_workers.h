// Hashing beside the reading thread. The bytes the program reads are copied
// into blocks of a fixed pool, each of the program's read size, and handed
// to sinks (a digest being made); each sink is placed on one worker's lane,
// which takes what it is given in the order it was given, so that one
// file's stream stays in order while other files, and other digests of the
// same file, are made on other cores. When every block is in flight the
// reader waits for one: what is held never grows with the disc. New work
// goes to a lane whose worker is awake, and a sleeping worker is woken only
// once its lane holds a few items or what it holds is needed (a block,
// Drain): a wake costs the reader more than the hashing of a small file.
// The threads start with the first bytes given; Drain waits until they
// have done all they were given, Stop then ends them. Where no thread can
// be started, and after Stop, a sink is fed on the calling thread as the
// bytes come. Give, End, Drain and Stop are the reading thread's alone.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// The program's read size at level 2.
const size_t kHashBlockBytes = 32768;

// What is made of a stream of bytes on a worker.
class HashSink {
public:
    virtual ~HashSink() = default;
    // On the sink's lane, in the order given. Neither makes an allocation of
    // the runner's: its memory running out ends the run from the reading
    // thread alone (memory_end.h).
    virtual void Take(const uint8_t* data, size_t count) = 0;
    // After everything given to it before.
    virtual void End() {}

private:
    friend class HashWorkers;
    int lane_ = -1;   // -1: not placed yet
};

class HashWorkers {
public:
    // For this machine: one worker fewer than its cores (the reading thread
    // has one), at least one, at most kMostWorkers.
    static unsigned WorkersForThisMachine();
    static constexpr unsigned kMostWorkers = 32;
    // The blocks for so many workers: kBlocksPerWorker each, and room for a
    // few lanes filled up to kFillItems.
    static unsigned BlocksFor(unsigned workers);
    static constexpr unsigned kBlocksPerWorker = 8;
    // A new sink goes to a lane at work with fewer than kFillItems items
    // waiting, else to the least busy lane; a sleeping worker is woken
    // when its lane holds kWakeItems.
    static constexpr size_t kFillItems = 32;
    static constexpr size_t kWakeItems = 8;

    // workers lanes (at least one) and blocks in flight (at least one).
    HashWorkers(unsigned workers, unsigned blocks);
    // As many as this machine has, and their blocks.
    HashWorkers();
    ~HashWorkers();   // Stop
    HashWorkers(const HashWorkers&) = delete;
    HashWorkers& operator=(const HashWorkers&) = delete;

    // Gives count bytes at data to each of the n sinks, copied into as many
    // blocks as they fill; a sink given its first bytes is placed on a lane
    // then, for good. Waits while every block is in flight.
    void Give(const std::shared_ptr<HashSink>* sinks, size_t n, const uint8_t* data, size_t count);
    // Ends sink (its End) after all it was given.
    void End(const std::shared_ptr<HashSink>& sink);
    // Waits until every lane has done all it was given: what the sinks made
    // may be read then.
    void Drain();
    // Drains and ends the threads.
    void Stop();

    unsigned Lanes() const { return (unsigned)lanes_.size(); }
    unsigned Blocks() const { return blocks_; }

private:
    struct Block {
        uint8_t* bytes = nullptr;
        std::atomic<unsigned> users{0};   // 0: free
    };
    struct Item {
        std::shared_ptr<HashSink> sink;
        Block* block;   // nullptr: the sink's End
        uint32_t count;
    };
    struct Lane {
        HashWorkers* owner = nullptr;
        pthread_t thread;
        std::mutex mutex;
        std::condition_variable work, idle;
        std::vector<Item> items;             // given, not taken by the worker yet
        std::atomic<size_t> busy{0};         // items given and not done
        std::atomic<bool> sleeping{false};   // the worker waits for a wake (written under mutex)
        bool stop = false;
    };
    static void* LaneMain(void* lane);
    void Run(Lane& lane);
    void Start();
    unsigned LaneFor();
    void Place(const std::shared_ptr<HashSink>* sinks, size_t n);
    void Push(Lane& lane, Item item);
    void Wake(Lane& lane);
    Block* FreeBlock();
    Block* TakeBlock();
    void Release(Block* block);

    struct FreeBytes {
        void operator()(uint8_t* p) const;
    };

    const unsigned wantedLanes_, blocks_;
    bool started_ = false, stopped_ = false;
    std::vector<std::unique_ptr<Lane>> lanes_;
    unsigned last_ = 0;   // the lane chosen last
    std::unique_ptr<uint8_t, FreeBytes> bytes_;   // the blocks' bytes, each block on a line of its own
    std::unique_ptr<Block[]> pool_;
    unsigned cursor_ = 0;   // where the search for a free block begins
    // The reader waiting for a block, and what wakes it.
    std::atomic<bool> waiting_{false};
    std::mutex poolMutex_;
    std::condition_variable freed_;
};
