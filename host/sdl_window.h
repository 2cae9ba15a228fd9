#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "pc/core/frame.h"

namespace host {

// The window frames are shown in: 4:3 at any size, sharp (each picture pixel
// first repeated a whole number of times, then smoothed to the window's
// size), resizable, Alt+Enter for fullscreen. Events are taken while the
// program waits and at every frame.
class SdlWindow {
public:
    using KeySink = std::function<void(uint16_t key_word)>;

    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // False with the reason when there is no display to open a window on.
    bool open(const char* title, std::string& error);
    void set_key_sink(KeySink sink) { key_sink_ = std::move(sink); }
    // Called for F9, which the window keeps for itself too.
    void set_record_key(std::function<void()> toggle) { record_key_ = std::move(toggle); }
    void set_title(const char* title);

    void show(const pc::Frame& frame);
    // A panel beside the picture, at the picture's height (the x-ray): shown
    // grows the window to hold it, hidden gives the room back.
    void set_panel_shown(bool shown);
    // The panel's next picture, RGB888 rows; drawn with the next frame.
    void update_panel(std::span<const uint8_t> rgb, int width, int height);
    // Called for F8, which the window keeps for itself.
    void set_panel_key(std::function<void()> toggle) { panel_key_ = std::move(toggle); }
    // Takes events until the deadline, or until one that the program may want (a key, closing).
    void wait_events(std::chrono::steady_clock::time_point deadline);
    void take_events();
    bool closed() const { return closed_; }
    // Keys typed in the window since it opened.
    uint64_t keys_typed() const { return keys_typed_; }

private:
    void handle(const SDL_Event& event);
    void redraw();
    bool update_textures(const pc::Frame& frame);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;   // the frame at its own size
    SDL_Texture* enlarged_ = nullptr;  // the frame repeated a whole number of times
    SDL_Texture* panel_ = nullptr;     // the x-ray panel, while shown
    bool panel_shown_ = false;
    int panel_width_ = 0;
    int panel_height_ = 0;
    std::function<void()> panel_key_;
    int picture_width_ = 0;
    int picture_height_ = 0;
    int enlarged_width_ = 0;
    int enlarged_height_ = 0;
    uint64_t shown_revision_ = ~0ull;
    bool stale_ = true;  // the window does not show the latest picture yet
    bool closed_ = false;
    bool key_pressed_ = false;
    uint64_t keys_typed_ = 0;
    KeySink key_sink_;
    std::function<void()> record_key_;
};

}  // namespace host
