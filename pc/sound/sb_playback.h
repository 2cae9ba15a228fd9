#pragma once

#include <cstdint>
#include <vector>

#include "pc/core/audio.h"
#include "pc/core/sample_clock.h"

namespace pc {

class AudioBus;
class Dma;

// One DMA output transfer of a Sound Blaster DSP, as its command set it up.
// The DSP plays a slot at each tick of its sample clock, fetching the slot's
// bytes through its DMA channel as it goes; after `block_bytes` bytes it has
// reached a block end, where it interrupts and, when auto-initialised, goes
// on with the next block.
struct SbTransfer {
    SampleRate slot_rate;          // slots a second
    uint32_t bytes_per_slot = 1;   // 1, 2 (16-bit mono, 8-bit stereo) or 4 (16-bit stereo)
    uint32_t slots_per_frame = 1;  // 2: the SB Pro's stereo, left and right bytes in turn
    AudioFormat heard;             // the frames the slots make, as the host gets them
    bool flip_sign = false;        // the data's sign convention is not the one `heard` has
    uint32_t block_bytes = 1;
    bool auto_initialise = false;
    bool sixteen_bit = false;  // interrupts as a 16-bit transfer
};

class SbPlayback {
public:
    SbPlayback(Dma& dma, int dma_channel, AudioBus& bus) : dma_(dma), channel_(dma_channel), bus_(bus) {}

    void start(int64_t now_ps, const SbTransfer& transfer);
    void stop();
    void pause();
    void resume(int64_t now_ps);
    // The transfer ends at its next block end, as a single-cycle one would.
    void end_after_block() { transfer_.auto_initialise = false; }
    void set_muted(bool muted) { muted_ = muted; }

    bool active() const { return active_; }
    bool running() const { return active_ && !paused_; }
    const SbTransfer& transfer() const { return transfer_; }

    // Plays the slots that fall before until_ps. Returns the number of block
    // ends reached on the way; the transfer stops at a block end that is not
    // auto-initialised.
    int play_until(int64_t until_ps);
    // When the current block ends if the data keeps coming; never_ps when idle.
    int64_t block_end_ps() const;
    // Bytes the card has played by at_ps that it has not fetched yet (it fetches when it is next brought up to date).
    uint32_t bytes_due(int64_t at_ps) const;
    int dma_channel() const { return channel_; }

private:
    uint32_t fetch(uint8_t* out, uint32_t bytes);
    // The slots' bytes as heard: the data, or silence where none came or the DAC is muted.
    void hear(std::vector<uint8_t>& bytes, uint32_t got);
    void emit(const std::vector<uint8_t>& heard, uint64_t first_slot);
    void flush();

    Dma& dma_;
    int channel_;
    AudioBus& bus_;
    SbTransfer transfer_;
    bool active_ = false;
    bool paused_ = false;
    bool muted_ = false;
    SampleClock clock_;  // slots of the current run, from its start
    uint64_t next_slot_ = 0;
    uint32_t block_left_ = 0;       // bytes
    std::vector<uint8_t> slots_;    // the slots of one step of play_until, kept to spare an allocation each
    std::vector<uint8_t> pending_;  // frames for the host, the last perhaps not whole yet
    uint64_t pending_first_slot_ = 0;
};

}  // namespace pc
