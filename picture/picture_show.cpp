/*
 * Brings a picture onto the mode-13h screen, or takes the screen away, with an effect chosen by
 * number. show prepares the DAC first and then picks its pixels: held decoded ones are used
 * directly, and otherwise the data is decoded onto the screen for effects that draw at once, or
 * into a temporary block for the rest. hide works on the screen and the DAC alone, handing its
 * effects an empty source.
 */
#include "crt/crt.h"
#include "picture/palette.h"
#include "picture/picture.h"
#include "picture/transitions.h"
#include "picture/vga13_screen.h"

namespace korvax {

namespace {
// What `show` decodes into when the picture holds no decoded pixels.
constexpr uint32_t temporary_source_bytes = 64100;

// The routine of effects 1 to 6; any other number draws nothing.
void run_effect(pc::Cpu& m, uint8_t effect, pc::FarPtr source) {
    switch (effect) {
    case transition::column_wipe:
        effect_column_wipe(m, source);
        break;
    case transition::row_wipe:
        effect_row_wipe(m, source);
        break;
    case transition::split_slide_h:
        effect_split_slide_h(m, source);
        break;
    case transition::split_slide_v:
        effect_split_slide_v(m, source);
        break;
    case transition::vertical_blinds:
        effect_vertical_blinds(m, source);
        break;
    case transition::horizontal_blinds:
        effect_horizontal_blinds(m, source);
        break;
    default:
        break;
    }
}

bool draws_at_once(uint8_t effect) { return effect == transition::at_once || effect == transition::palette_fade; }

// The last step of `show`: the effect's routine, or the palette's fade.
void run_show_effect(pc::Cpu& m, uint8_t effect, pc::FarPtr source, const Palette& palette) {
    if (effect == transition::palette_fade) {
        dac_fade_in_range(m, 0, 256, palette);
    } else {
        run_effect(m, effect, source);
    }
}
}  // namespace

ErrorCode Picture::show(uint8_t effect) {
    vga_wait_retrace(m_);
    if (effect == transition::palette_fade) {
        // With the DAC black the pixels arrive unseen, and the fade at the end reveals them.
        dac_black_range(m_, 0, 256);
    } else {
        dac_write_range(m_, 0, 256, palette);
    }

    if (loaded && !packed) {
        if (draws_at_once(effect)) {
            // Setting the palette took time since the first wait, so the copy waits for a fresh
            // retrace to begin.
            vga_wait_retrace(m_);
            m_.memory().write_block(vga13_pixel_address(0, 0), m_.memory().ram(pixels, pixel_count));
        }
        run_show_effect(m_, effect, pixels, palette);
        return ErrorCode::none;
    }
    // Effects 0 and 8 decode straight onto the screen and need no source.
    if (draws_at_once(effect)) {
        if (decode(vga13_pixel_address(0, 0), pixel_count) != ErrorCode::none) return ErrorCode::subroutine_error;
        // Only the palette fade has work left here; at_once reaches the default case of run_effect
        // and draws nothing more.
        run_show_effect(m_, effect, {}, palette);
        return ErrorCode::none;
    }
    const pc::FarPtr block = pc::crt_farmalloc(m_, temporary_source_bytes);
    if (!block) return ErrorCode::not_enough_memory;
    const bool decoded = decode(block, pixel_count) == ErrorCode::none;
    // The effect runs only on a successful decode, but the block is freed either way.
    if (decoded) run_show_effect(m_, effect, block, palette);
    pc::crt_farfree(m_, block);
    return decoded ? ErrorCode::none : ErrorCode::subroutine_error;
}

void Picture::hide(uint8_t effect) {
    switch (effect) {
    case transition::at_once:
        vga13_clear(m_, 0);
        break;
    case transition::column_wipe:
    case transition::row_wipe:
    case transition::vertical_blinds:
    case transition::horizontal_blinds:
        run_effect(m_, effect, {});
        break;
    case transition::palette_fade:
        dac_fade_out_range(m_, 0, 256);
        // Cleared only after the fade, so the picture dims instead of vanishing at once. The DAC
        // stays black until a palette is written again.
        vga13_clear(m_, 0);
        break;
    default:
        break;  // 3, 4 and 7 take nothing away
    }
}

}  // namespace korvax
