#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/base/picture_shape.h"

namespace host {

struct ScheduledScreenshot {
    int64_t at_ps;
    std::filesystem::path file;
};

// What the capture options ask for.
struct CaptureOptions {
    std::filesystem::path frame_log;  // empty: none
    std::vector<ScheduledScreenshot> screenshots;
    std::filesystem::path frames_dir;  // empty: none
    Aspect aspect = Aspect::native;    // of the screenshots and the frames saved
    Scaling scaling = Scaling::sharp;  // how a 4:3 picture's rows are made

    bool any() const { return !frame_log.empty() || pictures(); }
    // Whether any picture is saved (the frame log saves none).
    bool pictures() const { return !screenshots.empty() || !frames_dir.empty(); }
};

// "12.5:shot.png": a screenshot at an emulated time in seconds.
bool parse_screenshot(const std::string& text, ScheduledScreenshot& shot, std::string& error);

}  // namespace host
