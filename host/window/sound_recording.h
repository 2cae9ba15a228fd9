#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace host {

// Ctrl+F6's recordings of the sound alone: what is heard from the moment one
// starts to the moment it stops, as a WAVE file of the mix (48000 Hz, 16-bit
// stereo) numbered into the captures folder, never over another. Each is
// named on the error stream as it starts and as it is saved, and the title
// says while one records. The sound comes from the window's mixing thread;
// a recording is saved once the mix has passed its end.
class SoundRecording {
public:
    using TitleSink = std::function<void(const std::string& recording)>;  // empty: none records

    SoundRecording(std::filesystem::path captures, TitleSink title, std::FILE* err);
    ~SoundRecording();
    SoundRecording(const SoundRecording&) = delete;
    SoundRecording& operator=(const SoundRecording&) = delete;

    // Stops the recording there is at this emulated time, or starts one there.
    void toggle(int64_t at_ps);
    // Stops the recording there is, if any, at this emulated time.
    void stop(int64_t at_ps);
    // The mix, numbered from power-on.
    void sound(uint64_t first_frame, std::span<const int16_t> stereo);
    // Saves the recordings whose end the mix has passed (at the host's turns).
    void collect();
    // The run has ended and its mix is done: every recording saved. False when one could not be written.
    bool finish();

private:
    struct Take;

    void save(Take& take);

    std::filesystem::path captures_;
    TitleSink title_;
    std::FILE* err_;
    std::unique_ptr<Take> current_;
    std::vector<std::unique_ptr<Take>> stopping_;
    bool failed_ = false;
    std::mutex mutex_;  // the takes, between the machine's thread and the mix's
};

}  // namespace host
