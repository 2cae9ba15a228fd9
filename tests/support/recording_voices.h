/*
 * Stands in for a real voice output so that tests can check what a player asked for. Each call
 * overwrites the matching field of one voice, while starts are also appended to a list that
 * outlasts later changes. Voice numbers index the array unchecked, so they must lie below
 * voice_count.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "soundkit/voices.h"

namespace test {

// A voice sink that keeps what it is told: the state of each voice, and
// every start and loop change in order.
class RecordingVoices final : public soundkit::VoiceSink {
public:
    struct Voice {
        int32_t period = 0;
        uint32_t clock_hz = 0;
        int volume = 0;
        uint8_t balance = 0;
        soundkit::SampleSpan loop;
        // Also false for a voice that was never started; `starts` tells the two apart.
        bool stopped = false;
    };
    struct Start {
        int voice;
        soundkit::VoiceGroup group;
        soundkit::SampleSpan first;
        soundkit::SampleSpan loop;
    };

    // Period, volume and balance keep their earlier values, whether set before or after the last
    // start.
    void start(int voice, soundkit::VoiceGroup group, const soundkit::SampleSpan& first,
               const soundkit::SampleSpan& loop) override {
        starts.push_back({voice, group, first, loop});
        voices[static_cast<size_t>(voice)].loop = loop;
        voices[static_cast<size_t>(voice)].stopped = false;
    }
    // The entry in `starts` keeps the loop its voice began with.
    void set_loop(int voice, const soundkit::SampleSpan& loop) override {
        voices[static_cast<size_t>(voice)].loop = loop;
    }
    void set_period(int voice, int32_t period, uint32_t clock_hz) override {
        voices[static_cast<size_t>(voice)].period = period;
        voices[static_cast<size_t>(voice)].clock_hz = clock_hz;
    }
    void set_volume(int voice, int volume) override { voices[static_cast<size_t>(voice)].volume = volume; }
    void set_balance(int voice, uint8_t balance) override { voices[static_cast<size_t>(voice)].balance = balance; }
    void stop(int voice) override { voices[static_cast<size_t>(voice)].stopped = true; }

    std::array<Voice, soundkit::voice_count> voices{};
    std::vector<Start> starts;
};

}  // namespace test
