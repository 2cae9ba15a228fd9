#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/base/host_keys.h"
#include "host/base/picture_shape.h"
#include "host/window/window_geometry.h"
#include "pc/core/frame.h"

namespace host {

// How the window opens and enlarges its picture.
struct WindowLook {
    bool fullscreen = false;
    int scale = 0;  // times 320 x 240; 0, or one too large for the screen: the largest that fits
    Scaling scaling = Scaling::sharp;
};

// The window frames are shown in: 4:3 at any size, enlarged as the look
// says, resizable; Alt+Enter and F11 toggle a fullscreen of the desktop's
// size. A frame is drawn only when its picture changed, in one pass where
// the sizes allow. Events are taken only when the host asks (wait_events,
// take_events), never while a frame is being shown, so that no key's handler
// can take away what the frame is using.
class SdlWindow {
public:
    using KeySink = std::function<void(uint16_t key_word)>;
    using HostKeySink = std::function<void(HostKey key)>;

    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // False with the reason when there is no display to open a window on.
    bool open(const char* title, const WindowLook& look, std::string& error);
    // The scale the window opened at, and the screen's area for windows it had to fit in.
    int scale() const { return scale_; }
    WindowRect usable_area() const;
    void set_key_sink(KeySink sink) { key_sink_ = std::move(sink); }
    // The host's keys (host/base/host_keys.h) go here, all but fullscreen, which the window toggles itself.
    void set_host_key_sink(HostKeySink sink) { host_key_sink_ = std::move(sink); }
    void set_title(const std::string& title);

    void show(const pc::Frame& frame);
    // A panel beside the picture, at the picture's height (the x-ray): shown
    // grows the window to hold it, the picture keeping its size where the
    // screen has room; hidden brings the window back as it was.
    void set_panel_shown(bool shown);
    // The panel's next picture, RGB888 rows; drawn with the next frame.
    void update_panel(std::span<const uint8_t> rgb, int width, int height);
    // Takes events until the deadline, or until one that the host or the program may want (a key, closing).
    void wait_events(std::chrono::steady_clock::time_point deadline);
    void take_events();
    bool closed() const { return closed_; }
    // While on (the PC paused), . and Shift+. are the host's steps, not keys for the program.
    void set_step_keys(bool on) { step_keys_ = on; }
    // As the user closing the window: the run ends at its next turn.
    void close() { closed_ = true; }
    // Keys typed in the window for the program since it opened.
    uint64_t keys_typed() const { return keys_typed_; }
    void toggle_fullscreen();
    // The renderer SDL draws with ("opengl", "software"...).
    std::string renderer_name() const;

private:
    void handle(const SDL_Event& event);
    bool handle_host_key(const SDL_Keysym& key, bool repeat);
    void redraw();
    bool update_picture(const pc::Frame& frame);
    bool draw_on_surface(const SDL_Rect& target, int out_width, int out_height);
    void draw_picture(const SDL_Rect& target, Scaling scaling);
    bool choose_renderer();
    void settle_in_frame(const WindowLook& look);
    void set_icon();
    WindowRect rect() const;
    void place(const WindowRect& rect);
    FrameBorders borders() const;
    WindowRect grown_by_panel(const WindowRect& window);
    WindowRect shrunk_by_panel(const WindowRect& window);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;     // the frame at its own size
    SDL_Texture* enlarged_ = nullptr;    // the frame repeated a whole number of times
    std::vector<uint32_t> pixels_;       // the frame in the window's pixel format
    std::vector<uint32_t> row_;          // a row being converted
    std::vector<uint8_t> changed_rows_;  // rows of pixels_ the window's surface does not show yet
    bool surface_whole_ = false;         // the surface shows the picture, bars and all, as of changed_rows_
    bool texture_stale_ = true;          // picture_ does not hold pixels_ yet
    bool software_ = false;              // SDL's software renderer draws on the window's own surface
    SDL_Texture* panel_ = nullptr;       // the x-ray panel, while shown
    bool panel_shown_ = false;
    int panel_width_ = 0;
    int panel_height_ = 0;
    WindowLook look_;
    int picture_width_ = 0;
    int picture_height_ = 0;
    int enlarged_width_ = 0;
    int enlarged_height_ = 0;
    uint64_t shown_revision_ = ~0ull;
    bool stale_ = true;  // the window does not show the latest picture yet
    bool closed_ = false;
    bool step_keys_ = false;
    bool key_pressed_ = false;
    bool fullscreen_ = false;
    WindowRect windowed_;  // where the window was before it went fullscreen
    FrameBorders windowed_borders_;
    int scale_ = 1;
    bool before_panel_known_ = false;
    WindowRect before_panel_;  // the window as it was before the panel showed
    WindowRect with_panel_;    // and as the panel made it
    uint64_t keys_typed_ = 0;
    KeySink key_sink_;
    HostKeySink host_key_sink_;
};

}  // namespace host
