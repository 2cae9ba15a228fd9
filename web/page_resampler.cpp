#include "host/audio/resampler.h"
#include "web/sinc_resampler.h"

// The page's build has no libsamplerate: the host's resampler is the page's own.
namespace host {

struct Resampler::State {
    web::SincResampler converter;
};

Resampler::Resampler(double input_rate_hz, double output_rate_hz)
    : state_(new State{web::SincResampler(input_rate_hz, output_rate_hz)}) {}

Resampler::~Resampler() = default;
Resampler::Resampler(Resampler&& other) noexcept = default;
Resampler& Resampler::operator=(Resampler&& other) noexcept = default;

void Resampler::push(std::span<const float> stereo, std::vector<float>& out) {
    if (state_) state_->converter.push(stereo, out);
}

void Resampler::finish(std::vector<float>& out) {
    if (state_) state_->converter.finish(out);
}

}  // namespace host
