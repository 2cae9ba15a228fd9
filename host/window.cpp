/*
 * Runs a program, or the test picture, on a machine whose screen is an SDL window and whose
 * console is the terminal. The machine reaches the outside through WindowHostLink, and its clock
 * waits by handling window events, so the window keeps responding. Closing the window aborts the
 * run from either a console read or a clock wait. After the run, the last picture stays up until a
 * key is pressed or the window is closed.
 */
#include "host/window.h"

#include <poll.h>
#include <unistd.h>

#include "host/frame_capture.h"
#include "host/headless.h"
#include "host/sdl_window.h"
#include "host/test_picture.h"
#include "pc/fault.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace host {

namespace {
constexpr const char* title = "Korvax";
constexpr const char* ended_title = "Korvax - the program has ended: press a key or close the window";

// The window host's side of the machine: console text to the terminal, the
// terminal's input read without blocking the window, frames to the window.
class WindowHostLink final : public pc::HostLink {
public:
    // The window, capture and streams are borrowed and must outlive the link; a null capture means
    // none is wanted.
    WindowHostLink(SdlWindow& window, FrameCapture* capture, std::FILE* out, std::FILE* err)
        : window_(window), capture_(capture), out_(out), err_(err) {}

    void console_write(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), out_);
        // Flushed at each write, so that prompts without a newline appear at once.
        std::fflush(out_);
    }

    // A byte the terminal has ready; once its input has ended, only the window's keys answer.
    int console_read() override {
        if (window_.closed()) pc::abort_run(pc::RunAborted::Reason::window_closed, "the window was closed");
        if (input_ended_) return pc::console_nothing_yet;
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        // A timeout of 0 makes poll() return at once. No data and a failed poll both count as
        // nothing yet, and input stays open.
        if (::poll(&ready, 1, 0) <= 0) return pc::console_nothing_yet;
        // A hang-up still goes on to read(), since a closed pipe may hold unread bytes; other
        // conditions end the input.
        if ((ready.revents & (POLLIN | POLLHUP)) == 0) {
            input_ended_ = true;
            return pc::console_nothing_yet;
        }
        // Unsigned, so that byte 0xFF is returned as 255 and not as a negative number.
        unsigned char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) != 1) {
            input_ended_ = true;
            return pc::console_nothing_yet;
        }
        return byte;
    }

    void diagnostic(std::string_view line) override {
        // The precision bounds the print, as a string_view need not end in a zero byte.
        std::fprintf(err_, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
    bool wants_frames() const override { return true; }
    void frame(const pc::Frame& frame) override {
        window_.show(frame);
        if (capture_ != nullptr) capture_->frame(frame);
    }

private:
    SdlWindow& window_;
    FrameCapture* capture_;
    std::FILE* out_;
    std::FILE* err_;
    bool input_ended_ = false;
};
}  // namespace

int run_window(const HostOptions& options, std::FILE* out, std::FILE* err) {
    SdlWindow window;
    std::string error;
    if (!window.open(title, error)) {
        std::fprintf(err, "korvax: no display to open a window on (%s); run it with --headless instead.\n",
                     error.c_str());
        return status_no_display;
    }
    FrameCapture capture(options.capture, err);
    WindowHostLink link(window, options.capture.any() ? &capture : nullptr, out, err);
    pc::RealTimeClock clock([&](std::chrono::steady_clock::time_point deadline) {
        window.wait_events(deadline);
        if (window.closed()) pc::abort_run(pc::RunAborted::Reason::window_closed, "the window was closed");
    });
    pc::Machine machine(machine_settings(options), clock, link);
    // The sink refers to the machine, so events may be handled only while it exists; the waiting
    // loop below runs before it is destroyed.
    window.set_key_sink([&machine](uint16_t key_word) { machine.keyboard().press(key_word); });
    capture.schedule(machine);

    int status = 0;
    if (options.test_picture) {
        try {
            // An aborted test picture leaves status at 0, so closing the window during it is not
            // an error.
            status = run_test_picture(machine);
        } catch (const pc::RunAborted&) {
        }
    } else {
        status = run_program(machine, err);
    }
    // Captures and output are completed before the wait below, which may last as long as the user
    // likes.
    capture.finish(machine);
    std::fflush(out);

    // The screen stays as the program left it, as the PC's did, until the user is done with it.
    if (!window.closed()) {
        window.set_title(ended_title);
        window.show(machine.vga().picture());
        do {
            // Wakes at least about every 250 ms to check again for a closed window or a key.
            window.wait_events(std::chrono::steady_clock::now() + std::chrono::milliseconds(250));
        } while (!window.closed() && !window.key_pressed());
    }
    return status;
}

}  // namespace host
