#include <utility>

#include "host/resampler.h"
#include "web/sinc_resampler.h"

// The page's build has no libsamplerate: the host's resampler is the page's
// own, behind the header's opaque state.
struct SRC_STATE_tag {
    web::SincResampler converter;
};

namespace host {

Resampler::Resampler(double input_rate_hz, double output_rate_hz)
    : state_(new SRC_STATE_tag{web::SincResampler(input_rate_hz, output_rate_hz)}),
      ratio_(output_rate_hz / input_rate_hz) {}

Resampler::~Resampler() { delete state_; }

Resampler::Resampler(Resampler&& other) noexcept : state_(std::exchange(other.state_, nullptr)), ratio_(other.ratio_) {}

Resampler& Resampler::operator=(Resampler&& other) noexcept {
    std::swap(state_, other.state_);
    ratio_ = other.ratio_;
    return *this;
}

void Resampler::push(std::span<const float> stereo, std::vector<float>& out) {
    if (state_ != nullptr) state_->converter.push(stereo, out);
}

void Resampler::finish(std::vector<float>& out) {
    if (state_ != nullptr) state_->converter.finish(out);
}

}  // namespace host
