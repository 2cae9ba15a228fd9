#include "pc/vga/vga.h"

#include "pc/vga/vga_scanout.h"

namespace pc {

Vga::Vga(const DeviceContext& board)
    : bus_(board.ports),
      address_space_(board.memory),
      timeline_(board.timeline),
      host_(board.host),
      memory_(sequencer_, graphics_) {
    bus_.attach(0x3C0, 0x3CF, *this);
    bus_.attach(crtc_port, crtc_port + 1, *this);
    bus_.attach(input_status_port, input_status_port, *this);
    address_space_.map_video_window(&memory_);
    raster_.start(VgaTiming::from_registers(misc_output_, sequencer_, crtc_), timeline_.now_ps());
    next_retrace_ps_ = raster_.next_retrace_ps(timeline_.now_ps());
    timeline_.add(*this);
}

Vga::~Vga() {
    timeline_.remove(*this);
    address_space_.map_video_window(nullptr);
    bus_.detach(*this);
}

uint8_t Vga::read8(uint16_t port) {
    switch (port) {
    case 0x3C0:  // attribute address
        return attribute_.read_index();
    case 0x3C1:  // attribute data
        return attribute_.read_data();
    case 0x3C2:  // input status 0
        return 0x00;
    case 0x3C4:  // sequencer address
        return sequencer_.index();
    case 0x3C5:  // sequencer data
        return sequencer_.read();
    case 0x3C6:  // pel mask
        return dac_.pel_mask();
    case 0x3C7:  // DAC state
        return dac_.state();
    case 0x3C8:  // DAC write address
        return dac_.write_index();
    case 0x3C9:  // DAC data
        return dac_.read_data();
    case 0x3CC:  // miscellaneous output, read back
        return misc_output_;
    case 0x3CE:  // graphics address
        return graphics_.index();
    case 0x3CF:  // graphics data
        return graphics_.read();
    case 0x3D4:  // CRT controller address
        return crtc_.index();
    case 0x3D5:  // CRT controller data
        return crtc_.read();
    case 0x3DA:  // input status 1
        attribute_.reset_flip_flop();
        return raster_.status(timeline_.now_ps());
    default:
        return 0xFF;
    }
}

void Vga::write8(uint16_t port, uint8_t value) {
    switch (port) {
    case 0x3C0:  // attribute address or data
        attribute_.write(value);
        registers_changed_ = true;
        break;
    case 0x3C2:  // miscellaneous output
        misc_output_ = value;
        retime();
        break;
    case 0x3C4:  // sequencer address
        sequencer_.set_index(value);
        break;
    case 0x3C5:  // sequencer data
        react(sequencer_.write(value));
        break;
    case 0x3C6:  // pel mask
        dac_.set_pel_mask(value);
        registers_changed_ = true;
        break;
    case 0x3C7:  // DAC read address
        dac_.set_read_index(value);
        break;
    case 0x3C8:  // DAC write address
        dac_.set_write_index(value);
        break;
    case 0x3C9:  // DAC data
        dac_.write_data(value);
        registers_changed_ = true;
        break;
    case 0x3CE:  // graphics address
        graphics_.set_index(value);
        break;
    case 0x3CF:  // graphics data
        react(graphics_.write(value));
        break;
    case 0x3D4:  // CRT controller address
        crtc_.set_index(value);
        break;
    case 0x3D5:  // CRT controller data
        react(crtc_.write(value));
        break;
    default:  // 3DAh written is feature control: nothing on this card
        break;
    }
}

void Vga::react(VgaEffect effect) {
    if (effect == VgaEffect::none) return;
    if (effect == VgaEffect::plane_mask) {  // the one the drawing routines write over and over
        memory_.set_plane_mask(sequencer_.plane_mask());
        return;
    }
    registers_changed_ = true;
    memory_.update_addressing();
    if (effect == VgaEffect::timing) retime();
}

// A new raster starts from its first line when the timing registers change.
void Vga::retime() {
    registers_changed_ = true;
    const VgaTiming timing = VgaTiming::from_registers(misc_output_, sequencer_, crtc_);
    if (timing == raster_.timing()) return;
    const int64_t now = timeline_.now_ps();
    raster_.start(timing, now);
    next_retrace_ps_ = raster_.next_retrace_ps(now);
    timeline_.reschedule();
}

int64_t Vga::next_change_ps(uint16_t port, int64_t now_ps) {
    if (port == input_status_port) return raster_.next_status_change_ps(now_ps);
    return now_ps;
}

Frame Vga::picture() {
    Frame f;
    const VgaView view{memory_, sequencer_, crtc_, graphics_, attribute_, dac_, raster_.timing()};
    scan_out(view, crtc_.start_address(), frames_shown_, f);
    f.start_address = crtc_.start_address();
    f.pel_panning = attribute_.pel_panning();
    f.pixel_hash = fnv1a_64(f.rgb.data(), f.rgb.size());
    return f;
}

void Vga::run_event(int64_t now_ps) {
    const int64_t retrace_ps = next_retrace_ps_;
    next_retrace_ps_ = raster_.next_retrace_ps(now_ps);
    const uint64_t number = frames_shown_++;
    if (!host_.wants_frames()) return;

    const bool written = memory_.take_written();
    const uint16_t start = crtc_.start_address();  // latched here for the refresh to come
    const bool first = frame_.rgb.empty();
    if (first || written || registers_changed_ || start != frame_.start_address || blink_phase_changes(number)) {
        const VgaView view{memory_, sequencer_, crtc_, graphics_, attribute_, dac_, raster_.timing()};
        scan_out(view, start, number, scratch_);
        registers_changed_ = false;
        if (first || scratch_.rgb != frame_.rgb || scratch_.width != frame_.width) {
            std::swap(frame_.rgb, scratch_.rgb);
            frame_.width = scratch_.width;
            frame_.height = scratch_.height;
            frame_.pixel_hash = fnv1a_64(frame_.rgb.data(), frame_.rgb.size());
            ++frame_.revision;
        }
    }
    frame_.number = number;
    frame_.time_ps = retrace_ps;
    frame_.start_address = start;
    frame_.pel_panning = attribute_.pel_panning();
    host_.frame(frame_);
}

}  // namespace pc
