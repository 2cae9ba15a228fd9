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
// every vertical retrace it latches the display start and, when the host
// wants every frame, hands it the picture the registers describe. Building
// a picture is the costly part, so it is built only for someone who will
// look at it: the host, or a request for the picture on screen at a time.
class Vga final : public PortDevice, public TimedDevice {
public:
    explicit Vga(const DeviceContext& context);
    ~Vga() override;
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    // Index and data at once, as the drawing routines set the map mask.
    void write16(uint16_t port, uint16_t value) override {
        write8(port, static_cast<uint8_t>(value));
        write8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }
    int64_t next_change_ps(uint16_t port, int64_t now_ps) override;
    int64_t next_bits_change_ps(uint16_t port, int64_t now_ps, uint8_t bits) override;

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
    // The last frame built (empty before the first retrace).
    const Frame& last_frame() { return hashed_frame(); }
    uint64_t frames_shown() const { return frames_shown_; }

    // While someone will ask for the picture on screen (a count, one per
    // request), every retrace keeps what it needs to build its frame later.
    void expect_requests(int change) { requests_ += change; }
    // The frame of the last retrace, what a monitor shows now; the picture the
    // registers describe when there has been none, or when no request was
    // expected at that retrace.
    const Frame& on_screen();

    // Whether the program's writes are noted; nothing is kept while not.
    void set_watched(bool on);
    bool watched() const { return watch_ != nullptr; }
    // What was written since the last call (or since the watch began), handed over and begun afresh.
    void take_watch(VgaWatch& into);

private:
    // What the retrace latched for a frame that is built only when asked
    // for: the registers then, and the memory, which stays as it was in the
    // cells the picture reads until a write to one of them builds it.
    struct Latched {
        VgaSequencer sequencer;
        VgaCrtc crtc;
        VgaGraphics graphics;
        VgaAttribute attribute;
        VgaDac dac;
        VgaTiming timing;
        uint16_t start_address = 0;
        uint64_t number = 0;
        int64_t time_ps = 0;
    };

    void route_register_writes();
    void write_sequencer_data(uint8_t value);
    void write_crtc_data(uint8_t value);
    void write_dac_data(uint8_t value);
    void note(uint16_t port);
    void react(VgaEffect effect);
    void retime();
    void build(const VgaView& view, uint16_t start, uint64_t number, int64_t time_ps);
    void latch(uint16_t start, uint64_t number, int64_t time_ps);
    void build_latched();
    const Frame& hashed_frame();
    const Frame& unhashed_frame();
    void guard(CellRange cells);
    void before_shown_cells_change();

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
    bool registers_changed_ = true;  // since the last retrace that built or latched a frame
    // The last frame built may differ from what the registers (as of the last
    // retrace taken) and the memory show: its registers changed, or the cells it shows.
    bool changed_ = true;
    int requests_ = 0;
    bool latched_ = false;  // the last retrace's frame is in latched_frame_, not yet built
    Latched latched_frame_;
    // The latched frame's cells, kept here when a write was about to change them before it was built.
    VgaMemory latched_cells_{sequencer_, graphics_};
    bool latched_cells_kept_ = false;
    CellRange guarded_;  // the cells the last frame built or latched shows, until one of them changes
    Frame frame_;
    bool hashed_ = false;  // frame_.pixel_hash is its pixels'
    Frame asked_;          // the registers' picture, for a request that came without a retrace to show
    ScanReuse reuse_;      // what frame_ was built from, so that the next picture redraws only what changed
    Frame scratch_;        // the next picture where it is built whole, beside the last one to see whether it changed
    std::unique_ptr<VgaWatch> watch_;
};

}  // namespace pc
