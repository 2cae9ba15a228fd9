#include "host/window/sdl_window.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/window/sdl_keys.h"
#include "host/window/window_icon.h"

// Xlib's macros (None, Bool, Status) stay out of the code above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace host {

namespace {

// Each pixel of a row repeated k times across; the usual factors unrolled.
template <int K>
void widen_by(const uint32_t* in, size_t width, uint32_t* out) {
    for (size_t x = 0; x < width; ++x, out += K) {
        for (int k = 0; k < K; ++k) out[k] = in[x];
    }
}

void widen(const uint32_t* in, size_t width, int k, uint32_t* out) {
    switch (k) {
    case 1:
        std::copy_n(in, width, out);
        return;
    case 2:
        return widen_by<2>(in, width, out);
    case 3:
        return widen_by<3>(in, width, out);
    case 4:
        return widen_by<4>(in, width, out);
    default:
        for (size_t x = 0; x < width; ++x) out = std::fill_n(out, k, in[x]);
    }
}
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

bool set_in_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether an X window manager runs: without one, the window itself must cover the desktop to be fullscreen.
bool x11_has_window_manager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &after, &data);
    const bool found = status == Success && items == 1;
    if (data != nullptr) XFree(data);
    return found;
}

// A GL driver that draws on the processor (llvmpipe, softpipe) costs more than SDL's own software renderer.
bool draws_on_the_processor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int gl_renderer = 0x1F01;
    const unsigned char* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
    if (name == nullptr) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"}) {
        if (text.find(software) != std::string::npos) return true;
    }
    return false;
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

bool SdlWindow::open(const char* title, const WindowLook& look, std::string& error) {
    look_ = look;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host's own handlers stop the run (host/base/run_stop.h)
    const bool user_chose = set_in_environment("SDL_VIDEODRIVER");
    // Without a Wayland compositor to name, Wayland's library would only complain on standard error.
    const bool x11_only = !user_chose && !set_in_environment("WAYLAND_DISPLAY");
    if (x11_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (!x11_only) {
            error = SDL_GetError();
        } else if (!set_in_environment("DISPLAY")) {
            error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        } else {
            error = "cannot open the X display '" + std::string(std::getenv("DISPLAY")) + "'";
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
    const WindowFit fit = fit_window(look.scale, usable_area(), {});
    window_ = SDL_CreateWindow(title, fit.rect.x, fit.rect.y, fit.rect.w, fit.rect.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    scale_ = fit.scale;
    if (!choose_renderer()) {
        error = SDL_GetError();
        return false;
    }
    settle_in_frame(look);  // after the renderer, which may have made the window anew
    set_icon();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    if (look.fullscreen) toggle_fullscreen();
    return true;
}

bool SdlWindow::choose_renderer() {
    if (set_in_environment("SDL_RENDER_DRIVER")) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);  // SDL follows the user's choice
    } else {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (renderer_ != nullptr && draws_on_the_processor(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
            // The window's own surface straight to the X server, not through GL again.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
    }
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    software_ = renderer_name() == "software";
    return renderer_ != nullptr;
}

// A window manager frames the window once it is shown: with the frame's size
// known, the window is fitted again, so that the frame too lies on the screen.
void SdlWindow::settle_in_frame(const WindowLook& look) {
    if (!x11_has_window_manager(window_)) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    FrameBorders b;
    while (b.top + b.left + b.bottom + b.right == 0 && std::chrono::steady_clock::now() < until) {
        SDL_PumpEvents();  // the frame's size comes as an event; the events stay queued for the host
        SDL_Delay(5);
        b = borders();
    }
    const WindowFit fit = fit_window(look.scale, usable_area(), b);
    scale_ = fit.scale;
    if (rect() != fit.rect) place(fit.rect);
}

// The desktop entry's icon, for desktops that show a window's own (_NET_WM_ICON) where no entry is installed.
void SdlWindow::set_icon() {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(window_icon_rgba), window_icon_size, window_icon_size,
                                           32, window_icon_size * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

WindowRect SdlWindow::usable_area() const {
    const int display = window_ != nullptr ? std::max(SDL_GetWindowDisplayIndex(window_), 0) : 0;
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0 && SDL_GetDisplayBounds(display, &area) != 0) {
        area = {0, 0, 3 * window_base_width, 3 * window_base_height};
    }
    return {area.x, area.y, area.w, area.h};
}

WindowRect SdlWindow::rect() const {
    WindowRect r;
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.w, &r.h);
    return r;
}

void SdlWindow::place(const WindowRect& r) {
    SDL_SetWindowSize(window_, r.w, r.h);
    SDL_SetWindowPosition(window_, r.x, r.y);
}

FrameBorders SdlWindow::borders() const {
    if (fullscreen_) return windowed_borders_;  // the frame the window will have again
    FrameBorders b;
    if (SDL_GetWindowBordersSize(window_, &b.top, &b.left, &b.bottom, &b.right) != 0) return {};
    return b;
}

std::string SdlWindow::renderer_name() const {
    SDL_RendererInfo info;
    return renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "";
}

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

bool SdlWindow::update_picture(const pc::Frame& frame) {
    if (frame.width != picture_width_ || frame.height != picture_height_ || picture_ == nullptr) {
        if (picture_ != nullptr) SDL_DestroyTexture(picture_);
        // The window's own pixel format, so that drawing it converts nothing.
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                     frame.height);
        if (picture_ == nullptr) return false;
        picture_width_ = frame.width;
        picture_height_ = frame.height;
        shown_revision_ = ~0ull;
        pixels_.assign(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height), 0);
        changed_rows_.assign(static_cast<size_t>(frame.height), 1);
        surface_whole_ = false;
        texture_stale_ = true;
    }
    if (frame.revision == shown_revision_) return true;
    // Each row converted, and kept only where it differs from the one shown.
    const size_t width = static_cast<size_t>(frame.width);
    row_.resize(width);
    const uint8_t* in = frame.rgb.data();
    bool changed = false;
    for (size_t y = 0; y < static_cast<size_t>(frame.height); ++y) {
        for (uint32_t& pixel : row_) {
            pixel = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
            in += 3;
        }
        uint32_t* kept = &pixels_[y * width];
        if (std::equal(row_.begin(), row_.end(), kept)) continue;
        std::copy(row_.begin(), row_.end(), kept);
        changed_rows_[y] = 1;
        changed = true;
    }
    shown_revision_ = frame.revision;
    texture_stale_ = texture_stale_ || changed;
    stale_ = stale_ || changed;
    return true;
}

void SdlWindow::set_panel_shown(bool shown) {
    if (shown == panel_shown_) return;
    panel_shown_ = shown;
    surface_whole_ = false;
    stale_ = true;
    if (fullscreen_) {  // the window that fullscreen comes back to
        windowed_ = shown ? grown_by_panel(windowed_) : shrunk_by_panel(windowed_);
        return;
    }
    if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) {
        before_panel_known_ = false;
        return;
    }
    const WindowRect now = rect();
    place(shown ? grown_by_panel(now) : shrunk_by_panel(now));
    if (shown) with_panel_ = rect();  // as the window manager let it be
}

WindowRect SdlWindow::grown_by_panel(const WindowRect& window) {
    before_panel_ = window;
    before_panel_known_ = true;
    with_panel_ = with_panel(window, panel_width_, panel_height_, usable_area(), borders());
    return with_panel_;
}

// Back as it was, unless the user resized it meanwhile; where the user moved it, it stays.
WindowRect SdlWindow::shrunk_by_panel(const WindowRect& window) {
    const bool known = before_panel_known_;
    before_panel_known_ = false;
    if (!known || window.w != with_panel_.w || window.h != with_panel_.h) {
        return on_screen(without_panel(window, panel_width_, panel_height_), usable_area(), borders());
    }
    if (window.x == with_panel_.x && window.y == with_panel_.y) return before_panel_;
    return on_screen({window.x, window.y, before_panel_.w, before_panel_.h}, usable_area(), borders());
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

// A picture the same as the last costs nothing: the window keeps showing it.
void SdlWindow::show(const pc::Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.rgb.empty() || !update_picture(frame)) return;
    if (stale_) redraw();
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
    if (target.w <= 0 || target.h <= 0) return;
    const bool whole = target.w % picture_width_ == 0 && target.h % picture_height_ == 0;
    const Scaling scaling = look_.scaling == Scaling::sharp && whole ? Scaling::nearest : look_.scaling;
    if (!with_panel && scaling == Scaling::nearest && whole && draw_on_surface(target, out_width, out_height)) return;
    surface_whole_ = false;
    if (with_panel || target.w != out_width || target.h != out_height) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    if (texture_stale_) {  // the texture takes the picture only when it is drawn from
        if (SDL_UpdateTexture(picture_, nullptr, pixels_.data(), picture_width_ * 4) != 0) return;
        texture_stale_ = false;
    }
    draw_picture(target, scaling);
    if (with_panel) {
        // Sharp where the panel is shown at least at its size, smoothed where it is shrunk.
        SDL_SetTextureScaleMode(panel_, layout.panel.h >= panel_height_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_RenderCopy(renderer_, panel_, nullptr, &layout.panel);
    }
    SDL_RenderPresent(renderer_);
}

void SdlWindow::draw_picture(const SDL_Rect& target, Scaling scaling) {
    if (scaling != Scaling::sharp) {
        SDL_SetTextureScaleMode(picture_, scaling == Scaling::linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_RenderCopy(renderer_, picture_, nullptr, &target);
        return;
    }
    // Whole-number enlargement to at least the target size, smoothed down from there.
    const int kx = (target.w + picture_width_ - 1) / picture_width_;
    const int ky = (target.h + picture_height_ - 1) / picture_height_;
    const int ew = picture_width_ * kx, eh = picture_height_ * ky;
    if (ew != enlarged_width_ || eh != enlarged_height_ || enlarged_ == nullptr) {
        if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
        enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, ew, eh);
        if (enlarged_ != nullptr) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
        enlarged_width_ = ew;
        enlarged_height_ = eh;
    }
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    if (enlarged_ != nullptr && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, enlarged_, nullptr, &target);
    } else {  // no render targets: plain nearest scaling
        SDL_RenderCopy(renderer_, picture_, nullptr, &target);
    }
}

// Whole pixels straight onto the software renderer's own surface: each row
// widened once and copied down, where SDL would stretch every pixel, then
// copy it again. Rows the surface already shows are left alone, and only
// the bands that changed go to the display.
bool SdlWindow::draw_on_surface(const SDL_Rect& target, int out_width, int out_height) {
    if (!software_) return false;
    SDL_RenderFlush(renderer_);  // nothing the renderer still holds may land over it later
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->format != SDL_PIXELFORMAT_RGB888 || surface->w != out_width ||
        surface->h != out_height || SDL_LockSurface(surface) != 0) {
        surface_whole_ = false;
        return false;
    }
    const int kx = target.w / picture_width_, ky = target.h / picture_height_;
    const bool all = !surface_whole_;
    if (all && (target.w != out_width || target.h != out_height)) SDL_FillRect(surface, nullptr, 0);  // the bars
    surface_whole_ = true;
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const auto row_of = [&](int y) {
        return reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * surface->pitch) + target.x;
    };
    std::vector<SDL_Rect> bands;
    const size_t width = static_cast<size_t>(picture_width_);
    for (int y = 0; y < picture_height_; ++y) {
        const uint32_t* in = &pixels_[static_cast<size_t>(y) * width];
        if (!all && changed_rows_[static_cast<size_t>(y)] == 0) continue;
        changed_rows_[static_cast<size_t>(y)] = 0;
        uint32_t* first = row_of(target.y + y * ky);
        widen(in, width, kx, first);
        for (int r = 1; r < ky; ++r) std::copy_n(first, target.w, row_of(target.y + y * ky + r));
        if (!bands.empty() && bands.back().y + bands.back().h == target.y + y * ky) {
            bands.back().h += ky;
        } else {
            bands.push_back({target.x, target.y + y * ky, target.w, ky});
        }
    }
    SDL_UnlockSurface(surface);
    if (all) {
        SDL_UpdateWindowSurface(window_);
    } else if (!bands.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, bands.data(), static_cast<int>(bands.size()));
    }
    return true;
}

void SdlWindow::toggle_fullscreen() {
    surface_whole_ = false;
    if (!fullscreen_) {
        windowed_ = rect();
        windowed_borders_ = borders();
        if (x11_has_window_manager(window_)) {
            if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        } else {
            // Nobody to ask: the window becomes the desktop's size itself, without a border.
            SDL_Rect desktop;
            if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &desktop) != 0) return;
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, desktop.x, desktop.y);
            SDL_SetWindowSize(window_, desktop.w, desktop.h);
        }
        fullscreen_ = true;
    } else {
        if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        place(windowed_);
        fullscreen_ = false;
        if (panel_shown_ && before_panel_known_) with_panel_ = rect();
    }
    stale_ = true;
}

// The keys of the host's table: they never reach the program.
bool SdlWindow::handle_host_key(const SDL_Keysym& key, bool repeat) {
    const HostKeyRow* row = host_key_for(key);
    if (row == nullptr || (row->while_paused && !step_keys_)) return false;
    if (repeat && !row->repeats) return true;
    if (row->key == HostKey::fullscreen) {
        toggle_fullscreen();
    } else if (host_key_sink_) {
        host_key_sink_(row->key);
    }
    return true;
}

void SdlWindow::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            surface_whole_ = false;  // the whole window again
            redraw();
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if (handle_host_key(key, event.key.repeat != 0)) {
            key_pressed_ = true;  // the host looks at it at once
            if (stale_) redraw();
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
