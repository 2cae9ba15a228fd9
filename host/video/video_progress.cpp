/*
 * Draws a recording's status line on a terminal, takes it away again, and prints the closing
 * summary. update() builds the line with progress_line() and writes it over the last one, at most
 * four times a second; showing_ remembers whether it is on screen. The streams of through() take
 * it away before they pass text on, and the next update() that is due draws it again. Without a
 * terminal, only finish() prints.
 */
#include "host/video/video_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "host/base/terminal_copy.h"
#include "pc/core/clock.h"

namespace host {

namespace {
constexpr auto redraw_every = std::chrono::milliseconds(250);
// One column short of the terminal's width: a line that fills it would wrap on some terminals.
size_t line_width(std::FILE* terminal) {
    // An 80-column terminal gives 79, and so does a failed query or a window under 40 columns.
    winsize size{};
    if (::ioctl(terminal_of(terminal), TIOCGWINSZ, &size) != 0 || size.ws_col < 40) return 79;
    return size.ws_col - 1u;
}

double seconds_of(int64_t ps) { return static_cast<double>(ps) / static_cast<double>(pc::ps_per_second); }

std::string clock_time(double seconds) {
    // Rounded before it is split, so 59.6 gives 1:00 and not 0:60; 3725 gives 1:02:05.
    const auto whole = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// The name's end, where the two differ most often, when the whole does not fit.
std::string fitted(const std::string& name, size_t room) {
    if (name.size() <= room) return name;
    if (room <= 3) return name.substr(name.size() - room);
    // With room for 10, "recording.mp4" becomes "...ing.mp4".
    return "..." + name.substr(name.size() - (room - 3));
}
}  // namespace

std::string progress_line(const ProgressState& s, size_t width) {
    // Fields of fixed widths, so that the line keeps still as it is redrawn.
    char text[160];
    std::snprintf(text, sizeof text, "  %6.1f s  %6llu frames", seconds_of(s.encoded_ps),
                  static_cast<unsigned long long>(s.frames));
    std::string figures = text;
    if (s.speed > 0) {
        std::snprintf(text, sizeof text, "  %5.1fx", s.speed);
        figures += text;
    }
    const std::string prefix = "korvax: ";
    // An end already passed counts as unknown, so that below the done part is at most 1 and the
    // time left is not negative.
    const bool end_known = s.end_ps && *s.end_ps > 0 && s.encoded_ps <= *s.end_ps;
    if (!end_known) {
        if (s.speed > 0) figures += " real time";
        // The widths are compared before they are subtracted, as an unsigned difference below zero
        // would wrap to a huge room.
        return prefix +
               fitted(s.name, width > prefix.size() + figures.size() ? width - prefix.size() - figures.size() : 0) +
               figures;
    }
    const double done = seconds_of(s.encoded_ps) / seconds_of(*s.end_ps);
    // 60 emulated seconds to go at 2.0x give 0:30.
    if (s.speed > 0) figures += "  " + clock_time(seconds_of(*s.end_ps - s.encoded_ps) / s.speed) + " left";
    // A width of 79 gives 9, raised to 10; 100 gives 20; from 120 on it stays at 30.
    const size_t bar = std::clamp<size_t>(width > 60 ? (width - 60) / 2 : 0, 10, 30);
    std::snprintf(text, sizeof text, " %3d%%", static_cast<int>(done * 100));
    figures = text + figures;
    // The 3 stands for " [" and "]".
    const size_t fixed = prefix.size() + bar + 3 + figures.size();
    const auto filled = static_cast<size_t>(done * bar);
    return prefix + fitted(s.name, width > fixed ? width - fixed : 0) + " [" + std::string(filled, '#') +
           std::string(bar - filled, '.') + "]" + figures;
}

VideoProgress::VideoProgress(std::string name, std::FILE* err, std::optional<int64_t> end_ps)
    : name_(std::move(name)), err_(err), end_ps_(end_ps), terminal_(terminal_of(err) >= 0) {}

VideoProgress::~VideoProgress() {
    // Closed while the Through objects still exist, since each stream holds a pointer to its own.
    // The targets stay open, as no close function was set.
    for (const auto& through : throughs_) std::fclose(through->stream);
    take_away();
}

std::FILE* VideoProgress::through(std::FILE* target) {
    if (!terminal_) return target;
    // On the heap, because the stream keeps this address as its cookie and throughs_ may move its
    // elements as it grows.
    auto through = std::make_unique<Through>(Through{this, target, nullptr});
    cookie_io_functions_t functions{};
    functions.write = write_through;
    through->stream = ::fopencookie(through.get(), "w", functions);
    if (through->stream == nullptr) return target;
    // Unbuffered, so that text reaches write_through() at once and keeps its order with other
    // writes to the target.
    std::setvbuf(through->stream, nullptr, _IONBF, 0);
    throughs_.push_back(std::move(through));
    return throughs_.back()->stream;
}

ssize_t VideoProgress::write_through(void* cookie, const char* data, size_t size) {
    auto* through = static_cast<Through*>(cookie);
    through->progress->take_away();
    const size_t written = std::fwrite(data, 1, size, through->target);
    // A target that cannot take the text shows as an error of this stream, as writing to it straight would.
    if (std::fflush(through->target) != 0 || written < size) return -1;
    return static_cast<ssize_t>(written);
}

void VideoProgress::take_away() {
    if (!showing_) return;
    // Back to the first column and erase to the line's end: the next text starts on a clean line.
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    showing_ = false;
}

void VideoProgress::update(const VideoRecorder::Progress& progress) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - drawn_ < redraw_every) return;
    drawn_ = now;
    const double host_seconds = std::chrono::duration<double>(now - started_).count();
    // The speed stays 0 for the first half second, too short a time to divide by, and the line
    // then leaves out speed and time left.
    ProgressState state{name_, progress.encoded_ps, progress.frames,
                        host_seconds > 0.5 ? seconds_of(progress.encoded_ps) / host_seconds : 0.0, end_ps_};
    // The erase after the text removes the tail of a longer line drawn before.
    std::fprintf(err_, "\r%s\033[K", progress_line(state, line_width(err_)).c_str());
    std::fflush(err_);
    showing_ = true;
}

void VideoProgress::finish(const VideoRecorder::Progress& progress, const VideoSettings& settings,
                           const VideoFormat& format, bool written) {
    take_away();
    if (!written) return;
    const double host_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    std::fprintf(err_, "korvax: wrote %s: %.2f s, %llu frames of %s at %d fps, %s and %s, %.1f MB", name_.c_str(),
                 seconds_of(progress.encoded_ps), static_cast<unsigned long long>(progress.frames),
                 show_video_size(settings.size).c_str(), settings.fps, format.video_codec, format.audio_codec,
                 static_cast<double>(progress.bytes) / 1e6);
    if (host_seconds > 0) std::fprintf(err_, ", %.1fx real time", seconds_of(progress.encoded_ps) / host_seconds);
    std::fputs("\n", err_);
    std::fflush(err_);
}

}  // namespace host
