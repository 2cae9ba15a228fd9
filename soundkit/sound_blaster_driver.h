#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "soundkit/card_driver.h"
#include "soundkit/engine.h"
#include "soundkit/irq_line.h"

namespace soundkit {

// The kit's driver for the Sound Blaster family: the kit mixes in software
// into a DMA buffer of two halves in its data segment, which the card plays
// round and round by auto-initialised DMA. The card interrupts as it ends
// each half, and the kit's interrupt handler mixes the next frames into the
// half just played. The mixer runs at the rate the card really plays, which
// for all but the 16 is 1 000 000 / (256 - time constant) bytes a second.
//
// Type 1 plays 8-bit mono in normal DMA mode (a 2.0 DSP or later, up to tc
// D4h), type 2 the same in high-speed mode, type 3 8-bit stereo on a Pro
// (left and right bytes in turn, the card at twice the rate, high-speed),
// type 4 16-bit stereo on a 16 at the rate itself.
class SoundBlasterDriver final : public CardDriver {
public:
    SoundBlasterDriver(pc::Cpu& m, const CardSettings& settings, SampleSource& samples);

    // Resets the DSP and starts the transfer; false when no DSP of the kind
    // answers at the port, or the settings cannot be played.
    bool start(pc::Cpu& m);

    MemoryType memory_type() const override { return MemoryType::host; }
    bool take_sample(pc::Cpu&, pc::FarPtr) override { return true; }
    void release_sample(pc::Cpu&, pc::FarPtr) override {}
    void stop(pc::Cpu& m) override;
    Music* music() override { return &engine_->music(); }
    Engine* engine() override { return engine_.get(); }

    uint32_t mix_rate_hz() const { return rate_hz_; }

private:
    enum class Format : uint8_t { unsigned8_mono, unsigned8_stereo, signed16_stereo };

    bool choose_rate();
    uint32_t bytes_per_frame() const;
    bool reset_dsp();
    bool write_dsp(uint8_t value);
    std::optional<uint8_t> read_dsp();
    void program_dma();
    bool start_dsp();
    void fill_half(int half);
    void interrupt();

    pc::Cpu& m_;
    CardSettings settings_;
    SampleSource& samples_;
    Format format_ = Format::unsigned8_mono;
    uint8_t time_constant_ = 0;
    uint32_t rate_hz_ = 0;  // frames a second, as the card plays them
    uint32_t half_frames_ = 0;
    pc::FarPtr buffer_;
    std::unique_ptr<Engine> engine_;
    IrqLine irq_;
    int next_half_ = 0;
    bool running_ = false;
    std::vector<int32_t> mixed_;  // one half, as the mixer adds it up
    std::vector<int16_t> words_;  // one half of 16-bit output
};

}  // namespace soundkit
