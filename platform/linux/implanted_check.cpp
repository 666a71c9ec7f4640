// The implanted MD5 of the tested disc, following the program's reads.
#include "platform/linux/implanted_check.h"

#include <string.h>

#include <algorithm>

#include "platform/discs/sector_size.h"

namespace {

const uint32_t kChunk = 32;   // sectors read at a time
const uint32_t kDescriptorsMost = 64;

}  // namespace

ImplantedMd5Check::ImplantedMd5Check() = default;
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
    md5_.reset(new ImplantedMd5Sum(sum_));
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

void ImplantedMd5Check::Event(const EmuFileEvent& e) {
    if (!following_ || e.drive != drive_ || e.kind != EmuFileEvent::Kind::Read || e.count == 0) return;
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
    const uint64_t next = md5_->Next();
    if (at + count <= next) return;
    if (at > next) {
        // What lies between is read now unless a file's bytes lie there,
        // which the program may yet read.
        const uint64_t to = std::min(at, md5_->End());
        if (HoldsFileBytes(next, to) || !ReadUpTo(to)) return;
        if (at >= md5_->End()) return;
    }
    const uint64_t skip = md5_->Next() - at;
    if (!md5_->Add(data + skip, (size_t)(count - skip))) {
        facts_.state = ImplantedMd5Facts::State::Differs;
        following_ = false;
    }
}

bool ImplantedMd5Check::ReadUpTo(uint64_t end) {
    std::vector<uint8_t> chunk((size_t)kChunk * kSector);
    while (following_ && md5_->Next() < end) {
        const uint64_t next = md5_->Next();
        const uint32_t first = (uint32_t)(next / kSector);
        const uint32_t last = (uint32_t)SectorsOf(end);
        const uint32_t count = std::min(kChunk, last - first);
        facts_.sectorsRead += count;
        if (!sectors_->ReadSectors(first, count, chunk.data())) {
            // The sector that cannot be read, named.
            uint32_t bad = first;
            while (bad + 1 < first + count && sectors_->ReadSectors(bad, 1, chunk.data())) {
                ++facts_.sectorsRead;
                ++bad;
            }
            NotVerified("sector " + std::to_string(bad) + " cannot be read");
            return false;
        }
        const uint64_t upTo = std::min<uint64_t>(end, (uint64_t)(first + count) * kSector);
        if (!md5_->Add(chunk.data() + (next - (uint64_t)first * kSector), (size_t)(upTo - next))) {
            facts_.state = ImplantedMd5Facts::State::Differs;
            following_ = false;
            return false;
        }
    }
    return following_;
}

ImplantedMd5Facts ImplantedMd5Check::Finish(bool readRest, const std::string& whyNot) {
    if (facts_.state == ImplantedMd5Facts::State::NotChecked && !following_) {
        facts_.why = whyNot;
    } else if (following_) {
        if (!readRest) NotVerified(whyNot);
        else if (ReadUpTo(md5_->End()) && md5_->Next() == md5_->End())
            facts_.state = ImplantedMd5Facts::State::Verified;
    }
    if (md5_) facts_.read = md5_->Computed();
    if (facts_.state == ImplantedMd5Facts::State::Differs && md5_ && md5_->DifferingFragment())
        facts_.why = "the sum of its first part " + std::to_string(md5_->DifferingFragment()) + " of " +
                     std::to_string(sum_.fragmentCount + 1) + " differs (its fragment sum)";
    following_ = false;
    return facts_;
}
