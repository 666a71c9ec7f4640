// Hashing beside the reading thread: lanes of work and a pool of blocks.
#include "platform/linux/checksums/hash_workers.h"

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A worker's stack: the digests need little of it.
const size_t kWorkerStack = 512 * 1024;
const size_t kBlockAlign = 64;

// The program's bytes copied into a block. The stores go past the caches
// where the processor can: the block is read next by another core, and a
// cached line of it would first have to be taken from that core's cache,
// which costs the reader more than the write to memory.
void CopyToBlock(uint8_t* to, const uint8_t* from, size_t count) {
#if defined(__SSE2__)
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m128i a = _mm_loadu_si128((const __m128i*)(from + i));
        const __m128i b = _mm_loadu_si128((const __m128i*)(from + i + 16));
        const __m128i c = _mm_loadu_si128((const __m128i*)(from + i + 32));
        const __m128i d = _mm_loadu_si128((const __m128i*)(from + i + 48));
        _mm_stream_si128((__m128i*)(to + i), a);
        _mm_stream_si128((__m128i*)(to + i + 16), b);
        _mm_stream_si128((__m128i*)(to + i + 32), c);
        _mm_stream_si128((__m128i*)(to + i + 48), d);
    }
    memcpy(to + i, from + i, count - i);
    _mm_sfence();   // the stores done before the block is handed on
#else
    memcpy(to, from, count);
#endif
}

}  // namespace

void HashWorkers::FreeBytes::operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t(kBlockAlign)); }

unsigned HashWorkers::WorkersForThisMachine() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::min(kMostWorkers, cores > 1 ? cores - 1 : 1u);
}

unsigned HashWorkers::BlocksFor(unsigned workers) {
    return std::max<unsigned>(4 * kFillItems, workers * kBlocksPerWorker);
}

HashWorkers::HashWorkers(unsigned workers, unsigned blocks)
    : wantedLanes_(std::max(1u, workers)), blocks_(std::max(1u, blocks)) {}

HashWorkers::HashWorkers() : HashWorkers(WorkersForThisMachine(), BlocksFor(WorkersForThisMachine())) {}

HashWorkers::~HashWorkers() { Stop(); }

void* HashWorkers::LaneMain(void* lane) {
    Lane& l = *(Lane*)lane;
    pthread_setname_np(pthread_self(), "kormilan-hash");
    l.owner->Run(l);
    return nullptr;
}

void HashWorkers::Start() {
    started_ = true;
    bytes_.reset((uint8_t*)::operator new((size_t)blocks_ * kHashBlockBytes, std::align_val_t(kBlockAlign)));
    pool_.reset(new Block[blocks_]);
    for (unsigned i = 0; i < blocks_; ++i) pool_[i].bytes = bytes_.get() + (size_t)i * kHashBlockBytes;
    // The signals sent to the runner are the reading thread's: a worker
    // blocks them. Those of its own faults it takes, so that the terminal
    // is put back as on any crash (signals.h).
    sigset_t blocked, before;
    sigfillset(&blocked);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&blocked, sig);
    pthread_sigmask(SIG_SETMASK, &blocked, &before);
    pthread_attr_t attr;
    const bool sized = pthread_attr_init(&attr) == 0;
    if (sized) pthread_attr_setstacksize(&attr, kWorkerStack);
    lanes_.reserve(wantedLanes_);
    for (unsigned i = 0; i < wantedLanes_; ++i) {
        std::unique_ptr<Lane> lane(new Lane);
        lane->owner = this;
        // A thread that cannot be made leaves the lanes there are; with
        // none, the sinks are fed here.
        if (pthread_create(&lane->thread, sized ? &attr : nullptr, LaneMain, lane.get()) != 0) break;
        lanes_.push_back(std::move(lane));
    }
    if (sized) pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void HashWorkers::Run(Lane& lane) {
    // What was given is taken all at once, and done with the lane open to
    // the reader.
    std::vector<Item> batch;
    std::unique_lock<std::mutex> lock(lane.mutex);
    for (;;) {
        while (lane.items.empty() && !lane.stop) {
            lane.sleeping.store(true, std::memory_order_relaxed);
            lane.work.wait(lock);
            lane.sleeping.store(false, std::memory_order_relaxed);
        }
        if (lane.items.empty()) return;   // stopped, and all done
        batch.swap(lane.items);
        lock.unlock();
        for (Item& item : batch) {
            if (item.block) {
                item.sink->Take(item.block->bytes, item.count);
                Release(item.block);
            } else {
                item.sink->End();
            }
            item.sink.reset();
        }
        const size_t done = batch.size();
        batch.clear();
        lock.lock();
        if (lane.busy.fetch_sub(done, std::memory_order_relaxed) == done) lane.idle.notify_all();
    }
}

unsigned HashWorkers::LaneFor() {
    // The least busy lane at work, if one has little waiting: it needs no
    // waking. Else the least busy of all, from the one after the last chosen.
    const unsigned n = Lanes();
    int awake = -1;
    unsigned best = (last_ + 1) % n;
    for (unsigned k = 0; k < n; ++k) {
        const unsigned i = (last_ + 1 + k) % n;
        const size_t busy = lanes_[i]->busy.load(std::memory_order_relaxed);
        if (busy < lanes_[best]->busy.load(std::memory_order_relaxed)) best = i;
        if (busy < kFillItems && !lanes_[i]->sleeping.load(std::memory_order_relaxed) &&
            (awake < 0 || busy < lanes_[(size_t)awake]->busy.load(std::memory_order_relaxed)))
            awake = (int)i;
    }
    last_ = awake >= 0 ? (unsigned)awake : best;
    return last_;
}

void HashWorkers::Place(const std::shared_ptr<HashSink>* sinks, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (sinks[i]->lane_ < 0) sinks[i]->lane_ = (int)LaneFor();
}

void HashWorkers::Push(Lane& lane, Item item) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(lane.mutex);
        lane.items.push_back(std::move(item));
        lane.busy.fetch_add(1, std::memory_order_relaxed);
        wake = lane.sleeping.load(std::memory_order_relaxed) && lane.items.size() >= kWakeItems;
        if (wake) lane.sleeping.store(false, std::memory_order_relaxed);
    }
    if (wake) lane.work.notify_one();
}

void HashWorkers::Wake(Lane& lane) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(lane.mutex);
        wake = lane.sleeping.load(std::memory_order_relaxed) && !lane.items.empty();
        if (wake) lane.sleeping.store(false, std::memory_order_relaxed);
    }
    if (wake) lane.work.notify_one();
}

HashWorkers::Block* HashWorkers::FreeBlock() {
    for (unsigned k = 0; k < blocks_; ++k) {
        const unsigned i = (cursor_ + k) % blocks_;
        if (pool_[i].users.load(std::memory_order_seq_cst) == 0) {
            cursor_ = i + 1;
            return &pool_[i];
        }
    }
    return nullptr;
}

HashWorkers::Block* HashWorkers::TakeBlock() {
    if (Block* b = FreeBlock()) return b;
    // Every block is in flight: the lanes holding one that wait to be
    // woken are woken, and the reader waits until a worker lets one go.
    for (auto& lane : lanes_) Wake(*lane);
    std::unique_lock<std::mutex> lock(poolMutex_);
    waiting_.store(true, std::memory_order_seq_cst);
    Block* b = nullptr;
    freed_.wait(lock, [&] { return (b = FreeBlock()) != nullptr; });
    waiting_.store(false, std::memory_order_relaxed);
    return b;
}

void HashWorkers::Release(Block* block) {
    // The last of its users lets it go; the reader, if it waits, is told
    // under the mutex it waits with, so that the telling cannot come
    // between its look and its wait.
    if (block->users.fetch_sub(1, std::memory_order_seq_cst) != 1) return;
    if (!waiting_.load(std::memory_order_seq_cst)) return;
    { std::lock_guard<std::mutex> lock(poolMutex_); }
    freed_.notify_one();
}

void HashWorkers::Give(const std::shared_ptr<HashSink>* sinks, size_t n, const uint8_t* data, size_t count) {
    if (n == 0 || count == 0) return;
    if (!started_ && !stopped_) Start();
    if (lanes_.empty()) {
        for (size_t i = 0; i < n; ++i) sinks[i]->Take(data, count);
        return;
    }
    Place(sinks, n);
    while (count) {
        const size_t take = std::min(count, kHashBlockBytes);
        Block* b = TakeBlock();
        CopyToBlock(b->bytes, data, take);
        b->users.store((unsigned)n, std::memory_order_relaxed);
        for (size_t i = 0; i < n; ++i) Push(*lanes_[(size_t)sinks[i]->lane_], Item{sinks[i], b, (uint32_t)take});
        data += take;
        count -= take;
    }
}

void HashWorkers::End(const std::shared_ptr<HashSink>& sink) {
    if (!started_ && !stopped_) Start();
    if (lanes_.empty()) {
        sink->End();
        return;
    }
    Place(&sink, 1);
    Push(*lanes_[(size_t)sink->lane_], Item{sink, nullptr, 0});
}

void HashWorkers::Drain() {
    for (auto& lane : lanes_) Wake(*lane);
    for (auto& lane : lanes_) {
        std::unique_lock<std::mutex> lock(lane->mutex);
        lane->idle.wait(lock, [&] { return lane->busy.load(std::memory_order_relaxed) == 0; });
    }
}

void HashWorkers::Stop() {
    for (auto& lane : lanes_) {
        {
            std::lock_guard<std::mutex> lock(lane->mutex);
            lane->stop = true;
        }
        lane->work.notify_one();
    }
    for (auto& lane : lanes_) pthread_join(lane->thread, nullptr);
    lanes_.clear();
    stopped_ = true;
}
