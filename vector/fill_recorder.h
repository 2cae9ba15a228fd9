#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"

// Stands in for the display's two fillers and its screen state while the
// display is not part of the program: it draws nothing and keeps the calls,
// with the same arguments in the same order, for whoever wants to see them.
namespace korvax::fill_recorder {

struct ModexScreen {
    uint16_t hidden_page_offset = 0;
};
extern ModexScreen modex_screen;

struct FillCall {
    enum class Kind : uint8_t { triangle, rect };
    Kind kind = Kind::triangle;
    std::array<int16_t, 6> coordinates{};  // x0 y0 x1 y1 x2 y2, or x1 y1 x2 y2
    uint8_t colour = 0;
    uint16_t page = 0;

    friend bool operator==(const FillCall&, const FillCall&) = default;
};

constexpr int log_capacity = 4096;

struct FillLog {
    std::array<FillCall, log_capacity> calls;
    int count = 0;    // calls kept
    int dropped = 0;  // calls past the room
};

// The calls since the last clear.
const FillLog& fill_log();
void clear_fill_log();

void modex_fill_triangle(pc::Machine& m, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                         uint8_t colour, uint16_t page);
void modex_fill_rect(pc::Machine& m, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t page, uint8_t colour);

}  // namespace korvax::fill_recorder
