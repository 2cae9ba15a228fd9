/*
 * Turns the VGA's register settings into a raster counted in dots, and answers from the emulated
 * time where the beam is and when the status bits next change. The timing is fixed to an origin by
 * start, after which dots_at turns picoseconds into dots and time_of_dot turns them back. A poll
 * outside the cached span makes refill work out a new one, over which bits 0 and 3 hold, and later
 * polls inside it reuse the answer. next_retrace_ps computes its result afresh and leaves the span
 * alone.
 */
#include "pc/vga/vga_timing.h"

#include <algorithm>

#include "pc/core/clock.h"

namespace pc {

VgaTiming VgaTiming::from_registers(uint8_t misc_output, const VgaSequencer& sequencer, const VgaCrtc& crtc) {
    VgaTiming t;
    // Only a clock select of 1 gives the 28 MHz clock; 0, 2 and 3 all give the 25 MHz one.
    t.dot_hz = ((misc_output >> 2) & 3) == 1 ? clock_28_mhz : clock_25_mhz;
    if (sequencer.half_dot_clock()) t.dot_hz /= 2;
    t.dots_per_char = sequencer.eight_dot_characters() ? 8 : 9;
    t.line_dots = static_cast<int64_t>(crtc.horizontal_total_chars()) * t.dots_per_char;
    t.display_dots =
        std::min<int64_t>(static_cast<int64_t>(crtc.horizontal_display_chars()) * t.dots_per_char, t.line_dots);
    t.total_lines = crtc.vertical_total_lines();
    t.display_lines = std::min(crtc.vertical_display_lines(), t.total_lines);
    t.retrace_start = crtc.vertical_retrace_start_line();
    t.retrace_end = std::min(crtc.vertical_retrace_end_line(), t.total_lines);
    return t;
}

// Both conversions are exact: a floating-point estimate, then corrected by
// 128-bit products, which are cheap where a 128-bit division is not.
int64_t VgaRaster::dots_at(int64_t ps) const {
    if (ps <= origin_ps_) return 0;
    const int64_t elapsed = ps - origin_ps_;
    // The product outgrows 64 bits after about a third of a second at 25 MHz.
    const __int128 scaled = static_cast<__int128>(elapsed) * timing_.dot_hz;  // the dots are its whole part
    auto dots = static_cast<int64_t>(static_cast<double>(elapsed) * (static_cast<double>(timing_.dot_hz) / 1e12));
    while (static_cast<__int128>(dots) * ps_per_second > scaled) --dots;
    while (static_cast<__int128>(dots + 1) * ps_per_second <= scaled) ++dots;
    return dots;
}

// The first picosecond at which dots_at reaches `dot`.
int64_t VgaRaster::time_of_dot(int64_t dot) const {
    // Rounds up where dots_at rounds down, so converting the result back gives the same dot. At
    // 25,175,000 Hz dot 1 begins at 39,722 ps, since 39,721 ps is still just short of a whole dot.
    const __int128 scaled = static_cast<__int128>(dot) * ps_per_second;
    auto ps = static_cast<int64_t>(static_cast<double>(dot) * (1e12 / static_cast<double>(timing_.dot_hz)));
    while (ps > 0 && static_cast<__int128>(ps - 1) * timing_.dot_hz >= scaled) --ps;
    while (static_cast<__int128>(ps) * timing_.dot_hz < scaled) ++ps;
    return origin_ps_ + ps;
}

void VgaRaster::refill(int64_t now_ps) {
    const VgaTiming& t = timing_;
    // A poll that slept to an edge of the last span wakes on that edge's dot.
    int64_t dots = 0;
    // The edge dots of -1 keep an empty span, whose times are all 0, from matching a poll at time
    // 0.
    if (now_ps == span_.until_ps && span_.until_dot >= 0) {
        dots = span_.until_dot;
    } else if (now_ps == span_.later_edge_ps && span_.later_edge_dot >= 0) {
        dots = span_.later_edge_dot;
    } else {
        dots = dots_at(now_ps);
    }
    const int64_t frame = dots - dots % t.frame_dots();
    const int64_t line = (dots - frame) / t.line_dots;
    const int64_t line_start = frame + line * t.line_dots;
    const int64_t x = dots - line_start;
    const int64_t next_frame = frame + t.frame_dots();

    const bool displaying = line < t.display_lines && x < t.display_dots;
    const bool retrace = line >= t.retrace_start && line < t.retrace_end;

    int64_t display_edge = next_frame;  // bit 0
    if (line < t.display_lines) {
        if (x < t.display_dots && t.display_dots < t.line_dots) {
            display_edge = line_start + t.display_dots;
        } else if (line + 1 < t.display_lines) {
            display_edge = line_start + t.line_dots;
        }
    }
    // Without a retrace this mark stays, and next_status_change_ps hands it back instead of
    // converting it to a time.
    int64_t retrace_edge = never_ps;  // bit 3
    if (t.has_retrace()) {
        if (line < t.retrace_start) {
            retrace_edge = frame + t.retrace_start * t.line_dots;
        } else if (line < t.retrace_end) {
            retrace_edge = frame + t.retrace_end * t.line_dots;
        } else {
            retrace_edge = next_frame + t.retrace_start * t.line_dots;
        }
    }
    span_.from_ps = now_ps;
    span_.until_dot = std::min(display_edge, retrace_edge);
    span_.until_ps = time_of_dot(span_.until_dot);
    span_.display_edge_dot = display_edge;
    span_.retrace_edge_dot = retrace_edge;
    // The farther edge needs a conversion of its own, so that waits until next_status_change_ps
    // asks for it.
    span_.later_edge_dot = -1;
    span_.status = static_cast<uint8_t>((displaying ? 0 : display_bit) | (retrace ? retrace_bit : 0));
}

int64_t VgaRaster::next_status_change_ps(int64_t now_ps, uint8_t bits) {
    const Span& s = span_at(now_ps);
    int64_t edge_dot = s.until_dot;
    switch (bits & (display_bit | retrace_bit)) {
    case display_bit:
        edge_dot = s.display_edge_dot;
        break;
    case retrace_bit:
        edge_dot = s.retrace_edge_dot;
        break;
    case 0:
        return never_ps;
    default:
        break;
    }
    if (edge_dot == s.until_dot) return s.until_ps;
    if (edge_dot == never_ps) return never_ps;
    if (span_.later_edge_dot != edge_dot) {
        span_.later_edge_dot = edge_dot;
        span_.later_edge_ps = time_of_dot(edge_dot);
    }
    return span_.later_edge_ps;
}

int64_t VgaRaster::next_retrace_ps(int64_t now_ps) const {
    const VgaTiming& t = timing_;
    if (!t.has_retrace()) return never_ps;
    const int64_t dots = dots_at(now_ps);
    int64_t retrace = dots - dots % t.frame_dots() + t.retrace_start * t.line_dots;
    // Compared in picoseconds, so a call exactly at the start of a retrace gets the one a frame
    // later.
    if (time_of_dot(retrace) <= now_ps) retrace += t.frame_dots();
    return time_of_dot(retrace);
}

}  // namespace pc
