#pragma once

// An X server of the test's own (Xvfb), with a way to look at its screen,
// type on it and run a window manager on it. Waits for what must come are
// bounded only to end a broken run; nothing is judged by how long it took.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/test_machine.h"

// Xlib's macros (None, Bool, Status) would break the headers above: it comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace test {

using Rgb = std::array<uint8_t, 3>;

// How long to wait for what must come before calling the run broken.
constexpr std::chrono::seconds display_patience{120};

class VirtualDisplay {
public:
    // Xvfb picks a free display number itself and writes it to the pipe, so parallel tests never share one.
    bool start(const std::string& xvfb, const TempDir& dir, int width = 1024, int height = 768) {
        width_ = width;
        height_ = height;
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return false;
        const std::string log = (dir.path() / "xvfb.log").string();
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        server_.pid = ::fork();
        if (server_.pid == 0) {
            ::dup2(pipe_fds[1], 3);
            ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::dup2(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(1, 2);
            ::execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        std::string number;
        pollfd ready{pipe_fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(display_patience).count())) > 0 &&
               ::read(pipe_fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(pipe_fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        // A window that goes while it is looked at (the program's own come and go) is no failure of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(name_.c_str());
        return display_ != nullptr;
    }
    ~VirtualDisplay() {
        if (display_ != nullptr) XCloseDisplay(display_);
        if (manager_.pid > 0) {
            ::kill(manager_.pid, SIGTERM);
            manager_.wait_for(std::chrono::seconds(5));
        }
        if (server_.pid > 0) {
            ::kill(server_.pid, SIGTERM);  // it removes its lock file on the way out
            server_.wait_for(std::chrono::seconds(5));
        }
    }

    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Openbox on the display, its files in the folder; true once it manages the windows mapped from then on.
    // It claims the screen before it listens for windows: one mapped in between stays unframed and unshown
    // until something else wakes openbox, and SDL waits for its window to show. The command openbox runs
    // once it has started says that it listens.
    bool start_window_manager(const std::string& manager, const TempDir& dir) {
        const std::string home = (dir.path() / "manager").string();
        const std::filesystem::path ready = dir.path() / "manager-ready";
        manager_ =
            Child::spawn({manager, "--startup", "touch " + shell_quoted(ready.string())},
                         {"DISPLAY=" + name_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                          "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"},
                         "/dev/null", (dir.path() / "manager.log").string(), (dir.path() / "manager.log").string());
        return wait_until([&] { return std::filesystem::exists(ready) && has_window_manager(); });
    }

    // How many pixels of the screen have this colour (every second one, across and down).
    int count(const Rgb& color) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width_),
                                  static_cast<unsigned>(height_), AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        int n = 0;
        for (int y = 0; y < height_; y += 2) {
            for (int x = 0; x < width_; x += 2) {
                const unsigned long p = XGetPixel(image, x, y);
                n += Rgb{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)} == color;
            }
        }
        XDestroyImage(image);
        return n;
    }

    // The screen's pixels in a rectangle, row by row.
    std::vector<Rgb> pixels(int x0, int y0, int width, int height) {
        std::vector<Rgb> out;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x0, y0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) return out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                out.push_back({static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
            }
        }
        XDestroyImage(image);
        return out;
    }

    bool wait_until(const std::function<bool()>& seen,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(display_patience)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (seen()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A key, with a modifier held (Control_L, say) when one is named.
    void type(KeySym key, KeySym held = 0) {
        XTestFakeMotionEvent(display_, -1, width_ / 2, height_ / 2, 0);  // the keyboard follows the pointer
        const KeyCode code = XKeysymToKeycode(display_, key);
        const KeyCode modifier = held != 0 ? XKeysymToKeycode(display_, held) : 0;
        if (modifier != 0) XTestFakeKeyEvent(display_, modifier, True, 0);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        if (modifier != 0) XTestFakeKeyEvent(display_, modifier, False, 0);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Where the window whose title starts with "Korvax" is on the screen, and its size, without a frame:
    // x, y, width, height.
    std::array<int, 4> korvax_geometry() {
        const Window window = korvax_window();
        XWindowAttributes a{};
        if (window == 0 || XGetWindowAttributes(display_, window, &a) == 0) return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    // What a window manager's frame adds to the window on each side: left, right, top, bottom.
    std::array<int, 4> korvax_frame() {
        std::array<int, 4> extents{};
        const std::vector<long> values = korvax_cardinals("_NET_FRAME_EXTENTS");
        if (values.size() == 4) std::copy(values.begin(), values.end(), extents.begin());
        return extents;
    }

    // The window resized as a user would drag its corner.
    void resize_korvax(int width, int height) {
        XResizeWindow(display_, korvax_window(), static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(display_);
    }

    std::string korvax_title() {
        const Window window = korvax_window();
        char* name = nullptr;
        std::string title;
        if (window != 0 && XFetchName(display_, window, &name) != 0 && name != nullptr) {
            title = name;
            XFree(name);
        }
        return title;
    }

    // The window whose title starts with "Korvax" (framed by a window manager or not), or 0.
    Window korvax_window() { return find_korvax(DefaultRootWindow(display_)); }

    // The property of the window, as 32-bit items (CARDINAL).
    std::vector<long> korvax_cardinals(const char* property) {
        std::vector<long> values;
        const Window window = korvax_window();
        const Atom atom = XInternAtom(display_, property, True);
        if (window == 0 || atom == 0) return values;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, atom, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            const auto* longs = reinterpret_cast<const long*>(data);
            values.assign(longs, longs + items);
        }
        if (data != nullptr) XFree(data);
        return values;
    }

private:
    // A word for a command line that openbox splits as a shell would.
    static std::string shell_quoted(const std::string& word) {
        std::string quoted = "'";
        for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    bool has_window_manager() {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == 0) return false;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &items, &after, &data) == Success &&
                           items == 1;
        if (data != nullptr) XFree(data);
        return found;
    }

    Window find_korvax(Window parent) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display_, parent, &root, &up, &children, &count) == 0) return found;
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
                if (std::string(name).starts_with("Korvax")) found = children[i];
                XFree(name);
            }
            if (found == 0) found = find_korvax(children[i]);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    std::string name_;
    Child server_;
    Child manager_;
    Display* display_ = nullptr;
    int width_ = 1024;
    int height_ = 768;
};

}  // namespace test
