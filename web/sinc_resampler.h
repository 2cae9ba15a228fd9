#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace web {

// The page's resampler, for a build that has no libsamplerate: one stream of
// stereo frames through a Kaiser-windowed sinc low-pass to the output rate,
// images more than 80 dB down. As the native host's, its output stands at
// the input's own times (output frame j at j / output rate from input frame
// 0), it keeps back at most 4 ms of input for its filter's look-ahead, and
// the same input gives the same output however it is cut into pieces.
class SincResampler {
public:
    SincResampler(double input_rate_hz, double output_rate_hz);

    // Takes stereo frames (left, right, ...) and appends the output they complete to `out`.
    void push(std::span<const float> stereo, std::vector<float>& out);
    // The input has ended: the rest of the output, up to the input's last frame.
    void finish(std::vector<float>& out);

private:
    void make(bool ended, std::vector<float>& out);

    int half_width_;            // input frames on each side of an output frame that the filter reaches
    std::vector<float> table_;  // the filter at phases_ steps a frame, from -half_width_ to half_width_
    double step_;               // input frames per output frame
    std::vector<float> input_;  // stereo, input frame base_ on
    uint64_t base_ = 0;
    uint64_t frames_ = 0;  // input frames taken
    uint64_t next_ = 0;    // the output frame made next
    std::vector<float> weights_;
};

}  // namespace web
