#include "intro/message_sequence.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <utility>

#include "display/modex_text.h"
#include "driver/entry.h"
#include "intro/intro_palette.h"
#include "intro/message_texts.h"
#include "pc/chips/keyboard.h"
#include "pc/vga/vga.h"
#include "support/korvax_object.h"
#include "support/modex_page.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"
#include "vector/object_file.h"
#include "vector/transform.h"

namespace {

using test::PixelSet;
using test::Rgb;

constexpr int message_count = 11;
constexpr int frames_per_message = 128 + 127;  // a fade-in of 128 frames, a fade-out of 127
constexpr int show_frames = message_count * frames_per_message;
constexpr uint16_t second_page_start = 19200;  // 240 lines of 80 bytes

// A refresh of the show: the flips seen so far (the start address changing
// between two 320 x 240 frames) and which refresh of that flip it is.
using Refresh = std::pair<int, int>;

// The show set up as the driver sets it up, with the intro's object, on a
// machine that counts the flips as the frames come out.
struct Show {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    int flips = 0;
    int refresh = 0;
    bool started = false;
    uint16_t start_address = 0;
    std::vector<int> refreshes_per_flip;  // index 0: before the first flip
    std::vector<int64_t> times_ps;        // of every 320 x 240 frame
    std::set<Refresh> wanted;
    std::map<Refresh, pc::Frame> kept;
    std::function<void(const pc::Frame&)> at_each;  // a probe of the test's own, at every 320 x 240 frame

    Show() {
        test::load_korvax_object_for_show(t.dir, m);
        korvax::modex_text_init(m);
        t.host.keep_frames = true;
        t.host.frame_probe = [this](const pc::Frame& f) { see(f); };
    }
    ~Show() { korvax::release_object(m); }

    void see(const pc::Frame& f) {
        if (f.width != 320 || f.height != 240) return;
        if (!started) {
            started = true;
            refreshes_per_flip.push_back(0);
        } else if (f.start_address != start_address) {
            ++flips;
            refresh = 0;
            refreshes_per_flip.push_back(0);
        } else {
            ++refresh;
        }
        start_address = f.start_address;
        ++refreshes_per_flip.back();
        times_ps.push_back(f.time_ps);
        if (wanted.contains({flips, refresh})) kept.emplace(Refresh{flips, refresh}, f);
        if (at_each) at_each(f);
    }
};

// The fade level of show frame f (1, 2, ...): a fade-in runs 0-127, a fade-out 127-1.
int level(int f) {
    const int j = (f - 1) % frames_per_message;
    return j < 128 ? j : frames_per_message - j;
}
int message_of(int f) { return (f - 1) / frames_per_message + 1; }

// The pixels a line of text covers on a 320-pixel page drawn in the 8 x 14
// font from (x, y), unclipped: whatever passes the right edge lands at the
// start of the next row, as it does in video memory.
PixelSet text_pixels(pc::Machine& m, const char* text, int x, int y) {
    PixelSet covered;
    const pc::FarPtr font = korvax::modex_text_state.font_8x14;
    for (int i = 0; text[i] != '\0'; ++i) {
        for (int row = 0; row < 14; ++row) {
            const uint8_t bits = m.memory().read8(font + static_cast<uint8_t>(text[i]) * 14 + row);
            for (int b = 0; b < 8; ++b) {
                if (!(bits & (0x80 >> b))) continue;
                const int linear = (y + row) * 320 + x + 8 * i + b;
                covered.insert({linear % 320, linear / 320});
            }
        }
    }
    return covered;
}

// Pixels of the frame in rows first to last that are not black, or that have the given colour.
PixelSet lit(const pc::Frame& f, int first, int last) {
    PixelSet s;
    for (int y = first; y <= last; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (test::pixel(f, x, y) != Rgb{0, 0, 0}) s.insert({x, y});
        }
    }
    return s;
}
PixelSet coloured(const pc::Frame& f, const Rgb& colour, int first, int last) {
    PixelSet s;
    for (int y = first; y <= last; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (test::pixel(f, x, y) == colour) s.insert({x, y});
        }
    }
    return s;
}

Rgb grey(int level) { return {test::host_level(level), test::host_level(level), test::host_level(level)}; }
Rgb intro_colour(int entry) {
    return {test::host_level(korvax::intro_palette[static_cast<size_t>(3 * entry)]),
            test::host_level(korvax::intro_palette[static_cast<size_t>(3 * entry + 1)]),
            test::host_level(korvax::intro_palette[static_cast<size_t>(3 * entry + 2)])};
}

TEST(MessageSequence, WithNoKeyShowsEachFrameForTwoRefreshesAndEndsInTextMode) {
    Show show;
    // Show frames to look at: the flip that brought each on screen, first refresh.
    const int shown[] = {2, 3, 64, 128, 129, 168, 254, 4 * frames_per_message + 100, 10 * frames_per_message + 128};
    for (int f : shown) show.wanted.insert({f, 0});
    bool black_before_text_mode = false;
    show.at_each = [&](const pc::Frame&) {
        if (Refresh{show.flips, show.refresh} != Refresh{show_frames, 65}) return;
        black_before_text_mode = true;  // the 63rd of 64 fade-out steps has been written
        for (int e = 0; e < 256; ++e) {
            black_before_text_mode &= show.m.vga().dac().entry(static_cast<uint8_t>(e)) == std::array<uint8_t, 3>{};
        }
    };
    const int64_t started_ps = show.m.now_ps();
    korvax::run_message_sequence(show.m);

    EXPECT_EQ(show.flips, show_frames);
    ASSERT_EQ(show.refreshes_per_flip.size(), show_frames + 1u);
    EXPECT_EQ(show.refreshes_per_flip.front(), 64);  // the palette's fade-in, on the first page
    for (int f = 1; f < show_frames; ++f) EXPECT_EQ(show.refreshes_per_flip[static_cast<size_t>(f)], 2) << "flip " << f;
    EXPECT_EQ(show.refreshes_per_flip.back(), 2 + 64);  // then the fade-out
    for (size_t i = 1; i < show.times_ps.size(); ++i) {
        const double hz = 1e12 / static_cast<double>(show.times_ps[i] - show.times_ps[i - 1]);
        ASSERT_NEAR(hz, 59.71, 0.01);
    }
    const int refreshes = 64 + 2 * show_frames + 64;
    EXPECT_NEAR(static_cast<double>(show.m.now_ps() - started_ps) / pc::ps_per_second, refreshes / 59.71, 0.2);

    // A step of 10 every frame and of 9 every fade-in frame, each wrapping at 360.
    EXPECT_EQ(korvax::angle_x, show_frames * 10 % 360);
    EXPECT_EQ(korvax::angle_y, message_count * 128 * 9 % 360);
    EXPECT_EQ(korvax::angle_z, 0);
    EXPECT_FALSE(pc::bios_peek_key(show.m).has_value());
    EXPECT_TRUE(black_before_text_mode);
    EXPECT_EQ(show.m.vga().picture().width, 720);  // text mode again

    const PixelSet title = text_pixels(show.m, korvax::title_text, 8, 225);
    for (int f : shown) {
        SCOPED_TRACE("show frame " + std::to_string(f));
        const pc::Frame& frame = show.kept.at({f, 0});
        const bool first_page = f % 2 == 0;
        ASSERT_EQ(frame.start_address, first_page ? 0 : second_page_start);

        if (f <= 2) {
            // The first two frames erase their pages whole, and with them what the frame before drew there.
            EXPECT_TRUE(lit(frame, 0, 29).empty());
            EXPECT_TRUE(lit(frame, 211, 239).empty());
            EXPECT_TRUE(lit(frame, 30, 30).empty());
            continue;
        }
        // The title in colour 4 from row 225 and the two rules across the width in colour 1.
        EXPECT_EQ(coloured(frame, intro_colour(4), 211, 239), title);
        EXPECT_EQ(lit(frame, 211, 239), title);
        EXPECT_EQ(coloured(frame, intro_colour(1), 30, 30).size(), 320u);
        EXPECT_EQ(coloured(frame, intro_colour(1), 210, 210).size(), 320u);

        // The message only on the first page, in entry 7's grey of the level the frame before set.
        const int entry_7 = level(f - 1) / 2;
        const PixelSet message =
            text_pixels(show.m, korvax::message_texts[static_cast<size_t>(message_of(f) - 1)], 1, 15);
        const PixelSet above = lit(frame, 0, 29);
        if (!first_page || entry_7 == 0) {
            EXPECT_TRUE(above.empty());
        } else {
            EXPECT_EQ(above, message);
            EXPECT_EQ(coloured(frame, grey(entry_7), 0, 29), message);
        }
    }
    // Message 11's 41st character lands at x = 1, one row below the others, over the first.
    const PixelSet last = text_pixels(show.m, "!", 1, 16);
    const PixelSet on_screen = lit(show.kept.at({10 * frames_per_message + 128, 0}), 0, 29);
    ASSERT_FALSE(last.empty());
    for (const auto& [x, y] : last) {
        EXPECT_TRUE(x >= 1 && x <= 8 && y >= 16 && y <= 29);
        EXPECT_TRUE(on_screen.contains({x, y})) << x << "," << y;
    }
}

TEST(MessageSequence, AKeyEndsTheShowAfterTheFramesThePassesAllowAndStaysWaiting) {
    struct Case {
        const char* when;
        Refresh typed;  // during this refresh, 8 ms after it began
        int flips;      // in all
        int16_t angle_x, angle_y;
        uint8_t entry_7;  // as the last frame left it
    };
    const Case cases[] = {
        // Seen at the first frame of message 1; the fade-out pass adds one frame.
        {"during the palette's fade-in", {0, 10}, 2, 20, 9, 42},
        // Message 2, fade-in frame 60 (level 59): the next frame sees it, then one more.
        {"during a fade-in pass", {255 + 60, 1}, 255 + 62, (255 + 62) * 10 % 360, (128 + 61) * 9 % 360, 59 / 2},
        // Message 2, fade-out frame 10 (level 118): the next frame's flip is the last.
        {"during a fade-out pass", {255 + 138, 1}, 255 + 139, (255 + 139) * 10 % 360, 256 * 9 % 360, 118 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        Show show;
        std::array<uint8_t, 3> entry_7_at_last_flip{};
        bool message_left = true;
        show.at_each = [&](const pc::Frame& f) {
            if (Refresh{show.flips, show.refresh} == c.typed) {
                show.m.keyboard().type_at(f.time_ps + 8 * pc::ps_per_ms, pc::key_words::space);
            }
            if (show.flips == c.flips && show.refresh == 1) {
                entry_7_at_last_flip = show.m.vga().dac().entry(7);
                message_left = false;
                for (const auto& [x, y] : test::drawn_pixels(show.m, 0, 320, 30)) {
                    message_left |= test::page_pixel(show.m, 0, x, y) == 7;
                }
            }
        };
        korvax::run_message_sequence(show.m);

        EXPECT_EQ(show.flips, c.flips);
        EXPECT_EQ(show.refreshes_per_flip.back(), 1 + 64);  // the last frame waits for no retrace
        EXPECT_EQ(korvax::angle_x, c.angle_x);
        EXPECT_EQ(korvax::angle_y, c.angle_y);
        EXPECT_EQ(entry_7_at_last_flip, (std::array<uint8_t, 3>{c.entry_7, c.entry_7, c.entry_7}));
        EXPECT_FALSE(message_left);  // erased once the pass ended
        EXPECT_EQ(show.m.vga().picture().width, 720);
        // The key is still waiting, and the next read is it.
        EXPECT_EQ(pc::bios_peek_key(show.m), pc::key_words::space);
        EXPECT_EQ(korvax::read_key(show.m), 32);
    }
}

}  // namespace
