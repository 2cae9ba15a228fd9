#include "pc/sound/sb_playback.h"

#include <algorithm>

#include "pc/chips/dma.h"
#include "pc/core/audio_bus.h"

namespace pc {

namespace {
constexpr uint64_t max_slots_at_once = 4096;
}

void SbPlayback::start(int64_t now_ps, const SbTransfer& transfer) {
    flush();
    transfer_ = transfer;
    transfer_.block_bytes = std::max<uint32_t>(transfer.block_bytes, 1);
    transfer_.bytes_per_slot = std::max<uint32_t>(transfer.bytes_per_slot, 1);
    transfer_.slots_per_frame = std::max<uint32_t>(transfer.slots_per_frame, 1);
    active_ = true;
    block_left_ = transfer_.block_bytes;
    resume(now_ps);
}

void SbPlayback::stop() {
    flush();
    pending_.clear();
    active_ = false;
    paused_ = false;
}

void SbPlayback::pause() {
    if (!running()) return;
    flush();
    pending_.clear();
    paused_ = true;
}

// A run starts afresh: its frames are counted from here.
void SbPlayback::resume(int64_t now_ps) {
    if (!active_) return;
    paused_ = false;
    pending_.clear();
    clock_ = SampleClock(now_ps, transfer_.slot_rate);
    next_slot_ = 0;
    pending_first_slot_ = 0;
}

int64_t SbPlayback::block_end_ps() const {
    if (!running()) return never_ps;
    const uint32_t bps = transfer_.bytes_per_slot;
    const uint64_t slots = std::max<uint64_t>((block_left_ + bps - 1) / bps, 1);
    // The block ends as its last slot has played.
    return clock_.time_of(next_slot_ + slots);
}

uint32_t SbPlayback::bytes_due(int64_t at_ps) const {
    if (!running()) return 0;
    const uint64_t due = clock_.frames_before(at_ps);
    if (due <= next_slot_) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>((due - next_slot_) * transfer_.bytes_per_slot, block_left_));
}

uint32_t SbPlayback::fetch(uint8_t* out, uint32_t bytes) {
    uint32_t got = 0;
    while (got < bytes) {
        const DmaFetch f = dma_.fetch(channel_, std::span<uint8_t>(out + got, bytes - got));
        got += f.bytes;
        if (f.bytes == 0 || !f.terminal_count) break;
    }
    return got;
}

int SbPlayback::play_until(int64_t until_ps) {
    int block_ends = 0;
    const uint32_t bps = transfer_.bytes_per_slot;
    std::vector<uint8_t>& bytes = slots_;
    while (running()) {
        const uint64_t due = clock_.frames_before(until_ps);
        if (next_slot_ >= due) break;
        // No further than the slot that ends the block, so that the block end is seen in its place.
        const uint64_t to_block_end = std::max<uint64_t>((block_left_ + bps - 1) / bps, 1);
        const uint64_t slots = std::min({due - next_slot_, to_block_end, max_slots_at_once});
        bytes.resize(slots * bps);  // what the DMA does not bring, hear() fills with silence
        const uint32_t got = fetch(bytes.data(), std::min<uint32_t>(static_cast<uint32_t>(slots * bps), block_left_));
        block_left_ -= got;
        if (bus_.listening()) {
            hear(bytes, got);
            emit(bytes, next_slot_);
        }
        next_slot_ += slots;
        if (block_left_ != 0) continue;
        ++block_ends;
        if (transfer_.auto_initialise) {
            block_left_ = transfer_.block_bytes;
        } else {
            flush();
            pending_.clear();
            active_ = false;
        }
    }
    flush();
    return block_ends;
}

void SbPlayback::hear(std::vector<uint8_t>& bytes, uint32_t got) {
    const bool eight_bit = transfer_.heard.encoding == SampleEncoding::unsigned8;
    if (muted_) got = 0;
    // Unsigned 8-bit silence is 80h; the data of a signed transfer has its sign bit flipped to match.
    if (transfer_.flip_sign) {
        for (size_t i = eight_bit ? 0 : 1; i < got; i += eight_bit ? 1 : 2) bytes[i] ^= 0x80;
    }
    std::fill(bytes.begin() + got, bytes.end(), eight_bit ? 0x80 : 0x00);
}

void SbPlayback::emit(const std::vector<uint8_t>& heard, uint64_t first_slot) {
    if (pending_.empty()) pending_first_slot_ = first_slot;
    pending_.insert(pending_.end(), heard.begin(), heard.end());
}

// Whole frames go to the host; the first slots of a frame wait for the rest.
void SbPlayback::flush() {
    const uint32_t frame_bytes = transfer_.bytes_per_slot * transfer_.slots_per_frame;
    const size_t whole = pending_.size() / frame_bytes * frame_bytes;
    if (whole == 0 || !active_) return;
    bus_.emit({AudioSource::sound_blaster, transfer_.heard, clock_.start_ps(),
               pending_first_slot_ / transfer_.slots_per_frame, std::span<const uint8_t>(pending_.data(), whole)});
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    pending_first_slot_ += whole / transfer_.bytes_per_slot;
}

}  // namespace pc
