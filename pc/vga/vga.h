#pragma once

#include <cstdint>
#include <memory>

#include "pc/core/device_context.h"
#include "pc/core/frame.h"
#include "pc/vga/vga_attribute.h"
#include "pc/vga/vga_crtc.h"
#include "pc/vga/vga_dac.h"
#include "pc/vga/vga_graphics.h"
#include "pc/vga/vga_memory.h"
#include "pc/vga/vga_scanout.h"
#include "pc/vga/vga_sequencer.h"
#include "pc/vga/vga_timing.h"
#include "pc/vga/vga_watch.h"

namespace pc {

// The VGA: its registers behind ports 3C0h-3CFh, 3D4h/3D5h and 3DAh, its
// planes behind the window at A0000h-BFFFFh, and its raster. At the start of
// every vertical retrace it latches the display start and hands the host the
// picture the registers describe.
class Vga final : public PortDevice, public TimedDevice {
public:
    explicit Vga(const DeviceContext& board);
    ~Vga() override;
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    int64_t next_change_ps(uint16_t port, int64_t now_ps) override;

    int64_t next_event_ps() const override { return next_retrace_ps_; }
    void run_event(int64_t now_ps) override;

    const VgaSequencer& sequencer() const { return sequencer_; }
    const VgaCrtc& crtc() const { return crtc_; }
    const VgaGraphics& graphics() const { return graphics_; }
    const VgaAttribute& attribute() const { return attribute_; }
    const VgaDac& dac() const { return dac_; }
    const VgaMemory& memory() const { return memory_; }
    const VgaTiming& timing() const { return raster_.timing(); }
    uint8_t misc_output() const { return misc_output_; }

    // What the display side reads: the planes, the registers and the raster's timing.
    VgaView view() const { return {memory_, sequencer_, crtc_, graphics_, attribute_, dac_, raster_.timing()}; }
    // The picture the registers describe right now, as the next retrace would show it.
    Frame picture();
    // The last frame handed to the host (empty before the first retrace).
    const Frame& last_frame() const { return frame_; }
    uint64_t frames_shown() const { return frames_shown_; }

    // Whether the program's writes are noted; nothing is kept while not.
    void set_watched(bool on);
    bool watched() const { return watch_ != nullptr; }
    // What was written since the last call (or since the watch began), handed over and begun afresh.
    void take_watch(VgaWatch& into);

private:
    void note(uint16_t port);
    void react(VgaEffect effect);
    void retime();

    PortBus& bus_;
    Memory& address_space_;  // where the window at A0000h is mapped
    Timeline& timeline_;
    HostLink& host_;
    VgaSequencer sequencer_;
    VgaCrtc crtc_;
    VgaGraphics graphics_;
    VgaAttribute attribute_;
    VgaDac dac_;
    VgaMemory memory_;
    VgaRaster raster_;
    uint8_t misc_output_ = 0x67;
    int64_t next_retrace_ps_ = never_ps;
    uint64_t frames_shown_ = 0;
    bool registers_changed_ = true;  // since the last frame was built
    VgaCells cells_shown_;           // what the last frame was built from
    Frame frame_;
    Frame scratch_;  // the next picture, built beside the last one to see whether it changed
    std::unique_ptr<VgaWatch> watch_;
};

}  // namespace pc
