#include "pc/bios/video_bios.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "pc/bios/rom_fonts.h"
#include "pc/core/memory_map.h"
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
            for (int hue = 0; hue < 24; ++hue) {
                const double h = hue / 4.0;  // six sectors of four steps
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
                p[e++] = {static_cast<uint8_t>(std::lround(r)), static_cast<uint8_t>(std::lround(g)),
                          static_cast<uint8_t>(std::lround(b))};
            }
        }
    }
    return p;
}

FarPtr bda(uint16_t offset) { return {memory_map::bios_data_segment, offset}; }

void write_indexed(PortBus& bus, uint16_t port, uint8_t index, uint8_t value) {
    bus.write8(port, index);
    bus.write8(static_cast<uint16_t>(port + 1), value);
}
}  // namespace

VideoBios::VideoBios(Memory& memory, PortBus& bus) : memory_(memory), bus_(bus), text_screen_(memory, bus) {
    install_rom();
    set_mode(0x03);  // the power-on mode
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
    // The graphics characters of interrupt 43h and the upper half of the 8 x 8 set at 1Fh.
    memory.write_far(FarPtr(memory_map::interrupt_table_segment, 0x43 * 4), FarPtr(rom_segment, font_8x8_offset));
    memory.write_far(FarPtr(memory_map::interrupt_table_segment, 0x1F * 4), FarPtr(rom_segment, font_8x8_upper_offset));
}

uint8_t VideoBios::mode() const { return memory_.read8(bda(0x49)); }

void VideoBios::set_mode(uint8_t requested) {
    const uint8_t number = requested & 0x7F;
    const bool clear = (requested & 0x80) == 0;
    const ModeRegisters* r = number == 0x03 ? &text_80x25 : number == 0x13 ? &graphics_320x200 : nullptr;
    if (r == nullptr) return;
    PortBus& bus = bus_;
    Memory& memory = memory_;

    write_indexed(bus, Vga::sequencer_port, VgaSequencer::reset, 0x01);
    bus.write8(Vga::misc_output_write_port, r->misc);
    write_indexed(bus, Vga::sequencer_port, VgaSequencer::clocking_mode, r->sequencer[0]);
    write_indexed(bus, Vga::sequencer_port, VgaSequencer::map_mask, 0x0F);
    write_indexed(bus, Vga::sequencer_port, VgaSequencer::character_map_select, r->sequencer[2]);
    write_indexed(bus, Vga::sequencer_port, VgaSequencer::memory_mode, 0x06);  // planar while loading
    write_indexed(bus, Vga::sequencer_port, VgaSequencer::reset, 0x03);

    write_indexed(bus, Vga::crtc_port, VgaCrtc::vertical_retrace_end, r->crtc[VgaCrtc::vertical_retrace_end] & 0x7F);
    for (int i = 0; i < VgaCrtc::register_count; ++i) {
        write_indexed(bus, Vga::crtc_port, static_cast<uint8_t>(i), r->crtc[static_cast<size_t>(i)]);
    }

    // Planar access to all four planes at A0000h while memory is prepared.
    const std::array<uint8_t, VgaGraphics::register_count> loading{0, 0, 0, 0, 0, 0x00, 0x05, 0x0F, 0xFF};
    for (int i = 0; i < VgaGraphics::register_count; ++i) {
        write_indexed(bus, Vga::graphics_port, static_cast<uint8_t>(i), loading[static_cast<size_t>(i)]);
    }
    if (clear) memory.fill(FarPtr(0xA000, 0), 0, 0x10000);
    if (number == 0x03) {  // the 8 x 16 set into plane 2, 32 bytes a character
        write_indexed(bus, Vga::sequencer_port, VgaSequencer::map_mask, 0x04);
        for (int c = 0; c < 256; ++c) {
            const std::span<const uint8_t> glyph(&rom_fonts::font_8x16[static_cast<size_t>(c * 16)], 16);
            memory.write_block(FarPtr(0xA000, static_cast<uint16_t>(c * 32)), glyph);
        }
    }
    write_indexed(bus, Vga::sequencer_port, VgaSequencer::map_mask, r->sequencer[1]);
    write_indexed(bus, Vga::sequencer_port, VgaSequencer::memory_mode, r->sequencer[3]);
    for (int i = 0; i < VgaGraphics::register_count; ++i) {
        write_indexed(bus, Vga::graphics_port, static_cast<uint8_t>(i), r->graphics[static_cast<size_t>(i)]);
    }
    if (clear && number == 0x03) {
        for (uint16_t cell = 0; cell < 0x4000; ++cell) memory.write16(FarPtr(0xB800, cell * 2), 0x0720);
    }

    bus.read8(Vga::input_status_port);  // the attribute flip-flop to "index"
    for (int i = 0; i < VgaAttribute::register_count; ++i) {
        bus.write8(Vga::attribute_port, static_cast<uint8_t>(i));
        bus.write8(Vga::attribute_port, r->attribute[static_cast<size_t>(i)]);
    }
    bus.write8(Vga::attribute_port, 0x20);  // the palette back to the display

    const std::array<Rgb, 256> palette = number == 0x03 ? text_palette() : graphics_palette();
    bus.write8(0x3C6, 0xFF);
    bus.write8(Vga::dac_write_index_port, 0);
    for (const Rgb& entry : palette) {
        for (uint8_t component : entry) bus.write8(Vga::dac_data_port, component);
    }

    memory.write8(bda(0x49), number);
    memory.write16(bda(0x4A), r->columns);
    memory.write16(bda(0x4C), r->page_bytes);
    memory.write16(bda(0x4E), 0);
    memory.fill(bda(0x50), 0, 16);  // the cursors of the eight pages
    memory.write16(bda(0x60),
                   static_cast<uint16_t>(r->crtc[VgaCrtc::cursor_start] << 8 | r->crtc[VgaCrtc::cursor_end]));
    memory.write8(bda(0x62), 0);
    memory.write16(bda(0x63), Vga::crtc_port);
    memory.write8(bda(0x84), static_cast<uint8_t>(r->rows - 1));
    memory.write16(bda(0x85), r->char_height);

    console_screen_ = number == 0x03 ? &text_screen_ : nullptr;
}

BiosFontInfo VideoBios::font_info(uint8_t selector) {
    Memory& memory = memory_;
    BiosFontInfo info{FarPtr(), memory.read16(bda(0x85)), memory.read8(bda(0x84))};
    switch (selector) {
    case 0x00:
        info.glyphs = memory.read_far(FarPtr(0, 0x1F * 4));
        break;
    case 0x01:
        info.glyphs = memory.read_far(FarPtr(0, 0x43 * 4));
        break;
    case 0x02:
        info.glyphs = FarPtr(rom_segment, font_8x14_offset);
        break;
    case 0x03:
        info.glyphs = FarPtr(rom_segment, font_8x8_offset);
        break;
    case 0x04:
        info.glyphs = FarPtr(rom_segment, font_8x8_upper_offset);
        break;
    case 0x05:
    case 0x07:
        info.glyphs = FarPtr(rom_segment, no_alternates_offset);
        break;
    case 0x06:
        info.glyphs = FarPtr(rom_segment, font_8x16_offset);
        break;
    default:
        break;
    }
    return info;
}

}  // namespace pc
