#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Stereo 16-bit frames from the machine's thread to the audio device's:
// one writer, one reader, no locks. Each side moves only its own index.
class AudioRing {
public:
    explicit AudioRing(size_t capacity_frames);

    // What fits of the frames; returns the frames written.
    size_t write(std::span<const int16_t> stereo_frames);
    // Up to out.size() / 2 frames; returns the frames read.
    size_t read(std::span<int16_t> out);
    size_t frames_ready() const;
    size_t capacity_frames() const { return mask_ + 1; }

private:
    std::vector<int16_t> samples_;
    size_t mask_;
    std::atomic<uint64_t> written_{0};  // frames, ever
    std::atomic<uint64_t> read_{0};
};

}  // namespace host
