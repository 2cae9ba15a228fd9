/*
 * Works out the window's place and size in whole-number arithmetic, without calling the window
 * system. Rectangles leave the frame out, so room is measured as the usable area less the frame's
 * borders. fit_window and with_panel choose a size and then pass it through on_screen, which
 * settles the place; without_panel only changes the width and leaves the corner where it was.
 */
#include "host/window/window_geometry.h"

#include <algorithm>

namespace host {

namespace {

int available_width(const WindowRect& usable, const FrameBorders& b) { return usable.w - b.left - b.right; }
int available_height(const WindowRect& usable, const FrameBorders& b) { return usable.h - b.top - b.bottom; }

// The height of the largest 4:3 picture in a window of this size.
int picture_height(int width, int height) { return std::min(height, width * 3 / 4); }

// The panel scaled to this height, rounded down; a panel height of 0 or less gives a 4:3 width
// instead of a division by zero.
int panel_width_at(int height, int panel_width, int panel_height) {
    return panel_height > 0 ? height * panel_width / panel_height : height * 4 / 3;
}

}  // namespace

WindowFit fit_window(int scale, const WindowRect& usable, const FrameBorders& borders) {
    // With 1920 x 1050 left inside the borders, the width allows 6 and the height 4, so `most` is
    // 4 and the window 1280 x 960.
    const int most = std::max(1, std::min(available_width(usable, borders) / window_base_width,
                                          available_height(usable, borders) / window_base_height));
    WindowFit fit;
    fit.scale = scale > 0 ? std::min(scale, most) : most;
    const int w = fit.scale * window_base_width, h = fit.scale * window_base_height;
    fit.rect = on_screen({usable.x + borders.left + (available_width(usable, borders) - w) / 2,
                          usable.y + borders.top + (available_height(usable, borders) - h) / 2, w, h},
                         usable, borders);
    return fit;
}

WindowRect on_screen(WindowRect window, const WindowRect& usable, const FrameBorders& borders) {
    const int left = usable.x + borders.left, top = usable.y + borders.top;
    // The left edge is applied last, so it wins when the window is wider than the room; the same
    // goes for the top below.
    window.x = std::max(left, std::min(window.x, usable.x + usable.w - borders.right - window.w));
    window.y = std::max(top, std::min(window.y, usable.y + usable.h - borders.bottom - window.h));
    return window;
}

WindowRect with_panel(const WindowRect& window, int panel_width, int panel_height, const WindowRect& usable,
                      const FrameBorders& borders) {
    const int picture_h = picture_height(window.w, window.h);
    WindowRect grown{window.x, window.y, window.w + panel_width_at(picture_h, panel_width, panel_height), window.h};
    const int room_w = available_width(usable, borders), room_h = available_height(usable, borders);
    if (grown.w > room_w || grown.h > room_h) {
        // Whole scales keep the picture sharp.
        const int both_w = window_base_width + panel_width_at(window_base_height, panel_width, panel_height);
        const int scale = std::min(room_w / both_w, room_h / window_base_height);
        if (scale >= 1) {
            grown.w = scale * both_w;
            grown.h = scale * window_base_height;
        } else {
            // Below scale 1 the height follows from the width: a room of 600 x 400 and a both_w of
            // 640 give 225 rows, 600 wide.
            grown.h = std::max(1, std::min(room_h, room_w * window_base_height / both_w));
            grown.w = std::min(room_w, grown.h * both_w / window_base_height);
        }
    }
    return on_screen(grown, usable, borders);
}

WindowRect without_panel(const WindowRect& window, int panel_width, int panel_height) {
    // The picture's height beside the panel, as the window lays them out.
    const int both_w = 4 * panel_height + 3 * panel_width;  // the width of both at a height of 3 * panel_height
    // The smaller of the window's height and the height at which picture and panel fill its width.
    // A 640 x 480 panel makes both_w 3840, so a window 1280 wide gives 480.
    const int picture_h = panel_height > 0 ? std::min(window.h, window.w * 3 * panel_height / both_w) : window.h;
    WindowRect shrunk = window;
    // Width beyond picture and panel stays with the window; the 4:3 width is the least it shrinks
    // to.
    shrunk.w = std::max(window.w - panel_width_at(picture_h, panel_width, panel_height), picture_h * 4 / 3);
    return shrunk;
}

}  // namespace host
