/*
 * Carries stereo frames between two threads through a circular buffer. Both indices count frames
 * since the start and are masked only to find a slot, so a full ring (difference equal to the
 * capacity) differs from an empty one (zero). Frames that do not fit are left to the caller, who
 * sees the count returned.
 */
#include "host/audio/audio_ring.h"

#include <algorithm>
#include <bit>

namespace host {

// Rounded up to a power of two so that the mask works: 1000 frames become 1024, mask 1023.
AudioRing::AudioRing(size_t capacity_frames) : mask_(std::bit_ceil(std::max<size_t>(capacity_frames, 2)) - 1) {
    samples_.resize(2 * (mask_ + 1));
}

size_t AudioRing::frames_ready() const {
    return static_cast<size_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

size_t AudioRing::write(std::span<const int16_t> stereo_frames) {
    const uint64_t w = written_.load(std::memory_order_relaxed);
    const uint64_t r = read_.load(std::memory_order_acquire);
    const size_t room = capacity_frames() - static_cast<size_t>(w - r);
    const size_t frames = std::min(room, stereo_frames.size() / 2);
    for (size_t i = 0; i < frames; ++i) {
        const size_t at = 2 * ((w + i) & mask_);
        samples_[at] = stereo_frames[2 * i];
        samples_[at + 1] = stereo_frames[2 * i + 1];
    }
    // Released after the copy, so a reader that sees the new count also sees the samples.
    written_.store(w + frames, std::memory_order_release);
    return frames;
}

size_t AudioRing::read(std::span<int16_t> out) {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    const uint64_t w = written_.load(std::memory_order_acquire);
    const size_t frames = std::min(static_cast<size_t>(w - r), out.size() / 2);
    for (size_t i = 0; i < frames; ++i) {
        const size_t at = 2 * ((r + i) & mask_);
        out[2 * i] = samples_[at];
        out[2 * i + 1] = samples_[at + 1];
    }
    // Moved only once the frames are copied out, as the writer may then overwrite their slots.
    read_.store(r + frames, std::memory_order_release);
    return frames;
}

}  // namespace host
