// The implanted MD5 of the tested disc, following the program's reads.
#include "platform/linux/checksums/implanted_check.h"

#include <string.h>

#include <algorithm>
#include <atomic>

#include "platform/discs/sectors/sector_size.h"

namespace {

const uint32_t kChunk = 32;   // sectors read at a time
const uint32_t kDescriptorsMost = 64;

}  // namespace

// The sum on its worker: how far it has come, and that it differs, told
// at once.
struct ImplantedMd5Check::SumSink : HashSink {
    explicit SumSink(const ImplantedMd5& implanted) : sum(implanted) {}
    void Take(const uint8_t* data, size_t count) override {
        if (!sum.Add(data, count)) differs.store(true, std::memory_order_release);
        taken.store(sum.Next(), std::memory_order_release);
    }
    ImplantedMd5Sum sum;
    std::atomic<bool> differs{false};
    std::atomic<uint64_t> taken{0};   // the disc byte it takes next
};

ImplantedMd5Check::ImplantedMd5Check(HashWorkers& workers) : workers_(workers) {}
ImplantedMd5Check::~ImplantedMd5Check() = default;

void ImplantedMd5Check::Watch(EmuPc& pc) {
    pc.fileWatchers.push_back([this](const EmuFileEvent& e) { Event(e); });
}

void ImplantedMd5Check::Arm(EmuPc& pc, char drive, bool follow) {
    if (armed_) return;
    armed_ = true;
    pc_ = &pc;
    drive_ = drive;
    disc_ = pc.Disc(drive);
    sectors_ = disc_ ? disc_->Sectors() : nullptr;
    if (!sectors_ || !sectors_->SectorCount()) return;
    // The primary volume descriptor, from sector 16 up to the set's end.
    buffer_.assign(kSector, 0);
    bool found = false;
    for (uint32_t lsn = 16; lsn < 16 + kDescriptorsMost; ++lsn) {
        ++facts_.sectorsRead;
        if (!sectors_->ReadSectors(lsn, 1, buffer_.data()) || memcmp(buffer_.data() + 1, "CD001", 5) != 0 ||
            buffer_[0] == 255)
            break;
        if (buffer_[0] == 1) {
            found = ParseImplantedMd5(buffer_.data(), (uint64_t)lsn * kSector, &sum_);
            break;
        }
    }
    if (!found) {
        facts_ = ImplantedMd5Facts();
        return;
    }
    facts_.state = ImplantedMd5Facts::State::NotChecked;
    facts_.listed = sum_.md5;
    facts_.sectors = sum_.Bytes() / kSector;
    if (!follow) return;
    if (sum_.Bytes() == 0) return NotVerified("the volume holds no more than the sectors its sum skips");
    // A sector the rescue never read: the sum cannot be made, and nothing is read for it.
    for (const auto& run : sectors_->UnrescuedRuns())
        if (run.first < facts_.sectors)
            return NotVerified("sector " + std::to_string(run.first) + " cannot be read (the mapfile marks it unrescued)");
    for (size_t i = 1; i < disc_->Nodes().size(); ++i) {
        if (disc_->Nodes()[i].IsDir()) continue;
        for (const DiscExtent& e : sectors_->Extents((int32_t)i))
            if (e.bytes) files_.emplace_back((uint64_t)e.lsn * kSector, (uint64_t)e.lsn * kSector + e.bytes);
    }
    std::sort(files_.begin(), files_.end());
    // Each interval's end made the greatest of its own and those before it,
    // so that whether any lies in a range is one search.
    for (size_t i = 1; i < files_.size(); ++i) files_[i].second = std::max(files_[i].second, files_[i - 1].second);
    md5_ = std::make_shared<SumSink>(sum_);
    buffer_.resize((size_t)kChunk * kSector);
    next_ = 0;
    following_ = true;
}

bool ImplantedMd5Check::HoldsFileBytes(uint64_t from, uint64_t to) const {
    const auto after = std::lower_bound(files_.begin(), files_.end(), std::make_pair(to, (uint64_t)0));
    return after != files_.begin() && (after - 1)->second > from;
}

void ImplantedMd5Check::NotVerified(const std::string& why) {
    facts_.state = ImplantedMd5Facts::State::NotVerified;
    facts_.why = why;
    following_ = false;
}

bool ImplantedMd5Check::KnownToDiffer(bool wait) {
    if (wait) workers_.Drain();
    if (!md5_->differs.load(std::memory_order_acquire)) return false;
    workers_.Drain();
    facts_.state = ImplantedMd5Facts::State::Differs;
    following_ = false;
    // What was read for it after the bytes it differs at was read before
    // that was known: it is no reading of the sum's.
    for (const ReadAhead& r : ahead_)
        if (r.at >= md5_->sum.Next()) facts_.sectorsRead -= r.sectors;
    ahead_.clear();
    return true;
}

void ImplantedMd5Check::Give(const uint8_t* data, uint64_t count) {
    const uint64_t take = std::min(count, md5_->sum.End() - next_);
    if (!take) return;
    const std::shared_ptr<HashSink> sink = md5_;
    workers_.Give(&sink, 1, data, (size_t)take);
    next_ += take;
}

void ImplantedMd5Check::Event(const EmuFileEvent& e) {
    if (!following_ || e.drive != drive_ || e.kind != EmuFileEvent::Kind::Read || e.count == 0) return;
    if (KnownToDiffer(false)) return;
    if (e.node != lastNode_) {
        lastNode_ = e.node;
        lastExtents_ = sectors_->Extents(e.node);
    }
    uint64_t pos = e.pos, left = e.count;
    const uint8_t* data = e.data;
    for (const DiscExtent& x : lastExtents_) {
        if (!left || !following_) break;
        if (pos >= x.bytes) {
            pos -= x.bytes;
            continue;
        }
        const uint64_t take = std::min<uint64_t>(left, x.bytes - pos);
        Offer((uint64_t)x.lsn * kSector + pos, data, take);
        data += take;
        left -= take;
        pos = 0;
    }
}

void ImplantedMd5Check::Offer(uint64_t at, const uint8_t* data, uint64_t count) {
    const uint64_t next = next_;
    if (at + count <= next) return;
    if (at > next) {
        // What lies between is read now unless a file's bytes lie there,
        // which the program may yet read.
        const uint64_t to = std::min(at, md5_->sum.End());
        if (HoldsFileBytes(next, to) || !ReadUpTo(to)) return;
        if (at >= md5_->sum.End()) return;
    }
    const uint64_t skip = next_ - at;
    Give(data + skip, count - skip);
}

bool ImplantedMd5Check::ReadUpTo(uint64_t end) {
    while (following_ && next_ < end) {
        if (KnownToDiffer(false)) return false;
        const uint64_t next = next_;
        const uint32_t first = (uint32_t)(next / kSector);
        const uint32_t last = (uint32_t)SectorsOf(end);
        const uint32_t count = std::min(kChunk, last - first);
        // The reads its worker has taken the bytes of, the sum not differing
        // there, are the sum's for good.
        const uint64_t taken = md5_->taken.load(std::memory_order_acquire);
        if (!md5_->differs.load(std::memory_order_acquire))
            while (!ahead_.empty() && ahead_.front().at < taken) ahead_.pop_front();
        ahead_.push_back(ReadAhead{next, count});
        facts_.sectorsRead += count;
        if (!sectors_->ReadSectors(first, count, buffer_.data())) {
            // A sum that differs before it differs, as it would have been
            // known before this read; else the sector that cannot be read, named.
            if (KnownToDiffer(true)) return false;
            uint32_t bad = first;
            while (bad + 1 < first + count && sectors_->ReadSectors(bad, 1, buffer_.data())) {
                ++facts_.sectorsRead;
                ++bad;
            }
            NotVerified("sector " + std::to_string(bad) + " cannot be read");
            return false;
        }
        const uint64_t upTo = std::min<uint64_t>(end, (uint64_t)(first + count) * kSector);
        Give(buffer_.data() + (next - (uint64_t)first * kSector), upTo - next);
    }
    return following_;
}

ImplantedMd5Facts ImplantedMd5Check::Finish(bool readRest, const std::string& whyNot) {
    if (following_) KnownToDiffer(true);
    if (facts_.state == ImplantedMd5Facts::State::NotChecked && !following_) {
        facts_.why = whyNot;
    } else if (following_) {
        if (!readRest) NotVerified(whyNot);
        else if (ReadUpTo(md5_->sum.End()) && !KnownToDiffer(true) && next_ == md5_->sum.End())
            facts_.state = ImplantedMd5Facts::State::Verified;
    }
    if (md5_) {
        workers_.Drain();
        facts_.read = md5_->sum.Computed();
    }
    if (facts_.state == ImplantedMd5Facts::State::Differs && md5_ && md5_->sum.DifferingFragment())
        facts_.why = "the sum of its first part " + std::to_string(md5_->sum.DifferingFragment()) + " of " +
                     std::to_string(sum_.fragmentCount + 1) + " differs (its fragment sum)";
    following_ = false;
    return facts_;
}
