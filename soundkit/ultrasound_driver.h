#pragma once

#include <cstdint>

#include "soundkit/card_driver.h"
#include "soundkit/irq_line.h"
#include "soundkit/music.h"
#include "soundkit/ultrasound_memory.h"
#include "soundkit/ultrasound_ports.h"
#include "soundkit/ultrasound_voices.h"

namespace soundkit {

// The kit's driver for the Gravis Ultrasound: samples are copied into the
// card's memory through its ports as they are uploaded (memory type 2), the
// card's voices play them and mix on the card, and the player's ticks come
// from the card's timer 1, interrupting on the card's line every 2 ms: each
// tick runs at the interrupt nearest to its time, within 1 ms of it, and
// no time is lost between ticks.
class UltrasoundDriver final : public CardDriver {
public:
    static constexpr int timer_units = 25;  // of 80 us
    static constexpr int64_t timer_period_ps = timer_units * 80 * 1'000'000ll;

    UltrasoundDriver(pc::Cpu& m, const CardSettings& settings);

    // Finds the card by writing and reading back its memory at the port, then starts it.
    bool start(pc::Cpu& m);

    MemoryType memory_type() const override { return MemoryType::own_copy; }
    bool take_sample(pc::Cpu& m, pc::FarPtr sample) override;
    void release_sample(pc::Cpu& m, pc::FarPtr sample) override;
    void stop(pc::Cpu& m) override;
    Music* music() override { return &music_; }

private:
    bool probe();
    uint32_t measure_memory();
    void interrupt();
    void timer_expired();
    int64_t tick_length_ps();

    pc::Cpu& m_;
    CardSettings settings_;
    UltrasoundPorts ports_;
    UltrasoundMemory memory_;
    UltrasoundVoices voices_;
    Music music_;
    IrqLine irq_;
    int64_t until_tick_ps_ = 0;
    int64_t tick_remainder_ = 0;
    bool ticking_ = false;  // the music was playing at the last timer interrupt
    bool running_ = false;
};

}  // namespace soundkit
