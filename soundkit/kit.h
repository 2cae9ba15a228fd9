#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "pc/pc.h"
#include "soundkit/card_driver.h"
#include "soundkit/engine.h"
#include "soundkit/sample_source.h"

namespace soundkit {

// The sound kit's state on one machine, reached through
// `m.library<soundkit::Kit>()`; the sound_kit_* operations are its
// program-facing side and shield it from interrupts.
class Kit {
public:
    explicit Kit(pc::Cpu& m) : m_(m) {}

    // Starts the kit with the card the settings name: non-zero when the
    // kit is running already or that card does not answer.
    int start(const CardSettings& settings);
    // Runs the kit on a started card driver (tests bring their own); non-zero
    // (and the driver dropped) when the kit is running already or there is no driver.
    int start(std::unique_ptr<CardDriver> driver);
    // Stops the card and forgets every sample; non-zero when not started.
    int stop();
    bool started() const { return driver_ != nullptr; }
    MemoryType memory_type() const;

    // Undoes the delta coding and makes the data signed, in place, then hands
    // the sample to the card. Non-zero when refused: kit not started, data
    // outside plain memory, or no room on the card.
    int upload_sample(pc::FarPtr sample);
    // Releases what the kit holds for the sample; non-zero when it holds nothing.
    int free_sample(pc::FarPtr sample);
    size_t samples_held() const { return samples_.size(); }
    bool holds(pc::FarPtr sample) const;

    // The music and the voices. Before start they are refused or do nothing;
    // with no sound they are accepted and nothing is heard.
    void setup_voices(int count, int amplification);
    void set_music_volume(int volume);
    int play_music(pc::FarPtr module);
    void stop_music();
    int play_sample(int voice, pc::FarPtr sample);

    // The player and mixer while the kit mixes in software, for tools and tests; null otherwise.
    Engine* engine() { return started() ? driver_->engine() : nullptr; }
    CardDriver* driver() { return driver_.get(); }

private:
    // The data of the samples the kit holds, where the card plays it from.
    class HeldSamples final : public SampleSource {
    public:
        explicit HeldSamples(Kit& kit);
        std::span<const int8_t> samples(pc::FarPtr record) override;

    private:
        Kit& kit_;
        FarMemorySamples memory_;
    };

    bool decode_in_place(pc::FarPtr sample);
    Music* music() { return started() ? driver_->music() : nullptr; }

    pc::Cpu& m_;
    HeldSamples held_{*this};
    std::unique_ptr<CardDriver> driver_;
    std::vector<pc::FarPtr> samples_;  // uploaded and not yet freed, in upload order
};

}  // namespace soundkit
