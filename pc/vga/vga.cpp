#include "pc/vga/vga.h"

#include "pc/core/port_map.h"

namespace pc {

Vga::Vga(const DeviceContext& context)
    : bus_(context.ports),
      address_space_(context.memory),
      timeline_(context.timeline),
      host_(context.host),
      memory_(sequencer_, graphics_) {
    bus_.attach(ports::vga_attribute, ports::vga_graphics_data, *this);
    bus_.attach(ports::vga_crtc_index, ports::vga_crtc_data, *this);
    bus_.attach(ports::vga_input_status_1, ports::vga_input_status_1, *this);
    route_register_writes();
    address_space_.map_video_window(&memory_);
    memory_.on_guarded_change([this] { before_shown_cells_change(); });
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

// The index and data ports a program writes over and over (the map mask
// before every run of bytes, the display start, the palette) go to their
// register straight from the bus; a word written at an index port is the
// index and then the data, as two byte writes would be.
void Vga::route_register_writes() {
    const auto route = [this](uint16_t port, PortBus::WriteByte byte, PortBus::WriteWord word = nullptr) {
        bus_.route_writes(port, *this, this, byte, word);
    };
    route(
        ports::vga_sequencer_index, [](void* v, uint8_t value) { static_cast<Vga*>(v)->sequencer_.set_index(value); },
        [](void* v, uint16_t value) {
            static_cast<Vga*>(v)->sequencer_.set_index(static_cast<uint8_t>(value));
            static_cast<Vga*>(v)->write_sequencer_data(static_cast<uint8_t>(value >> 8));
        });
    route(ports::vga_sequencer_data, [](void* v, uint8_t value) { static_cast<Vga*>(v)->write_sequencer_data(value); });
    route(
        ports::vga_crtc_index, [](void* v, uint8_t value) { static_cast<Vga*>(v)->crtc_.set_index(value); },
        [](void* v, uint16_t value) {
            static_cast<Vga*>(v)->crtc_.set_index(static_cast<uint8_t>(value));
            static_cast<Vga*>(v)->write_crtc_data(static_cast<uint8_t>(value >> 8));
        });
    route(ports::vga_crtc_data, [](void* v, uint8_t value) { static_cast<Vga*>(v)->write_crtc_data(value); });
    route(ports::vga_dac_write_index,
          [](void* v, uint8_t value) { static_cast<Vga*>(v)->dac_.set_write_index(value); });
    route(ports::vga_dac_data, [](void* v, uint8_t value) { static_cast<Vga*>(v)->write_dac_data(value); });
}

void Vga::write_sequencer_data(uint8_t value) {
    if (watch_) [[unlikely]]
        note(ports::vga_sequencer_data);
    if (sequencer_.index() == VgaSequencer::map_mask) [[likely]] {  // before every run of bytes
        sequencer_.write(value);
        memory_.set_plane_mask(value);
        return;
    }
    react(sequencer_.write(value));
}

void Vga::write_crtc_data(uint8_t value) {
    if (watch_) [[unlikely]]
        note(ports::vga_crtc_data);
    react(crtc_.write(value));
}

void Vga::write_dac_data(uint8_t value) {
    const uint8_t entry = dac_.write_index();
    if (dac_.write_data(value)) registers_changed_ = true;
    // The entry changes with its third component, which moves the index on.
    if (watch_ && dac_.write_index() != entry) watch_->dac.set(entry);
}

void Vga::write8(uint16_t port, uint8_t value) {
    if (watch_) note(port);
    switch (port) {
    case ports::vga_attribute:  // address or data, in turn
        if (attribute_.write(value)) registers_changed_ = true;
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
        if (value != dac_.pel_mask()) registers_changed_ = true;
        dac_.set_pel_mask(value);
        break;
    case ports::vga_dac_read_index:
        dac_.set_read_index(value);
        break;
    case ports::vga_dac_write_index:
        dac_.set_write_index(value);
        break;
    case ports::vga_dac_data:
        write_dac_data(value);
        break;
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

int64_t Vga::next_change_ps(uint16_t port, int64_t now_ps) { return next_bits_change_ps(port, now_ps, 0xFF); }

int64_t Vga::next_bits_change_ps(uint16_t port, int64_t now_ps, uint8_t bits) {
    if (port == ports::vga_input_status_1) return raster_.next_status_change_ps(now_ps, bits);
    return now_ps;
}

Frame Vga::picture() {
    Frame f;
    scan_out(view(), crtc_.start_address(), frames_shown_, f);
    f.start_address = crtc_.start_address();
    f.pel_panning = attribute_.pel_panning();
    f.pixel_hash = pixel_hash(f.rgb.data(), f.rgb.size());
    return f;
}

void Vga::run_event(int64_t now_ps) {
    const int64_t retrace_ps = next_retrace_ps_;
    next_retrace_ps_ = raster_.next_retrace_ps(now_ps);
    const uint64_t number = frames_shown_++;
    latched_ = false;  // nobody asked for the last one
    latched_cells_kept_ = false;
    const bool every = host_.wants_frames();
    if (!every && requests_ == 0) return;

    changed_ = changed_ || registers_changed_;
    registers_changed_ = false;
    const uint16_t start = crtc_.start_address();  // latched here for the refresh to come
    if (every) {
        build(view(), start, number, retrace_ps);
        host_.frame(host_.wants_pixel_hashes() ? hashed_frame() : unhashed_frame());
    } else {
        latch(start, number, retrace_ps);
    }
}

void Vga::guard(CellRange cells) {
    guarded_ = cells;
    memory_.guard(cells.first, cells.count);
}

// A write is about to change a cell the guarded picture shows.
void Vga::before_shown_cells_change() {
    // A latched picture keeps its cells as they are, unbuilt: it may never be asked for.
    if (latched_ && !latched_cells_kept_) {
        latched_cells_.copy_cells(memory_, guarded_.first, guarded_.count);
        latched_cells_kept_ = true;
    }
    changed_ = true;
    guard({});
}

void Vga::build(const VgaView& v, uint16_t start, uint64_t number, int64_t time_ps) {
    const bool first = frame_.rgb.empty();
    if (first || changed_ || start != frame_.start_address || !same_blink_phase(number, frame_.number)) {
        if (scan_out_over(v, start, number, frame_, reuse_, scratch_) || first) {
            hashed_ = false;
            ++frame_.revision;
        }
    }
    changed_ = false;
    frame_.number = number;
    frame_.time_ps = time_ps;
    frame_.start_address = start;
    frame_.pel_panning = v.attribute.pel_panning();
    guard(displayed_cells(v, start));
}

void Vga::latch(uint16_t start, uint64_t number, int64_t time_ps) {
    latched_frame_ = Latched{sequencer_, crtc_, graphics_, attribute_, dac_, raster_.timing(), start, number, time_ps};
    latched_ = true;
    const CellRange cells = displayed_cells(view(), start);
    // Guarding other cells than the last frame's, nothing tells any more whether that frame still holds.
    if (cells.first != guarded_.first || cells.count != guarded_.count) changed_ = true;
    guard(cells);
}

void Vga::build_latched() {
    if (!latched_) return;
    latched_ = false;
    const Latched& l = latched_frame_;
    const VgaMemory& cells = latched_cells_kept_ ? latched_cells_ : memory_;
    build(VgaView{cells, l.sequencer, l.crtc, l.graphics, l.attribute, l.dac, l.timing}, l.start_address, l.number,
          l.time_ps);
    if (latched_cells_kept_) {  // memory has moved on since: nothing is known to still show that frame
        latched_cells_kept_ = false;
        changed_ = true;
        guard({});
    }
}

// Only the frames handed out are hashed: those built for a request that
// never comes (a write to the cells it shows built it) need none.
const Frame& Vga::hashed_frame() {
    if (!hashed_) {
        frame_.pixel_hash = pixel_hash(frame_.rgb.data(), frame_.rgb.size());
        hashed_ = true;
    }
    return frame_;
}

// A host that only shows the frames spares the VGA their hash: 0 until someone asks for it.
const Frame& Vga::unhashed_frame() {
    if (!hashed_) frame_.pixel_hash = 0;
    return frame_;
}

const Frame& Vga::on_screen() {
    build_latched();
    if (frames_shown_ > 0 && frame_.number == frames_shown_ - 1 && !frame_.rgb.empty()) return hashed_frame();
    asked_ = picture();
    return asked_;
}

}  // namespace pc
