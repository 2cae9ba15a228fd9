/*
 * Shows frames in a resizable SDL window and turns its events into key words and a closed flag.
 * show() takes the waiting events, uploads a frame whose size or revision is new, and has redraw()
 * scale it in two steps to a centred 4:3 area. Between frames, wait_events() sleeps until a
 * deadline while still answering events. Both go through handle(), so key_sink_ can be called from
 * inside either. open() must have succeeded before any of this.
 */
#include "host/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/sdl_keys.h"

namespace host {

namespace {
constexpr int default_width = 960;
constexpr int default_height = 720;

// The largest 4:3 rectangle in the middle of the output.
SDL_Rect four_by_three(int width, int height) {
    // Width is tried first: 1920 by 1080 would need a height of 1440, so the height decides
    // instead and gives 1440 by 1080, starting at x 240.
    int w = width;
    int h = w * 3 / 4;
    if (h > height) {
        h = height;
        w = h * 4 / 3;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}
}  // namespace

// Textures go before their renderer and the renderer before its window. Any of them may be null
// when open() failed partway.
SdlWindow::~SdlWindow() {
    if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    // SDL_Quit() shuts down every SDL subsystem, audio included, not just video.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_Quit();
}

bool SdlWindow::open(const char* title, std::string& error) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host's own handlers stop the run (host/stop_signals.h)
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool user_chose = chosen != nullptr && *chosen != '\0';
    // Without a Wayland compositor to name, Wayland's library would only complain on standard error.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool x11_only = !user_chose && (wayland == nullptr || *wayland == '\0');
    // Must come before SDL_Init(), which reads the hint to choose its drivers: x11 first, then
    // kmsdrm.
    if (x11_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const char* display = std::getenv("DISPLAY");
        if (!x11_only) {
            error = SDL_GetError();
        } else if (display == nullptr || *display == '\0') {
            error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        } else {
            error = "cannot open the X display '" + std::string(display) + "'";
        }
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing: a window nobody sees, unless asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && !user_chose &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = "SDL found only its " + std::string(driver) + " video driver";
        return false;
    }
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, default_width, default_height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    // redraw() draws into a texture, hence the render target flag. The software renderer is the
    // fallback.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

void SdlWindow::set_title(const char* title) { SDL_SetWindowTitle(window_, title); }

bool SdlWindow::update_textures(const pc::Frame& frame) {
    if (frame.width != picture_width_ || frame.height != picture_height_ || picture_ == nullptr) {
        if (picture_ != nullptr) SDL_DestroyTexture(picture_);
        picture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
        // The old size stays noted, but the null picture_ makes the next frame try again.
        if (picture_ == nullptr) return false;
        SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
        picture_width_ = frame.width;
        picture_height_ = frame.height;
        // The new texture has no pixels yet: a revision unlike the frame's forces the upload below
        // even if the frame itself has not changed.
        shown_revision_ = ~0ull;
    }
    if (frame.revision != shown_revision_) {
        // Rows are packed without padding, so the pitch is three bytes a pixel: 1920 for a width
        // of 640.
        SDL_UpdateTexture(picture_, nullptr, frame.rgb.data(), frame.width * 3);
        shown_revision_ = frame.revision;
        stale_ = true;
    }
    return true;
}

// A picture the same as the last costs nothing: the window keeps showing it.
void SdlWindow::show(const pc::Frame& frame) {
    // Events are taken even when the frame turns out to be empty, so the window keeps responding.
    take_events();
    if (frame.width <= 0 || frame.height <= 0 || !update_textures(frame)) return;
    if (stale_) redraw();
}

// Also reached from handle() when the window is resized or uncovered. The picture is then
// unchanged and must still be drawn, so stale_ is not tested here, and there may be no picture
// yet.
void SdlWindow::redraw() {
    if (picture_ == nullptr) return;
    stale_ = false;
    int out_width = 0, out_height = 0;
    SDL_GetRendererOutputSize(renderer_, &out_width, &out_height);
    const SDL_Rect target = four_by_three(out_width, out_height);
    // Whole-number enlargement to at least the target size, smoothed down from there.
    const int kx = std::max(1, static_cast<int>(std::ceil(static_cast<double>(target.w) / picture_width_)));
    const int ky = std::max(1, static_cast<int>(std::ceil(static_cast<double>(target.h) / picture_height_)));
    // Each axis has its own factor: 320 by 200 for a 1440 by 1080 target gets 5 across and 6 down,
    // so 1600 by 1200.
    const int ew = picture_width_ * kx, eh = picture_height_ * ky;
    // Small resizes often keep the same factors, and then the texture is reused.
    if (ew != enlarged_width_ || eh != enlarged_height_ || enlarged_ == nullptr) {
        if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
        enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, ew, eh);
        if (enlarged_ != nullptr) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
        enlarged_width_ = ew;
        enlarged_height_ = eh;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (enlarged_ != nullptr && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        // Drawing must return to the window before the clear, which also blackens the bars around
        // the 4:3 area.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, enlarged_, nullptr, &target);
    } else {  // no render targets: plain nearest scaling
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, picture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
}

void SdlWindow::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        // SDL sends SDL_QUIT only when the last window closes, so this window's own close is
        // watched too.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            redraw();
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        // Alt+Enter switches full screen and never reaches key_sink_. Repeats are swallowed as
        // well, or holding the keys would flip the window back and forth.
        if ((key.mod & KMOD_ALT) != 0 &&
            (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
            if (event.key.repeat == 0) {
                const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
            break;
        }
        // A key without a word is ignored: it is not counted and does not end wait_events().
        if (const auto word = bios_key_word(key)) {
            key_pressed_ = true;
            ++keys_typed_;
            if (key_sink_) key_sink_(*word);
        }
        break;
    }
    default:
        break;
    }
}

void SdlWindow::take_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
}

// Returns at the deadline, or earlier once the window is closed or a key with a word is pressed.
// Other events are handled and the wait goes on.
void SdlWindow::wait_events(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    // Cleared so that a key already taken by show() does not end this wait.
    key_pressed_ = false;
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        SDL_Event event;
        // A passed deadline gives a timeout of 0, which still polls once. Long waits are cut into
        // pieces of one second.
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(left, 0, 1000))) == 0) {
            // Milliseconds are rounded down: with 1.9 ms to go, left is 1, and the wait ends up to
            // a millisecond early instead of spinning on zero timeouts.
            if (left <= 1) return;
            continue;
        }
        handle(event);
        // Empties the queue first, so a burst of events is handled whole before the checks below.
        take_events();
        if (closed_ || key_pressed_ || steady_clock::now() >= deadline) return;
    }
}

}  // namespace host
