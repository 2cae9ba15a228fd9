/*
 * Plays the mixing engine's output through a Sound Blaster's DSP with auto-initialised DMA.
 * `start` settles format and rate, checks the DSP, fills both halves of the buffer, hooks the
 * interrupt and only then sets the transfer going. From there the card drives everything: at the
 * end of each half it interrupts, and the handler mixes new sound into the half just played while
 * the other one sounds. The format, rate and frames per half chosen at the start set the sizes
 * used by the DMA, the DSP and the mixing, so they must not change while it runs.
 */
#include "soundkit/sound_blaster_driver.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "pc/pc.h"

namespace soundkit {

namespace {
// DSP ports, from the base.
constexpr uint16_t mixer_index = 0x4;
constexpr uint16_t mixer_data = 0x5;
constexpr uint16_t dsp_reset = 0x6;
constexpr uint16_t dsp_read_data = 0xA;
constexpr uint16_t dsp_write = 0xC;
constexpr uint16_t dsp_read_status = 0xE;
constexpr uint16_t dsp_ack_16bit = 0xF;
constexpr int dsp_tries = 64;  // each a port read, a few microseconds on the bus

// DSP commands.
constexpr uint8_t set_time_constant = 0x40;
constexpr uint8_t set_output_rate = 0x41;
constexpr uint8_t set_block_size = 0x48;
constexpr uint8_t auto_init_8 = 0x1C;
constexpr uint8_t high_speed_auto_init_8 = 0x90;
constexpr uint8_t auto_init_16_output = 0xB6;
constexpr uint8_t mode_signed_stereo = 0x30;
constexpr uint8_t speaker_on = 0xD1;
constexpr uint8_t get_version = 0xE1;

constexpr uint8_t mixer_output_control = 0x0E;
constexpr uint8_t mixer_stereo = 0x02;

// The first DMA controller.
constexpr uint8_t dma_mask_on = 0x04;
constexpr uint8_t dma_auto_init_read = 0x58;  // single transfers, auto-initialised, memory to card

constexpr uint16_t buffer_bytes = 4096;  // two halves
constexpr uint32_t halves_per_second = 100;
// The DSP's byte rate is 1000000 / (256 - constant): 0xD4 allows about 22727 bytes a second, and
// 0xEA about 45454 in high-speed mode.
constexpr uint8_t max_normal_time_constant = 0xD4;
constexpr uint8_t max_high_speed_time_constant = 0xEA;
constexpr uint32_t time_constant_clock_hz = 1'000'000;
constexpr uint32_t min_rate_hz = 5000;
constexpr uint32_t max_rate_hz = 45000;
}  // namespace

SoundBlasterDriver::SoundBlasterDriver(pc::Cpu& m, const CardSettings& settings, SampleSource& samples)
    : m_(m), settings_(settings), samples_(samples) {}

// A frame is one sample for each output channel; every buffer and block size is derived from this.
uint32_t SoundBlasterDriver::bytes_per_frame() const {
    switch (format_) {
    case Format::unsigned8_mono:
        return 1;
    case Format::unsigned8_stereo:
        return 2;
    default:
        return 4;
    }
}

// The time constant nearest to the rate asked for (twice it for the Pro's
// stereo), within what the DSP's mode can play; the mixer runs at what that gives.
bool SoundBlasterDriver::choose_rate() {
    const uint32_t asked = settings_.mix_rate_hz;
    if (asked == 0) return false;
    switch (settings_.card_type) {
    case card_type::sound_blaster_16:
        format_ = Format::signed16_stereo;
        rate_hz_ = std::clamp(asked, min_rate_hz, max_rate_hz);
        return true;
    case card_type::sound_blaster_pro:
        format_ = Format::unsigned8_stereo;
        break;
    default:
        format_ = Format::unsigned8_mono;
        break;
    }
    const uint32_t channels = format_ == Format::unsigned8_stereo ? 2 : 1;
    const uint32_t byte_rate = asked * channels;
    // Rounded to the nearest divisor. Stereo at 22050 Hz asks for 44100 bytes a second, so the
    // divisor is 23 and the time constant 233.
    const uint32_t divisor = std::max<uint32_t>((time_constant_clock_hz + byte_rate / 2) / byte_rate, 1);
    const uint8_t cap =
        settings_.card_type == card_type::sound_blaster ? max_normal_time_constant : max_high_speed_time_constant;
    // The inner limit stops a very low rate from taking the subtraction below 0; the cap holds a
    // high one to what the mode can play.
    time_constant_ = static_cast<uint8_t>(std::min<uint32_t>(256 - std::min<uint32_t>(divisor, 256), cap));
    const uint32_t real_divisor = 256u - time_constant_;
    // Works back from the constant actually used: divisor 23 in stereo gives 21739 Hz, and mixing
    // at the 22050 asked for would put the music out of tune.
    rate_hz_ = (time_constant_clock_hz + real_divisor * channels / 2) / (real_divisor * channels);
    return true;
}

bool SoundBlasterDriver::reset_dsp() {
    const uint16_t base = settings_.io_port;
    // The DSP resets when the port goes to 1 and back to 0, and reports 0xAA when ready. With no
    // card at this port the read gives up or returns something else.
    m_.outp(base + dsp_reset, 1);
    m_.outp(base + dsp_reset, 0);
    const auto answer = read_dsp();
    return answer && *answer == 0xAA;
}

bool SoundBlasterDriver::write_dsp(uint8_t value) {
    const uint16_t base = settings_.io_port;
    for (int i = 0; i < dsp_tries; ++i) {
        // Bit 7 set means the DSP is still busy with the last byte. The number of tries is bounded
        // so that an absent card cannot hang the program.
        if ((m_.inp(base + dsp_write) & 0x80) == 0) {
            m_.outp(base + dsp_write, value);
            return true;
        }
    }
    return false;
}

std::optional<uint8_t> SoundBlasterDriver::read_dsp() {
    const uint16_t base = settings_.io_port;
    for (int i = 0; i < dsp_tries; ++i) {
        // Bit 7 of the status port tells that a byte is waiting to be read.
        if (m_.inp(base + dsp_read_status) & 0x80) return m_.inp(base + dsp_read_data);
    }
    return std::nullopt;
}

bool SoundBlasterDriver::start(pc::Cpu& m) {
    // Channels 0-3 belong to the first DMA controller, the only one programmed here, so 16-bit
    // sound also goes over an 8-bit channel.
    if (!IrqLine::valid(settings_.irq) || settings_.dma_channel > 3 || !choose_rate()) return false;
    if (!reset_dsp() || !write_dsp(get_version)) return false;
    const auto major = read_dsp();
    const auto minor = read_dsp();
    if (!major || !minor) return false;
    // Version 4.05 becomes 405. Auto-initialised transfers need DSP 2.00 and the high-speed ones
    // 2.01, hence the lower two limits.
    const int version = *major * 100 + *minor;
    const int needed = settings_.card_type == card_type::sound_blaster_16    ? 400
                       : settings_.card_type == card_type::sound_blaster_pro ? 300
                       : settings_.card_type == card_type::sound_blaster     ? 200
                                                                             : 201;
    if (version < needed) return false;

    // About a hundredth of a second: 21739 Hz gives 217 frames. The next line keeps two halves
    // within the buffer.
    half_frames_ = std::max<uint32_t>(16, (rate_hz_ + halves_per_second / 2) / halves_per_second);
    half_frames_ = std::min(half_frames_, buffer_bytes / 2 / bytes_per_frame());
    buffer_ = m.program_data("soundkit dma buffer", buffer_bytes);
    engine_ = std::make_unique<Engine>(m.memory(), samples_, rate_hz_);
    // Both halves must hold sound before the transfer begins, since the first interrupt comes only
    // after half 0 has been played.
    fill_half(0);
    fill_half(1);
    next_half_ = 0;
    // Hooked before the DSP starts, so the first interrupt already finds its handler.
    irq_.hook(m, settings_.irq, m.program_routine("soundkit sound blaster interrupt", [this] { interrupt(); }));
    program_dma();
    if (!start_dsp()) {
        // The DMA channel and the interrupt are already set up by now, so a failure has to undo
        // them.
        stop(m);
        return false;
    }
    return true;
}

void SoundBlasterDriver::program_dma() {
    const uint8_t channel = settings_.dma_channel;
    const uint32_t linear = buffer_.linear();
    // The controller counts bytes less one, over both halves: 217 stereo frames of 2 bytes give
    // 867. The DSP's block is one half, so it interrupts twice for each time the DMA wraps round.
    const uint16_t count = static_cast<uint16_t>(2 * half_frames_ * bytes_per_frame() - 1);
    // The channel stays masked while its registers are half written, and is opened by the last
    // line.
    m_.outp(pc::ports::dma_single_mask, dma_mask_on | channel);
    // Address and count go through 8-bit ports, low byte first; clearing the flip-flop makes sure
    // the next byte is taken as the low one.
    m_.outp(pc::ports::dma_clear_flip_flop, 0);
    m_.outp(pc::ports::dma_mode, dma_auto_init_read | channel);
    m_.outp(pc::ports::dma_address(channel), static_cast<uint8_t>(linear));
    m_.outp(pc::ports::dma_address(channel), static_cast<uint8_t>(linear >> 8));
    // The page register holds bits 16 and up, and the controller does not carry into it, so the
    // buffer has to lie within one 64 KB page.
    m_.outp(pc::ports::dma_page[channel], static_cast<uint8_t>(linear >> 16));
    m_.outp(pc::ports::dma_count(channel), static_cast<uint8_t>(count));
    m_.outp(pc::ports::dma_count(channel), static_cast<uint8_t>(count >> 8));
    m_.outp(pc::ports::dma_single_mask, channel);
}

bool SoundBlasterDriver::start_dsp() {
    const uint16_t base = settings_.io_port;
    bool ok = write_dsp(speaker_on);
    if (format_ == Format::signed16_stereo) {
        const uint32_t samples = 2 * half_frames_ - 1;  // words in a block, less one
        // The rate goes out high byte first, but the block length low byte first. Each write
        // depends on the one before, so a DSP that stops answering ends the sequence.
        ok = ok && write_dsp(set_output_rate) && write_dsp(static_cast<uint8_t>(rate_hz_ >> 8)) &&
             write_dsp(static_cast<uint8_t>(rate_hz_)) && write_dsp(auto_init_16_output) &&
             write_dsp(mode_signed_stereo) && write_dsp(static_cast<uint8_t>(samples)) &&
             write_dsp(static_cast<uint8_t>(samples >> 8));
        // Until this is set, an interrupt is acknowledged but mixes nothing.
        running_ = ok;
        return ok;
    }
    if (format_ == Format::unsigned8_stereo) {
        m_.outp(base + mixer_index, mixer_output_control);
        // Reads the register first so that only the stereo bit changes.
        m_.outp(base + mixer_data, static_cast<uint8_t>(m_.inp(base + mixer_data) | mixer_stereo));
    }
    // Here the block is counted in bytes, less one, and covers one half of the buffer.
    const uint32_t block = half_frames_ * bytes_per_frame() - 1;
    const bool normal = settings_.card_type == card_type::sound_blaster;
    // The transfer command comes last because it starts the sound; in high-speed mode the DSP then
    // takes no more commands until it is reset.
    ok = ok && write_dsp(set_time_constant) && write_dsp(time_constant_) && write_dsp(set_block_size) &&
         write_dsp(static_cast<uint8_t>(block)) && write_dsp(static_cast<uint8_t>(block >> 8)) &&
         write_dsp(normal ? auto_init_8 : high_speed_auto_init_8);
    running_ = ok;
    return ok;
}

// The engine always renders interleaved stereo, two values a frame, whatever the card plays;
// `write_output` turns that into the card's format.
void SoundBlasterDriver::fill_half(int half) {
    mixed_.resize(2 * static_cast<size_t>(half_frames_));
    engine_->render(mixed_);
    const uint32_t bytes = half_frames_ * bytes_per_frame();
    const std::span<uint8_t> out = m_.memory().ram(buffer_ + static_cast<int32_t>(half * bytes), bytes);
    switch (format_) {
    case Format::unsigned8_mono:
        write_output<Unsigned8Mono>(mixed_, out.data());
        break;
    case Format::unsigned8_stereo:
        write_output<Unsigned8Stereo>(mixed_, out.data());
        break;
    case Format::signed16_stereo:
        words_.resize(mixed_.size());
        // Converted in a word buffer first, then stored low byte first as the card expects,
        // whatever the host's byte order.
        write_output<Signed16Stereo>(mixed_, words_.data());
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out.data(), words_.data(), out.size());
        } else {
            for (size_t i = 0; i < words_.size(); ++i) {
                out[2 * i] = static_cast<uint8_t>(words_[i]);
                out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(words_[i]) >> 8);
            }
        }
        break;
    }
}

// The card has played a half: acknowledge it, mix into that half, end the interrupt.
void SoundBlasterDriver::interrupt() {
    const uint16_t base = settings_.io_port;
    // The read itself is the acknowledgement and its value does not matter. 16-bit transfers have
    // a port of their own; without the right read the card would not interrupt again.
    m_.inp(base + (format_ == Format::signed16_stereo ? dsp_ack_16bit : dsp_read_status));
    if (running_) {
        // The mixing must be done before the card finishes the other half, about a hundredth of a
        // second later.
        fill_half(next_half_);
        next_half_ ^= 1;
    }
    // Sent even when nothing was mixed, or the interrupt controller would hold back further
    // interrupts.
    irq_.end_of_interrupt(m_);
}

// Silences the card before masking the DMA channel and giving up the interrupt line. Also called
// by `start` when the DSP does not accept its commands.
void SoundBlasterDriver::stop(pc::Cpu& m) {
    const uint16_t base = settings_.io_port;
    // A reset ends every transfer, high-speed ones too, and turns the speaker off.
    m.outp(base + dsp_reset, 1);
    m.outp(base + dsp_reset, 0);
    if (format_ == Format::unsigned8_stereo) {
        m.outp(base + mixer_index, mixer_output_control);
        // Puts the Pro's mixer back to mono, leaving its other bits as they are.
        m.outp(base + mixer_data, static_cast<uint8_t>(m.inp(base + mixer_data) & ~mixer_stereo));
    }
    m.outp(pc::ports::dma_single_mask, dma_mask_on | settings_.dma_channel);
    irq_.release(m);
    running_ = false;
}

}  // namespace soundkit
