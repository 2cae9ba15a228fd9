/*
 * Feeds interleaved stereo floats through a libsamplerate converter and appends what comes out to
 * the caller's vector. The converter keeps its filter history between calls, so pieces have to
 * arrive in order, with finish after the last push. A moved-from object has no state, and both
 * calls then do nothing.
 */
#include "host/audio/resampler.h"

#include <samplerate.h>

#include <stdexcept>
#include <string>

namespace host {

namespace {
// The medium sinc looks 47 input frames ahead, the fastest 20: below this rate
// the medium one's look-ahead would not fit into lookahead_ps.
constexpr double medium_from_hz = 11000;
}  // namespace

struct Resampler::State {
    SRC_STATE* converter;
    double ratio;

    ~State() { src_delete(converter); }
    void run(std::span<const float> stereo, bool last, std::vector<float>& out);
};

Resampler::Resampler(double input_rate_hz, double output_rate_hz) {
    int error = 0;
    const int type = input_rate_hz >= medium_from_hz ? SRC_SINC_MEDIUM_QUALITY : SRC_SINC_FASTEST;
    SRC_STATE* converter = src_new(type, 2, &error);
    if (converter == nullptr) throw std::runtime_error(std::string("resampler: ") + src_strerror(error));
    // The ratio is output over input: 22050 Hz to 48000 Hz gives about 2.177.
    state_.reset(new State{converter, output_rate_hz / input_rate_hz});
}

// Defaulted here and not in the header, because unique_ptr needs State complete to delete it.
Resampler::~Resampler() = default;
Resampler::Resampler(Resampler&& other) noexcept = default;
Resampler& Resampler::operator=(Resampler&& other) noexcept = default;

void Resampler::push(std::span<const float> stereo, std::vector<float>& out) {
    if (state_) state_->run(stereo, false, out);
}

void Resampler::finish(std::vector<float>& out) {
    if (state_) state_->run({}, true, out);
}

void Resampler::State::run(std::span<const float> stereo, bool last, std::vector<float>& out) {
    size_t at = 0;
    for (;;) {
        const size_t frames_left = (stereo.size() - at) / 2;
        // Room for what the remaining frames should yield, plus 64 for frames the filter had kept
        // back: 480 frames from 44100 to 48000 Hz get 522 + 64 = 586. The 64 also leaves room when
        // finishing, with no input at all.
        const size_t room = static_cast<size_t>(static_cast<double>(frames_left) * ratio) + 64;
        const size_t old_size = out.size();
        out.resize(old_size + 2 * room);
        SRC_DATA data{};
        data.data_in = stereo.data() + at;
        data.input_frames = static_cast<long>(frames_left);
        data.data_out = out.data() + old_size;
        data.output_frames = static_cast<long>(room);
        data.end_of_input = last ? 1 : 0;
        data.src_ratio = ratio;
        if (src_process(converter, &data) != 0) {
            // Takes back this pass's unwritten room; the output of earlier passes stays.
            out.resize(old_size);
            return;
        }
        out.resize(old_size + 2 * static_cast<size_t>(data.output_frames_gen));
        at += 2 * static_cast<size_t>(data.input_frames_used);
        const bool input_done = at >= stereo.size();
        const bool room_left = static_cast<size_t>(data.output_frames_gen) < room;
        // A filled room may mean more is waiting, so another pass is made. When finishing, passes
        // go on until one gives nothing, for only then is the filter's tail out.
        if (input_done && room_left && (!last || data.output_frames_gen == 0)) return;
    }
}

}  // namespace host
