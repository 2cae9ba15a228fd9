#include "picture/transitions.h"

#include <array>

#include "picture/palette.h"
#include "picture/vga13_screen.h"

namespace korvax {

namespace {
constexpr int16_t half_width = screen_width / 2;
constexpr int16_t half_height = screen_height / 2;

bool on_screen(int x, int y) { return x >= 0 && x < screen_width && y >= 0 && y < screen_height; }

uint8_t source_pixel(pc::Cpu& m, pc::FarPtr source, int16_t x, int16_t y) {
    if (!source) return 0;
    return m.memory().read8(source + (x + screen_width * y));
}

// `count` pixels of source row `from_y` from column `from_x` on, to screen row
// `to_y` from column `to_x`. The program moves them as 16-bit words with a
// trailing byte; through the window that is the same run of bytes.
void copy_run(pc::Cpu& m, pc::FarPtr source, int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y,
              int16_t count) {
    if (count <= 0) return;
    const pc::FarPtr to = vga13_pixel_address(to_x, to_y);
    if (!source) {
        m.memory().fill(to, 0, static_cast<uint32_t>(count));
        return;
    }
    std::array<uint8_t, screen_width> run{};
    const std::span<uint8_t> bytes(run.data(), static_cast<size_t>(count));
    m.memory().read_block(source + (from_x + screen_width * from_y), bytes);
    m.memory().write_block(to, bytes);
}

void copy_row(pc::Cpu& m, pc::FarPtr source, int16_t y) {
    if (on_screen(0, y)) copy_run(m, source, 0, y, 0, y, screen_width);
}

// All 200 rows of one column, top to bottom, byte by byte.
void copy_column(pc::Cpu& m, pc::FarPtr source, int16_t x) {
    if (!on_screen(x, 0)) return;
    for (int16_t y = 0; y < screen_height; ++y)
        m.memory().write8(vga13_pixel_address(x, y), source_pixel(m, source, x, y));
}

void copy_pixel(pc::Cpu& m, pc::FarPtr source, int16_t x, int16_t y) {
    m.memory().write8(vga13_pixel_address(x, y), source_pixel(m, source, x, y));
}
}  // namespace

// The two edges meet in the middle after the last step.
void effect_column_wipe(pc::Cpu& m, pc::FarPtr source) {
    for (int16_t k = 0; k < half_width; ++k) {
        vga_wait_retrace(m);
        for (int16_t y = 0; y < screen_height; ++y) {
            copy_pixel(m, source, k, y);
            copy_pixel(m, source, static_cast<int16_t>(screen_width - 1 - k), y);
        }
    }
}

// The edges meet after step 99; steps 100 to 199 draw the same rows again.
void effect_row_wipe(pc::Cpu& m, pc::FarPtr source) {
    for (int16_t k = 0; k < screen_height; ++k) {
        vga_wait_retrace(m);
        copy_row(m, source, k);
        copy_row(m, source, static_cast<int16_t>(screen_height - 1 - k));
    }
}

// The left half slides in from the left edge, the right half from the right;
// step 0 copies nothing but still waits its two retraces.
void effect_split_slide_h(pc::Cpu& m, pc::FarPtr source) {
    for (int16_t w = 0; w <= half_width; ++w) {
        vga_wait_retrace(m);
        for (int16_t y = 0; y < screen_height; ++y) {
            copy_run(m, source, static_cast<int16_t>(half_width - w), y, 0, y, w);
        }
        vga_wait_retrace(m);
        for (int16_t y = 0; y < screen_height; ++y) {
            copy_run(m, source, half_width, y, static_cast<int16_t>(screen_width - w), y, w);
        }
    }
}

// The upper half slides down from the top, the lower half up from the bottom.
void effect_split_slide_v(pc::Cpu& m, pc::FarPtr source) {
    for (int16_t h = 1; h <= half_height; ++h) {
        vga_wait_retrace(m);
        for (int16_t row = 0; row < h; ++row) {
            copy_run(m, source, 0, static_cast<int16_t>(half_height - h + row), 0, row, screen_width);
        }
        vga_wait_retrace(m);
        for (int16_t row = 0; row < h; ++row) {
            copy_run(m, source, 0, static_cast<int16_t>(half_height + row), 0,
                     static_cast<int16_t>(screen_height - h + row), screen_width);
        }
    }
}

// 16 blinds open from their centre columns 9, 29, ..., 309; at d = 10
// neighbours share their border column. Unpaced: as fast as memory takes it.
void effect_vertical_blinds(pc::Cpu& m, pc::FarPtr source) {
    for (int16_t d = 0; d <= 10; ++d) {
        for (int16_t b = 0; b < 16; ++b) {
            const int16_t centre = static_cast<int16_t>(9 + 20 * b);
            copy_column(m, source, static_cast<int16_t>(centre + d));
            copy_column(m, source, static_cast<int16_t>(centre - d));
        }
    }
}

// 10 bands around rows 189, 169, ..., 9, the bottom band first. Every row is
// drawn at d = 10; steps 11 to 19 draw rows of neighbouring bands again.
void effect_horizontal_blinds(pc::Cpu& m, pc::FarPtr source) {
    for (int16_t d = 0; d < 20; ++d) {
        vga_wait_retrace(m);
        for (int16_t k = 0; k < 10; ++k) {
            const int16_t centre = static_cast<int16_t>(189 - 20 * k);
            copy_row(m, source, static_cast<int16_t>(centre - d));
            copy_row(m, source, static_cast<int16_t>(centre + d));
        }
    }
}

}  // namespace korvax
