#include "host/sdl_window.h"

#include <algorithm>
#include <cmath>

#include "host/sdl_keys.h"

namespace host {

namespace {
constexpr int default_width = 960;
constexpr int default_height = 720;

// The largest 4:3 rectangle in the middle of the output.
SDL_Rect four_by_three(int width, int height) {
    int w = width;
    int h = w * 3 / 4;
    if (h > height) {
        h = height;
        w = h * 4 / 3;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// The picture at 4:3 and the panel beside it at the same height, together as large as the output allows.
struct Layout {
    SDL_Rect picture;
    SDL_Rect panel;
};
Layout beside(int width, int height, int panel_width, int panel_height) {
    const double panel_aspect = static_cast<double>(panel_width) / panel_height;
    const int h = std::min(height, static_cast<int>(width / (4.0 / 3.0 + panel_aspect)));
    const int picture_w = h * 4 / 3;
    const int panel_w = static_cast<int>(h * panel_aspect);
    const int x = (width - picture_w - panel_w) / 2, y = (height - h) / 2;
    return {{x, y, picture_w, h}, {x + picture_w, y, panel_w, h}};
}
}  // namespace

SdlWindow::~SdlWindow() {
    if (panel_ != nullptr) SDL_DestroyTexture(panel_);
    if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_Quit();
}

bool SdlWindow::open(const char* title, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, default_width, default_height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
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
        if (picture_ == nullptr) return false;
        SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
        picture_width_ = frame.width;
        picture_height_ = frame.height;
        shown_revision_ = ~0ull;
    }
    if (frame.revision != shown_revision_) {
        SDL_UpdateTexture(picture_, nullptr, frame.rgb.data(), frame.width * 3);
        shown_revision_ = frame.revision;
        stale_ = true;
    }
    return true;
}

// A picture the same as the last costs nothing: the window keeps showing it.
void SdlWindow::show(const pc::Frame& frame) {
    take_events();
    if (frame.width <= 0 || frame.height <= 0 || !update_textures(frame)) return;
    if (stale_) redraw();
}

void SdlWindow::set_panel_shown(bool shown) {
    if (shown == panel_shown_) return;
    panel_shown_ = shown;
    stale_ = true;
    if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) return;
    // The picture keeps its size: the window grows or shrinks by the panel's width at the picture's height.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const int panel_w = panel_height_ > 0 ? h * panel_width_ / panel_height_ : h * 4 / 3;
    w = shown ? w + panel_w : std::max(w - panel_w, h * 4 / 3);
    SDL_Rect usable{};
    const bool bounded = SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &usable) == 0;
    if (bounded && w > usable.w) {
        h = h * usable.w / w;
        w = usable.w;
    }
    SDL_SetWindowSize(window_, w, h);
    // A window grown past the display's right edge moves back onto it.
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (bounded && x + w > usable.x + usable.w)
        SDL_SetWindowPosition(window_, std::max(usable.x, usable.x + usable.w - w), y);
}

void SdlWindow::update_panel(std::span<const uint8_t> rgb, int width, int height) {
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width * height) * 3) return;
    if (panel_ == nullptr || width != panel_width_ || height != panel_height_) {
        if (panel_ != nullptr) SDL_DestroyTexture(panel_);
        panel_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
        panel_width_ = width;
        panel_height_ = height;
    }
    if (panel_ == nullptr) return;
    SDL_UpdateTexture(panel_, nullptr, rgb.data(), width * 3);
    stale_ = true;
}

void SdlWindow::redraw() {
    if (picture_ == nullptr) return;
    stale_ = false;
    int out_width = 0, out_height = 0;
    SDL_GetRendererOutputSize(renderer_, &out_width, &out_height);
    const bool with_panel = panel_shown_ && panel_ != nullptr;
    const Layout layout = with_panel ? beside(out_width, out_height, panel_width_, panel_height_)
                                     : Layout{four_by_three(out_width, out_height), {}};
    const SDL_Rect target = layout.picture;
    // Whole-number enlargement to at least the target size, smoothed down from there.
    const int kx = std::max(1, static_cast<int>(std::ceil(static_cast<double>(target.w) / picture_width_)));
    const int ky = std::max(1, static_cast<int>(std::ceil(static_cast<double>(target.h) / picture_height_)));
    const int ew = picture_width_ * kx, eh = picture_height_ * ky;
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
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, enlarged_, nullptr, &target);
    } else {  // no render targets: plain nearest scaling
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, picture_, nullptr, &target);
    }
    if (with_panel) {
        // Sharp where the panel is shown at least at its size, smoothed where it is shrunk.
        SDL_SetTextureScaleMode(panel_, layout.panel.h >= panel_height_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_RenderCopy(renderer_, panel_, nullptr, &layout.panel);
    }
    SDL_RenderPresent(renderer_);
}

void SdlWindow::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            redraw();
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if ((key.mod & KMOD_ALT) != 0 &&
            (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
            if (event.key.repeat == 0) {
                const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
            break;
        }
        if (key.scancode == SDL_SCANCODE_F8 && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0) {
            if (event.key.repeat == 0 && panel_key_) panel_key_();
            break;
        }
        if (key.scancode == SDL_SCANCODE_F9 && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT)) == 0) {
            if (event.key.repeat == 0 && record_key_) record_key_();
            break;
        }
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

void SdlWindow::wait_events(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    key_pressed_ = false;
    for (;;) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(left, 0, 1000))) == 0) {
            if (left <= 1) return;
            continue;
        }
        handle(event);
        take_events();
        if (closed_ || key_pressed_ || steady_clock::now() >= deadline) return;
    }
}

}  // namespace host
