#pragma once

#include <cstdint>

#include "pc/vga/vga_crtc.h"
#include "pc/vga/vga_sequencer.h"

namespace pc {

// The raster as the registers program it: the dot clock that the
// miscellaneous output register selects, character clocks per line and
// lines per frame from the CRT controller. Dots are counted from an origin,
// the emulated time at which the current timing began with line 0.
struct VgaTiming {
    static constexpr int64_t clock_25_mhz = 25'175'000;
    static constexpr int64_t clock_28_mhz = 28'322'000;

    int64_t dot_hz = clock_25_mhz;
    int dots_per_char = 9;
    int64_t line_dots = 900;
    int64_t display_dots = 720;
    int total_lines = 449;
    int display_lines = 400;
    int retrace_start = 412;  // first line of the vertical retrace
    int retrace_end = 414;    // first line after it

    static VgaTiming from_registers(uint8_t misc_output, const VgaSequencer& sequencer, const VgaCrtc& crtc);

    int64_t frame_dots() const { return line_dots * total_lines; }
    double refresh_hz() const { return static_cast<double>(dot_hz) / static_cast<double>(frame_dots()); }
    bool has_retrace() const { return retrace_start < total_lines; }

    friend bool operator==(const VgaTiming&, const VgaTiming&) = default;
};

// Where the beam is, and when the status bits next change. A program polls
// input status 1 far more often than its bits change, so the bits and their
// next edge are kept for the stretch of time over which they hold: a poll
// inside it costs one comparison, and a poll that wakes at an edge works out
// the raster position once for both.
class VgaRaster {
public:
    void start(const VgaTiming& timing, int64_t origin_ps) {
        timing_ = timing;
        origin_ps_ = origin_ps;
        span_ = Span{};
    }
    const VgaTiming& timing() const { return timing_; }

    // Input status 1: bit 0 set outside the displayed area, bit 3 during the vertical retrace.
    uint8_t status(int64_t now_ps) { return span_at(now_ps).status; }
    // The first moment after now at which a bit of `bits` changes: bit 0, bit 3
    // or either; the other bits of the status never do.
    int64_t next_status_change_ps(int64_t now_ps, uint8_t bits = display_bit | retrace_bit);
    // The start of the first vertical retrace after now.
    int64_t next_retrace_ps(int64_t now_ps) const;

private:
    static constexpr uint8_t display_bit = 0x01;
    static constexpr uint8_t retrace_bit = 0x08;

    // The status bits hold from from_ps up to until_ps, the time of dot
    // until_dot, the first of the dots at which bit 0 and bit 3 next change;
    // empty before the first poll.
    struct Span {
        int64_t from_ps = 0;
        int64_t until_ps = 0;
        int64_t until_dot = -1;
        int64_t display_edge_dot = 0;
        int64_t retrace_edge_dot = 0;  // never_ps when the timing has no retrace
        int64_t later_edge_dot = -1;   // the other of the two, once its time is asked for
        int64_t later_edge_ps = 0;
        uint8_t status = 0;
    };

    const Span& span_at(int64_t now_ps) {
        // One unsigned comparison covers both ends: a time before from_ps wraps to a huge distance.
        if (static_cast<uint64_t>(now_ps - span_.from_ps) >= static_cast<uint64_t>(span_.until_ps - span_.from_ps)) {
            refill(now_ps);
        }
        return span_;
    }
    void refill(int64_t now_ps);
    int64_t dots_at(int64_t ps) const;
    int64_t time_of_dot(int64_t dot) const;

    VgaTiming timing_;
    int64_t origin_ps_ = 0;
    Span span_;
};

}  // namespace pc
