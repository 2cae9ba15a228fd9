#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "pc/core/frame.h"
#include "pc/vga/vga.h"
#include "picture/palette.h"
#include "picture/picture.h"
#include "picture/transitions.h"
#include "picture/vga13_screen.h"
#include "support/pcx_fixture.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"

namespace {

using korvax::ErrorCode;
using korvax::Palette;
using korvax::Picture;

constexpr int width = 320;
constexpr int height = 200;
using Screen = std::vector<uint8_t>;  // 64000 palette indices, row after row

// Pixels that name their place, none of them 0 and none a run byte (so the
// coded picture fits its 16-bit size): a pixel left undrawn, or
// taken from the wrong row or column, shows.
Screen place_pixels() {
    Screen pixels(width * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y * width + x)] = 1 + (x * 31 + y * 17 + (x ^ y) * 5) % 191;
    }
    return pixels;
}

// A palette that tells every entry apart: red the low six bits, green the top two.
Palette distinct_palette() {
    Palette p{};
    for (int e = 0; e < 256; ++e) {
        p[static_cast<size_t>(e * 3)] = static_cast<uint8_t>(e & 63);
        p[static_cast<size_t>(e * 3 + 1)] = static_cast<uint8_t>((e >> 6) * 16 + 5);
        p[static_cast<size_t>(e * 3 + 2)] = static_cast<uint8_t>(63 - (e & 63));
    }
    return p;
}

// The frame the VGA scans out for a screen through a DAC set to `palette`.
uint64_t frame_hash(const Screen& screen, const Palette& palette) {
    std::array<uint8_t, 768> host_colours{};
    for (size_t c = 0; c < palette.size(); ++c) host_colours[c] = test::host_level(palette[c]);
    std::vector<uint8_t> rgb(screen.size() * 3);
    for (size_t i = 0; i < screen.size(); ++i) std::copy_n(&host_colours[screen[i] * 3u], 3, &rgb[i * 3]);
    return pc::pixel_hash(rgb.data(), rgb.size());
}

// The screen as the planes hold it: chain-4 puts byte a in plane a & 3.
Screen planes(pc::Machine& m) {
    Screen screen(width * height);
    for (uint32_t a = 0; a < screen.size(); ++a)
        screen[a] = m.vga().memory().plane_byte(a & 3, static_cast<uint16_t>(a & 0xFFFC));
    return screen;
}

std::array<uint8_t, 3> dac_entry(pc::Machine& m, int e) { return m.vga().dac().entry(static_cast<uint8_t>(e)); }

Palette dac(pc::Machine& m) {
    Palette p{};
    for (int e = 0; e < 256; ++e) std::copy_n(dac_entry(m, e).begin(), 3, p.begin() + e * 3);
    return p;
}

enum class Held { decoded, coded, nothing };

const char* held_name(Held held) {
    switch (held) {
    case Held::decoded:
        return "decoded pixels held";
    case Held::coded:
        return "coded data held";
    case Held::nothing:
        return "nothing held";
    }
    return "";
}

// A machine in mode 13h with one picture of place pixels, held as asked.
struct ShowBench {
    explicit ShowBench(Held held, pc::MachineSettings settings = {}) : t({}, settings) {
        Palette file_palette = distinct_palette();
        for (uint8_t& c : file_palette) c = static_cast<uint8_t>(c << 2);
        t.dir.write("P.PCX", test::pcx_file(test::pcx_encode(pixels), {file_palette.begin(), file_palette.end()}));
        korvax::vga13_set_mode(m);
        picture.emplace(m, "P.PCX");
        if (held != Held::nothing) {
            const uint8_t mode = held == Held::decoded ? Picture::load_decoded : Picture::load_coded;
            EXPECT_EQ(picture->load(mode), ErrorCode::none);
        }
        blocks_before = m.far_heap().blocks_in_use();
    }

    // The frames scanned out while `run` ran: one at each retrace it waited for.
    std::vector<test::FrameRecord> frames_during(const std::function<void()>& run) {
        t.host.keep_frames = true;
        const size_t first = t.host.frames.size();
        run();
        t.host.keep_frames = false;
        return {t.host.frames.begin() + static_cast<ptrdiff_t>(first), t.host.frames.end()};
    }
    uint64_t retraces_during(const std::function<void()>& run) {
        const uint64_t first = m.vga().frames_shown();
        run();
        return m.vga().frames_shown() - first;
    }
    // What the next refresh will show.
    uint64_t shown_hash() {
        const pc::Frame frame = m.vga().picture();
        return pc::pixel_hash(frame.rgb.data(), frame.rgb.size());
    }

    test::TestMachine t;
    pc::Machine& m = t.machine;
    const Screen pixels = place_pixels();
    std::optional<Picture> picture;
    uint32_t blocks_before = 0;
};

// What each effect has drawn after `done` of its paced waits have had their
// writes: for every screen pixel, the source pixel it shows, or none yet.
using Drawn = std::optional<int> (*)(int x, int y, int done);

std::optional<int> at(int x, int y) { return y * width + x; }

const Drawn column_wipe = [](int x, int y, int steps) -> std::optional<int> {
    if (x < steps || x >= width - steps) return at(x, y);
    return std::nullopt;
};
const Drawn row_wipe = [](int x, int y, int steps) -> std::optional<int> {
    if (y < steps || y >= height - steps) return at(x, y);
    return std::nullopt;
};
// Two waits a step: the left (upper) half after the first, the right (lower) after the second.
const Drawn split_slide_h = [](int x, int y, int halves) -> std::optional<int> {
    const int left = (halves + 1) / 2 - 1, right = halves / 2 - 1;
    if (x < left) return at(160 - left + x, y);
    if (right > 0 && x >= width - right) return at(x - 160 + right, y);
    return std::nullopt;
};
const Drawn split_slide_v = [](int x, int y, int halves) -> std::optional<int> {
    const int upper = (halves + 1) / 2, lower = halves / 2;
    if (y < upper) return at(x, 100 - upper + y);
    if (y >= height - lower) return at(x, y - 100 + lower);
    return std::nullopt;
};
const Drawn horizontal_blinds = [](int x, int y, int steps) -> std::optional<int> {
    for (int k = 0; k < 10; ++k) {
        if (std::abs(y - (189 - 20 * k)) < steps) return at(x, y);
    }
    return std::nullopt;
};

Screen expected_screen(const Drawn& drawn, int done, const Screen& picture, bool hiding) {
    Screen screen(width * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::optional<int> from = drawn(x, y, done);
            const size_t here = static_cast<size_t>(y * width + x);
            if (hiding) {
                screen[here] = from ? 0 : picture[here];
            } else {
                screen[here] = from ? picture[static_cast<size_t>(*from)] : 0;
            }
        }
    }
    return screen;
}

struct PacedEffect {
    uint8_t number;
    const Drawn* drawn;
    int waits;
};

const PacedEffect paced_effects[] = {
    {korvax::transition::column_wipe, &column_wipe, 160},
    {korvax::transition::row_wipe, &row_wipe, 200},
    {korvax::transition::split_slide_h, &split_slide_h, 322},
    {korvax::transition::split_slide_v, &split_slide_v, 200},
    {korvax::transition::horizontal_blinds, &horizontal_blinds, 20},
};

// Every refresh during a paced show: the retrace of `show`'s palette, then
// one for each of the effect's waits, each showing what the waits before it drew.
TEST(PictureShow, EveryRefreshOfAPacedEffectShowsItsRowsAndColumnsInOrder) {
    for (const PacedEffect& e : paced_effects) {
        SCOPED_TRACE(static_cast<int>(e.number));
        ShowBench bench(Held::decoded);
        const Palette palette = distinct_palette();
        ErrorCode result{};
        const auto frames = bench.frames_during([&] { result = bench.picture->show(e.number); });
        EXPECT_EQ(result, ErrorCode::none);
        ASSERT_EQ(frames.size(), static_cast<size_t>(e.waits) + 1);
        for (int done = 0; done < e.waits; ++done) {
            const Screen expected = expected_screen(*e.drawn, done, bench.pixels, false);
            ASSERT_EQ(frames[static_cast<size_t>(done) + 1].pixel_hash, frame_hash(expected, palette))
                << "after " << done << " waits";
        }
        EXPECT_EQ(bench.shown_hash(), frame_hash(bench.pixels, palette));
    }
}

TEST(PictureShow, TheRowWipeIsCompleteAfterStep99AndTheBlindsAfterD10) {
    const Palette palette = distinct_palette();
    const struct {
        uint8_t effect;
        size_t last_incomplete_frame;  // the frame shows the steps before the wait it belongs to
    } cases[] = {{korvax::transition::row_wipe, 100}, {korvax::transition::horizontal_blinds, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.effect));
        ShowBench bench(Held::decoded);
        const auto frames = bench.frames_during([&] { bench.picture->show(c.effect); });
        const uint64_t final_picture = frame_hash(bench.pixels, palette);
        EXPECT_NE(frames[c.last_incomplete_frame].pixel_hash, final_picture);
        for (size_t i = c.last_incomplete_frame + 1; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].pixel_hash, final_picture) << "frame " << i;
        }
    }
}

// Every drawing effect, from every way of holding the picture: the result,
// the refreshes it waits for, the screen and the DAC at its end, and nothing
// left allocated.
TEST(PictureShow, EveryDrawingEffectEndsWithThePictureOnScreen) {
    const struct {
        uint8_t effect;
        int effect_waits;
    } cases[] = {{0, 0}, {1, 160}, {2, 200}, {3, 322}, {4, 200}, {5, 0}, {6, 20}, {8, 128}};
    const Palette palette = distinct_palette();
    for (const auto& c : cases) {
        for (Held held : {Held::decoded, Held::coded, Held::nothing}) {
            SCOPED_TRACE(testing::Message() << "effect " << static_cast<int>(c.effect) << ", " << held_name(held));
            ShowBench bench(held);
            ErrorCode result{};
            const uint64_t retraces = bench.retraces_during([&] { result = bench.picture->show(c.effect); });
            EXPECT_EQ(result, ErrorCode::none);
            // The palette's retrace, one before copying decoded pixels at once, then the effect's own.
            const bool copies = held == Held::decoded && (c.effect == 0 || c.effect == 8);
            EXPECT_EQ(retraces, static_cast<uint64_t>(1 + copies + c.effect_waits));
            EXPECT_EQ(planes(bench.m), bench.pixels);
            EXPECT_EQ(dac(bench.m), palette);
            EXPECT_EQ(bench.shown_hash(), frame_hash(bench.pixels, palette));
            EXPECT_EQ(bench.m.far_heap().blocks_in_use(), bench.blocks_before);
        }
    }
}

// Effect 0 with decoded pixels: the palette after the first retrace, the pixels after the second.
TEST(PictureShow, AtOnceSetsThePaletteAfterOneRetraceAndThePixelsAfterTheNext) {
    ShowBench bench(Held::decoded);
    const Palette palette = distinct_palette();
    const Palette bios_colours = dac(bench.m);
    const auto frames = bench.frames_during([&] { bench.picture->show(korvax::transition::at_once); });
    ASSERT_EQ(frames.size(), 2u);
    const Screen cleared(width * height, 0);
    EXPECT_EQ(frames[0].pixel_hash, frame_hash(cleared, bios_colours));
    EXPECT_EQ(frames[1].pixel_hash, frame_hash(cleared, palette));
    EXPECT_EQ(bench.shown_hash(), frame_hash(bench.pixels, palette));
}

// Effect 8 decodes onto the screen under a black DAC and fades the palette in over 128 retraces.
TEST(PictureShow, PaletteFadeDrawsUnderABlackDacThenFadesIn) {
    ShowBench bench(Held::coded);
    const Palette palette = distinct_palette();
    const auto frames = bench.frames_during([&] { bench.picture->show(korvax::transition::palette_fade); });
    ASSERT_EQ(frames.size(), 129u);
    EXPECT_EQ(frames[1].pixel_hash, frame_hash(Screen(width * height, 0), Palette{}));  // black, pixels drawn
    EXPECT_NE(frames[64].pixel_hash, frame_hash(bench.pixels, palette));
    EXPECT_EQ(dac(bench.m), palette);
    EXPECT_EQ(planes(bench.m), bench.pixels);
}

TEST(PictureShow, Effects7And9SetThePaletteAndDrawNothing) {
    for (uint8_t effect : {uint8_t{7}, uint8_t{9}}) {
        for (Held held : {Held::decoded, Held::coded, Held::nothing}) {
            SCOPED_TRACE(testing::Message() << "effect " << static_cast<int>(effect) << ", " << held_name(held));
            ShowBench bench(held);
            const uint64_t retraces =
                bench.retraces_during([&] { EXPECT_EQ(bench.picture->show(effect), ErrorCode::none); });
            EXPECT_EQ(retraces, 1u);
            EXPECT_EQ(planes(bench.m), Screen(width * height, 0));
            EXPECT_EQ(dac(bench.m), distinct_palette());
            EXPECT_EQ(bench.m.far_heap().blocks_in_use(), bench.blocks_before);
        }
    }
}

// Without decoded pixels every effect but 0 and 8 needs the 64100-byte
// block; a show that cannot have it, or cannot decode, has still set the
// palette, leaves the screen as it was and holds nothing.
TEST(PictureShow, FailsWithoutItsTemporaryBlockOrWhenDecodingFails) {
    const Palette palette = distinct_palette();
    const struct {
        const char* what;
        uint32_t heap_bytes;
        bool remove_file;
        uint8_t effect;
        ErrorCode result;
    } cases[] = {
        {"no room for the block", 64096, false, korvax::transition::column_wipe, ErrorCode::not_enough_memory},
        {"no room, effect 7", 64096, false, korvax::transition::palette_only, ErrorCode::not_enough_memory},
        {"no room, effect 9", 64096, false, 9, ErrorCode::not_enough_memory},
        {"exactly room for the block", 64112, false, korvax::transition::column_wipe, ErrorCode::none},
        {"no room, effect 0 needs none", 16, false, korvax::transition::at_once, ErrorCode::none},
        {"no room, effect 8 needs none", 16, false, korvax::transition::palette_fade, ErrorCode::none},
        {"the file has gone", 200000, true, korvax::transition::split_slide_v, ErrorCode::subroutine_error},
        {"the file has gone, effect 0", 200000, true, korvax::transition::at_once, ErrorCode::subroutine_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pc::MachineSettings settings;
        settings.far_heap_bytes = c.heap_bytes;
        ShowBench bench(Held::nothing, settings);
        if (c.remove_file) std::filesystem::remove(bench.t.dir.path() / "P.PCX");
        EXPECT_EQ(bench.picture->show(c.effect), c.result);
        EXPECT_EQ(dac(bench.m), palette);
        EXPECT_EQ(planes(bench.m), c.result == ErrorCode::none && c.effect != 7 && c.effect != 9
                                       ? bench.pixels
                                       : Screen(width * height, 0));
        EXPECT_EQ(bench.m.far_heap().blocks_in_use(), 0u);
    }
}

// A picture on screen, then hide: the wipes and blinds draw colour 0 in the
// order of their show, the fade ends black on a cleared screen, and the
// effects with no hide change nothing.
TEST(PictureHide, TakesThePictureAwayByEachEffect) {
    const Palette palette = distinct_palette();
    const struct {
        uint8_t effect;
        const Drawn* drawn;  // null: no refresh is checked on the way
        int waits;
        bool clears;
    } cases[] = {
        {0, nullptr, 0, true},
        {1, &column_wipe, 160, true},
        {2, &row_wipe, 200, true},
        {3, nullptr, 0, false},
        {4, nullptr, 0, false},
        {5, nullptr, 0, true},
        {6, &horizontal_blinds, 20, true},
        {7, nullptr, 0, false},
        {8, nullptr, 128, true},
        {9, nullptr, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.effect));
        ShowBench bench(Held::decoded);
        bench.picture->show(korvax::transition::at_once);
        const auto frames = bench.frames_during([&] { bench.picture->hide(c.effect); });
        ASSERT_EQ(frames.size(), static_cast<size_t>(c.waits));
        // The routines are the show's; a few refreshes show that they draw colour 0 over the picture.
        for (int done : {0, c.waits / 2, c.waits - 1}) {
            if (c.drawn == nullptr) break;
            const Screen expected = expected_screen(*c.drawn, done, bench.pixels, true);
            ASSERT_EQ(frames[static_cast<size_t>(done)].pixel_hash, frame_hash(expected, palette))
                << "after " << done << " waits";
        }
        EXPECT_EQ(planes(bench.m), c.clears ? Screen(width * height, 0) : bench.pixels);
        EXPECT_EQ(dac(bench.m), c.effect == korvax::transition::palette_fade ? Palette{} : palette);
        EXPECT_EQ(bench.m.far_heap().blocks_in_use(), bench.blocks_before);
    }
}

TEST(Vga13Screen, ClearsWithAWordPatternAndAddressesPixelsByRows) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    korvax::vga13_set_mode(m);
    korvax::vga13_clear(m, 0x1234);
    const Screen screen = planes(m);
    for (size_t a = 0; a < screen.size(); ++a) ASSERT_EQ(screen[a], a % 2 == 0 ? 0x34 : 0x12) << a;
    EXPECT_EQ(korvax::vga13_pixel_address(0, 0), pc::FarPtr(0xA000, 0));
    EXPECT_EQ(korvax::vga13_pixel_address(5, 1), pc::FarPtr(0xA000, 325));
    EXPECT_EQ(korvax::vga13_pixel_address(319, 199), pc::FarPtr(0xA000, 63999));
}

}  // namespace
