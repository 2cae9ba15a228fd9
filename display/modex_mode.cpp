#include "display/modex_mode.h"

#include <array>
#include <utility>

#include "display/mode_table.h"
#include "pc/pc.h"

namespace korvax {

ModexScreen modex_screen;
const pc::LoadedGlobal<decltype(modex_screen)> modex_screen_at_load(modex_screen);

namespace {
constexpr uint8_t last_mode = 13;
constexpr uint8_t bios_mode_320x200 = 0x13;
constexpr uint8_t bios_mode_text = 0x03;
constexpr uint32_t window_bytes = 0x10000;

constexpr uint8_t sequencer_reset = 0x00;
constexpr uint8_t sequencer_memory_mode = 0x04;
constexpr uint8_t memory_mode_unchained = 0x06;  // chain-4 and odd/even off, extended memory on
constexpr uint8_t reset_synchronous = 0x01;
constexpr uint8_t reset_run = 0x03;
constexpr uint8_t crtc_offset = 0x13;
constexpr uint8_t crtc_vertical_retrace_end = 0x11;
constexpr uint8_t crtc_protect_bit = 0x80;
constexpr uint8_t crtc_start_high = 0x0C;
constexpr uint8_t crtc_start_low = 0x0D;
constexpr uint8_t attribute_pel_panning = 0x33;  // index 13h with bit 5 set: the display stays on

// Pel panning for a display start whose x has x & 3 = 0, 1, 2, 3: two per pixel in 256 colours.
constexpr std::array<uint8_t, 4> plane_panning{0, 2, 4, 6};

void write_sequencer(pc::Cpu& m, uint8_t index, uint8_t value) {
    m.outpw(pc::ports::vga_sequencer_index, static_cast<uint16_t>(value << 8 | index));
}

void write_crtc(pc::Cpu& m, uint8_t index, uint8_t value) {
    m.outpw(pc::ports::vga_crtc_index, static_cast<uint16_t>(value << 8 | index));
}

// With all four planes in the map mask, one pass over the window clears 256 KiB.
void zero_window(pc::Cpu& m) { m.memory().fill(pc::FarPtr(video_segment, 0), 0, window_bytes); }

void unprotect_crtc(pc::Cpu& m) {
    m.outp(pc::ports::vga_crtc_index, crtc_vertical_retrace_end);
    const uint8_t value = m.inp(pc::ports::vga_crtc_data);
    m.outp(pc::ports::vga_crtc_data, static_cast<uint8_t>(value & ~crtc_protect_bit));
}
}  // namespace

void modex_clear_video_memory(pc::Cpu& m) {
    write_sequencer(m, sequencer_map_mask, 0x0F);
    m.inp_until(pc::ports::vga_input_status_1, status_vertical_retrace, status_vertical_retrace);
    m.inp_until(pc::ports::vga_input_status_1, status_vertical_retrace, 0);
    zero_window(m);
}

int16_t modex_set_mode(pc::Cpu& m, int16_t mode, int16_t logical_width) {
    modex_screen = ModexScreen{};
    if (mode > last_mode || mode < 0) return -1;  // a negative number has no entry either
    const ModeEntry entry = modex_mode_entry(mode);

    modex_clear_video_memory(m);
    pc::bios_set_video_mode(m, bios_mode_320x200);
    write_sequencer(m, sequencer_memory_mode, memory_mode_unchained);
    // The clock may change only while the sequencer is held in reset.
    write_sequencer(m, sequencer_reset, reset_synchronous);
    if (entry.misc() != 0) m.outp(pc::ports::vga_misc_output_write, entry.misc());
    write_sequencer(m, sequencer_reset, reset_run);
    unprotect_crtc(m);
    for (int i = 0; i < entry.pair_count(); ++i) m.outpw(pc::ports::vga_crtc_index, entry.pair(i));
    write_sequencer(m, sequencer_map_mask, 0x0F);
    zero_window(m);  // again, now that the addressing is unchained

    modex_screen.visible_width = entry.width();
    modex_screen.visible_height = entry.height();
    return modex_set_logical_width(m, logical_width);
}

int16_t modex_set_logical_width(pc::Cpu& m, int16_t requested) {
    ModexScreen& s = modex_screen;
    const int16_t w = requested < s.visible_width ? s.visible_width : requested;
    write_crtc(m, crtc_offset, static_cast<uint8_t>(w >> 3));
    s.bytes_per_line = static_cast<uint16_t>((w >> 3) * 2);
    s.clip_right = static_cast<int16_t>(s.bytes_per_line);
    s.lines_available = static_cast<int16_t>(0xFFFFu / s.bytes_per_line);
    s.clip_bottom = s.lines_available;
    return static_cast<int16_t>(s.bytes_per_line * static_cast<uint16_t>(s.visible_height));
}

void modex_set_double_buffer(int16_t page_height) {
    ModexScreen& s = modex_screen;
    if (s.double_buffered != 0) return;
    int16_t h = static_cast<int16_t>(static_cast<uint16_t>(s.lines_available) >> 1);
    if (page_height <= h) h = page_height;
    s.lines_available = h;
    if (h > s.clip_bottom) s.clip_bottom = h;
    s.visible_page_offset = 0;
    s.hidden_page_offset = static_cast<uint16_t>(h * s.bytes_per_line);
    s.double_buffered = 1;
}

void modex_flip_page(pc::Cpu& m, int16_t x, int16_t y) {
    ModexScreen& s = modex_screen;
    std::swap(s.visible_page_offset, s.hidden_page_offset);
    const auto start =
        static_cast<uint16_t>(s.visible_page_offset + y * s.bytes_per_line + (static_cast<uint16_t>(x) >> 2));
    const uint8_t pan = plane_panning[static_cast<size_t>(x & 3)];

    // The start address is taken at the retrace: write it while the picture is drawn.
    m.inp_until(pc::ports::vga_input_status_1, status_display_off, 0);
    m.disable();
    write_crtc(m, crtc_start_low, static_cast<uint8_t>(start));
    write_crtc(m, crtc_start_high, static_cast<uint8_t>(start >> 8));
    m.enable();

    // This last read of the status also sets the attribute flip-flop to index.
    m.inp_until(pc::ports::vga_input_status_1, status_vertical_retrace, status_vertical_retrace);
    m.disable();
    m.outp(pc::ports::vga_attribute, attribute_pel_panning);
    m.outp(pc::ports::vga_attribute, pan);
    m.enable();
}

void modex_restore_text_mode(pc::Cpu& m) {
    modex_clear_video_memory(m);
    pc::bios_set_video_mode(m, bios_mode_text);
}

}  // namespace korvax
