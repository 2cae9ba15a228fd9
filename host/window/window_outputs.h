#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "host/audio/level_meter.h"
#include "host/audio/mixing_thread.h"
#include "host/base/options.h"
#include "host/capture/frame_capture.h"
#include "host/video/video_window.h"
#include "host/window/sdl_window.h"
#include "host/window/sound_recording.h"
#include "host/xray/xray_view.h"
#include "pc/host_face.h"

namespace host {

// What a window's run writes and shows besides the window's picture: the
// frame capture (--screenshot, --frames, --frame-log), the recordings
// (--video and F9, and Ctrl+F6's of the sound alone), F12's screenshots and
// the x-ray. The x-ray has one
// switch, here: on, its panel stands beside the picture in the window, the
// captures and F12's screenshots, and its meters measure the mix; a
// recording keeps the shape it began in.
class WindowOutputs {
public:
    // Where the title is told what records.
    struct Titles {
        WindowVideo::TitleSink recording;
        SoundRecording::TitleSink sound_recording;
    };

    WindowOutputs(const HostOptions& options, SdlWindow& window, Titles titles, std::FILE* err);
    WindowOutputs(const WindowOutputs&) = delete;
    WindowOutputs& operator=(const WindowOutputs&) = delete;

    // The run under way, with the x-ray off: a seek's run replaces the one
    // before. The mix is the one the x-ray's meters measure; offset_ps is the
    // time played less the run's own emulated time (a seek is a cut in the
    // recordings, which go on from there).
    void follow(pc::Pc& pc, MixingThread& mixing, int64_t offset_ps);
    // The first run's: --video from its power-on and the screenshots on its
    // timeline. False after saying why the video cannot be written.
    bool start();
    // The x-ray watches the PC: the host turns it off before the PC goes.
    void show_xray(bool on);
    bool xray_shown() const { return xray_ != nullptr; }
    // Emulated seconds a host second, which the x-ray shows.
    void set_speed(double speed);
    // Whether the frames need their hashes (the frame log's).
    bool wants_pixel_hashes() const { return capture_on_; }
    // At every retrace, before the window shows it: the x-ray's snapshot and panel, the capture, the recordings.
    void frame(const pc::Frame& frame);
    // The mix, on its thread: the recordings' sound.
    void sound(uint64_t first_frame, std::span<const int16_t> stereo) {
        video_.sound(first_frame, stereo);
        sound_recording_.sound(first_frame, stereo);
    }
    // F9: stops the recording there is, or starts one into the captures folder.
    void toggle_recording() { video_.toggle(*pc_); }
    // Ctrl+F6: the same for a recording of the sound alone.
    void toggle_sound_recording() { sound_recording_.toggle(pc_->now_ps() + offset_ps_); }
    // At the host's turns: the sound recordings the mix has passed the end of are saved.
    void collect() { sound_recording_.collect(); }
    // The program has ended and its sound is mixed: a sound recording stops and is saved there.
    void stop_sound_recording() {
        sound_recording_.stop(pc_->now_ps() + offset_ps_);
        sound_recording_.collect();
    }
    // F12: what the window shows, into the captures folder; the file, or empty after saying why not.
    std::filesystem::path screenshot();

    // The run's end for the pictures: screenshots due later get the screen as the program left it.
    void finish_pictures();
    // Once the mix is finished: every recording written to its end. The run's
    // status, or status_output_failed when a video failed.
    int finish_recordings(int status) {
        sound_saved_ = sound_recording_.finish();
        return video_.finish(pc_->now_ps() + offset_ps_, status);
    }
    // Whether every capture, screenshot and sound recording asked for was written in full.
    bool complete() const { return capture_.complete() && !screenshot_failed_ && sound_saved_; }

private:
    std::filesystem::path captures_;
    SdlWindow& window_;
    std::FILE* err_;
    pc::Pc* pc_ = nullptr;
    MixingThread* mixing_ = nullptr;
    int64_t offset_ps_ = 0;
    double speed_ = 1;
    FrameCapture capture_;
    bool capture_on_;
    WindowVideo video_;
    SoundRecording sound_recording_;
    bool sound_saved_ = true;
    LevelMeter meter_;
    std::unique_ptr<XrayView> xray_;
    ShownPicture f12_;
    bool said_captures_ = false;
    bool screenshot_failed_ = false;
};

}  // namespace host
