/*
 * Takes the bytes a program writes to the DSP, gathers them into commands with their arguments,
 * and turns these into transfers for the card's SbPlayback. write() collects a command until
 * argument_count() is met, then execute() runs it. Rate and block-size commands only store
 * settings, which a later start command combines into an SbTransfer. Answers go through one queue
 * that read_data() empties, held back after a reset until the DSP is up. The model fixes the DSP
 * version, and the version decides which commands known() lets in.
 */
#include "pc/sound/sb_dsp.h"

#include <algorithm>

#include "pc/sound/sb_mixer.h"
#include "pc/sound/sb_playback.h"
#include "pc/sound/sound_blaster.h"

namespace pc {

namespace {
// DSP commands.
constexpr uint8_t direct_output = 0x10;
constexpr uint8_t single_cycle_8 = 0x14;
constexpr uint8_t auto_init_8 = 0x1C;
constexpr uint8_t set_time_constant = 0x40;
constexpr uint8_t set_output_rate = 0x41;
constexpr uint8_t set_input_rate = 0x42;
constexpr uint8_t set_block_size = 0x48;
// Neither high-speed command takes arguments: both use the length from set_block_size, the
// single-cycle one included.
constexpr uint8_t high_speed_auto_init_8 = 0x90;
constexpr uint8_t high_speed_single_cycle_8 = 0x91;
constexpr uint8_t pause_8 = 0xD0;
constexpr uint8_t speaker_on_command = 0xD1;
constexpr uint8_t speaker_off = 0xD3;
constexpr uint8_t continue_8 = 0xD4;
constexpr uint8_t pause_16 = 0xD5;
constexpr uint8_t continue_16 = 0xD6;
constexpr uint8_t speaker_status = 0xD8;
constexpr uint8_t exit_auto_init_16 = 0xD9;
constexpr uint8_t exit_auto_init_8 = 0xDA;
constexpr uint8_t identify = 0xE0;
constexpr uint8_t get_version = 0xE1;
constexpr uint8_t force_irq_8 = 0xF2;
constexpr uint8_t force_irq_16 = 0xF3;
// SB16 transfers: Bxh 16-bit, Cxh 8-bit; bit 3 input, bit 2 auto-initialised.
constexpr uint8_t sb16_transfer_16 = 0xB0;
constexpr uint8_t sb16_transfer_8 = 0xC0;
constexpr uint8_t sb16_input = 0x08;
constexpr uint8_t sb16_auto_init = 0x04;
constexpr uint8_t sb16_mode_signed = 0x10;
constexpr uint8_t sb16_mode_stereo = 0x20;

constexpr uint8_t max_normal_time_constant = 0xD4;
constexpr uint8_t max_high_speed_time_constant = 0xEA;
constexpr uint64_t time_constant_clock_hz = 1'000'000;
constexpr uint16_t min_rate_hz = 5000;
constexpr uint16_t max_rate_hz = 45000;
}  // namespace

SbDsp::SbDsp(SoundBlaster& card, SoundBlasterModel model) : card_(card), model_(model), version_(version_of(model)) {}

// known() compares the major number with 4 to admit the 16's commands, and get_version reports
// both numbers.
SbDsp::Version SbDsp::version_of(SoundBlasterModel model) {
    switch (model) {
    case SoundBlasterModel::sound_blaster_pro:
        return {3, 2};
    case SoundBlasterModel::sound_blaster_16:
        return {4, 5};
    default:
        return {2, 1};
    }
}

// Acts on changes of bit 0 only, so writing 1 twice resets once. The rising edge stops playback
// and drops half-gathered commands; the falling edge queues the answer. The time constant and the
// rate survive a reset.
void SbDsp::write_reset(uint8_t value, int64_t now_ps) {
    const bool high = (value & 1) != 0;
    if (high && !in_reset_) {
        card_.playback().stop();
        card_.clear_interrupts();
        output_.clear();
        have_command_ = false;
        arguments_.clear();
        // Lets write() take commands again after a high-speed transfer.
        high_speed_ = false;
        speaker_on_ = false;
        // The 16 is not muted, as its speaker setting is only reported.
        card_.playback().set_muted(model_ != SoundBlasterModel::sound_blaster_16);
        block_length_ = 0x07FF;
    }
    if (!high && in_reset_) {
        output_.clear();
        reply(reset_answer);
        // This one time gates the whole queue. A command given before it still runs, but its reply
        // waits behind the reset answer.
        output_ready_ps_ = now_ps + reset_answer_delay_ps;
    }
    in_reset_ = high;
}

bool SbDsp::data_ready(int64_t now_ps) const { return !in_reset_ && !output_.empty() && now_ps >= output_ready_ps_; }

// A result of now_ps does not mean that a byte is there: an empty queue and a held reset give it
// too. Ask data_ready() for that.
int64_t SbDsp::data_ready_ps(int64_t now_ps) const {
    if (!in_reset_ && !output_.empty() && output_ready_ps_ > now_ps) return output_ready_ps_;
    return now_ps;
}

// With nothing ready, the last byte read comes back again, FFh before the first, and the queue
// stays as it is.
uint8_t SbDsp::read_data(int64_t now_ps) {
    if (data_ready(now_ps)) {
        last_read_ = output_.front();
        output_.pop_front();
    }
    return last_read_;
}

// Keep this in step with argument_count() and execute(). A command let in here without its count
// there would run at once, and execute() would read arguments that were not gathered.
bool SbDsp::known(uint8_t command) const {
    const uint8_t kind = command & 0xF0;
    if (kind == sb16_transfer_16 || kind == sb16_transfer_8) return version_.major >= 4;
    switch (command) {
    case set_output_rate:
    case set_input_rate:
    case pause_16:
    case continue_16:
    case exit_auto_init_16:
    case force_irq_16:
        return version_.major >= 4;
    case direct_output:
    case single_cycle_8:
    case auto_init_8:
    case set_time_constant:
    case set_block_size:
    case high_speed_auto_init_8:
    case high_speed_single_cycle_8:
    case pause_8:
    case speaker_on_command:
    case speaker_off:
    case continue_8:
    case speaker_status:
    case exit_auto_init_8:
    case identify:
    case get_version:
    case force_irq_8:
        return true;
    default:
        return false;
    }
}

int SbDsp::argument_count(uint8_t command) const {
    const uint8_t kind = command & 0xF0;
    if (kind == sb16_transfer_16 || kind == sb16_transfer_8) return 3;
    switch (command) {
    case direct_output:
    case set_time_constant:
    case identify:
        return 1;
    case single_cycle_8:
    case set_output_rate:
    case set_input_rate:
    case set_block_size:
        return 2;
    default:
        return 0;
    }
}

// The first byte is the command, the next ones its arguments: 14h, FFh, 07h runs on the third
// byte. A byte that known() turns down leaves no trace, so the byte after it is again taken as a
// command.
void SbDsp::write(uint8_t value, int64_t now_ps) {
    // In high-speed mode the DSP takes no commands until it is reset.
    if (in_reset_ || high_speed_) return;
    if (!have_command_) {
        if (!known(value)) return;
        command_ = value;
        have_command_ = true;
        arguments_.clear();
    } else {
        arguments_.push_back(value);
    }
    // Also tested right after the command byte, so a command without arguments runs at once.
    if (static_cast<int>(arguments_.size()) < argument_count(command_)) return;
    // The arguments stay in place for execute() and are cleared when the next command arrives.
    have_command_ = false;
    execute(now_ps);
}

void SbDsp::execute(int64_t now_ps) {
    SbPlayback& playback = card_.playback();
    const uint8_t kind = command_ & 0xF0;
    if (kind == sb16_transfer_16 || kind == sb16_transfer_8) {
        start_sb16(now_ps);
        return;
    }
    switch (command_) {
    case single_cycle_8:
    case auto_init_8:
    case high_speed_auto_init_8:
    case high_speed_single_cycle_8:
        start_legacy(command_, now_ps);
        break;
    case set_time_constant:
        time_constant_ = arguments_[0];
        // The divisor lies between 1 and 256, never 0, and the fraction keeps the rate exact: A6h
        // gives 1 000 000 / 90, about 11111 Hz. The cap depends on the transfer command, so
        // start_legacy() applies it.
        rate_ = {time_constant_clock_hz, static_cast<uint64_t>(256 - time_constant_)};
        rate_from_time_constant_ = true;
        break;
    case set_output_rate:
    case set_input_rate: {
        // High byte first, unlike the lengths, which come low byte first: 2Bh, 11h is 11025 Hz.
        const uint16_t hz = static_cast<uint16_t>(arguments_[0] << 8 | arguments_[1]);
        rate_ = {std::clamp(hz, min_rate_hz, max_rate_hz), 1};
        rate_from_time_constant_ = false;
        break;
    }
    case set_block_size:
        // Stored as length less one: FFh, 03h gives 03FFh, a block of 1024 bytes.
        block_length_ = static_cast<uint16_t>(arguments_[0] | arguments_[1] << 8);
        break;
    case pause_8:
    case continue_8:
    case pause_16:
    case continue_16:
        pause_or_continue(command_, now_ps);
        break;
    case speaker_on_command:
    case speaker_off:
        // Kept on every model because speaker_status reports it, though on the 16 it does not
        // mute.
        speaker_on_ = command_ == speaker_on_command;
        playback.set_muted(!speaker_on_ && model_ != SoundBlasterModel::sound_blaster_16);
        break;
    case speaker_status:
        reply(speaker_on_ ? 0xFF : 0x00);
        break;
    case exit_auto_init_8:
    case exit_auto_init_16:
        // Each exit command acts only on an active transfer of its own width, so D9h leaves an
        // 8-bit one alone.
        if (playback.active() && playback.transfer().sixteen_bit == (command_ == exit_auto_init_16)) {
            playback.end_after_block();
        }
        break;
    case identify:
        // The complement of the argument: AAh is answered with 55h.
        reply(static_cast<uint8_t>(~arguments_[0]));
        break;
    case get_version:
        // The queue is read in order, so the major number must go in first.
        reply(version_.major);
        reply(version_.minor);
        break;
    case force_irq_8:
    case force_irq_16:
        card_.raise_interrupt(command_ == force_irq_16);
        break;
    // Its sample byte was gathered as an argument, so it is not mistaken for a command.
    default:  // direct output: a single sample on the DAC, not heard here
        break;
    }
}

// The 8-bit transfers of every model; on the Pro and the 16 the mixer's stereo bit interleaves them.
void SbDsp::start_legacy(uint8_t command, int64_t now_ps) {
    const bool high_speed = command == high_speed_auto_init_8 || command == high_speed_single_cycle_8;
    SampleRate rate = rate_;
    // Computed again from the time constant so that the cap applies without changing rate_. On the
    // Pro, F0h in normal mode is cut to D4h, 1 000 000 / 44 or 22727 Hz. A rate given in hertz was
    // already clamped in execute().
    if (rate_from_time_constant_) {
        const bool normal_cap = !high_speed && model_ != SoundBlasterModel::sound_blaster_16;
        const uint8_t cap = normal_cap ? max_normal_time_constant : max_high_speed_time_constant;
        rate = {time_constant_clock_hz, static_cast<uint64_t>(256 - std::min(time_constant_, cap))};
    }
    // The 2.0 stays mono whatever the mixer's stereo bit says.
    const bool stereo = model_ != SoundBlasterModel::sound_blaster_2 && card_.mixer().stereo();
    SbTransfer t;
    t.slot_rate = rate;
    // A slot is one byte, and in stereo two slots make a frame. Doubling the denominator below
    // halves the frame rate: 22222 bytes a second are heard as 11111 stereo frames.
    t.bytes_per_slot = 1;
    t.slots_per_frame = stereo ? 2 : 1;
    t.heard = {{rate.numerator, rate.denominator * t.slots_per_frame},
               static_cast<uint8_t>(t.slots_per_frame),
               SampleEncoding::unsigned8};
    // Only 14h brings its own length. The value is the length less one, so FFFFh gives 65536 bytes
    // and 0 gives one byte.
    t.block_bytes = command == single_cycle_8 ? (arguments_[0] | arguments_[1] << 8) + 1u : block_length_ + 1u;
    t.auto_initialise = command == auto_init_8 || command == high_speed_auto_init_8;
    card_.playback().start(now_ps, t);
    // Once this is true, write() drops all bytes until a reset.
    high_speed_ = high_speed;
}

// Bxh and Cxh: a mode byte (signed, stereo) and the length in samples - 1.
// Without a 16-bit DMA channel the 16 moves its words as byte pairs on its 8-bit channel.
void SbDsp::start_sb16(int64_t now_ps) {
    if (command_ & sb16_input) return;
    const bool sixteen = (command_ & 0xF0) == sb16_transfer_16;
    const uint8_t mode = arguments_[0];
    const bool stereo = (mode & sb16_mode_stereo) != 0;
    const bool is_signed = (mode & sb16_mode_signed) != 0;
    // Counts the samples of both channels, so a stereo frame uses two of them.
    const uint32_t samples = (arguments_[1] | arguments_[2] << 8) + 1u;
    SbTransfer t;
    t.slot_rate = rate_;
    // Unlike the older transfers, a slot holds a whole frame, 4 bytes for 16-bit stereo, so rate_
    // counts frames and is not halved for stereo.
    t.bytes_per_slot = (sixteen ? 2 : 1) * (stereo ? 2 : 1);
    t.slots_per_frame = 1;
    t.heard = {rate_, static_cast<uint8_t>(stereo ? 2 : 1),
               sixteen ? SampleEncoding::signed16 : SampleEncoding::unsigned8};
    // The heard format is fixed as signed 16-bit or unsigned 8-bit, and this marks data of the
    // other kind. Playback then flips the top bit: signed 00h becomes 80h, the unsigned midpoint.
    t.flip_sign = sixteen ? !is_signed : is_signed;
    // In bytes: 1024 samples of 16 bits make a block of 2048 bytes, or 512 stereo slots.
    t.block_bytes = samples * (sixteen ? 2 : 1);
    t.auto_initialise = (command_ & sb16_auto_init) != 0;
    t.sixteen_bit = sixteen;
    card_.playback().start(now_ps, t);
}

void SbDsp::pause_or_continue(uint8_t command, int64_t now_ps) {
    SbPlayback& playback = card_.playback();
    const bool sixteen = command == pause_16 || command == continue_16;
    // A command of the other width, or one given with no active transfer, changes nothing.
    if (!playback.active() || playback.transfer().sixteen_bit != sixteen) return;
    if (command == pause_8 || command == pause_16) {
        playback.pause();
    } else if (!playback.running()) {
        // resume() restarts the clock and drops pending sound, so it must not be called on a
        // running transfer. The bytes left in the block are kept, and the block goes on where it
        // paused.
        playback.resume(now_ps);
    }
}

}  // namespace pc
