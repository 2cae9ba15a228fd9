/*
 * Keeps the list of uploaded samples and the one running card driver, and passes the program's
 * requests on to that driver. An upload decodes the data in place, lists the sample and then
 * offers it to the card; only a listed sample can be played as an effect or read through the
 * sample source given to the driver. Stopping drops both the driver and the list, so samples must
 * be uploaded again after a new start.
 */
#include "soundkit/kit.h"

#include <algorithm>
#include <utility>

#include "pc/pc.h"
#include "soundkit/records.h"

namespace soundkit {

// This reads the kit's m_, so m_ must stay declared before held_ in the class.
Kit::HeldSamples::HeldSamples(Kit& kit) : kit_(kit), memory_(kit.m_.memory()) {}

std::span<const int8_t> Kit::HeldSamples::samples(pc::FarPtr record) {
    // Looked up on every call, so a freed sample yields an empty span from then on.
    return kit_.holds(record) ? memory_.samples(record) : std::span<const int8_t>{};
}

int Kit::start(const CardSettings& settings) {
    // Checked before the driver is made, because making one already starts the card.
    if (started()) return 1;
    return start(make_card_driver(m_, settings, held_));
}

int Kit::start(std::unique_ptr<CardDriver> driver) {
    if (started() || driver == nullptr) return 1;
    driver_ = std::move(driver);
    return 0;
}

int Kit::stop() {
    if (!started()) return 1;
    // The driver must take its interrupt handlers out while it still exists.
    driver_->stop(m_);
    driver_.reset();
    samples_.clear();
    return 0;
}

bool Kit::holds(pc::FarPtr sample) const {
    return !sample.is_null() && std::find(samples_.begin(), samples_.end(), sample) != samples_.end();
}

void Kit::setup_voices(int count, int amplification) {
    if (Music* music = this->music()) {
        music->voices().set_voice_limit(count);
        music->voices().set_amplification(amplification);
    }
}

void Kit::set_music_volume(int volume) {
    if (Music* music = this->music()) music->voices().set_master_volume(VoiceGroup::music, volume);
}

int Kit::play_music(pc::FarPtr module) {
    if (!started() || module.is_null()) return 1;
    // The engine has to start the module itself where there is one, because it also resets its
    // tick clock.
    if (Engine* engine = driver_->engine()) return engine->play_music(module) ? 0 : 1;
    Music* music = this->music();
    // A started driver without music accepts the module and plays nothing.
    if (music == nullptr) return 0;
    return music->play(module) ? 0 : 1;
}

void Kit::stop_music() {
    if (Music* music = this->music()) music->stop();
}

int Kit::play_sample(int voice, pc::FarPtr sample) {
    if (!started() || voice < 0 || voice >= voice_count || !holds(sample)) return 1;
    if (Music* music = this->music()) music->play_effect(voice, sample);
    return 0;
}

MemoryType Kit::memory_type() const { return started() ? driver_->memory_type() : MemoryType::not_started; }

bool Kit::decode_in_place(pc::FarPtr sample) {
    pc::Memory& memory = m_.memory();
    const uint32_t length = memory.read32(sample + sample_record::length);
    if (length == 0) return true;
    // Offset FFF0h with a length of 16 just fits; 17 would run past the segment and is refused.
    const pc::FarPtr data = memory.read_far(sample + sample_record::sample_data);
    // The data must lie in plain RAM inside its own segment, as a far pointer reaches it.
    if (data.is_null() || data.offset() + uint64_t{length} > 0x10000 ||
        data.linear() + uint64_t{length} > pc::memory_map::video_window_first) {
        return false;
    }
    const std::span<uint8_t> bytes = memory.ram(data, length);
    const uint16_t flags = memory.read16(sample + sample_record::flags);
    if (flags & sample_record::flag_delta) {
        // Each byte is the difference from the one before, modulo 256: 1, 2, 255 becomes 1, 3, 2.
        uint8_t sum = 0;
        for (uint8_t& b : bytes) b = sum = static_cast<uint8_t>(sum + b);
    }
    if (!(flags & sample_record::flag_signed)) {
        // Flipping the top bit moves the unsigned middle 80h to 0 and FFh to 127.
        for (uint8_t& b : bytes) b ^= 0x80;
    }
    return true;
}

int Kit::upload_sample(pc::FarPtr sample) {
    if (!started() || sample.is_null() || !decode_in_place(sample)) return 1;
    // Held before the card takes it, so that the card can read the data through the kit.
    const bool new_sample = !holds(sample);
    if (new_sample) samples_.push_back(sample);
    if (!driver_->take_sample(m_, sample)) {
        // Only an entry added by this call is taken back; a sample held before stays listed.
        if (new_sample) samples_.pop_back();
        return 1;
    }
    return 0;
}

int Kit::free_sample(pc::FarPtr sample) {
    const auto it = std::find(samples_.begin(), samples_.end(), sample);
    if (!started() || it == samples_.end()) return 1;
    // The voices let go of the data before the card does, so nothing goes on playing from it.
    if (Music* music = this->music()) music->voices().forget(sample);
    driver_->release_sample(m_, sample);
    samples_.erase(it);
    return 0;
}

}  // namespace soundkit
