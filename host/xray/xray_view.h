#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "host/base/picture_shape.h"
#include "host/base/video_format.h"
#include "pc/core/frame.h"
#include "pc/host_face.h"

namespace host {

class Canvas;
class LevelMeter;
struct PanelFacts;

// The x-ray of a running PC: a panel beside the picture that shows video
// memory, the DAC, the VGA's registers, the timer and interrupts and the
// sound, all from the snapshots the host face hands out, one per refresh.
// While one exists the PC is watched; nothing of it is kept otherwise.
class XrayView {
public:
    static constexpr int picture_width = 640;  // the picture at 4:3, left of the panel
    static constexpr int picture_height = 480;
    static constexpr int panel_width = 640;  // the panel, right of the picture
    static constexpr int panel_height = 480;
    static constexpr int width = picture_width + panel_width;
    static constexpr int height = picture_height;

    // `meter` measures the host's output for the panel's meters; null where nothing is heard.
    XrayView(pc::Pc& pc, const LevelMeter* meter);
    ~XrayView();
    XrayView(const XrayView&) = delete;
    XrayView& operator=(const XrayView&) = delete;

    // At every retrace: the snapshot of the refresh that has just ended.
    void refresh();
    // How fast the host plays the run (1 unless it says otherwise), for the panel.
    void set_speed(double speed);
    // The panel as of the last refresh.
    const Canvas& panel();
    // Its pixels, panel_width x panel_height RGB888 rows.
    std::span<const uint8_t> panel_rgb();
    // The picture at 4:3 with the panel beside it, one frame of width x height,
    // the panel as of the picture's refresh or later. Its revision moves when
    // its pixels change; it is not hashed (pixel_hash 0).
    const pc::Frame& compose(const pc::Frame& picture);
    // A video of the picture and its panel: 8:3 at a 4:3 picture's height,
    // twice the view's size where the settings name none.
    static VideoSettings video_shape(VideoSettings settings);

private:
    struct Sample {
        int64_t time_ps;
        std::array<uint64_t, 16> interrupts;
        int64_t raster_wait_ps;
    };

    void learn_marks();
    void learn_rates();
    void learn_pages();
    void scale_picture(const pc::Frame& picture);

    pc::Pc& pc_;
    pc::Snapshot snapshot_;
    bool have_snapshot_ = false;
    uint64_t refreshes_seen_ = 0;  // snapshots taken: the panel's own revision
    std::unique_ptr<PanelFacts> facts_;
    const LevelMeter* meter_;

    std::bitset<256> previous_dac_;
    std::vector<pc::RegisterWrite> previous_registers_;
    std::deque<Sample> history_;
    // Where the display start has been, for as long as the geometry of memory stays the same.
    struct Geometry {
        int offset_units = -1;
        int display_rows = -1;
        uint8_t address_shift = 0;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    } geometry_;
    uint16_t last_start_ = 0;
    bool have_other_start_ = false;
    uint16_t other_start_ = 0;

    std::unique_ptr<Canvas> canvas_;
    uint64_t drawn_for_ = ~0ull;   // the refresh the canvas shows
    uint64_t panel_revision_ = 0;  // moves when the canvas's pixels change
    std::vector<uint8_t> previous_panel_;
    pc::Frame composite_;
    // The picture in the composite, and the panel's revision there.
    struct Composed {
        uint64_t number = ~0ull;
        uint64_t revision = ~0ull;
        uint64_t pixel_hash = 0;
        friend bool operator==(const Composed&, const Composed&) = default;
    } composed_;
    uint64_t composed_panel_ = ~0ull;
    uint64_t shown_revision_ = ~0ull;  // of the picture scaled into the composite
    uint64_t shown_hash_ = 0;
    std::vector<int> column_map_;  // composite column to the picture's byte in a row
};

// What an output shows of the PC's picture, one rule for them all (the
// screenshots, F12's, the numbered frames, the videos' frames): with the
// panel, the x-ray's composite, or while there is no view the picture at
// 4:3 beside black where the panel goes, so that an output keeps the shape
// it began in; without it, the picture in the output's own shape.
class ShownPicture {
public:
    ShownPicture(Aspect aspect, Scaling scaling) : aspect_(aspect), scaling_(scaling) {}

    void set_panel(bool panel) { panel_ = panel; }
    bool panel() const { return panel_; }
    // The frame to save or record for `picture`; `view` is the x-ray while it is on, else null.
    const pc::Frame& of(const pc::Frame& picture, XrayView* view);

private:
    Aspect aspect_;
    Scaling scaling_;
    bool panel_ = false;
    pc::Frame made_;  // a picture shaped here
};

}  // namespace host
