/*
 * Plays a module through the sound output while it is still being rendered, with a status line and
 * keys to steer it. play() hands a DeviceSink to module_render::play, which calls back into it:
 * audio() scales and queues each block, then holds the renderer until only a tenth of a second is
 * waiting, and poll() returns the seek or stop the keys asked for. Keys are read in poll() and in
 * every wait, and act through the sink's fields. A stop signal ends the song along the same path
 * as q, through done().
 */
#include "tools/live_play.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <cstdio>
#include <thread>

#include "common/audio_device.h"
#include "tools/playback_level.h"

namespace korvax::live_play {

namespace {
// Holds the signal's number, 0 while none has come. It is atomic because the handler can cut in at
// any point of the loops that read it.
std::atomic<int> stop_signal{0};

// Only stores the number, since a handler may interrupt nearly anything; the loops act on it at
// their next done().
extern "C" void on_stop_signal(int number) { stop_signal = number; }

// SIGINT, SIGTERM and SIGHUP end the song as q does, so that the terminal is given back as it was.
class StopSignals {
public:
    StopSignals() {
        // Cleared before the handlers go in: a number left from an earlier play() would end this
        // song at once, and clearing later could lose a signal that had just come.
        stop_signal = 0;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(numbers_); ++i) sigaction(numbers_[i], &action, &old_[i]);
    }
    ~StopSignals() {
        for (size_t i = 0; i < std::size(numbers_); ++i) sigaction(numbers_[i], &old_[i], nullptr);
    }
    // A copy would put the old actions back twice, the first time while the song still plays.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    static constexpr int numbers_[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[3] {};
};

// Standard input, when it is a terminal, read a key at a time without echo while the song plays.
class Keys {
public:
    Keys() {
        // Without a terminal active_ stays false, so next() takes nothing from piped input and the
        // destructor leaves the settings alone.
        if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        // ISIG stays on, so Ctrl-C still raises SIGINT and ends the song through StopSignals.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~Keys() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    enum class Key { none, pause, quit, louder, quieter, next, previous };

    // The next key pressed, none when there is none yet.
    Key next() {
        if (!active_) return Key::none;
        unsigned char c = 0;
        while (read_byte(c)) {
            // Arrow keys come as three bytes, ESC [ C for right and ESC [ D for left. The later
            // bytes are taken only if they are already there, so a lone Escape is dropped without
            // holding up the sound.
            if (c == 0x1B) {
                unsigned char a = 0;
                unsigned char b = 0;
                if (read_byte(a) && a == '[' && read_byte(b)) {
                    if (b == 'C') return Key::next;
                    if (b == 'D') return Key::previous;
                }
                continue;
            }
            switch (c) {
            case ' ':
                return Key::pause;
            case 'q':
            case 'Q':
                return Key::quit;
            case '+':
            case '=':
                return Key::louder;
            case '-':
            case '_':
                return Key::quieter;
            default:
                break;
            }
        }
        return Key::none;
    }

private:
    static bool read_byte(unsigned char& c) {
        // The zero timeout only asks whether a byte is there. At end of input read() gives 0
        // bytes, which counts as no key.
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) && ::read(STDIN_FILENO, &c, 1) == 1;
    }

    termios saved_{};
    bool active_ = false;
};

constexpr double volume_step_db = 1.0;
// Short against the 100 ms of sound kept queued, so one sleep does not drain the output.
constexpr auto wait_step = std::chrono::milliseconds(10);
constexpr double status_every_s = 0.1;

// The song into the sound output as it is made, kept a tenth of a second ahead.
class DeviceSink final : public module_render::Sink {
public:
    DeviceSink(const Options& options, Keys& keys)
        : options_(options), keys_(keys), shown_(::isatty(STDERR_FILENO) != 0) {}

    // The output opens with the song's first frames, once the module has loaded.
    void audio(std::span<const int16_t> samples) override {
        if (failed_) return;
        if (!device_) {
            device_ = common::AudioDevice::open(options_.render.rate_hz, error_);
            if (!device_) {
                failed_ = true;
                return;
            }
            device_->pause(false);
        }
        buffer_.resize(samples.size());
        // Decibels to a factor: +6 dB gives about 2, the top of +12 dB about 4. It is worked out
        // for each block, so a volume key changes the next block and not the sound already queued.
        const double gain = options_.gain * std::pow(10.0, volume_db_ / 20);
        for (size_t i = 0; i < samples.size(); ++i) buffer_[i] = playback_level::soft_limited(samples[i], gain);
        if (!device_->queue(buffer_)) {
            failed_ = true;
            error_ = "the sound output took no more sound";
        }
        // Two samples make one stereo frame, so 2048 samples count as 1024. The loop below then
        // holds the renderer back, at 48000 Hz until no more than 4800 frames wait, or for as long
        // as the song is paused.
        queued_ += samples.size() / 2;
        while (!done() && (paused_ || device_->queued_frames() > device_->rate_hz() / 10)) wait();
    }
    void trace(std::string_view) override {}
    module_render::Steer poll(const module_render::Status& status) override {
        status_ = status;
        have_status_ = true;
        handle_keys();
        module_render::Steer steer = steer_;
        // A seek is handed over once; left in place it would make the song jump again at every
        // poll.
        steer_ = {};
        steer.stop = done();
        return steer;
    }

    // Plays out what is queued, unless the song was ended.
    void finish() {
        while (device_ && !done() && device_->queued_frames() > 0) wait();
        show(true);
    }
    double played_seconds() const {
        if (!device_) return 0;
        // Frames queued less those still waiting: 96000 queued and 4800 waiting at 48000 Hz make
        // 1.9 seconds. The min keeps the unsigned difference from wrapping below 0.
        return static_cast<double>(queued_ - std::min<uint64_t>(queued_, device_->queued_frames())) /
               device_->rate_hz();
    }
    bool quit() const { return quit_; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

private:
    bool done() const { return quit_ || failed_ || stop_signal != 0; }

    void wait() {
        if (!device_) return;
        std::this_thread::sleep_for(wait_step);
        // While the song is paused the renderer is held inside audio() and cannot call poll(), so
        // the key that resumes it has to be read here.
        handle_keys();
        show(false);
    }

    void handle_keys() {
        for (Keys::Key key = keys_.next(); key != Keys::Key::none; key = keys_.next()) {
            changed_ = true;
            switch (key) {
            case Keys::Key::pause:
                paused_ = !paused_;
                device_->pause(paused_);
                break;
            case Keys::Key::quit:
                quit_ = true;
                break;
            case Keys::Key::louder:
                volume_db_ = std::min(volume_db_ + volume_step_db, 12.0);
                break;
            case Keys::Key::quieter:
                volume_db_ = std::max(volume_db_ - volume_step_db, -40.0);
                break;
            case Keys::Key::next:
            case Keys::Key::previous:
                if (!have_status_) break;
                // The target waits in steer_ until the next poll() takes it. The floor of 0 keeps
                // a step back from the first order entry at that entry.
                steer_.seek_order = std::max(0, status_.order + (key == Keys::Key::next ? 1 : -1));
                device_->clear();
                break;
            case Keys::Key::none:
                break;
            }
        }
    }

    // The status line, at most ten times a second and once more at the end, on a terminal only.
    void show(bool last) {
        if (!shown_ || !have_status_) return;
        const double now = played_seconds();
        // The interval is measured in sound played, which stands still in a pause; changed_ is
        // what gets the line redrawn then. The starting value of -1 lets the first call through.
        if (!last && !changed_ && now - last_shown_s_ < status_every_s && last_shown_s_ >= 0) return;
        last_shown_s_ = now;
        changed_ = false;
        const int minutes = static_cast<int>(now / 60);
        // The carriage return writes over the old line and the closing escape sequence erases what
        // a longer one left behind. 65.2 seconds show as 1:05.2.
        std::fprintf(stderr,
                     "\r%d:%04.1f  order %d/%d  row %02d  speed %d  tempo %d  channels %d/%d  volume %+.0f dB%s\x1b[K",
                     minutes, now - 60 * minutes, status_.order, status_.order_count, status_.row, status_.speed,
                     status_.tempo, status_.active_channels, status_.channels, volume_db_, paused_ ? "  paused" : "");
        if (last) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    std::unique_ptr<common::AudioDevice> device_;
    std::string error_;
    const Options& options_;
    Keys& keys_;
    bool shown_;
    std::vector<int16_t> buffer_;
    uint64_t queued_ = 0;
    module_render::Status status_;
    bool have_status_ = false;
    module_render::Steer steer_;
    bool paused_ = false;
    bool quit_ = false;
    bool failed_ = false;
    double volume_db_ = 0;
    double last_shown_s_ = -1;
    bool changed_ = false;  // a key changed what the line shows
};
}  // namespace

Outcome play(const std::vector<uint8_t>& module_file, const Options& options) {
    Outcome outcome;
    // Destroyed in reverse order: the sink, then the keys, then the signal actions. Until the
    // terminal is restored a signal thus only sets stop_signal, and cannot kill the process with
    // echo still off.
    StopSignals signals;
    Keys keys;
    DeviceSink sink(options, keys);
    const module_render::Played played = module_render::play(module_file, options.render, sink);
    if (!played.ok) {
        outcome.error = played.error;
        return outcome;
    }
    sink.finish();
    // A failed sink only asks the renderer to stop, so the failure has to be looked for here even
    // when played.ok is set.
    if (sink.failed()) {
        outcome.error = sink.error();
        outcome.no_output = true;
        return outcome;
    }
    // An end by q or by a signal is ok as well; quit and signal_number tell the caller which it
    // was.
    outcome.ok = true;
    outcome.seconds = sink.played_seconds();
    outcome.came_round = played.came_round;
    outcome.quit = sink.quit();
    outcome.signal_number = stop_signal;
    return outcome;
}

}  // namespace korvax::live_play
