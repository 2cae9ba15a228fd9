#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace host {

// One stream of stereo frames from its own rate to the host's, through
// libsamplerate's band-limited sinc converter: images and aliasing more than
// 90 dB down. Its output stands at the input's own times (frame j of the
// output at j / output rate from the input's frame 0); it keeps back the
// look-ahead its filter needs, at most `lookahead_frames` output frames.
// The same input gives the same output however it is cut into pieces, on
// any machine: plain single-threaded C, with no processor-dependent paths.
class Resampler {
public:
    // How far the newest output lags the newest input, at most, at any input rate.
    static constexpr int64_t lookahead_ps = 4'500'000'000;  // 4.5 ms

    Resampler(double input_rate_hz, double output_rate_hz);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    Resampler(Resampler&& other) noexcept;
    Resampler& operator=(Resampler&& other) noexcept;

    // Takes stereo frames (left, right, ... in 16-bit steps) and appends what
    // output they complete to `out`.
    void push(std::span<const float> stereo, std::vector<float>& out);
    // The input has ended: the rest of the output.
    void finish(std::vector<float>& out);

private:
    // The converter, as the file that builds this class has it (a build without libsamplerate brings its own).
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace host
