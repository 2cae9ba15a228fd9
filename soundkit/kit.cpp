#include "soundkit/kit.h"

#include <algorithm>
#include <utility>

#include "pc/machine.h"
#include "soundkit/records.h"

namespace soundkit {

namespace {
constexpr uint32_t kept_output_seconds = 4;
constexpr size_t mix_block_frames = 1024;

size_t bytes_per_frame(SampleFormat format) {
    switch (format) {
    case SampleFormat::unsigned8_mono:
        return 1;
    case SampleFormat::unsigned8_stereo:
        return 2;
    case SampleFormat::signed16_stereo:
        return 4;
    }
    return 4;
}
}  // namespace

Kit::HeldSamples::HeldSamples(Kit& kit) : kit_(kit), memory_(kit.m_.memory()) {}

std::span<const int8_t> Kit::HeldSamples::samples(pc::FarPtr record) {
    return kit_.holds(record) ? memory_.samples(record) : std::span<const int8_t>{};
}

int Kit::start(std::unique_ptr<CardDriver> driver) {
    if (started() || driver == nullptr) return 1;
    driver_ = std::move(driver);
    const MixFormat format = driver_->mix_format();
    if (format.rate_hz != 0) engine_ = std::make_unique<Engine>(m_.memory(), held_, format.rate_hz);
    started_ps_ = m_.now_ps();
    frames_mixed_ = 0;
    output_.clear();
    return 0;
}

int Kit::stop() {
    if (!started()) return 1;
    engine_.reset();
    driver_->stop(m_);
    driver_.reset();
    samples_.clear();
    output_.clear();
    return 0;
}

bool Kit::holds(pc::FarPtr sample) const {
    return !sample.is_null() && std::find(samples_.begin(), samples_.end(), sample) != samples_.end();
}

void Kit::setup_voices(int count, int amplification) {
    if (!engine_) return;
    engine_->mixer().set_voice_limit(count);
    engine_->mixer().set_amplification(amplification);
}

void Kit::set_music_volume(int volume) {
    if (engine_) engine_->mixer().set_master_volume(VoiceGroup::music, volume);
}

int Kit::play_music(pc::FarPtr module) {
    if (!started() || module.is_null()) return 1;
    if (!engine_) return 0;
    return engine_->play_music(module) ? 0 : 1;
}

void Kit::stop_music() {
    if (engine_) engine_->stop_music();
}

int Kit::play_sample(int voice, pc::FarPtr sample) {
    if (!started() || voice < 0 || voice >= voice_count || !holds(sample)) return 1;
    if (engine_) engine_->play_effect(voice, sample);
    return 0;
}

uint64_t Kit::frames_due() const {
    // Whole seconds and the rest apart, so that hours of picoseconds times the rate stay in range.
    const int64_t elapsed_ps = std::max<int64_t>(m_.now_ps() - started_ps_, 0);
    const uint64_t rate = mix_format().rate_hz;
    const uint64_t seconds = static_cast<uint64_t>(elapsed_ps / pc::ps_per_second);
    const uint64_t rest_ps = static_cast<uint64_t>(elapsed_ps % pc::ps_per_second);
    return seconds * rate + rest_ps * rate / pc::ps_per_second;
}

void Kit::poll() {
    if (!engine_) return;
    std::vector<int32_t> mixed;
    for (uint64_t due = frames_due(); frames_mixed_ < due;) {
        const size_t frames = static_cast<size_t>(std::min<uint64_t>(due - frames_mixed_, mix_block_frames));
        mixed.resize(2 * frames);
        engine_->render(mixed);
        deliver(mixed);
        frames_mixed_ += frames;
    }
}

void Kit::deliver(std::span<const int32_t> mixed) {
    const MixFormat format = mix_format();
    const size_t frames = mixed.size() / 2;
    const size_t at = output_.size();
    output_.resize(at + frames * bytes_per_frame(format.format));
    uint8_t* out = output_.data() + at;
    switch (format.format) {
    case SampleFormat::unsigned8_mono:
        write_output<Unsigned8Mono>(mixed, out);
        break;
    case SampleFormat::unsigned8_stereo:
        write_output<Unsigned8Stereo>(mixed, out);
        break;
    case SampleFormat::signed16_stereo: {
        std::vector<int16_t> words(2 * frames);
        write_output<Signed16Stereo>(mixed, words.data());
        for (size_t i = 0; i < words.size(); ++i) {
            out[2 * i] = static_cast<uint8_t>(words[i]);
            out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(words[i]) >> 8);
        }
        break;
    }
    }
    const size_t kept = kept_output_seconds * format.rate_hz * bytes_per_frame(format.format);
    if (output_.size() > kept) output_.erase(output_.begin(), output_.end() - static_cast<std::ptrdiff_t>(kept));
}

std::vector<uint8_t> Kit::take_output() { return std::exchange(output_, {}); }

MemoryType Kit::memory_type() const { return started() ? driver_->memory_type() : MemoryType::not_started; }

bool Kit::decode_in_place(pc::FarPtr sample) {
    pc::Memory& memory = m_.memory();
    const uint32_t length = memory.read32(sample + sample_record::length);
    if (length == 0) return true;
    const pc::FarPtr data = memory.read_far(sample + sample_record::sample_data);
    // The data must lie in plain RAM inside its own segment, as a far pointer reaches it.
    if (data.is_null() || data.offset() + uint64_t{length} > 0x10000 ||
        data.linear() + uint64_t{length} > pc::memory_map::video_window_first) {
        return false;
    }
    const std::span<uint8_t> bytes = memory.ram(data, length);
    const uint16_t flags = memory.read16(sample + sample_record::flags);
    if (flags & sample_record::flag_delta) {
        uint8_t sum = 0;
        for (uint8_t& b : bytes) b = sum = static_cast<uint8_t>(sum + b);
    }
    if (!(flags & sample_record::flag_signed)) {
        for (uint8_t& b : bytes) b ^= 0x80;
    }
    return true;
}

int Kit::upload_sample(pc::FarPtr sample) {
    if (!started() || sample.is_null() || !decode_in_place(sample)) return 1;
    if (!driver_->take_sample(m_, sample)) return 1;
    if (std::find(samples_.begin(), samples_.end(), sample) == samples_.end()) samples_.push_back(sample);
    return 0;
}

int Kit::free_sample(pc::FarPtr sample) {
    const auto it = std::find(samples_.begin(), samples_.end(), sample);
    if (!started() || it == samples_.end()) return 1;
    if (engine_) engine_->mixer().forget(sample);
    driver_->release_sample(m_, sample);
    samples_.erase(it);
    return 0;
}

}  // namespace soundkit
