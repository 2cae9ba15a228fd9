#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "pc/core/audio.h"
#include "pc/sound/sound_cards.h"

namespace pc {

class SoundBlaster;

// The digital sound processor of a Sound Blaster: reset at base + 6, data
// read at base + 0Ah, commands and their arguments written at base + 0Ch.
// It answers a reset with AAh once it is up again, about 100 us after the
// reset line falls. Commands of a later DSP than the card's are ignored.
//
// Rates: the time constant (40h) gives 1 000 000 / (256 - tc) bytes a second
// on every model, and a normal-mode transfer of the 2.0 and the Pro goes no
// faster than tc D4h (22727 Hz), a high-speed one no faster than tc EAh
// (45454 Hz). The 16 takes a rate in hertz as well (41h, 5000 to 45000 Hz)
// and its 16-bit commands use whichever of the two came last. Once a
// high-speed transfer has started, only a reset stops it. The speaker
// commands (D1h, D3h) let the 2.0's and the Pro's output through or hold it
// back; the 16 plays whichever was given, and only reports the setting.
class SbDsp {
public:
    static constexpr int64_t reset_answer_delay_ps = 100 * 1'000'000;  // 100 us
    static constexpr uint8_t reset_answer = 0xAA;

    SbDsp(SoundBlaster& card, SoundBlasterModel model);

    void write_reset(uint8_t value, int64_t now_ps);
    void write(uint8_t value, int64_t now_ps);
    bool data_ready(int64_t now_ps) const;
    uint8_t read_data(int64_t now_ps);
    // When the byte waiting in the output becomes readable; now_ps when nothing waits for its time.
    int64_t data_ready_ps(int64_t now_ps) const;

    bool speaker_on() const { return speaker_on_; }
    SampleRate rate() const { return rate_; }

private:
    struct Version {
        uint8_t major;
        uint8_t minor;
    };

    static Version version_of(SoundBlasterModel model);
    int argument_count(uint8_t command) const;
    bool known(uint8_t command) const;
    void execute(int64_t now_ps);
    void start_legacy(uint8_t command, int64_t now_ps);
    void start_sb16(int64_t now_ps);
    void pause_or_continue(uint8_t command, int64_t now_ps);
    void reply(uint8_t byte) { output_.push_back(byte); }

    SoundBlaster& card_;
    SoundBlasterModel model_;
    Version version_;
    bool in_reset_ = false;
    bool high_speed_ = false;
    std::deque<uint8_t> output_;
    int64_t output_ready_ps_ = 0;  // the reset answer waits for the DSP to come up
    uint8_t last_read_ = 0xFF;
    uint8_t command_ = 0;
    bool have_command_ = false;
    std::vector<uint8_t> arguments_;
    bool speaker_on_ = false;
    uint8_t time_constant_ = 0;
    SampleRate rate_{1'000'000, 256};  // what the last time constant or rate command gave
    bool rate_from_time_constant_ = true;
    uint16_t block_length_ = 0x07FF;  // bytes - 1, for the auto-initialised 8-bit transfers
};

}  // namespace pc
