/*
 * Turns scan-outs and mixed sound into work items that one encoder thread writes to the video
 * file. On the host's thread, picture() and stop() use the pacer to find how many output frames
 * the current picture covers, and sound() cuts the mix to the recording's span; push() queues the
 * results within bounds. encode() takes them in order, scales and encodes outside the lock, and
 * reports progress and failure under it. The end item is queued once and last, either when the
 * sound has reached the time given to stop() or by finish(), which then joins the thread.
 */
#include "host/video/video_recorder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audio/audio_mixer.h"
#include "host/video/video_encoder.h"
#include "host/video/video_pacer.h"
#include "host/video/video_scaler.h"

namespace host {

namespace {

// Not changed once it is current, so queued items can share it with the encoder's thread without a
// lock.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // The sizes are compared first, so that memcmp stays within both buffers.
    bool same_as(const pc::Frame& frame) const {
        return frame.width == width && frame.height == height && frame.rgb.size() == rgb.size() &&
               std::memcmp(frame.rgb.data(), rgb.data(), rgb.size()) == 0;
    }
};

// What the host thread hands the encoder's: a picture for a run of output
// frames (the screen often stays the same for many), or the mix's next
// samples, or the end.
struct Work {
    // Sound leaves frames at 0 and pictures leave samples empty, so the queue's counts can add and
    // subtract both for any kind.
    enum class Kind { pictures, sound, end };
    Kind kind = Kind::end;
    std::shared_ptr<const Picture> picture;
    uint64_t first_frame = 0;
    uint64_t frames = 0;
    std::vector<int16_t> samples;
};

class FileRecorder final : public VideoRecorder {
public:
    FileRecorder(const VideoSettings& settings, int64_t start_ps, const pc::Frame& on_screen, Pace pace,
                 std::unique_ptr<VideoEncoder> encoder)
        : size_(settings.size),
          area_(picture_area(settings.size, settings.aspect_width, settings.aspect_height)),
          pace_(pace),
          pacer_(start_ps, settings.fps),
          timing_(start_ps, settings.fps),
          most_frames_queued_(static_cast<uint64_t>(settings.fps)),
          next_sample_(samples_before(start_ps, AudioMixer::rate_hz)),
          encoder_(std::move(encoder)) {
        take_picture(on_screen);
        // Started last, when every member that encode() uses is in place.
        thread_ = std::thread([this] { encode(); });
    }

    ~FileRecorder() override {
        std::string ignored;
        // The thread must be joined before it is destroyed, or the program would terminate; after
        // an earlier finish() this does nothing more.
        finish(ignored);
    }

    void picture(const pc::Frame& frame) override {
        if (stopped_) return;
        // The frames before this scan-out go to the old picture, so this comes before the swap.
        // From start 0 at 60 fps, a picture at 50 ms leaves frames 0 to 2 to the old one and shows
        // from frame 3.
        show_until(frame.time_ps);
        if (!current_->same_as(frame)) take_picture(frame);
    }

    void sound(uint64_t first_frame, std::span<const int16_t> stereo) override {
        if (ended_) return;
        uint64_t from = first_frame;
        uint64_t to = first_frame + stereo.size() / 2;
        // Samples before the start or already queued are cut off here, and those past the end on
        // the next line. Positions count stereo frames, two values each.
        from = std::max(from, next_sample_);
        to = std::min(to, end_sample_);
        if (from < to) {
            Work work{Work::Kind::sound, nullptr, 0, 0, {}};
            // A gap the mix never filled is silence, so that the sound keeps its place.
            work.samples.assign(2 * (from - next_sample_), 0);
            // With next_sample_ at 100, 20 frames from 110 on become 20 zeros and 40 values, and
            // next_sample_ moves to 130.
            work.samples.insert(work.samples.end(), stereo.begin() + 2 * static_cast<ptrdiff_t>(from - first_frame),
                                stereo.begin() + 2 * static_cast<ptrdiff_t>(to - first_frame));
            next_sample_ = to;
            push(std::move(work));
        }
        end_when_complete();
    }

    void stop(int64_t end_ps) override {
        if (stopped_) return;
        show_until(end_ps);
        stopped_ = true;
        // Never below what is already queued: if the mix has run past the end, the recording is
        // complete at once. Otherwise later calls of sound() fill the rest.
        end_sample_ = std::max(next_sample_, samples_before(end_ps, AudioMixer::rate_hz));
        end_when_complete();
    }

    bool finish(std::string& error) override {
        if (!ended_) {
            // Without a stop() before, the current picture is not extended to any end time: the
            // file ends with the frames queued so far.
            stopped_ = true;
            ended_ = true;
            push(Work{});
        }
        // The failure is read after the join, so it includes an error from closing the file. A
        // second call finds no thread to join and gives the same answer.
        if (thread_.joinable()) thread_.join();
        error = failure();
        return error.empty();
    }

    std::string failure() const override {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

    Progress progress() const override {
        const std::lock_guard lock(mutex_);
        return progress_;
    }

private:
    void take_picture(const pc::Frame& frame) {
        // A new object each time, as queued items may still hold the old one and encode() tells
        // pictures apart by their address.
        auto taken = std::make_shared<Picture>();
        taken->width = frame.width;
        taken->height = frame.height;
        taken->rgb = frame.rgb;
        current_ = std::move(taken);
    }

    // The output frames before at_ps show the current picture.
    void show_until(int64_t at_ps) {
        const uint64_t first = pacer_.next();
        const uint64_t frames = pacer_.take_until(at_ps);
        if (frames > 0) push(Work{Work::Kind::pictures, current_, first, frames, {}});
    }

    void end_when_complete() {
        if (stopped_ && !ended_ && next_sample_ >= end_sample_) {
            ended_ = true;
            push(Work{});
        }
    }

    // Tested before an item is added, so a single long run of frames may go over the limit instead
    // of waiting forever.
    bool full() const { return frames_queued_ >= most_frames_queued_ || samples_queued_ >= most_samples_queued; }

    // The end always goes through: the encoder's thread ends with it.
    void push(Work work) {
        std::unique_lock lock(mutex_);
        const bool end = work.kind == Work::Kind::end;
        if (!failure_.empty() && !end) return;
        if (pace_ == Pace::wait) {
            // A failure also ends the wait, as the item is then no longer wanted; hence the second
            // test after it.
            space_.wait(lock, [&] { return end || !full() || !failure_.empty(); });
            if (!failure_.empty() && !end) return;
        } else if (work.kind == Work::Kind::pictures && frames_queued_ > 0 &&
                   frames_queued_ + work.frames > most_frames_queued_) {
            progress_.dropped += work.frames;
            return;
        } else if (work.kind == Work::Kind::sound && samples_queued_ >= most_samples_behind) {
            failure_ = "the encoder has fallen too far behind the machine";
            return;
        }
        frames_queued_ += work.frames;
        samples_queued_ += work.samples.size() / 2;
        queue_.push_back(std::move(work));
        ready_.notify_one();
    }

    // The encoder's thread: everything the libraries do happens here.
    void encode() {
        std::shared_ptr<const Picture> framed;
        // Starts black. Only the picture's area is written later, so the borders stay black.
        std::vector<uint8_t> frame(static_cast<size_t>(size_.width) * size_.height * 3, 0);
        for (bool end = false; !end;) {
            Work work;
            bool failed = false;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                work = std::move(queue_.front());
                queue_.pop_front();
                // Read with the item, under the lock, because push() can set a failure too.
                failed = !failure_.empty();
            }
            end = work.kind == Work::Kind::end;
            std::string error;
            bool good = true;
            if (failed) {
                encoder_->salvage();  // what comes after a failure is let go
            } else if (work.kind == Work::Kind::pictures) {
                // A repeated picture is not scaled again. Holding the pointer in framed keeps its
                // address from being reused by a new picture.
                if (work.picture != framed) {
                    frame_picture(*work.picture, frame);
                    framed = work.picture;
                }
                for (uint64_t i = 0; good && i < work.frames; ++i) {
                    good = encoder_->add_picture(frame.data(), work.first_frame + i, error);
                    if (good) note_encoded(work.first_frame + i + 1);
                }
            } else if (work.kind == Work::Kind::sound) {
                good = encoder_->add_sound(work.samples, error);
            } else {
                good = encoder_->finish(error);
            }
            // What salvage() returns is added to the reason before it is stored.
            if (!good) error += encoder_->salvage();
            const std::lock_guard lock(mutex_);
            // Taken off only after the work is done, so the item being encoded still counts
            // against the limits.
            frames_queued_ -= work.frames;
            samples_queued_ -= work.samples.size() / 2;
            progress_.bytes = encoder_->bytes_written();
            // The first failure stays; later ones do not replace it.
            if (!good && failure_.empty()) failure_ = error;
            if (end) progress_.done = true;
            space_.notify_all();
        }
    }

    void note_encoded(uint64_t frames) {
        const std::lock_guard lock(mutex_);
        progress_.frames = frames;
        // The start time of the next frame: at 60 fps, 60 frames reach one second after the start.
        progress_.encoded_ps = timing_.time_of(frames);
    }

    void frame_picture(const Picture& picture, std::vector<uint8_t>& frame) {
        const PictureArea& area = area_;
        const size_t stride = static_cast<size_t>(size_.width) * 3;
        uint8_t* at = frame.data() + static_cast<size_t>(area.y) * stride + static_cast<size_t>(area.x) * 3;
        if (picture.width <= 0 || picture.height <= 0) {
            // The scaler returns without writing for an empty picture, so the area is blacked
            // here, or the last picture would stay.
            for (int y = 0; y < area.height; ++y) std::memset(at + y * stride, 0, static_cast<size_t>(area.width) * 3);
            return;
        }
        scaler_.scale(picture.rgb.data(), picture.width, picture.height, at, area.width, area.height, stride);
    }

    // A second of pictures waits in the queue at most; the sound a little longer,
    // as it keeps coming (a mix's latency) when a window's pictures are dropped.
    static constexpr uint64_t most_samples_queued = 2 * AudioMixer::rate_hz;
    // A minute of sound; it counts only when pictures are dropped, not when the run waits.
    static constexpr uint64_t most_samples_behind = 60 * AudioMixer::rate_hz;

    // The host's thread.
    const VideoSize size_;
    const PictureArea area_;
    const Pace pace_;
    FramePacer pacer_;
    const FramePacer timing_;  // the encoder thread's copy, for the times of what it encoded
    const uint64_t most_frames_queued_;
    std::shared_ptr<const Picture> current_;
    // Counted from power-on like the mix, not from the recording's start.
    uint64_t next_sample_;
    // No limit until stop() sets one.
    uint64_t end_sample_ = std::numeric_limits<uint64_t>::max();
    bool stopped_ = false;
    // Set when the end item is queued; nothing may be queued after it.
    bool ended_ = false;

    // Shared.
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable space_;
    std::deque<Work> queue_;
    uint64_t frames_queued_ = 0;
    uint64_t samples_queued_ = 0;
    std::string failure_;
    Progress progress_;

    // The encoder's thread.
    std::unique_ptr<VideoEncoder> encoder_;
    SharpScaler scaler_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<VideoRecorder> VideoRecorder::open(const VideoSettings& settings, const VideoFormat& format,
                                                   int64_t start_ps, const pc::Frame& on_screen, Pace pace,
                                                   std::string& error) {
    auto encoder = std::make_unique<VideoEncoder>();
    VideoEncoder::Setup setup;
    setup.file = settings.file;
    setup.format = &format;
    setup.size = settings.size;
    setup.fps = settings.fps;
    setup.quality = settings.quality;
    setup.sample_rate_hz = AudioMixer::rate_hz;
    setup.real_time = pace == Pace::drop;
    // Opened before the recorder exists, so a failure here leaves no thread behind.
    if (!encoder->open(setup, error)) return nullptr;
    return std::make_unique<FileRecorder>(settings, start_ps, on_screen, pace, std::move(encoder));
}

}  // namespace host
