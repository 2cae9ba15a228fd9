/*
 * Emulates a wavetable sound card on simulated time: port writes set up voices, timers and sample
 * memory, and the voices are mixed into 16-bit stereo. Registers are reached indirectly: a voice
 * and a register number are selected, then the data ports lead to commit or read_register. Mixing
 * is lazy: play_until produces the frames due since its last call, so code that changes or reads a
 * voice's registers calls it first. Frames are counted from the output clock's last restart, and a
 * change of rate or output state goes through restart_output. The timers run apart from this,
 * through next_event_ps and run_event.
 */
#include "pc/sound/ultrasound.h"

#include <algorithm>

namespace pc {

namespace {
// Offsets from the base port.
constexpr uint16_t mix_control_port = 0x000;
constexpr uint16_t irq_status_port = 0x006;
constexpr uint16_t timer_control_port = 0x008;
constexpr uint16_t timer_data_port = 0x009;
constexpr uint16_t irq_dma_latch_port = 0x00B;
constexpr uint16_t register_control_port = 0x00F;
constexpr uint16_t voice_select_port = 0x102;
constexpr uint16_t register_select_port = 0x103;
constexpr uint16_t data_low_port = 0x104;
constexpr uint16_t data_high_port = 0x105;
constexpr uint16_t dram_port = 0x107;

constexpr uint8_t output_off = 0x02;

// GF1 registers: 00h-0Dh the selected voice's (read at +80h), the rest global.
constexpr uint8_t voice_control = 0x00;
constexpr uint8_t frequency = 0x01;
constexpr uint8_t start_high = 0x02;
constexpr uint8_t start_low = 0x03;
constexpr uint8_t end_high = 0x04;
constexpr uint8_t end_low = 0x05;
constexpr uint8_t ramp_rate = 0x06;
constexpr uint8_t ramp_start = 0x07;
constexpr uint8_t ramp_end = 0x08;
constexpr uint8_t volume = 0x09;
constexpr uint8_t current_high = 0x0A;
constexpr uint8_t current_low = 0x0B;
constexpr uint8_t pan = 0x0C;
constexpr uint8_t ramp_control = 0x0D;
constexpr uint8_t active_voices_register = 0x0E;
constexpr uint8_t voice_irq_source = 0x0F;
constexpr uint8_t read_offset = 0x80;
constexpr uint8_t dram_low = 0x43;
constexpr uint8_t dram_high = 0x44;
constexpr uint8_t timer_enable = 0x45;
constexpr uint8_t timer1_count = 0x46;
constexpr uint8_t timer2_count = 0x47;
constexpr uint8_t reset_register = 0x4C;

constexpr uint8_t reset_run = 0x01;
constexpr uint8_t reset_dac = 0x02;
constexpr uint8_t reset_irqs = 0x04;

// Interrupt status bits at 2X6h, and the timers' enable bits in 45h.
constexpr uint8_t status_timer[2] = {0x04, 0x08};
constexpr uint8_t enable_timer[2] = {0x04, 0x08};
constexpr int64_t timer_step_ps[2] = {80 * ps_per_us, 320 * ps_per_us};
constexpr uint8_t adlib_timer_index = 0x04;
constexpr uint8_t adlib_expired[2] = {0x40, 0x20};

// Bounds one pass of play_until's loop; a longer gap takes several passes, which append to the
// same block.
constexpr uint64_t max_frames_at_once = 4096;
}  // namespace

Ultrasound::Ultrasound(const DeviceContext& context, const CardWiring& wiring)
    : bus_(context.ports),
      timeline_(context.timeline),
      irqs_(context.irqs),
      audio_(context.audio),
      wiring_(wiring),
      memory_(memory_bytes, 0) {
    const uint16_t base = wiring_.io_port;
    for (uint16_t offset : {mix_control_port, irq_status_port, timer_control_port, timer_data_port, irq_dma_latch_port,
                            register_control_port}) {
        bus_.attach(base + offset, base + offset, *this);
    }
    // One range covers 3X2h to 3X7h, which is 342h to 347h for base 240h. 3X6h lies inside it
    // without a case of its own, so it reads FFh and ignores writes.
    bus_.attach(base + voice_select_port, base + dram_port, *this);
    for (int i = 0; i < 2; ++i) timers_[i].step_ps = timer_step_ps[i];
    timeline_.add(*this);
    audio_.add(*this);
}

Ultrasound::~Ultrasound() {
    audio_.remove(*this);
    timeline_.remove(*this);
    bus_.detach(*this);
}

// Needs both the run and DAC bits, and the output-off bit clear. The initial values, 0 in reset_
// and 0Bh in mix_control_, keep the card silent until the program writes both registers.
bool Ultrasound::sounding() const {
    return (reset_ & (reset_run | reset_dac)) == (reset_run | reset_dac) && !(mix_control_ & output_off);
}

// --- ports -------------------------------------------------------------

uint8_t Ultrasound::read8(uint16_t port) {
    switch (port - wiring_.io_port) {
    case irq_status_port:
        return irq_status_;
    case timer_control_port:
        // Bit 7 is set when either timer has expired: timer 1 alone gives 40h | 80h = C0h.
        return static_cast<uint8_t>(adlib_status_ | (adlib_status_ != 0 ? 0x80 : 0));
    case voice_select_port:
        return selected_voice_;
    case register_select_port:
        return selected_register_;
    case data_low_port:
        play_until(timeline_.now_ps());  // where the voices are now
        return read_register(false);
    case data_high_port:
        play_until(timeline_.now_ps());
        return read_register(true);
    case dram_port:
        // The address does not advance with the access, here or on a write: the program sets 43h
        // or 44h again to reach another byte.
        return memory_[memory_address()];
    default:
        return 0xFF;
    }
}

void Ultrasound::write8(uint16_t port, uint8_t value) {
    switch (port - wiring_.io_port) {
    case mix_control_port:
        // Frames up to now are played under the old setting before the output switches.
        play_until(timeline_.now_ps());
        mix_control_ = value;
        restart_output();
        break;
    case timer_control_port:
        adlib_index_ = value;
        break;
    case timer_data_port:
        write_timer_data(value);
        break;
    case voice_select_port:
        // Five bits keep the number within 0 to 31, the bounds of voices_.
        selected_voice_ = value & 0x1F;
        break;
    case register_select_port:
        selected_register_ = value;
        break;
    case data_low_port:
        write_register(value, false);
        break;
    case data_high_port:
        write_register(value, true);
        break;
    case dram_port:
        memory_[memory_address()] = value;
        break;
    default:  // the latches and the register control: this card keeps its wiring
        break;
    }
    // A write can start, stop or retime a timer, so the timeline has to ask for the next event
    // again.
    timeline_.reschedule();
}

// A poll of the status waits for the timers; one of the data ports, for the voices' next frame.
int64_t Ultrasound::next_change_ps(uint16_t port, int64_t now_ps) {
    switch (port - wiring_.io_port) {
    case irq_status_port:
    case timer_control_port:
        return next_event_ps();
    case data_low_port:
    case data_high_port:
        // With the output stopped play_until moves no voice, so waiting would not change what
        // these ports read.
        if (!output_running_) return never_ps;
        return output_clock_.time_of(output_clock_.frames_before(now_ps)) + 1;  // once the next frame has played
    default:
        return now_ps;
    }
}

bool Ultrasound::eight_bit_register(uint8_t index) const {
    switch (index) {
    case voice_control:
    case ramp_rate:
    case ramp_start:
    case ramp_end:
    case pan:
    case ramp_control:
    case active_voices_register:
    case voice_irq_source:
    case dram_high:
    case timer_enable:
    case timer1_count:
    case timer2_count:
    case reset_register:
        return true;
    default:
        // Of the indexes not listed above, 41h and those from 44h up count as 8-bit; 42h, 43h and
        // the ones below 41h count as 16-bit.
        return index >= 0x41 && index != 0x42 && index != dram_low;
    }
}

// A 16-bit register takes effect with its high byte; an 8-bit one is written at 3X5h.
void Ultrasound::write_register(uint8_t value, bool high_byte) {
    const uint8_t index = selected_register_;
    if (!high_byte) {
        // The low byte only waits here; no register changes until the high byte arrives.
        data_low_ = value;
        return;
    }
    // With 2Ch waiting, a high byte of 01h commits 012Ch to a 16-bit register, but plain 01h to an
    // 8-bit one.
    commit(index, eight_bit_register(index) ? value : static_cast<uint16_t>(value << 8 | data_low_));
}

uint8_t Ultrasound::read_register(bool high_byte) {
    const uint8_t index = selected_register_;
    uint16_t value = 0;
    // Indexes 80h to 8Dh read the selected voice: 89h less 80h is 09h, its volume.
    if (index >= read_offset && index < read_offset + active_voices_register) {
        value = voice_register(voices_[selected_voice_], static_cast<uint8_t>(index - read_offset));
    } else if (index == read_offset + active_voices_register) {
        // The count is stored as itself but read back less one, under two set top bits: 14 voices
        // read as CDh.
        value = static_cast<uint8_t>(0xC0 | (active_voices_ - 1));
    } else if (index == read_offset + voice_irq_source) {
        value = 0xE0;  // no voice is waiting to interrupt
    } else if (index == reset_register) {
        value = reset_;
    } else if (index == timer_enable) {
        value = timer_control_;
    } else {
        value = kept_[index];
    }
    // Dropping bit 7 turns a read index into its write index, so 8Ch is judged as 0Ch, the pan. An
    // 8-bit register answers at the high port only; the low port gives FFh.
    if (eight_bit_register(static_cast<uint8_t>(index & ~read_offset)))
        return high_byte ? static_cast<uint8_t>(value) : 0xFF;
    return static_cast<uint8_t>(high_byte ? value >> 8 : value);
}

uint16_t Ultrasound::voice_register(const UltrasoundVoice& v, uint8_t index) const {
    switch (index) {
    case voice_control:
        return v.control;
    case frequency:
        return v.frequency;
    case start_high:
        return UltrasoundVoice::high_half(v.start);
    case start_low:
        return UltrasoundVoice::low_half(v.start);
    case end_high:
        return UltrasoundVoice::high_half(v.end);
    case end_low:
        return UltrasoundVoice::low_half(v.end);
    case ramp_rate:
        return v.ramp_rate;
    case ramp_start:
        return v.ramp_start;
    case ramp_end:
        return v.ramp_end;
    case volume:
        return v.volume;
    case current_high:
        return UltrasoundVoice::high_half(v.current);
    case current_low:
        return UltrasoundVoice::low_half(v.current);
    case pan:
        return v.pan;
    default:
        return v.ramp_control;
    }
}

void Ultrasound::commit(uint8_t index, uint16_t value) {
    if (index < active_voices_register) {
        // The voice must first play up to now with its old settings, or the new value would also
        // apply to frames already due.
        play_until(timeline_.now_ps());
        commit_voice(voices_[selected_voice_], index, value);
        return;
    }
    switch (index) {
    case active_voices_register: {
        play_until(timeline_.now_ps());
        // The low five bits hold the count less one, so the result never exceeds the 32 entries of
        // voices_. CDh gives 13 + 1 = 14 and DFh gives 32; 05h would give 6 and is lifted to 14.
        const int voices = std::max((value & 0x1F) + 1, min_active_voices);
        // The frame rate depends on the voice count, so only a real change restarts the clock;
        // rewriting the same count leaves the frame numbering alone.
        if (voices != active_voices_) {
            active_voices_ = voices;
            restart_output();
        }
        break;
    }
    case dram_low:
        // 43h replaces address bits 15-0 and 44h bits 19-16, each keeping the other's part: 2345h
        // and then 01h give 12345h.
        dram_address_ = (dram_address_ & 0xF0000) | value;
        break;
    case dram_high:
        dram_address_ = (dram_address_ & 0x0FFFF) | static_cast<uint32_t>(value & 0x0F) << 16;
        break;
    case timer_enable:
        set_timer_enables(static_cast<uint8_t>(value));
        break;
    case timer1_count:
    case timer2_count: {
        // The new count runs from the next period; written as a period ends, it runs from now.
        Timer& t = timers_[index - timer1_count];
        t.count = static_cast<uint8_t>(value);
        if (t.running) {
            t.started_ps = timeline_.now_ps();
            t.expiries = 0;
        }
        break;
    }
    case reset_register:
        play_until(timeline_.now_ps());
        // Clearing the run bit resets the voices and timers. This comes after play_until, so the
        // old voices finish their due frames, and before restart_output, which needs the reset
        // voice count for its rate.
        if (!(value & reset_run)) reset_gf1();
        reset_ = static_cast<uint8_t>(value & 0x07);
        restart_output();
        break;
    default:
        kept_[index] = static_cast<uint8_t>(value);
        break;
    }
}

// Expects the voice to be played up to now already. An address half replaces only its own bits, so
// between the two writes of a pair the address mixes old and new.
void Ultrasound::commit_voice(UltrasoundVoice& v, uint8_t index, uint16_t value) {
    switch (index) {
    case voice_control:
        v.control = static_cast<uint8_t>(value);
        break;
    case frequency:
        v.frequency = value;
        break;
    case start_high:
        v.start = UltrasoundVoice::with_high(v.start, value);
        break;
    case start_low:
        v.start = UltrasoundVoice::with_low(v.start, value);
        break;
    case end_high:
        v.end = UltrasoundVoice::with_high(v.end, value);
        break;
    case end_low:
        v.end = UltrasoundVoice::with_low(v.end, value);
        break;
    case ramp_rate:
        v.ramp_rate = static_cast<uint8_t>(value);
        break;
    case ramp_start:
        v.ramp_start = static_cast<uint8_t>(value);
        break;
    case ramp_end:
        v.ramp_end = static_cast<uint8_t>(value);
        break;
    case volume:
        v.volume = value;
        break;
    case current_high:
        v.current = UltrasoundVoice::with_high(v.current, value);
        break;
    case current_low:
        v.current = UltrasoundVoice::with_low(v.current, value);
        break;
    case pan:
        v.pan = static_cast<uint8_t>(value & 0x0F);
        break;
    default:
        v.ramp_control = static_cast<uint8_t>(value);
        break;
    }
}

// Sample memory, the memory address, the selected indexes and kept_ survive. The timers' start
// times and counts can stay too, since write_timer_data sets a new start when one runs again.
void Ultrasound::reset_gf1() {
    for (UltrasoundVoice& v : voices_) v = UltrasoundVoice{};
    active_voices_ = min_active_voices;
    timer_control_ = 0;
    for (Timer& t : timers_) t.running = false;
    irq_status_ = 0;
    adlib_status_ = 0;
}

// --- timers --------------------------------------------------------------

int64_t Ultrasound::Timer::next_ps() const {
    if (!running) return never_ps;
    // Counts whole periods from the start time rather than from the last expiry, so late handling
    // adds no drift. A count of 6 on timer 1 makes a period of 250 x 80 us = 20 ms, and count 0
    // the longest, 256 steps.
    return started_ps + (expiries + 1) * (256 - count) * step_ps;
}

void Ultrasound::write_timer_data(uint8_t value) {
    // Only index 04h is acted on; data written under other indexes is dropped.
    if (adlib_index_ != adlib_timer_index) return;
    if (value & 0x80) {  // resets the expiry flags
        adlib_status_ = 0;
        return;
    }
    const int64_t now = timeline_.now_ps();
    for (int i = 0; i < 2; ++i) {
        const bool run = (value & (1u << i)) != 0;
        // Only a stopped timer gets a new start time. Writing the run bit again to a running one
        // keeps its phase.
        if (run && !timers_[i].running) {
            timers_[i].started_ps = now;
            timers_[i].expiries = 0;
        }
        timers_[i].running = run;
    }
}

void Ultrasound::set_timer_enables(uint8_t value) {
    timer_control_ = value;
    for (int i = 0; i < 2; ++i) {
        // Dropping the status bit is the acknowledgement. Once no bit is left, the next expiry can
        // raise the line again.
        if (!(value & enable_timer[i])) irq_status_ &= static_cast<uint8_t>(~status_timer[i]);
    }
}

void Ultrasound::raise(uint8_t status_bit) {
    // The line is raised only when the status goes from zero to nonzero. If timer 1's bit is still
    // set, timer 2's expiry adds its own bit without another edge. The status is recorded even
    // while 4Ch's bit 2 holds the interrupt back.
    const bool was_raised = irq_status_ != 0;
    irq_status_ |= status_bit;
    if (!was_raised && (reset_ & reset_irqs)) irqs_.raise(wiring_.irq);
}

int64_t Ultrasound::next_event_ps() const { return std::min(timers_[0].next_ps(), timers_[1].next_ps()); }

void Ultrasound::run_event(int64_t now_ps) {
    for (int i = 0; i < 2; ++i) {
        Timer& t = timers_[i];
        // Handles every period that has ended by now. Each pass raises expiries, which moves
        // next_ps on by one period and so ends the loop; a stopped timer gives never_ps.
        while (t.next_ps() <= now_ps) {
            ++t.expiries;
            adlib_status_ |= adlib_expired[i];
            // The expiry flag above is set whether or not 45h enables the interrupt, so a program
            // can poll the timer instead.
            if (timer_control_ & enable_timer[i]) raise(status_timer[i]);
        }
    }
}

// --- output --------------------------------------------------------------

void Ultrasound::restart_output() {
    // Pending frames are numbered by the old clock, so they must go out before it is replaced.
    // Callers play up to now first, as frames not yet mixed would be lost when the count returns
    // to 0.
    flush();
    output_running_ = sounding();
    output_clock_ = SampleClock(timeline_.now_ps(), output_rate());
    next_frame_ = 0;
}

void Ultrasound::play_until(int64_t until_ps) {
    if (!output_running_) return;
    const uint64_t due = output_clock_.frames_before(until_ps);
    // Asked once per call, so a block never mixes frames with and without data.
    const bool listening = audio_.listening();
    while (next_frame_ < due) {
        const uint64_t frames = std::min(due - next_frame_, max_frames_at_once);
        // Only the first pass records the starting frame; later passes extend the same block.
        if (pending_.empty()) pending_first_ = next_frame_;
        const size_t at = pending_.size();
        // Four bytes a frame: two channels of 16 bits.
        if (listening) pending_.resize(at + 4 * frames);
        for (uint64_t f = 0; f < frames; ++f) {
            int32_t left = 0;
            int32_t right = 0;
            // Voices are mixed even when nobody listens, because mixing is also what moves them
            // on; their positions must stay right for register reads and for a later listener.
            for (int i = 0; i < active_voices_; ++i) voices_[static_cast<size_t>(i)].mix_frame(memory_, left, right);
            if (!listening) continue;
            uint8_t* out = pending_.data() + at + 4 * f;
            // The 32-bit sums are clamped only after all voices are added, so opposite peaks can
            // cancel first. A sum of 40000 becomes 32767 and goes out as FFh, 7Fh, low byte first.
            const auto l = static_cast<uint16_t>(std::clamp(left, -32768, 32767));
            const auto r = static_cast<uint16_t>(std::clamp(right, -32768, 32767));
            out[0] = static_cast<uint8_t>(l);
            out[1] = static_cast<uint8_t>(l >> 8);
            out[2] = static_cast<uint8_t>(r);
            out[3] = static_cast<uint8_t>(r >> 8);
        }
        next_frame_ += frames;
    }
    flush();
}

void Ultrasound::flush() {
    // Nothing is pending when nobody listened or no frame was due, and then no block is emitted.
    if (pending_.empty()) return;
    // The clock's start and rate together with the first frame's number place the block in time,
    // so the clock must still be the one these frames were counted on.
    audio_.emit({AudioSource::ultrasound,
                 {output_clock_.rate(), 2, SampleEncoding::signed16},
                 output_clock_.start_ps(),
                 pending_first_,
                 pending_});
    pending_.clear();
}

}  // namespace pc
