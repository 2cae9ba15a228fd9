#pragma once

#include <cstdint>

#include "pc/chips/dma.h"
#include "pc/core/device_context.h"
#include "pc/sound/sb_dsp.h"
#include "pc/sound/sb_mixer.h"
#include "pc/sound/sb_playback.h"
#include "pc/sound/sound_cards.h"

namespace pc {

// A Sound Blaster 2.0, Pro or 16 at its jumpered base port, interrupt line
// and 8-bit DMA channel. The DSP's ports: reset at base + 6, read data at
// + 0Ah, write command or data at + 0Ch (bit 7 of a read: busy), read
// status at + 0Eh (bit 7: data waiting; the read acknowledges an 8-bit
// interrupt) and, on the 16, + 0Fh (acknowledges a 16-bit interrupt). The
// Pro and the 16 have their mixer at + 4 and + 5. The FM synthesiser is not
// fitted.
//
// Its transfers fetch the program's samples through the DMA controller as
// they play and raise the interrupt line at every block end. With no 16-bit
// DMA channel on this PC, the 16's 16-bit transfers go through its 8-bit
// channel, two bytes a sample, as the card does when both are set alike.
// What it plays goes to the host in the card's own format: unsigned 8-bit
// mono or interleaved stereo, or signed 16-bit.
class SoundBlaster final : public PortDevice, public TimedDevice, public AudioProducer {
public:
    SoundBlaster(const DeviceContext& context, Dma& dma, SoundBlasterModel model, const CardWiring& wiring);
    ~SoundBlaster() override;
    SoundBlaster(const SoundBlaster&) = delete;
    SoundBlaster& operator=(const SoundBlaster&) = delete;

    SoundBlasterModel model() const { return model_; }
    const CardWiring& wiring() const { return wiring_; }
    const SbDsp& dsp() const { return dsp_; }

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    int64_t next_change_ps(uint16_t port, int64_t now_ps) override;

    int64_t next_event_ps() const override { return playback_.block_end_ps(); }
    void run_event(int64_t now_ps) override { play_until(now_ps); }
    void play_until(int64_t until_ps) override;

    // For the DSP.
    SbPlayback& playback() { return playback_; }
    const SbMixer& mixer() const { return mixer_; }
    void raise_interrupt(bool sixteen_bit);
    void clear_interrupts() { pending_irqs_ = 0; }

private:
    void acknowledge(uint8_t kind);

    PortBus& bus_;
    Timeline& timeline_;
    InterruptLines& irqs_;
    AudioBus& audio_;
    SoundBlasterModel model_;
    CardWiring wiring_;
    SbPlayback playback_;
    SbMixer mixer_;
    SbDsp dsp_;
    uint8_t pending_irqs_ = 0;  // SbMixer::irq_status bits
};

}  // namespace pc
