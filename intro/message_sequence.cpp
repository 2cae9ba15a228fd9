/*
 * Runs the show from text mode and back: after the set-up, each message gets a pass of 128 frames
 * fading in and one of 127 fading out while the object turns. The fade changes a single DAC entry,
 * so the message's pixels keep their colour number throughout. Keys are peeked at and not taken,
 * so one press ends the current pass, then the next, then the loop over the messages.
 */
#include "intro/message_sequence.h"

#include "display/modex_line.h"
#include "display/modex_mode.h"
#include "display/modex_text.h"
#include "intro/intro_palette.h"
#include "intro/message_texts.h"
#include "picture/palette.h"
#include "vector/renderer.h"
#include "vector/transform.h"

namespace korvax {

namespace {
constexpr int16_t show_mode = 1;  // 320 x 240
constexpr int16_t show_width = 320;
constexpr int16_t page_height = 240;
constexpr int16_t text_font = 1;  // 8 x 14
constexpr int16_t message_x = 1;
constexpr int16_t message_y = 15;
constexpr uint16_t message_page = 0;
constexpr int16_t title_x = 8;
constexpr int16_t title_y = 225;
constexpr int16_t upper_rule_y = 30;
constexpr int16_t lower_rule_y = 210;
constexpr int16_t last_column = 319;

constexpr uint8_t erase_colour = 0;
constexpr uint8_t rule_colour = 1;
constexpr uint8_t title_colour = 4;
constexpr uint8_t message_colour = 7;  // the one palette entry that fades
constexpr uint16_t fading_entry = message_colour;

constexpr int16_t top_level = 127;  // a fade-in runs 0-127, a fade-out 127-1
constexpr int16_t full_turn = 360;
constexpr int16_t step_x = 10;
constexpr int16_t step_y = 9;

const Palette black_palette{};

enum class Pass { fade_in, fade_out };

// The number must lie in 1 to message_count, as it is not checked. The text goes through "%s" so
// that a percent sign in it would print as itself.
void print_message(pc::Cpu& m, int16_t number, uint8_t colour) {
    modex_select_font(text_font);
    modex_printf(m, message_x, message_y, message_page, colour, "%s", message_texts[static_cast<size_t>(number - 1)]);
}

// Going back to 0 loses nothing, because 360 is a multiple of both steps: 36 steps of 10, 40 of 9.
void step_angle(int16_t& angle, int16_t step) {
    angle = static_cast<int16_t>(angle + step);
    if (angle >= full_turn) angle = 0;
}

bool key_waiting(pc::Cpu& m) { return pc::bios_peek_key(m).has_value(); }

// One frame of a pass at the given fade level. False when a key is waiting
// after the flip: the pass ends there, before anything else is drawn.
bool show_frame(pc::Cpu& m, Pass pass, int16_t number, int16_t level) {
    step_angle(angle_x, step_x);
    if (pass == Pass::fade_in) step_angle(angle_y, step_y);
    render_frame(m);
    modex_flip_page(m, 0, 0);
    if (key_waiting(m)) return false;

    // Read after the flip, so that the title and rules go to the page that has just left the
    // screen.
    const uint16_t page = modex_screen.hidden_page_offset;
    modex_select_font(text_font);
    modex_printf(m, title_x, title_y, page, title_colour, "%s", title_text);
    draw_message(m, number);
    modex_line(m, 0, upper_rule_y, last_column, upper_rule_y, rule_colour, page);
    modex_line(m, 0, lower_rule_y, last_column, lower_rule_y, rule_colour, page);
    // The new grey falls at the start of a retrace, never into the picture.
    vga_wait_retrace(m);
    // DAC levels run from 0 to 63: level 127 gives 63, and levels 1 and 0 both give black, so each
    // grey lasts two frames.
    const auto grey = static_cast<uint16_t>(level / 2);
    dac_set_entry(m, fading_entry, grey, grey, grey);
    return true;
}

void set_up(pc::Cpu& m) {
    angle_x = angle_y = angle_z = 0;
    dac_write_all(m, black_palette);  // dark before the mode changes
    modex_set_mode(m, show_mode, show_width);
    modex_set_double_buffer(page_height);
    palette_fade_in(m, intro_palette, 1);
}
}  // namespace

void draw_message(pc::Cpu& m, int16_t number) { print_message(m, number, message_colour); }

void run_message_sequence(pc::Cpu& m) {
    set_up(m);
    for (int16_t number = 1;;) {
        for (int16_t level = 0; level <= top_level; ++level) {
            if (!show_frame(m, Pass::fade_in, number, level)) break;
        }
        for (int16_t level = top_level; level >= 1; --level) {
            // A key leaves this inner loop only, and the message is still erased below.
            if (!show_frame(m, Pass::fade_out, number, level)) break;
        }
        // Must come before the number moves on, since it is the same text in colour 0 that removes
        // the pixels.
        print_message(m, number, erase_colour);
        ++number;
        if (number > message_count || key_waiting(m)) break;
    }
    palette_fade_out(m, 1);
    modex_restore_text_mode(m);
}

}  // namespace korvax
