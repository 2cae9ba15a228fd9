#include "pc/vga/vga.h"

#include "pc/core/port_map.h"

namespace pc {

Vga::Vga(const DeviceContext& board)
    : bus_(board.ports),
      address_space_(board.memory),
      timeline_(board.timeline),
      host_(board.host),
      memory_(sequencer_, graphics_) {
    bus_.attach(ports::vga_attribute, ports::vga_graphics_data, *this);
    bus_.attach(ports::vga_crtc_index, ports::vga_crtc_data, *this);
    bus_.attach(ports::vga_input_status_1, ports::vga_input_status_1, *this);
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
    case ports::vga_attribute:
        return attribute_.read_index();
    case ports::vga_attribute_read:
        return attribute_.read_data();
    case ports::vga_input_status_0:
        return 0x00;
    case ports::vga_sequencer_index:
        return sequencer_.index();
    case ports::vga_sequencer_data:
        return sequencer_.read();
    case ports::vga_pel_mask:
        return dac_.pel_mask();
    case ports::vga_dac_state:
        return dac_.state();
    case ports::vga_dac_write_index:
        return dac_.write_index();
    case ports::vga_dac_data:
        return dac_.read_data();
    case ports::vga_misc_output_read:
        return misc_output_;
    case ports::vga_graphics_index:
        return graphics_.index();
    case ports::vga_graphics_data:
        return graphics_.read();
    case ports::vga_crtc_index:
        return crtc_.index();
    case ports::vga_crtc_data:
        return crtc_.read();
    case ports::vga_input_status_1:
        attribute_.reset_flip_flop();
        return raster_.status(timeline_.now_ps());
    default:
        return 0xFF;
    }
}

void Vga::write8(uint16_t port, uint8_t value) {
    if (watch_) note(port);
    switch (port) {
    case ports::vga_attribute:  // address or data, in turn
        attribute_.write(value);
        registers_changed_ = true;
        break;
    case ports::vga_misc_output_write:
        misc_output_ = value;
        retime();
        break;
    case ports::vga_sequencer_index:
        sequencer_.set_index(value);
        break;
    case ports::vga_sequencer_data:
        react(sequencer_.write(value));
        break;
    case ports::vga_pel_mask:
        dac_.set_pel_mask(value);
        registers_changed_ = true;
        break;
    case ports::vga_dac_read_index:
        dac_.set_read_index(value);
        break;
    case ports::vga_dac_write_index:
        dac_.set_write_index(value);
        break;
    case ports::vga_dac_data: {
        const uint8_t entry = dac_.write_index();
        dac_.write_data(value);
        // The entry changes with its third component, which moves the index on.
        if (watch_ && dac_.write_index() != entry) watch_->dac.set(entry);
        registers_changed_ = true;
        break;
    }
    case ports::vga_graphics_index:
        graphics_.set_index(value);
        break;
    case ports::vga_graphics_data:
        react(graphics_.write(value));
        break;
    case ports::vga_crtc_index:
        crtc_.set_index(value);
        break;
    case ports::vga_crtc_data:
        react(crtc_.write(value));
        break;
    default:  // feature control at the input status port: nothing on this card
        break;
    }
}

// A write of a register's data port, noted before it is made (the attribute port's flip-flop turns with it).
void Vga::note(uint16_t port) {
    const auto mark = [](uint32_t& bits, int index, int count) {
        if (index < count) bits |= 1u << index;
    };
    switch (port) {
    case ports::vga_attribute:
        if (attribute_.expects_data())
            mark(watch_->attribute, attribute_.read_index() & 0x1F, VgaAttribute::register_count);
        break;
    case ports::vga_misc_output_write:
        watch_->misc_output = true;
        break;
    case ports::vga_sequencer_data:
        mark(watch_->sequencer, sequencer_.index(), VgaSequencer::register_count);
        break;
    case ports::vga_graphics_data:
        mark(watch_->graphics, graphics_.index(), VgaGraphics::register_count);
        break;
    case ports::vga_crtc_data:
        mark(watch_->crtc, crtc_.index(), VgaCrtc::register_count);
        break;
    default:
        break;
    }
}

void Vga::set_watched(bool on) {
    if (on == watched()) return;
    watch_ = on ? std::make_unique<VgaWatch>() : nullptr;
    memory_.set_watch(on ? watch_->planes.data() : nullptr);
}

void Vga::take_watch(VgaWatch& into) {
    if (!watch_) {
        into.clear();
        return;
    }
    std::swap(*watch_, into);
    if (watch_->planes.size() != into.planes.size()) watch_->planes.assign(into.planes.size(), 0);
    watch_->clear();
    memory_.set_watch(watch_->planes.data());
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
    if (port == ports::vga_input_status_1) return raster_.next_status_change_ps(now_ps);
    return now_ps;
}

Frame Vga::picture() {
    Frame f;
    scan_out(view(), crtc_.start_address(), frames_shown_, f);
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

    // Writes to cells the picture is not made of (the hidden page) leave it as it is.
    const bool written = memory_.take_written().overlaps(cells_shown_);
    const uint16_t start = crtc_.start_address();  // latched here for the refresh to come
    const bool first = frame_.rgb.empty();
    if (first || written || registers_changed_ || start != frame_.start_address || blink_phase_changes(number)) {
        scan_out(view(), start, number, scratch_, &cells_shown_);
        registers_changed_ = false;
        if (first || scratch_.rgb != frame_.rgb || scratch_.width != frame_.width) {
            std::swap(frame_.rgb, scratch_.rgb);
            frame_.width = scratch_.width;
            frame_.height = scratch_.height;
            frame_.pixel_hash = host_.wants_pixel_hashes() ? fnv1a_64(frame_.rgb.data(), frame_.rgb.size()) : 0;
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
