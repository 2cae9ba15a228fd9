#pragma once

namespace host {

// A window's place and size on the screen, without its frame.
struct WindowRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const WindowRect&) const = default;
};

// What a window manager's frame adds on each side of a window (nothing without one).
struct FrameBorders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The window's picture, 320 x 240 at scale 1.
constexpr int window_base_width = 320;
constexpr int window_base_height = 240;

struct WindowFit {
    int scale = 1;
    WindowRect rect;
};

// The window at `scale` times 320 x 240, or, when that does not fit the
// usable area with its frame (or `scale` is 0), the largest whole scale that
// does (1 where none does), in the middle of the usable area.
WindowFit fit_window(int scale, const WindowRect& usable, const FrameBorders& borders);

// The window moved as little as it can for it and its frame to lie wholly in
// the usable area; one larger than that keeps its top left corner on it.
WindowRect on_screen(WindowRect window, const WindowRect& usable, const FrameBorders& borders);

// The window grown by a panel beside its 4:3 picture, at the picture's
// height: the picture keeps its size where the usable area has room for
// both, and otherwise drops to the largest whole scale whose picture and
// panel fit (or the largest size at all, below scale 1).
WindowRect with_panel(const WindowRect& window, int panel_width, int panel_height, const WindowRect& usable,
                      const FrameBorders& borders);

// The window less the panel beside its picture, the picture keeping its size:
// for a window resized while the panel showed.
WindowRect without_panel(const WindowRect& window, int panel_width, int panel_height);

}  // namespace host
