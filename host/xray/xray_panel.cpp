/*
 * Draws the whole x-ray panel from one snapshot of the PC and the facts gathered about it.
 * draw_panel clears the canvas and then has each part draw itself in its own place. The lower
 * half's text goes by line numbers through line_y: 0 for the mode, 1 for the heading and position,
 * 2 to 6 for registers and 8 to 10 for the time, so a change to register_rows moves into the lines
 * after it.
 */
#include "host/xray/xray_panel.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/base/seconds.h"

namespace host {

namespace {
namespace layout = panel_layout;
namespace colours = panel_colours;

constexpr int register_rows = 5;  // below the mode line and a heading, a line left before the time
constexpr int register_columns = 2;
// An entry is 23 characters, 184 pixels at 8 each, which leaves 28 between the columns.
constexpr int register_column_width = 212;

int line_y(int line) { return layout::lower_y + line * layout::line_height; }

// 16 x 16 cells in entry order; an entry written in the frame is framed white, then black.
void draw_dac(const pc::VideoSnapshot& v, const PanelFacts& facts, Canvas& canvas) {
    // One pixel less than the cell, so the background shows as a grid between the colours.
    constexpr int size = layout::dac_cell - 1;
    for (int e = 0; e < 256; ++e) {
        // Entry 37 is in column 5 of row 2.
        const int x = (e % 16) * layout::dac_cell;
        const int y = layout::lower_y + (e / 16) * layout::dac_cell;
        canvas.fill(x, y, size, size, v.dac_rgb[static_cast<size_t>(e)]);
        if (facts.dac_marked.test(static_cast<size_t>(e))) {
            canvas.outline(x, y, size, size, colours::mark);
            canvas.outline(x + 1, y + 1, size - 2, size - 2, colours::mark_inner);
        }
    }
}

std::string mode_line(const pc::VideoSnapshot& v) {
    char line[80];
    // The order matters: the colour depth counts only in graphics, and chain4 only with 256
    // colours.
    const char* kind = !v.graphics    ? "text"
                       : !v.color_256 ? "16 colours"
                       : v.chain4     ? "256 colours, chain-4"
                                      : "256 colours, unchained";
    std::snprintf(line, sizeof line, "mode %dx%d %.2f Hz, %s", v.width, v.height, v.refresh_hz, kind);
    return line;
}

std::string register_entry(const pc::RegisterWrite& r) {
    char entry[40];
    if (r.unit == pc::VgaUnit::misc_output) {
        std::snprintf(entry, sizeof entry, "MISC %-15s %02X", "misc output", r.value);
    } else {
        const std::string_view name = pc::register_name(r.unit, r.index);
        // The name is a string_view, which need not end in a zero, so its length is passed along.
        // It is cut or padded to 15 characters to keep the values in line.
        std::snprintf(entry, sizeof entry, "%.2s%02X %-15.*s %02X", pc::unit_prefix(r.unit).data(), r.index,
                      static_cast<int>(std::min<size_t>(name.size(), 15)), name.data(), r.value);
    }
    return entry;
}

// Where the run is and how fast it plays, at the right of the registers' heading: "12.345 s  1/4x".
void draw_position(const PanelFacts& facts, Canvas& canvas) {
    char line[48];
    const double seconds = ps_to_seconds(facts.position_ps);
    // Slow speeds read as fractions, 0.25 as 1/4x; the division needs a speed above 0.
    if (facts.speed >= 1) {
        std::snprintf(line, sizeof line, "%.3f s  %gx", seconds, facts.speed);
    } else {
        std::snprintf(line, sizeof line, "%.3f s  1/%gx", seconds, 1 / facts.speed);
    }
    // Placed by its length, so the text ends 4 pixels from the right edge however long it grows.
    const int x = layout::width - 4 - static_cast<int>(std::strlen(line)) * Canvas::glyph_size;
    canvas.text(x, line_y(1), line, colours::text);
}

void draw_registers(const PanelFacts& facts, Canvas& canvas) {
    const std::vector<pc::RegisterWrite>& written = facts.registers;
    constexpr size_t room = register_rows * register_columns;
    canvas.text(layout::text_x, line_y(1),
                written.empty() ? "no register written" : "registers written:", colours::dim);
    draw_position(facts, canvas);
    for (size_t i = 0; i < written.size() && i < room; ++i) {
        const int x = layout::text_x + static_cast<int>(i / register_rows) * register_column_width;
        const int y = line_y(2 + static_cast<int>(i % register_rows));
        // When there are too many, the last place gives their count instead of an entry. With 14
        // written and room for 10, nine are shown and the tenth place says "+5 more".
        if (i + 1 == room && written.size() > room) {
            char more[32];
            std::snprintf(more, sizeof more, "+%zu more", written.size() - room + 1);
            canvas.text(x, y, more, colours::dim);
            break;
        }
        canvas.text(x, y, register_entry(written[i]), colours::text);
    }
}

void draw_time(const pc::TimeSnapshot& t, const PanelFacts& facts, Canvas& canvas) {
    char line[96];
    std::snprintf(line, sizeof line, "timer 0: %.2f Hz (count %u, mode %u)", t.pit0_hz, t.pit0_period, t.pit0_mode);
    canvas.text(layout::text_x, line_y(8), line, colours::text);
    std::string rates = "IRQ/s:";
    for (size_t irq = 0; irq < facts.interrupts_per_second.size(); ++irq) {
        const double rate = facts.interrupts_per_second[irq];
        // Only interrupts that came are listed, which keeps the line short.
        if (rate <= 0) continue;
        char entry[24];
        std::snprintf(entry, sizeof entry, " %zu:%.0f", irq, rate);
        rates += entry;
    }
    // The dash tells rates not yet known from rates that are all zero.
    if (!facts.have_rates) rates += " -";
    canvas.text(layout::text_x, line_y(9), rates, colours::text);
    if (facts.have_rates) {
        std::snprintf(line, sizeof line, "waiting for the retrace: %.0f%% of the time", 100 * facts.raster_wait_share);
    } else {
        std::snprintf(line, sizeof line, "waiting for the retrace: -");
    }
    canvas.text(layout::text_x, line_y(10), line, colours::text);
}
}  // namespace

void draw_panel(const pc::Snapshot& s, const PanelFacts& facts, Canvas& canvas) {
    // Has to come first: the canvas keeps its old pixels, and the parts draw over only some of
    // them.
    canvas.clear(colours::background);
    draw_video_memory(s.video, facts.pages, canvas);
    draw_dac(s.video, facts, canvas);
    canvas.text(layout::text_x, line_y(0), mode_line(s.video), colours::text);
    draw_registers(facts, canvas);
    draw_time(s.time, facts, canvas);
    draw_sound(s, facts, canvas);
}

}  // namespace host
