#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "host/xray/xray_canvas.h"
#include "pc/snapshot.h"

namespace host {

// Two pages of video memory, as the display start moving between them shows them.
struct PageFacts {
    bool known = false;               // two places of the display start, a page apart, have been seen
    std::array<uint32_t, 2> start{};  // counter addresses, the lower first
    int visible = 0;                  // the page the display start is in
    int drawn = -1;                   // the page most written in the last refresh (-1: none yet)
    bool have_erase = false;          // a box written with zeros has been seen on a page
    int erase_page = 0;
    int erase_left = 0, erase_top = 0;  // pixels of the page, inclusive
    int erase_right = 0, erase_bottom = 0;
};

// What the panel tells beyond the snapshot of this refresh: learnt from the
// snapshots before it and from the host's own output.
struct PanelFacts {
    PageFacts pages;
    std::bitset<256> dac_marked;               // written in this refresh or the one before
    std::vector<pc::RegisterWrite> registers;  // the same, in unit order then by index
    std::array<double, 16> interrupts_per_second{};
    double raster_wait_share = 0;  // of the emulated time these rates cover
    bool have_rates = false;
    int64_t position_ps = 0;  // the emulated time of the refresh
    double speed = 1;         // emulated seconds a host second, as the host plays the run
    std::array<double, 2> output_peak{};  // the host's output, left and right, share of full scale
    bool output_heard = false;            // the host mixes an output at all
};

// The panel's layout, 640 x 480.
namespace panel_layout {
constexpr int width = 640;
constexpr int height = 480;
constexpr int memory_y = 10;  // the video memory, below a row of labels
constexpr int memory_width = 640;
constexpr int memory_height = 240;
constexpr int page_width = 320;  // each of two pages
constexpr int page_bars_y = 250;
constexpr int memory_map_y = 257;
constexpr int lower_y = 268;
constexpr int dac_cell = 13;  // 12 pixels and a gap
constexpr int text_x = 216;
constexpr int line_height = 9;
constexpr int sound_x = text_x;
constexpr int sound_y = 380;
constexpr int sound_width = 424;
constexpr int sound_height = 56;
constexpr int voice_slot_width = 26;  // a Gravis Ultrasound voice: its bar and its note below
constexpr int voice_bar_width = 20;
constexpr int meters_y = 442;
}  // namespace panel_layout

// Where voice `voice` of `voices` stands in the sound area: its bar, and its
// note below it, on one of two lines in turn so that neighbours' notes do not touch.
struct VoiceSlot {
    int bar_x = 0;
    int bar_y = 0;
    int bar_height = 0;
    int note_x = 0;
    int note_y = 0;
};
VoiceSlot voice_slot(int voice, int voices);

// Draws the whole panel for one refresh.
void draw_panel(const pc::Snapshot& snapshot, const PanelFacts& facts, Canvas& canvas);

// The parts, each in its own area.
void draw_video_memory(const pc::VideoSnapshot& video, const PageFacts& pages, Canvas& canvas);
void draw_sound(const pc::Snapshot& snapshot, const PanelFacts& facts, Canvas& canvas);

// The panel's colours.
namespace panel_colours {
constexpr Rgb background{16, 16, 24};
constexpr Rgb text{200, 200, 200};
constexpr Rgb dim{110, 110, 120};
constexpr Rgb visible{0, 220, 80};
constexpr Rgb drawn{255, 120, 0};
constexpr Rgb erased{255, 230, 0};
constexpr Rgb start{0, 220, 255};
constexpr Rgb mark{255, 255, 255};
constexpr Rgb mark_inner{0, 0, 0};
}  // namespace panel_colours

// "C-2", "F#3": the nearest note to a rate, in ProTracker's octaves, whose
// C-2 a module's sample at its reference rate plays at 8363 Hz; "" for no
// rate, "lo" below C-0, "hi" above B-9.
const char* note_name(double rate_hz, char (&buffer)[4]);

}  // namespace host
