#include "host/audio/speed_stretch.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

#include "host/base/audio_rate.h"

namespace host {

namespace {
constexpr unsigned out_block_frames = 4096;
constexpr int sequence_ms = 40;
constexpr int seek_window_ms = 15;
constexpr int overlap_ms = 8;
}  // namespace

SpeedStretch::SpeedStretch(Sink sink, std::function<void(size_t frames)> hold_more)
    : sink_(std::move(sink)), hold_more_(std::move(hold_more)), stretch_(std::make_unique<soundtouch::SoundTouch>()) {
    stretch_->setSampleRate(mix_rate_hz);
    stretch_->setChannels(2);
    // Short sequences, so that the stretch hands its sound on in pieces the device's ring can bridge at 1/4.
    stretch_->setSetting(SETTING_SEQUENCE_MS, sequence_ms);
    stretch_->setSetting(SETTING_SEEKWINDOW_MS, seek_window_ms);
    stretch_->setSetting(SETTING_OVERLAP_MS, overlap_ms);
    out_.resize(2 * out_block_frames);
}

SpeedStretch::~SpeedStretch() = default;

// From normal speed (or silence) the stretch starts afresh, and the device is given its latency's worth of
// silence rather than running dry while the stretch fills; between stretched speeds it goes on at the new one.
void SpeedStretch::change_to(double speed) {
    const bool was_stretched = stretched(playing_at_);
    playing_at_ = speed;
    owed_frames_ = 0;
    stretch_->setTempo(speed);
    hold_more_(stretched(speed) ? static_cast<size_t>(mix_rate_hz) * (sequence_ms - overlap_ms) / 1000 : 0);
    if (stretched(speed) && !was_stretched) {
        stretch_->clear();
        heard_.assign(2 * static_cast<size_t>(stretch_->getSetting(SETTING_INITIAL_LATENCY)), 0);
        sink_(heard_);
    }
}

bool SpeedStretch::stretched(double speed) { return speed != 1 && speed >= slowest_heard && speed <= fastest_heard; }

void SpeedStretch::play(std::span<const int16_t> stereo_frames) {
    const double speed = speed_.load(std::memory_order_relaxed);
    if (speed != playing_at_) change_to(speed);
    if (speed == 1) {
        sink_(stereo_frames);
        return;
    }
    const size_t frames = stereo_frames.size() / 2;
    if (speed < slowest_heard || speed > fastest_heard) {
        owed_frames_ += static_cast<double>(frames) / speed;
        const auto whole = static_cast<size_t>(owed_frames_);
        owed_frames_ -= static_cast<double>(whole);
        heard_.assign(2 * whole, 0);
        if (whole > 0) sink_(heard_);
        return;
    }
    in_.resize(stereo_frames.size());
    std::transform(stereo_frames.begin(), stereo_frames.end(), in_.begin(),
                   [](int16_t s) { return static_cast<float>(s) / 32768.0f; });
    stretch_->putSamples(in_.data(), static_cast<unsigned>(frames));
    for (unsigned got; (got = stretch_->receiveSamples(out_.data(), out_block_frames)) > 0;) {
        heard_.resize(2 * got);
        for (size_t i = 0; i < heard_.size(); ++i) {
            heard_[i] = static_cast<int16_t>(std::lround(std::clamp(out_[i] * 32768.0f, -32768.0f, 32767.0f)));
        }
        sink_(heard_);
    }
}

}  // namespace host
