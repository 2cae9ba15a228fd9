/*
 * Sets the word KORVAX in the logo face and draws it with a chrome style. The layout and the style
 * are both worked out from the title's top_px and unit_px, so the metal gradient spans exactly the
 * height of the letters whatever their size.
 */
#include "chrome_title.h"

#include "logo_font.h"

namespace picture_art {

using picture_tools::hex;

void draw_chrome_title(picture_tools::RgbImage& canvas, const ChromeTitle& title) {
    constexpr const char* text = "KORVAX";
    constexpr float spacing = 1.2f, lean = 0.24f;
    const float text_width = logo_text_width(text, spacing) * title.unit_px;
    // Centred with the lean counted: the letters' tops lean to the right.
    const float left = (float(canvas.width()) - text_width - lean * logo_glyph_height * title.unit_px) / 2;
    const LogoLayout layout{left, title.top_px, title.unit_px, lean, spacing};
    // The two stops at 0.5 form the horizon: just above it the colour is nearly white, and at 0.5
    // itself Gradient::at already returns the dark 0x2A1430, because it looks for the first stop
    // beyond the position.
    const LogoStyle chrome{
        .metal = Gradient{{0.0f, hex(0x0C1A5C)},
                          {0.22f, hex(0x3068C8)},
                          {0.46f, hex(0xD8F0FF)},
                          {0.5f, hex(0xFFFFFF)},
                          {0.5f, hex(0x2A1430)},
                          {0.62f, hex(0x6A2C40)},
                          {0.85f, hex(0xF09048)},
                          {1.0f, hex(0xFFE0A0)}},
        .top_px = title.top_px,
        .bottom_px = title.top_px + logo_glyph_height * title.unit_px,
        .bevel_px = title.bevel_px,
        .outline_px = title.outline_px,
        .outline = hex(0x06040E),
        .shadow = title.shadow,
        .glow = title.glow,
    };
    draw_logo(canvas, logo_text(text, layout), chrome);
}

}  // namespace picture_art
