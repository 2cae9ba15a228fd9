// The x-ray panel, read off its pixels: video memory as the program wrote
// it, the DAC, the registers written, the Gravis Ultrasound's voices, and a
// panel that changes nothing of what the PC does.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "host/base/options.h"
#include "host/headless/headless.h"
#include "host/xray/xray_panel.h"
#include "host/xray/xray_view.h"
#include "pc/bios/rom_fonts.h"
#include "pc/services.h"
#include "sound/module_loader.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"
#include "support/card_programming.h"
#include "support/data_files.h"
#include "support/dsmf_builder.h"
#include "support/png_read.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"

namespace {

namespace layout = host::panel_layout;
namespace colours = host::panel_colours;
using host::Rgb;

constexpr int64_t second = pc::ps_per_second;

// The panel as a picture: its own canvas, or the right part of a composed frame.
struct Panel {
    int width = 0;
    int height = 0;
    int left = 0;  // where the panel begins in the rows
    const std::vector<uint8_t>* rgb = nullptr;

    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(left + x)) * 3;
        return {(*rgb)[i], (*rgb)[i + 1], (*rgb)[i + 2]};
    }

    // Text read back cell by cell: a pixel unlike the background is ink; a cell matching no character reads '?'.
    std::string text(int x, int y, int count) const {
        std::string read;
        for (int c = 0; c < count; ++c) {
            std::array<uint8_t, 8> rows{};
            for (int row = 0; row < 8; ++row) {
                for (int col = 0; col < 8; ++col) {
                    if (at(x + c * 8 + col, y + row) != colours::background) rows[row] |= 0x80 >> col;
                }
            }
            char found = '?';
            for (int code = ' '; code < 128 && found == '?'; ++code) {
                if (code == ' ' && rows == std::array<uint8_t, 8>{}) found = ' ';
                if (std::equal(rows.begin(), rows.end(), &pc::rom_fonts::font_8x8[static_cast<size_t>(code) * 8])) {
                    found = static_cast<char>(code);
                }
            }
            read += found;
        }
        return read;
    }
};

// Entry e's colour, each entry different: red from its low six bits, green from its top two, blue the low bits'
// inverse.
std::array<uint8_t, 3> dac_entry(int e) {
    return {static_cast<uint8_t>(e & 63), static_cast<uint8_t>((e >> 6) * 21), static_cast<uint8_t>(63 - (e & 63))};
}
Rgb shown(const std::array<uint8_t, 3>& components) {
    return {test::host_level(components[0]), test::host_level(components[1]), test::host_level(components[2])};
}

// The byte of plane p at offset o of the pattern the program writes.
uint8_t pattern(int plane, uint32_t offset) { return static_cast<uint8_t>(offset * 3 + offset / 80 + 37 * plane); }

constexpr uint32_t page_bytes = 200 * 80;                                    // 320 x 200 unchained: 80 bytes a row
constexpr int box_left = 40, box_right = 79, box_top = 50, box_bottom = 59;  // pixels, inclusive
constexpr std::array<uint8_t, 2> rewritten_entries{5, 200};

void wait_for_retrace(pc::Cpu& m) {
    while ((m.inp(0x3DA) & 0x08) != 0) {
    }
    while ((m.inp(0x3DA) & 0x08) == 0) {
    }
}

void set_start(pc::Cpu& m, uint16_t start) {
    m.outpw(0x3D4, static_cast<uint16_t>((start & 0xFF) << 8 | 0x0D));
    m.outpw(0x3D4, static_cast<uint16_t>((start >> 8) << 8 | 0x0C));
}

void set_entry(pc::Cpu& m, int e, const std::array<uint8_t, 3>& c) {
    m.outp(0x3C8, static_cast<uint8_t>(e));
    for (uint8_t v : c) m.outp(0x3C9, v);
}

// Two pages of 320 x 200 unchained, a pattern in every plane, all 256 DAC
// entries; the display start shown on the second page, then, at the first
// retrace after a second, back on the first while a box of it is erased and
// two entries and a few registers are written again; at 1.05 s a line drawn
// on the first page.
constexpr int64_t flip_back_ps = second;
constexpr int64_t line_drawn_ps = second + 50 * pc::ps_per_ms;
constexpr int line_row = 199;

int pattern_program(pc::Cpu& m) {
    pc::bios_set_video_mode(m, 0x13);
    m.outpw(0x3C4, 0x0604);  // chain-4 off
    m.outpw(0x3D4, 0x0014);  // no doubleword mode
    m.outpw(0x3D4, 0xE317);  // byte mode
    for (int p = 0; p < 4; ++p) {
        m.outpw(0x3C4, static_cast<uint16_t>((1 << (8 + p)) | 0x02));
        std::vector<uint8_t> bytes(2 * page_bytes);
        for (uint32_t o = 0; o < bytes.size(); ++o) bytes[o] = pattern(p, o);
        m.memory().write_block(pc::FarPtr(0xA000, 0), bytes);
    }
    for (int e = 0; e < 256; ++e) set_entry(m, e, dac_entry(e));
    wait_for_retrace(m);
    set_start(m, page_bytes);
    wait_for_retrace(m);

    m.wait_until(flip_back_ps);
    m.outpw(0x3C4, 0x0F02);
    for (int y = box_top; y <= box_bottom; ++y) {
        m.memory().fill(pc::FarPtr(0xA000, static_cast<uint16_t>(y * 80 + box_left / 4)), 0,
                        (box_right - box_left + 1) / 4);
    }
    for (const uint8_t e : rewritten_entries) set_entry(m, e, dac_entry(255 - e));
    m.outpw(0x3D4, 0x2813);  // offset, as it was
    m.outpw(0x3CE, 0xFF08);  // bit mask, as it was
    set_start(m, 0);
    wait_for_retrace(m);

    m.wait_until(line_drawn_ps);
    m.memory().fill(pc::FarPtr(0xA000, line_row * 80), 0x11, 80);
    return 0;
}

int run_quietly(const std::vector<std::string>& arguments, const pc::Program& program, const std::string& input = {}) {
    const auto parsed = host::parse_options(arguments);
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    std::string in_text = input;
    std::FILE* in = fmemopen(in_text.data(), std::max<size_t>(in_text.size(), 1), "r");
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int status = host::run_headless(parsed.options, program, in, sink, sink);
    std::fclose(in);
    std::fclose(sink);
    return status;
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Xray, ThePanelShowsThePlanesTheDacAndTheRegistersAsTheProgramWroteThem) {
    test::TempDir dir;
    const auto shot = dir.path() / "xray.png";
    const auto later = dir.path() / "later.png";
    ASSERT_EQ(run_quietly({"--headless", "--xray", "--dir", dir.path().string(), "--screenshot",
                           "1.02:" + shot.string(), "--screenshot", "5:" + later.string()},
                          pattern_program),
              0);
    const test::Picture picture = test::read_png(shot);
    ASSERT_EQ(picture.width, host::XrayView::width);
    ASSERT_EQ(picture.height, host::XrayView::height);
    const Panel panel{picture.width, picture.height, host::XrayView::picture_width, &picture.rgb};

    std::array<std::array<uint8_t, 3>, 256> dac{};
    for (int e = 0; e < 256; ++e) dac[static_cast<size_t>(e)] = dac_entry(e);
    for (const uint8_t e : rewritten_entries) dac[e] = dac_entry(255 - e);

    // Both pages pixel for pixel, the lower at the left: plane x & 3 at offset page + 80 y + x / 4.
    for (int page = 0; page < 2; ++page) {
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool on_outline = page == 0 &&
                                        (x == box_left || x == box_right || y == box_top || y == box_bottom) &&
                                        x >= box_left && x <= box_right && y >= box_top && y <= box_bottom;
                const bool erased = page == 0 && x >= box_left && x <= box_right && y >= box_top && y <= box_bottom;
                const uint32_t offset =
                    static_cast<uint32_t>(page) * page_bytes + static_cast<uint32_t>(y * 80 + x / 4);
                const Rgb want = on_outline ? colours::erased : shown(dac[erased ? 0 : pattern(x & 3, offset)]);
                ASSERT_EQ(panel.at(page * layout::page_width + x, layout::memory_y + y), want)
                    << "page " << page << " pixel " << x << "," << y;
            }
        }
    }
    // The first page is visible (its first pixel the display start); it was drawn on up to the flip
    // that put it there, so the drawing goes on on the second.
    EXPECT_EQ(panel.at(10, layout::page_bars_y), colours::visible);
    EXPECT_NE(panel.at(10, layout::page_bars_y + 3), colours::drawn);
    EXPECT_NE(panel.at(330, layout::page_bars_y), colours::visible);
    EXPECT_EQ(panel.at(330, layout::page_bars_y + 3), colours::drawn);
    EXPECT_EQ(panel.at(0, 4), colours::start);
    EXPECT_EQ(panel.text(12, 1, 13), "0000 visible ");
    EXPECT_EQ(panel.text(332, 1, 11), "3E80 drawn ");
    // Until the program draws on the visible page after all.
    const test::Picture after = test::read_png(later);
    const Panel later_panel{after.width, after.height, host::XrayView::picture_width, &after.rgb};
    EXPECT_EQ(later_panel.text(12, 1, 19), "0000 visible drawn ");
    EXPECT_EQ(later_panel.text(332, 1, 5), "3E80 ");
    EXPECT_EQ(later_panel.at(7, layout::memory_y + line_row), shown(dac[0x11]));

    // Every entry in its cell; only those written in the last frame framed.
    for (int e = 0; e < 256; ++e) {
        const int x = (e % 16) * layout::dac_cell, y = layout::lower_y + (e / 16) * layout::dac_cell;
        EXPECT_EQ(panel.at(x + 6, y + 6), shown(dac[static_cast<size_t>(e)])) << "entry " << e;
        const bool marked = e == rewritten_entries[0] || e == rewritten_entries[1];
        EXPECT_EQ(panel.at(x, y) == colours::mark && panel.at(x + 1, y + 1) == colours::mark_inner, marked)
            << "entry " << e;
    }

    const auto line = [&](int n, int chars) {
        return panel.text(layout::text_x, layout::lower_y + n * layout::line_height, chars);
    };
    EXPECT_EQ(line(0, 46), "mode 320x200 70.09 Hz, 256 colours, unchained ");
    const std::vector<std::string> registers{"CR0C start high      00", "CR0D start low       00",
                                             "CR13 offset          28", "SR02 map mask        0F",
                                             "GR08 bit mask        FF"};
    for (size_t i = 0; i < registers.size(); ++i) EXPECT_EQ(line(2 + static_cast<int>(i), 23), registers[i]);
}

// A module of three notes on the Gravis Ultrasound; its fourth channel rests.
TEST(Xray, TheUltrasoundsVoicesShowTheNotesTheModulePlays) {
    test::TestMachine t({}, test::card_settings(pc::SoundBlasterModel::none, {}, true, {0x240, 11, 3}));
    pc::Pc face(t.machine);
    host::XrayView view(face, nullptr);
    t.host.keep_frames = true;
    t.host.frame_probe = [&](const pc::Frame&) { view.refresh(); };
    pc::Machine& m = t.machine;

    test::Module module;
    module.instruments = {{.data = test::square_wave(32, 32), .looped = true, .loop_start = 0, .loop_end = 32}};
    module.patterns = {{{.channel = 0, .note = 49, .instrument = 1},
                        {.channel = 1, .note = 54, .instrument = 1},
                        {.channel = 2, .note = 68, .instrument = 1, .volume = 16}}};
    t.dir.write("SONG.DSM", module.dsmf());
    namespace rec = soundkit::setup_record;
    const pc::FarPtr setup = m.program_data("setup", rec::size_bytes);
    m.memory().write8(setup + rec::card_type, 5);
    m.memory().write16(setup + rec::io_port, 0x240);
    m.memory().write8(setup + rec::irq, 11);
    m.memory().write8(setup + rec::dma_channel, 3);
    m.memory().write16(setup + rec::mix_rate, 44100);
    ASSERT_EQ(soundkit::sound_kit_init(m, setup), 0);
    const pc::FarPtr music = korvax::load_module(m, "SONG.DSM", 0);
    ASSERT_FALSE(music.is_null());
    soundkit::sound_kit_setup_voices(m, 4, 16);
    soundkit::sound_kit_play_music(m, music);
    m.wait_until(second / 2);

    const host::Canvas& canvas = view.panel();
    const Panel panel{canvas.width(), canvas.height(), 0, &canvas.rgb()};
    const int voices = 14;  // the card mixes no fewer
    const int bar_height = host::voice_slot(0, voices).bar_height;
    const auto bar_filled = [&](int voice, int from_bottom) {
        const host::VoiceSlot slot = host::voice_slot(voice, voices);
        return panel.at(slot.bar_x + 5, slot.bar_y + slot.bar_height - 1 - from_bottom) != Rgb{32, 32, 44};
    };
    const auto note = [&](int voice) {
        const host::VoiceSlot slot = host::voice_slot(voice, voices);
        return panel.text(slot.note_x, slot.note_y, 3);
    };
    EXPECT_EQ(note(0), "C-2");
    EXPECT_EQ(note(1), "F-2");
    EXPECT_EQ(note(2), "G-3");
    EXPECT_EQ(note(3), "   ");
    for (int voice = 0; voice < 3; ++voice) EXPECT_TRUE(bar_filled(voice, 0)) << "voice " << voice;
    EXPECT_FALSE(bar_filled(3, 0));
    // Full volume fills the bar; a quarter of it (-12 dB on a 48 dB scale) three quarters.
    EXPECT_TRUE(bar_filled(0, bar_height - 1));
    EXPECT_TRUE(bar_filled(2, bar_height * 3 / 4 - 2));
    EXPECT_FALSE(bar_filled(2, bar_height * 3 / 4 + 2));
    soundkit::sound_kit_stop_music(m);
    korvax::free_module(m, music);
    soundkit::sound_kit_done(m);
}

TEST(Xray, NoteNamesAreTheNearestNoteInProTrackersOctaves) {
    struct Case {
        double rate_hz;
        const char* name;
    };
    for (const Case c :
         {Case{8363, "C-2"}, Case{8287, "C-2"}, Case{16726, "C-3"}, Case{8363 * 1.0594631, "C#2"},
          Case{8363 / 4.0, "C-0"}, Case{8363 * std::pow(2.0, 7.49 / 12), "G-2"}, Case{8363 * 64.0, "C-8"},
          Case{8363 / 4.0 / 1.06, "lo"}, Case{8363 * 512.0, "hi"}, Case{0, ""}}) {
        char buffer[4];
        EXPECT_STREQ(host::note_name(c.rate_hz, buffer), c.name) << c.rate_hz;
    }
}

// The panel reads the PC, never changes it: the frame log and the sound are
// those of a run without it; and two runs with it give the same pictures.
TEST(Xray, ThePanelChangesNothingThePcDoesAndIsTheSameOnEveryRun) {
    test::TempDir dir;
    test::put_data_files(dir);
    const auto run = [&](const std::string& name, bool xray) {
        std::vector<std::string> arguments{"--headless",
                                           "--dir",
                                           dir.path().string(),
                                           "--time-limit",
                                           "1.5",
                                           "--frame-log",
                                           (dir.path() / (name + ".log")).string(),
                                           "--wav",
                                           (dir.path() / (name + ".wav")).string(),
                                           "--screenshot",
                                           "1.2:" + (dir.path() / (name + ".png")).string()};
        if (xray) {
            arguments.insert(arguments.end(), {"--xray", "--frames", (dir.path() / (name + "-frames")).string()});
        }
        EXPECT_EQ(run_quietly(arguments, korvax::korvax_main, "1\n1\n2\n1\n4\n"), 3);
    };
    run("plain", false);
    run("first", true);
    run("second", true);
    for (const char* kind : {".log", ".wav"}) {
        EXPECT_EQ(file_bytes(dir.path() / (std::string("plain") + kind)),
                  file_bytes(dir.path() / (std::string("first") + kind)))
            << kind;
    }
    EXPECT_EQ(test::read_png(dir.path() / "plain.png").width, 320);
    EXPECT_EQ(test::read_png(dir.path() / "first.png").width, host::XrayView::width);
    EXPECT_EQ(file_bytes(dir.path() / "first.png"), file_bytes(dir.path() / "second.png"));
    int frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "first-frames")) {
        const auto name = entry.path().filename();
        EXPECT_EQ(file_bytes(entry.path()), file_bytes(dir.path() / "second-frames" / name)) << name;
        ++frames;
    }
    EXPECT_GT(frames, 50);
}

}  // namespace
