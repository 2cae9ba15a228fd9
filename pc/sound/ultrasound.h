#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/core/device_context.h"
#include "pc/core/sample_clock.h"
#include "pc/sound/sound_cards.h"
#include "pc/sound/ultrasound_voice.h"

namespace pc {

// A Gravis Ultrasound with 1 MiB of sample memory, at its base port 2X0h:
// mix control at 2X0h, interrupt status at 2X6h, the timer registers at
// 2X8h/2X9h; voice select at 3X2h, register select at 3X3h, the selected
// register's data at 3X4h (low byte, or the whole word) and 3X5h (high
// byte, or an 8-bit register), and the memory byte at the address of
// registers 43h/44h at 3X7h.
//
// The GF1 mixes its active voices itself (register 0Eh: 14 to 32) into
// signed 16-bit stereo, one frame every active voice x 16 cycles of its
// 9.8784 MHz clock: 44100 Hz with 14 voices, 19293.75 Hz with 32. It sounds
// while register 4Ch has it running with its DAC on and 2X0h's bit 1 leaves
// the output on. Its two timers (80 us and 320 us steps, registers 45h-47h,
// started through 2X8h/2X9h) interrupt on its jumpered line while enabled;
// clearing a timer's enable bit in 45h acknowledges it. The card's DMA
// channel and the latches at 2XBh are not used: memory is written through
// the ports, and the card keeps the line it is wired to.
class Ultrasound final : public PortDevice, public TimedDevice, public AudioProducer {
public:
    static constexpr uint32_t memory_bytes = 1u << 20;
    static constexpr uint64_t clock_hz = 9'878'400;
    static constexpr int min_active_voices = 14;
    static constexpr int voice_count = 32;

    Ultrasound(const DeviceContext& context, const CardWiring& wiring);
    ~Ultrasound() override;
    Ultrasound(const Ultrasound&) = delete;
    Ultrasound& operator=(const Ultrasound&) = delete;

    const CardWiring& wiring() const { return wiring_; }
    int active_voices() const { return active_voices_; }
    SampleRate output_rate() const { return {clock_hz, 16u * static_cast<uint64_t>(active_voices_)}; }
    bool sounding() const;
    const UltrasoundVoice& voice(int index) const { return voices_[static_cast<size_t>(index)]; }
    std::span<const uint8_t> memory() const { return memory_; }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    int64_t next_change_ps(uint16_t port, int64_t now_ps) override;

    int64_t next_event_ps() const override;
    void run_event(int64_t now_ps) override;
    void play_until(int64_t until_ps) override;

private:
    struct Timer {
        uint8_t count = 0;
        bool running = false;
        int64_t started_ps = 0;
        int64_t expiries = 0;  // since it started
        int64_t step_ps = 0;
        int64_t next_ps() const;
    };

    uint8_t read_register(bool high_byte);
    void write_register(uint8_t value, bool high_byte);
    void commit(uint8_t index, uint16_t value);
    void commit_voice(UltrasoundVoice& v, uint8_t index, uint16_t value);
    uint16_t voice_register(const UltrasoundVoice& v, uint8_t index) const;
    bool eight_bit_register(uint8_t index) const;
    void reset_gf1();
    void restart_output();
    void write_timer_data(uint8_t value);
    void set_timer_enables(uint8_t value);
    void raise(uint8_t status_bit);
    uint32_t memory_address() const { return dram_address_ & (memory_bytes - 1); }
    void flush();

    PortBus& bus_;
    Timeline& timeline_;
    InterruptLines& irqs_;
    AudioBus& audio_;
    CardWiring wiring_;
    std::vector<uint8_t> memory_;
    std::array<UltrasoundVoice, voice_count> voices_{};
    uint8_t mix_control_ = 0x0B;  // bit 1 set: output off
    uint8_t selected_voice_ = 0;
    uint8_t selected_register_ = 0;
    uint8_t data_low_ = 0;
    uint8_t reset_ = 0;  // register 4Ch: bit 0 run, bit 1 DAC, bit 2 interrupts
    int active_voices_ = min_active_voices;
    uint32_t dram_address_ = 0;
    uint8_t timer_control_ = 0;  // register 45h
    uint8_t adlib_index_ = 0;
    Timer timers_[2];
    uint8_t irq_status_ = 0;  // 2X6h
    uint8_t adlib_status_ = 0;
    std::array<uint8_t, 256> kept_{};  // registers stored but not acted on
    SampleClock output_clock_;
    uint64_t next_frame_ = 0;
    bool output_running_ = false;
    std::vector<uint8_t> pending_;
    uint64_t pending_first_ = 0;
};

}  // namespace pc
