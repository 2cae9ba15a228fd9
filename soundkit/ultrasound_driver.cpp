#include "soundkit/ultrasound_driver.h"

#include <algorithm>
#include <vector>

#include "pc/pc.h"
#include "soundkit/records.h"
#include "soundkit/sample_source.h"

namespace soundkit {

namespace {
constexpr uint8_t reset_hold = 0x00;
constexpr uint8_t reset_run = 0x01;
constexpr uint8_t reset_run_dac_irqs = 0x07;
constexpr uint8_t mix_output_on = 0x09;  // line in off, line out on, latches enabled
constexpr uint8_t mix_output_off = 0x0B;
constexpr uint32_t bank_bytes = 256 * 1024;
constexpr int max_banks = 4;
constexpr uint8_t timer1_run = 0x01;
constexpr int64_t tick_clock_ps = 2'500'000'000'000;  // a tick lasts this / tempo: 2 x tempo / 5 ticks a second
}  // namespace

UltrasoundDriver::UltrasoundDriver(pc::Cpu& m, const CardSettings& settings)
    : m_(m), settings_(settings), ports_(m, settings.io_port), voices_(ports_, memory_), music_(m.memory(), voices_) {}

bool UltrasoundDriver::probe() {
    ports_.write8(UltrasoundPorts::reset, reset_hold);
    ports_.write8(UltrasoundPorts::reset, reset_run);
    ports_.poke(0, 0xAA);
    ports_.poke(1, 0x55);
    return ports_.peek(0) == 0xAA && ports_.peek(1) == 0x55;
}

// Each 256 KiB bank that keeps a mark of its own is fitted; a smaller card
// would show the marks of the higher banks in the lower ones.
uint32_t UltrasoundDriver::measure_memory() {
    for (int bank = 0; bank < max_banks; ++bank) ports_.poke(bank * bank_bytes, static_cast<uint8_t>(0xA0 + bank));
    int banks = 0;
    while (banks < max_banks && ports_.peek(banks * bank_bytes) == 0xA0 + banks) ++banks;
    return banks * bank_bytes;
}

bool UltrasoundDriver::start(pc::Cpu& m) {
    if (!IrqLine::valid(settings_.irq) || !probe()) return false;
    memory_.set_size(measure_memory());
    voices_.reset();
    ports_.set_mix_control(mix_output_on);
    ports_.write8(UltrasoundPorts::reset, reset_run_dac_irqs);
    irq_.hook(m, settings_.irq, m.program_routine("soundkit ultrasound interrupt", [this] { interrupt(); }));
    ports_.write8(UltrasoundPorts::timer1_count, static_cast<uint8_t>(256 - timer_units));
    ports_.write8(UltrasoundPorts::timer_enable, UltrasoundPorts::timer1_bit);
    ports_.run_timers(timer1_run);
    running_ = true;
    return true;
}

bool UltrasoundDriver::take_sample(pc::Cpu& m, pc::FarPtr sample) {
    const std::span<const int8_t> data = FarMemorySamples(m.memory()).samples(sample);
    if (data.empty()) return m.memory().read32(sample + sample_record::length) == 0;
    const auto address = memory_.place(sample, static_cast<uint32_t>(data.size()));
    if (!address) return false;
    std::vector<uint8_t> bytes(data.begin(), data.end());
    // The byte after the data, which the card's interpolation reaches: where a loop goes on, or silence.
    const uint16_t flags = m.memory().read16(sample + sample_record::flags);
    const uint32_t loop_start = m.memory().read32(sample + sample_record::loop_start);
    bytes.push_back((flags & sample_record::flag_looped) && loop_start < bytes.size() ? bytes[loop_start] : 0);
    ports_.write_memory(*address, bytes);
    return true;
}

void UltrasoundDriver::release_sample(pc::Cpu&, pc::FarPtr sample) { memory_.release(sample); }

int64_t UltrasoundDriver::tick_length_ps() {
    const int64_t tempo = std::max(music_.tempo(), 1);
    const int64_t whole = tick_clock_ps + tick_remainder_;
    tick_remainder_ = whole % tempo;
    return whole / tempo;
}

// A timer period has passed: the ticks due by then run.
void UltrasoundDriver::timer_expired() {
    if (!music_.playing()) {
        ticking_ = false;
        return;
    }
    if (ticking_) {
        until_tick_ps_ -= timer_period_ps;
    } else {  // the music has just started: its first tick is now
        ticking_ = true;
        until_tick_ps_ = 0;
        tick_remainder_ = 0;
    }
    while (until_tick_ps_ <= timer_period_ps / 2) {
        music_.tick();
        until_tick_ps_ += tick_length_ps();
    }
}

void UltrasoundDriver::interrupt() {
    if (ports_.irq_status() & UltrasoundPorts::timer1_bit) {
        // Clearing the timer's enable bit acknowledges it.
        ports_.write8(UltrasoundPorts::timer_enable, 0);
        ports_.write8(UltrasoundPorts::timer_enable, UltrasoundPorts::timer1_bit);
        if (running_) timer_expired();
    }
    irq_.end_of_interrupt(m_);
}

void UltrasoundDriver::stop(pc::Cpu& m) {
    running_ = false;
    ports_.run_timers(0);
    ports_.write8(UltrasoundPorts::timer_enable, 0);
    voices_.reset();
    ports_.write8(UltrasoundPorts::reset, reset_hold);
    ports_.set_mix_control(mix_output_off);
    irq_.release(m);
}

}  // namespace soundkit
