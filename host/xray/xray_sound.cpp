/*
 * Draws the sound part of the panel: what the playing card holds and, under it, how loud the
 * host's output is. draw_sound picks one view from the snapshot, a trace of the Sound Blaster's
 * buffer, the Gravis Ultrasound's voices or a line naming the fitted cards, and then draws the
 * meters whichever it was. The drawing works from the snapshot and facts passed in and keeps no
 * state between calls. Levels go through one decibel scale, so bars of different lengths can share
 * it.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/xray/xray_panel.h"

namespace host {

namespace {
namespace layout = panel_layout;
namespace colours = panel_colours;

constexpr Rgb box_colour{32, 32, 44};
constexpr Rgb refilled_colour{24, 40, 88};
constexpr Rgb left_colour{90, 230, 120};
constexpr Rgb right_colour{240, 110, 140};
constexpr Rgb bar_colour{90, 200, 255};
constexpr Rgb loud_colour{255, 70, 50};
constexpr double bottom_db = -48;

// A share of full scale as a height from 0 (at bottom_db or below) to `height` (0 dB).
int db_height(double share, int height, double floor_db = bottom_db) {
    // The logarithm of zero is minus infinity, so silence is answered before it. Half of full
    // scale is about -6 dB, which with the -48 dB floor fills 0.875 of the height: 32 of 37
    // pixels.
    if (share <= 0) return 0;
    const double db = 20 * std::log10(share);
    return static_cast<int>(std::lround(std::clamp(1 - db / floor_db, 0.0, 1.0) * height));
}

// Sample s of a frame as -1 to 1, whichever way the card holds it.
double sample_at(const pc::SoundBlasterSnapshot& sb, uint32_t frame, int channel) {
    const bool sixteen = sb.format.encoding == pc::SampleEncoding::signed16;
    const uint32_t sample_bytes = sixteen ? 2 : 1;
    // Channels are interleaved, so in 16-bit stereo frame 10 of the right channel starts at byte
    // (10 * 2 + 1) * 2 = 42.
    const size_t at = (static_cast<size_t>(frame) * sb.format.channels + static_cast<size_t>(channel)) * sample_bytes;
    // A sample that would reach past the end of the buffer counts as silence.
    if (at + sample_bytes > sb.buffer.size()) return 0;
    if (!sixteen) {
        // Eight-bit samples are normally unsigned with 128 as silence; flipped ones are already
        // signed. Sixteen-bit samples are the other way round, signed unless flipped.
        const int value = sb.sign_flipped ? static_cast<int8_t>(sb.buffer[at]) : sb.buffer[at] - 128;
        return value / 128.0;
    }
    // Low byte first. The cast to 16 bits comes before the sign is read, so 0xFF 0xFF gives -1 and
    // not 65535.
    const auto raw = static_cast<uint16_t>(sb.buffer[at] | sb.buffer[at + 1] << 8);
    const int value = sb.sign_flipped ? static_cast<int>(raw) - 32768 : static_cast<int16_t>(raw);
    return value / 32768.0;
}

// The DMA buffer: the block being refilled shaded, the samples as a trace per channel, the play position a line.
void draw_sound_blaster(const pc::SoundBlasterSnapshot& sb, Canvas& canvas) {
    const int x0 = layout::sound_x, y0 = layout::sound_y, w = layout::sound_width, h = layout::sound_height;
    char label[80];
    // At least 1, since the next line divides by it.
    const uint32_t frame_bytes = std::max<uint32_t>(sb.format.bytes_per_frame(), 1);
    const uint32_t frames = static_cast<uint32_t>(sb.buffer.size()) / frame_bytes;
    // An empty buffer must stop here, because column_of divides by its size.
    if (frames == 0) return;
    std::snprintf(label, sizeof label, "SB DMA buffer %zu bytes, %s %s at %.0f Hz", sb.buffer.size(),
                  sb.format.encoding == pc::SampleEncoding::signed16 ? "16-bit" : "8-bit",
                  sb.format.channels > 1 ? "stereo" : "mono", sb.format.rate.hz());
    canvas.text(x0, y0 - 10, label, colours::text);
    // Multiplies in 64 bits so that a large buffer cannot overflow. A byte position equal to the
    // buffer's size gives w, one column past the area, so callers that draw there have to limit
    // it.
    const auto column_of = [&](uint32_t byte) {
        return static_cast<int>(static_cast<uint64_t>(byte) * w / sb.buffer.size());
    };
    // The card plays one block while the program refills the one it has just played.
    const uint32_t blocks =
        std::max<uint32_t>(static_cast<uint32_t>(sb.buffer.size()) / std::max(sb.block_bytes, 1u), 1);
    // A position in the odd bytes after the last whole block, or at the very end, counts as in the
    // last block.
    const uint32_t playing = std::min(sb.play_position / std::max(sb.block_bytes, 1u), blocks - 1);
    // The block before the playing one, wrapping round. Adding blocks - 1 avoids an unsigned 0 -
    // 1: with two blocks and block 0 playing, (0 + 1) % 2 shades block 1.
    const uint32_t refilled = (playing + blocks - 1) % blocks;
    canvas.fill(x0, y0, w, h, box_colour);
    if (blocks > 1) {
        const int from = column_of(refilled * sb.block_bytes);
        // The last block is stretched to the right edge, so bytes left over by the division are
        // shaded with it.
        const int to = refilled + 1 == blocks ? w : column_of((refilled + 1) * sb.block_bytes);
        canvas.fill(x0 + from, y0, to - from, h, refilled_colour);
        for (uint32_t b = 1; b < blocks; ++b) canvas.fill(x0 + column_of(b * sb.block_bytes), y0, 1, h, colours::dim);
    }
    const int mid = y0 + h / 2;
    for (int channel = 0; channel < std::min<int>(sb.format.channels, 2); ++channel) {
        const Rgb& colour = channel == 0 ? left_colour : right_colour;
        for (int x = 0; x < w; ++x) {
            // Each column covers the frames from `from` up to but not including `to`. With 2048
            // frames over 424 columns, column 1 takes frames 4 to 8. With fewer frames than
            // columns, `to` is pushed to from + 1 so that no column is empty.
            const uint32_t from = static_cast<uint32_t>(static_cast<uint64_t>(x) * frames / w);
            const uint32_t to = std::max(from + 1, static_cast<uint32_t>(static_cast<uint64_t>(x + 1) * frames / w));
            // Starts with the extremes the wrong way round, so the first sample replaces both.
            double low = 1, high = -1;
            for (uint32_t f = from; f < to; ++f) {
                const double s = sample_at(sb, f, channel);
                low = std::min(low, s);
                high = std::max(high, s);
            }
            // Full scale is 27 pixels either side of the middle, which keeps the trace inside the
            // 56-pixel box. The column runs from highest to lowest sample, and the + 1 in its
            // height leaves silence as a line one pixel thick.
            const int top = mid - static_cast<int>(std::lround(high * (h / 2 - 1)));
            const int bottom = mid - static_cast<int>(std::lround(low * (h / 2 - 1)));
            canvas.fill(x0 + x, top, 1, bottom - top + 1, colour);
        }
    }
    canvas.fill(x0 + std::min(column_of(sb.play_position), w - 1), y0, 1, h, colours::mark);
}

// The card's voices, one slot each: the volume as a bar, the rate as a note below it.
void draw_ultrasound(const pc::UltrasoundSnapshot& gus, Canvas& canvas) {
    char label[80];
    std::snprintf(label, sizeof label, "Gravis Ultrasound: %d voices at %.0f Hz%s", gus.active_voices, gus.output_hz,
                  gus.sounding ? "" : ", silent");
    canvas.text(layout::sound_x, layout::sound_y - 10, label, colours::text);
    // The slot count is held to the voices the snapshot has room for, as it indexes them; the
    // label above shows the number as reported.
    const int voices = std::clamp(gus.active_voices, 1, static_cast<int>(gus.voices.size()));
    for (int i = 0; i < voices; ++i) {
        const pc::UltrasoundVoiceSnapshot& v = gus.voices[static_cast<size_t>(i)];
        const VoiceSlot slot = voice_slot(i, voices);
        // The empty box is drawn before the running test, so a stopped voice still shows its
        // place.
        canvas.fill(slot.bar_x, slot.bar_y, layout::voice_bar_width, slot.bar_height, box_colour);
        if (!v.running) continue;
        const int filled = db_height(v.level, slot.bar_height);
        // Bars grow upwards from the bottom of the slot.
        canvas.fill(slot.bar_x, slot.bar_y + slot.bar_height - filled, layout::voice_bar_width, filled, bar_colour);
        char note[4];
        canvas.text(slot.note_x, slot.note_y, note_name(v.rate_hz, note), colours::text);
    }
}

void draw_meters(const PanelFacts& facts, Canvas& canvas) {
    const int x0 = layout::text_x, y0 = layout::meters_y;
    if (!facts.output_heard) {
        canvas.text(x0, y0, "no sound output (headless: --wav makes one)", colours::dim);
        return;
    }
    constexpr int bar_x = 24, bar_width = 320;
    constexpr double floor_db = -60;
    for (int c = 0; c < 2; ++c) {
        const int y = y0 + c * 12;
        const double peak = facts.output_peak[static_cast<size_t>(c)];
        canvas.text(x0, y, c == 0 ? "L" : "R", colours::text);
        canvas.fill(x0 + bar_x, y, bar_width, 8, box_colour);
        const int filled = db_height(peak, bar_width, floor_db);
        // On the -60 dB scale, -3 dB lies at 0.95 of 320 pixels, so the bar changes colour at
        // pixel 304.
        const int loud_from = db_height(std::pow(10.0, -3.0 / 20), bar_width, floor_db);  // -3 dB
        canvas.fill(x0 + bar_x, y, std::min(filled, loud_from), 8, left_colour);
        if (filled > loud_from) canvas.fill(x0 + bar_x + loud_from, y, filled - loud_from, 8, loud_colour);
        char level[16];
        if (peak > 0) {
            std::snprintf(level, sizeof level, "%5.1f dB", 20 * std::log10(peak));
        } else {
            std::snprintf(level, sizeof level, "  -inf dB");
        }
        canvas.text(x0 + bar_x + bar_width + 8, y, level, colours::text);
    }
}
}  // namespace

// One row serves up to 16 voices with bars 37 pixels high; more take two rows with bars of 9,
// which has room for 32. Voice 17 of 32 stands in the second row: its bar at x 245, y 408, its
// note at x 243, y 427.
VoiceSlot voice_slot(int voice, int voices) {
    constexpr int per_row = 16;
    constexpr int note_lines = 2 * layout::line_height;
    const int rows = voices > per_row ? 2 : 1;
    const int row_height = layout::sound_height / rows;
    VoiceSlot slot;
    const int x = layout::sound_x + (voice % per_row) * layout::voice_slot_width;
    slot.bar_x = x + (layout::voice_slot_width - layout::voice_bar_width) / 2;
    slot.bar_y = layout::sound_y + (voice / per_row) * row_height;
    slot.bar_height = row_height - note_lines - 1;
    slot.note_x = x + 1;
    slot.note_y = slot.bar_y + slot.bar_height + 1 + (voice % 2) * layout::line_height;
    return slot;
}

const char* note_name(double rate_hz, char (&buffer)[4]) {
    static constexpr const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    constexpr double c0_hz = 8363.0 / 4;  // two octaves below ProTracker's C-2
    buffer[0] = '\0';
    // Written as a negation so that a rate that is not a number is turned away too.
    if (!(rate_hz > 0)) return buffer;
    // Semitones above C-0, rounded before the range tests. 8363 Hz is four times c0_hz, so 12 * 2
    // = 24, which splits into name 0 and octave 2: "C-2".
    const long semitone = std::lround(12 * std::log2(rate_hz / c0_hz));
    if (semitone < 0) {
        std::snprintf(buffer, sizeof buffer, "lo");
    } else if (semitone >= 120) {
        // Octave 10 would need a fifth byte in the buffer, so 119, B-9, is the highest note spelt
        // out.
        std::snprintf(buffer, sizeof buffer, "hi");
    } else {
        std::snprintf(buffer, sizeof buffer, "%s%ld", names[semitone % 12], semitone / 12);
    }
    return buffer;
}

// The card the program plays on; with neither playing, what is fitted.
void draw_sound(const pc::Snapshot& s, const PanelFacts& facts, Canvas& canvas) {
    const pc::UltrasoundSnapshot& gus = s.ultrasound;
    // A voice may be running while the card as a whole is not sounding; either is enough to show
    // the voices.
    const bool gus_playing = gus.fitted && (gus.sounding || std::any_of(gus.voices.begin(), gus.voices.end(),
                                                                        [](const auto& v) { return v.running; }));
    // If both cards play, the Sound Blaster's view wins, as they share one area.
    if (s.sound_blaster.playing) {
        draw_sound_blaster(s.sound_blaster, canvas);
    } else if (gus_playing) {
        draw_ultrasound(gus, canvas);
    } else {
        const char* fitted = s.sound_blaster.fitted && gus.fitted ? "Sound Blaster and Gravis Ultrasound fitted, silent"
                             : s.sound_blaster.fitted             ? "Sound Blaster fitted, silent"
                             : gus.fitted                         ? "Gravis Ultrasound fitted, silent"
                                                                  : "no sound card fitted";
        canvas.text(layout::sound_x, layout::sound_y - 10, fitted, colours::dim);
    }
    draw_meters(facts, canvas);
}

}  // namespace host
