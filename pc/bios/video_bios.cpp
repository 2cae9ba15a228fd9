#include "pc/bios/video_bios.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "pc/bios/rom_fonts.h"
#include "pc/core/bios_data_area.h"
#include "pc/core/bios_fonts.h"
#include "pc/core/interrupt_vectors.h"
#include "pc/core/memory_map.h"
#include "pc/core/port_map.h"
#include "pc/vga/vga.h"

namespace pc {

namespace {
// The standard register sets of the two modes the BIOS offers.
struct ModeRegisters {
    uint8_t mode;
    uint8_t misc;
    std::array<uint8_t, 4> sequencer;  // 01h-04h
    std::array<uint8_t, VgaCrtc::register_count> crtc;
    std::array<uint8_t, VgaGraphics::register_count> graphics;
    std::array<uint8_t, VgaAttribute::register_count> attribute;
    uint16_t columns;
    uint8_t rows;
    uint8_t char_height;
    uint16_t page_bytes;
};

// 80 x 25 text in 16 colours: 720 x 400 at 70 Hz, 9-dot characters of 16 lines.
constexpr ModeRegisters text_80x25{
    0x03,
    0x67,
    {0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
    80,
    25,
    16,
    0x1000,
};

// 320 x 200 in 256 colours, chained: each row scanned twice, 70 Hz.
constexpr ModeRegisters graphics_320x200{
    0x13,
    0x63,
    {0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
    40,
    25,
    8,
    0xFA00,
};

using Rgb = std::array<uint8_t, 3>;

namespace bda = bios_data_area;

constexpr uint8_t keep_memory = 0x80;  // in the mode number: video memory is not cleared
constexpr uint8_t sequencer_synchronous_reset = 0x01;
constexpr uint8_t sequencer_running = 0x03;
constexpr uint8_t all_planes = 0x0F;
constexpr uint8_t font_plane = 0x04;          // plane 2 holds the text fonts
constexpr uint8_t planar_memory_mode = 0x06;  // more than 64 KiB, odd/even off, chain-4 off
constexpr uint8_t crtc_write_protect = 0x80;  // of vertical retrace end
constexpr uint8_t attribute_palette_to_display = 0x20;
constexpr uint16_t text_cells = 0x4000;  // the 32 KiB at B8000h
constexpr uint16_t blank_cell = 0x0720;  // a space, light grey on black

// Planar access to the planes at A0000h: write mode 0, no set/reset, every bit.
constexpr std::array<uint8_t, VgaGraphics::register_count> planar_graphics{0, 0, 0, 0, 0, 0x00, 0x05, 0x0F, 0xFF};

// The 64 colours of the EGA's rgbRGB wiring: bits 0-2 at two thirds, bits 3-5 at one third.
Rgb ega_color(int i) {
    auto level = [&](int high, int low) {
        return static_cast<uint8_t>(42 * ((i >> high) & 1) + 21 * ((i >> low) & 1));
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

std::array<Rgb, 256> text_palette() {
    std::array<Rgb, 256> p{};
    for (int i = 0; i < 256; ++i) p[i] = ega_color(i & 63);
    return p;
}

// Hue 0-23 of the colour wheel (six sectors of four steps, from red) at a value and saturation.
Rgb wheel_color(int hue, double value, double saturation) {
    const double h = hue / 4.0;
    const int sector = static_cast<int>(h);
    const double f = h - sector;
    const double lo = value * (1 - saturation);
    const double down = value * (1 - saturation * f);
    const double up = value * (1 - saturation * (1 - f));
    double r = value, g = up, b = lo;
    switch (sector) {
    case 1:
        r = down, g = value, b = lo;
        break;
    case 2:
        r = lo, g = value, b = up;
        break;
    case 3:
        r = lo, g = down, b = value;
        break;
    case 4:
        r = up, g = lo, b = value;
        break;
    case 5:
        r = value, g = lo, b = down;
        break;
    default:
        break;
    }
    return {static_cast<uint8_t>(std::lround(r)), static_cast<uint8_t>(std::lround(g)),
            static_cast<uint8_t>(std::lround(b))};
}

// Mode 13h's colours: the sixteen standard colours, a grey ramp, a wheel of
// 24 hues at three saturations and three intensities, and black.
std::array<Rgb, 256> graphics_palette() {
    std::array<Rgb, 256> p{};
    for (int i = 0; i < 16; ++i) p[i] = ega_color(text_80x25.attribute[i]);
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<uint8_t>((i * 63 + 7) / 15);
        p[16 + i] = {v, v, v};
    }
    const double values[3] = {63, 28, 16};
    const double saturations[3] = {1.0, 0.55, 0.3};
    int e = 32;
    for (double value : values) {
        for (double saturation : saturations) {
            for (int hue = 0; hue < 24; ++hue) p[e++] = wheel_color(hue, value, saturation);
        }
    }
    return p;
}

void write_indexed(PortBus& bus, uint16_t port, uint8_t index, uint8_t value) {
    bus.write8(port, index);
    bus.write8(static_cast<uint16_t>(port + 1), value);
}

void write_sequencer(PortBus& bus, uint8_t index, uint8_t value) {
    write_indexed(bus, ports::vga_sequencer_index, index, value);
}

// The clock and the sequencer's registers, written while the sequencer is held in reset.
void program_sequencer(PortBus& bus, const ModeRegisters& r) {
    write_sequencer(bus, VgaSequencer::reset, sequencer_synchronous_reset);
    bus.write8(ports::vga_misc_output_write, r.misc);
    write_sequencer(bus, VgaSequencer::clocking_mode, r.sequencer[0]);
    write_sequencer(bus, VgaSequencer::map_mask, all_planes);
    write_sequencer(bus, VgaSequencer::character_map_select, r.sequencer[2]);
    write_sequencer(bus, VgaSequencer::memory_mode, planar_memory_mode);  // while video memory is loaded
    write_sequencer(bus, VgaSequencer::reset, sequencer_running);
}

// The write protect of registers 0-7 is lifted first, so that every register takes its value.
void program_crtc(PortBus& bus, const ModeRegisters& r) {
    write_indexed(bus, ports::vga_crtc_index, VgaCrtc::vertical_retrace_end,
                  static_cast<uint8_t>(r.crtc[VgaCrtc::vertical_retrace_end] & ~crtc_write_protect));
    for (int i = 0; i < VgaCrtc::register_count; ++i) {
        write_indexed(bus, ports::vga_crtc_index, static_cast<uint8_t>(i), r.crtc[static_cast<size_t>(i)]);
    }
}

void program_graphics(PortBus& bus, const std::array<uint8_t, VgaGraphics::register_count>& registers) {
    for (int i = 0; i < VgaGraphics::register_count; ++i) {
        write_indexed(bus, ports::vga_graphics_index, static_cast<uint8_t>(i), registers[static_cast<size_t>(i)]);
    }
}

// With planar access to all four planes at A0000h the planes are cleared and
// a text mode's font is loaded; then the mode's own addressing is set up.
void load_planes(PortBus& bus, Memory& memory, const ModeRegisters& r, bool clear) {
    program_graphics(bus, planar_graphics);
    if (clear) memory.fill(FarPtr(memory_map::graphics_segment, 0), 0, VgaMemory::plane_bytes);
    if (r.mode == text_80x25.mode) {  // the 8 x 16 set into plane 2, 32 bytes a character
        write_sequencer(bus, VgaSequencer::map_mask, font_plane);
        for (int c = 0; c < 256; ++c) {
            const std::span<const uint8_t> glyph(&rom_fonts::font_8x16[static_cast<size_t>(c * 16)], 16);
            memory.write_block(FarPtr(memory_map::graphics_segment, static_cast<uint16_t>(c * 32)), glyph);
        }
    }
    write_sequencer(bus, VgaSequencer::map_mask, r.sequencer[1]);
    write_sequencer(bus, VgaSequencer::memory_mode, r.sequencer[3]);
    program_graphics(bus, r.graphics);
}

void clear_text(Memory& memory) {
    for (uint16_t cell = 0; cell < text_cells; ++cell) {
        memory.write16(FarPtr(memory_map::text_segment, static_cast<uint16_t>(cell * 2)), blank_cell);
    }
}

void program_attribute(PortBus& bus, const ModeRegisters& r) {
    bus.read8(ports::vga_input_status_1);  // the attribute flip-flop to "index"
    for (int i = 0; i < VgaAttribute::register_count; ++i) {
        bus.write8(ports::vga_attribute, static_cast<uint8_t>(i));
        bus.write8(ports::vga_attribute, r.attribute[static_cast<size_t>(i)]);
    }
    bus.write8(ports::vga_attribute, attribute_palette_to_display);
}

void load_palette(PortBus& bus, const std::array<Rgb, 256>& palette) {
    bus.write8(ports::vga_pel_mask, 0xFF);
    bus.write8(ports::vga_dac_write_index, 0);
    for (const Rgb& entry : palette) {
        for (uint8_t component : entry) bus.write8(ports::vga_dac_data, component);
    }
}

// The video state in the BIOS data area, where programs and the BIOS's own services read it.
void record_mode(Memory& memory, const ModeRegisters& r) {
    memory.write8(bda::at(bda::video_mode), r.mode);
    memory.write16(bda::at(bda::screen_columns), r.columns);
    memory.write16(bda::at(bda::page_size_bytes), r.page_bytes);
    memory.write16(bda::at(bda::page_start), 0);
    memory.fill(bda::at(bda::cursor_positions), 0, bda::cursor_position_count * 2);
    memory.write16(bda::at(bda::cursor_shape),
                   static_cast<uint16_t>(r.crtc[VgaCrtc::cursor_start] << 8 | r.crtc[VgaCrtc::cursor_end]));
    memory.write8(bda::at(bda::active_page), 0);
    memory.write16(bda::at(bda::crtc_port), ports::vga_crtc_index);
    memory.write8(bda::at(bda::last_row), static_cast<uint8_t>(r.rows - 1));
    memory.write16(bda::at(bda::char_height), r.char_height);
}
}  // namespace

VideoBios::VideoBios(const DeviceContext& context)
    : memory_(context.memory), bus_(context.ports), text_screen_(context.memory, context.ports) {
    install_rom();
    set_mode(text_80x25.mode);  // the power-on mode
}

VideoBios::~VideoBios() = default;

void VideoBios::install_rom() {
    Memory& memory = memory_;
    const uint32_t base = static_cast<uint32_t>(rom_segment) << 4;
    const std::array<uint8_t, 3> header{0x55, 0xAA, 0x40};  // an option ROM of 32 KiB
    memory.load_rom(base, header);
    const std::array<uint8_t, 2> empty{0, 0};
    memory.load_rom(base + no_alternates_offset, empty);
    memory.load_rom(base + font_8x8_offset, rom_fonts::font_8x8);
    const std::vector<uint8_t> blank(128 * 8, 0);
    memory.load_rom(base + font_8x8_upper_offset, blank);
    memory.load_rom(base + font_8x14_offset, rom_fonts::font_8x14);
    memory.load_rom(base + font_8x16_offset, rom_fonts::font_8x16);
    const auto* notice = reinterpret_cast<const uint8_t*>(rom_fonts::notice);
    memory.load_rom(base + notice_offset, {notice, std::strlen(rom_fonts::notice) + 1});
    memory.write_far(interrupt_vector::slot(interrupt_vector::graphics_font), FarPtr(rom_segment, font_8x8_offset));
    memory.write_far(interrupt_vector::slot(interrupt_vector::font_8x8_upper),
                     FarPtr(rom_segment, font_8x8_upper_offset));
}

uint8_t VideoBios::mode() const { return memory_.read8(bda::at(bda::video_mode)); }

void VideoBios::set_mode(uint8_t requested) {
    const auto number = static_cast<uint8_t>(requested & ~keep_memory);
    const bool clear = (requested & keep_memory) == 0;
    const ModeRegisters* r = number == text_80x25.mode         ? &text_80x25
                             : number == graphics_320x200.mode ? &graphics_320x200
                                                               : nullptr;
    if (r == nullptr) return;
    PortBus& bus = bus_;
    Memory& memory = memory_;
    const bool text = r == &text_80x25;

    program_sequencer(bus, *r);
    program_crtc(bus, *r);
    load_planes(bus, memory, *r, clear);
    if (clear && text) clear_text(memory);
    program_attribute(bus, *r);
    load_palette(bus, text ? text_palette() : graphics_palette());
    record_mode(memory, *r);
    console_screen_ = text ? &text_screen_ : nullptr;
}

BiosFontInfo VideoBios::font_info(uint8_t selector) {
    Memory& memory = memory_;
    BiosFontInfo info{FarPtr(), memory.read16(bda::at(bda::char_height)), memory.read8(bda::at(bda::last_row))};
    switch (selector) {
    case bios_font::vector_1f_font:
        info.glyphs = memory.read_far(interrupt_vector::slot(interrupt_vector::font_8x8_upper));
        break;
    case bios_font::vector_43_font:
        info.glyphs = memory.read_far(interrupt_vector::slot(interrupt_vector::graphics_font));
        break;
    case bios_font::rom_8x14:
        info.glyphs = FarPtr(rom_segment, font_8x14_offset);
        break;
    case bios_font::rom_8x8:
        info.glyphs = FarPtr(rom_segment, font_8x8_offset);
        break;
    case bios_font::rom_8x8_upper:
        info.glyphs = FarPtr(rom_segment, font_8x8_upper_offset);
        break;
    case bios_font::rom_9x14_alternates:
    case bios_font::rom_9x16_alternates:
        info.glyphs = FarPtr(rom_segment, no_alternates_offset);
        break;
    case bios_font::rom_8x16:
        info.glyphs = FarPtr(rom_segment, font_8x16_offset);
        break;
    default:
        break;
    }
    return info;
}

}  // namespace pc
