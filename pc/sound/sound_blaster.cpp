/*
 * Decodes the card's I/O ports and joins the DSP, the mixer and the DMA playback behind them. Each
 * port access first plays the samples due by now, then goes to the part that owns the port.
 * Finished blocks set request bits in pending_irqs_, which the mixer's data port reports and the
 * two acknowledge ports clear.
 */
#include "pc/sound/sound_blaster.h"

namespace pc {

namespace {
// Offsets from the base port.
constexpr uint16_t mixer_index = 0x4;
constexpr uint16_t mixer_data = 0x5;
constexpr uint16_t dsp_reset = 0x6;
constexpr uint16_t dsp_read_data = 0xA;
constexpr uint16_t dsp_write = 0xC;
constexpr uint16_t dsp_read_status = 0xE;
constexpr uint16_t dsp_ack_16bit = 0xF;

}  // namespace

// The DSP receives the card itself, so playback_ and mixer_ are declared before it and already
// exist when it is built.
SoundBlaster::SoundBlaster(const DeviceContext& context, Dma& dma, SoundBlasterModel model, const CardWiring& wiring)
    : bus_(context.ports),
      timeline_(context.timeline),
      irqs_(context.irqs),
      audio_(context.audio),
      model_(model),
      wiring_(wiring),
      playback_(dma, wiring.dma_channel, context.audio),
      mixer_(model, wiring),
      dsp_(*this, model) {
    const uint16_t base = wiring_.io_port;
    if (model_ != SoundBlasterModel::sound_blaster_2) bus_.attach(base + mixer_index, base + mixer_data, *this);
    bus_.attach(base + dsp_reset, base + dsp_reset, *this);
    bus_.attach(base + dsp_read_data, base + dsp_read_data, *this);
    bus_.attach(base + dsp_write, base + dsp_write, *this);
    bus_.attach(base + dsp_read_status, base + dsp_read_status, *this);
    if (model_ == SoundBlasterModel::sound_blaster_16) bus_.attach(base + dsp_ack_16bit, base + dsp_ack_16bit, *this);
    timeline_.add(*this);
    audio_.add(*this);
}

SoundBlaster::~SoundBlaster() {
    audio_.remove(*this);
    timeline_.remove(*this);
    bus_.detach(*this);
}

// The sample width is read before playing, so the request carries the width the transfer had when
// the call began.
void SoundBlaster::play_until(int64_t until_ps) {
    const bool sixteen = playback_.transfer().sixteen_bit;
    if (playback_.play_until(until_ps) > 0) raise_interrupt(sixteen);
}

// The line is the OR of both kinds of request: an edge only when it rises.
void SoundBlaster::raise_interrupt(bool sixteen_bit) {
    const bool was_raised = pending_irqs_ != 0;
    pending_irqs_ |= sixteen_bit ? SbMixer::irq_status_16bit : SbMixer::irq_status_8bit;
    if (!was_raised) irqs_.raise(wiring_.irq);
}

// Clears one kind only. If the other is still pending, pending_irqs_ stays nonzero and the next
// request raises no new edge.
void SoundBlaster::acknowledge(uint8_t kind) { pending_irqs_ &= static_cast<uint8_t>(~kind); }

uint8_t SoundBlaster::read8(uint16_t port) {
    const int64_t now = timeline_.now_ps();
    // Must come before the switch: a block that has ended by now sets its request first, and a
    // status read then acknowledges it.
    play_until(now);
    switch (port - wiring_.io_port) {
    case mixer_data:
        return mixer_.read(pending_irqs_);
    case dsp_read_data:
        return dsp_.read_data(now);
    case dsp_write:
        return 0x7F;  // never busy
    case dsp_read_status:
        acknowledge(SbMixer::irq_status_8bit);
        return dsp_.data_ready(now) ? 0xFF : 0x7F;
    case dsp_ack_16bit:
        acknowledge(SbMixer::irq_status_16bit);
        return 0xFF;
    default:
        return 0xFF;
    }
}

void SoundBlaster::write8(uint16_t port, uint8_t value) {
    const int64_t now = timeline_.now_ps();
    play_until(now);
    switch (port - wiring_.io_port) {
    case mixer_index:
        mixer_.select(value);
        break;
    case mixer_data:
        mixer_.write(value);
        break;
    case dsp_reset:
        dsp_.write_reset(value, now);
        break;
    case dsp_write:
        dsp_.write(value, now);
        break;
    default:
        break;
    }
    // A command may have changed when the current block ends, which is the time next_event_ps
    // gives the timeline.
    timeline_.reschedule();
}

int64_t SoundBlaster::next_change_ps(uint16_t port, int64_t now_ps) {
    if (port - wiring_.io_port == dsp_read_status) return dsp_.data_ready_ps(now_ps);
    return now_ps;
}

}  // namespace pc
