// The player tick by tick against libxmp in its ProTracker mode, on tiny
// 4-channel modules converted by mod2dsmf: period, volume and instrument of
// every channel on every tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "soundkit/player.h"
#include "support/dsmf_builder.h"
#include "support/libxmp_ticks.h"
#include "support/mod_builder.h"
#include "support/test_machine.h"
#include "tools/mod_convert.h"

namespace {

using test::ModCell;

class NoVoices final : public soundkit::VoiceSink {
public:
    void start(int, soundkit::VoiceGroup, const soundkit::SampleSpan&, const soundkit::SampleSpan&) override {}
    void set_loop(int, const soundkit::SampleSpan&) override {}
    void set_period(int, int32_t) override {}
    void set_volume(int, int) override {}
    void set_balance(int, uint8_t) override {}
    void stop(int) override {}
};

struct Case {
    const char* name;
    std::vector<ModCell> cells;
    int rows = 4;
    // Rows where libxmp is known to part from ProTracker, and why.
    std::vector<int> libxmp_differs_on_rows = {};
    const char* reason = "";
};

test::Mod module_of(const Case& c) {
    test::Mod mod;
    test::ModSample looped{.data = test::square_wave(64, 16), .volume = 48, .loop_start = 0, .loop_length = 64};
    test::ModSample long_one{.data = test::square_wave(8192, 32), .finetune = 3, .volume = 64};
    test::ModSample quiet{
        .data = test::square_wave(64, 8), .finetune = -2, .volume = 20, .loop_start = 0, .loop_length = 64};
    mod.samples = {looped, long_one, quiet};
    mod.patterns = {c.cells};
    return mod;
}

using Tick = test::FourChannelTick;

std::vector<Tick> ours(const std::vector<uint8_t>& mod, int ticks) {
    const auto converted = korvax::mod_convert::convert(mod, {});
    test::TestMachine t;
    const pc::FarPtr module = test::place_module(t.machine, converted.module);
    NoVoices voices;
    soundkit::Player player(t.machine.memory(), voices);
    player.start(module);
    std::vector<Tick> out;
    for (int k = 0; k < ticks; ++k) {
        player.tick();
        Tick tick{};
        for (int i = 0; i < 4; ++i) {
            const soundkit::Channel& ch = player.channel(i);
            tick.period[i] = ch.voice_period;
            tick.volume[i] = ch.voice_volume;
            tick.instrument[i] = ch.instrument;
        }
        out.push_back(tick);
    }
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AgainstLibxmp : public testing::TestWithParam<Case> {};

TEST_P(AgainstLibxmp, SamePeriodVolumeAndInstrumentEveryTick) {
    const Case& c = GetParam();
    const std::vector<uint8_t> mod = module_of(c).bytes();
    const int ticks = c.rows * 6;
    const std::vector<Tick> a = ours(mod, ticks);
    const std::vector<Tick> b = test::libxmp_ticks(mod, ticks);
    ASSERT_EQ(b.size(), a.size());
    std::vector<bool> row_differs(static_cast<size_t>(c.rows), false);
    for (int k = 0; k < ticks; ++k) {
        const Tick& x = a[static_cast<size_t>(k)];
        const Tick& y = b[static_cast<size_t>(k)];
        bool same = true;
        for (int i = 0; i < 4; ++i) {
            // libxmp's periods are exact fractions, ours whole numbers as ProTracker's.
            same = same && x.volume[i] == y.volume[i] && std::abs(x.period[i] - y.period[i]) <= 1 &&
                   (y.instrument[i] == 0 || x.instrument[i] == y.instrument[i]);
        }
        const int row = k / 6;
        if (!same) row_differs[static_cast<size_t>(row)] = true;
        const bool known = std::find(c.libxmp_differs_on_rows.begin(), c.libxmp_differs_on_rows.end(), row) !=
                           c.libxmp_differs_on_rows.end();
        EXPECT_TRUE(same || known) << "row " << row << " tick " << k % 6 << "\n  ours  " << test::describe(x)
                                   << "\n  libxmp" << test::describe(y);
    }
    for (int row : c.libxmp_differs_on_rows) {
        EXPECT_TRUE(row_differs[static_cast<size_t>(row)]) << "libxmp now agrees on row " << row << ": " << c.reason;
    }
}

// The cases: one per effect and E-command, on channel 0 unless the effect needs company.
const Case cases[] = {
    {"Arpeggio", {{0, 0, "C-2", 1, 0x0, 0x47}, {1, 0, "", 0, 0x0, 0x37}, {2, 0, "A-3", 1, 0x0, 0x21}}},
    {"PortamentoUp", {{0, 0, "C-2", 1, 0x1, 0x04}, {1, 0, "", 0, 0x1, 0x10}, {2, 0, "", 0, 0x1, 0x00}}},
    {"PortamentoDown", {{0, 0, "C-2", 1, 0x2, 0x04}, {1, 0, "", 0, 0x2, 0x10}}},
    {"TonePortamento",
     {{0, 0, "C-2", 1}, {1, 0, "G-2", 1, 0x3, 0x08}, {2, 0, "", 0, 0x3, 0x00}, {3, 0, "C-2", 0, 0x3, 0x20}}},
    {"Glissando",
     {{0, 0, "C-2", 1, 0xE, 0x31}, {1, 0, "G-2", 0, 0x3, 0x06}, {2, 0, "", 0, 0x3, 0x00}},
     4,
     {1, 2},
     "ProTracker's glissando plays the first table note at or above the pitch; libxmp the one below"},
    {"Vibrato",
     {{0, 0, "C-2", 1, 0x4, 0x48}, {1, 0, "", 0, 0x4, 0x00}, {2, 0, "", 0, 0x4, 0x84}, {3, 0, "", 0, 0x0, 0x00}}},
    {"VibratoWaveforms",
     {{0, 0, "C-2", 1, 0xE, 0x41}, {1, 0, "", 0, 0x4, 0x88}, {2, 0, "", 0, 0xE, 0x42}, {3, 0, "", 0, 0x4, 0x88}},
     4,
     {1, 2},
     "ProTracker's ramp rises from 0 over the first half of the cycle, libxmp's falls from the top; and a row "
     "with an E command leaves the period as the last vibrato tick bent it, which libxmp resets"},
    {"TonePortamentoVolumeSlide",
     {{0, 0, "C-2", 1}, {1, 0, "E-2", 0, 0x3, 0x04}, {2, 0, "", 0, 0x5, 0x02}, {3, 0, "", 0, 0x5, 0x30}}},
    {"VibratoVolumeSlide", {{0, 0, "C-2", 1, 0x4, 0x46}, {1, 0, "", 0, 0x6, 0x03}, {2, 0, "", 0, 0x6, 0x20}}},
    {"Tremolo",
     {{0, 0, "C-2", 1, 0x7, 0x48}, {1, 0, "", 0, 0x7, 0x00}, {2, 0, "", 0, 0x7, 0x8F}, {3, 0, "", 0, 0x0, 0x00}}},
    {"TremoloWaveforms",
     {{0, 0, "C-2", 1, 0xE, 0x71}, {1, 0, "", 0, 0x7, 0x88}, {2, 0, "", 0, 0xE, 0x72}, {3, 0, "", 0, 0x7, 0x88}},
     4,
     {1},
     "ProTracker's tremolo ramp rises from 0 and takes its direction from the vibrato's position; libxmp's falls"},
    {"SampleOffset", {{0, 0, "C-2", 2, 0x9, 0x04}, {1, 0, "C-2", 0, 0x0, 0x00}, {2, 0, "C-2", 2, 0x9, 0x00}}},
    {"VolumeSlide",
     {{0, 0, "C-2", 1, 0xA, 0x02}, {1, 0, "", 0, 0xA, 0x40}, {2, 0, "", 0, 0xA, 0xF0}, {3, 0, "", 0, 0xA, 0x0F}}},
    {"PositionJumpAndBreak", {{0, 0, "C-2", 1}, {1, 1, "D-2", 1, 0xD, 0x02}, {3, 2, "E-2", 1}}},
    {"SetVolume", {{0, 0, "C-2", 1, 0xC, 0x20}, {1, 0, "", 0, 0xC, 0x50}, {2, 0, "D-2", 3, 0xC, 0x08}}},
    {"SetSpeed", {{0, 0, "C-2", 1, 0xF, 0x03}, {1, 0, "D-2", 1, 0xF, 0x08}, {2, 0, "E-2", 1}}},
    {"FineSlides", {{0, 0, "C-2", 1, 0xE, 0x14}, {1, 0, "", 0, 0xE, 0x1F}, {2, 0, "", 0, 0xE, 0x23}}},
    {"Finetune", {{0, 0, "C-2", 1, 0xE, 0x57}, {1, 0, "C-2", 1}, {2, 0, "", 0, 0xE, 0x5C}, {3, 0, "C-2", 0}}},
    {"PatternLoop", {{0, 0, "C-2", 1, 0xE, 0x60}, {1, 0, "D-2", 1, 0xE, 0x62}, {2, 0, "E-2", 1}}, 6},
    {"Retrigger", {{0, 0, "C-2", 2, 0xE, 0x92}, {1, 0, "", 0, 0xE, 0x93}}},
    {"FineVolumeSlides", {{0, 0, "C-2", 1, 0xE, 0xA8}, {1, 0, "", 0, 0xE, 0xB4}, {2, 0, "", 0, 0xE, 0xBF}}},
    {"NoteCut", {{0, 0, "C-2", 1, 0xE, 0xC2}, {1, 0, "D-2", 1, 0xE, 0xC0}, {2, 0, "E-2", 1}}},
    {"NoteDelay",
     {{0, 0, "C-2", 1}, {1, 0, "D-2", 3, 0xE, 0xD3}, {2, 0, "E-2", 0, 0xE, 0xD0}},
     4,
     {1},
     "ProTracker takes a delayed note's instrument and its volume on tick 0; libxmp waits for the note"},
    {"PatternDelay",
     {{0, 0, "C-2", 1, 0xA, 0x01}, {1, 0, "", 0, 0xE, 0xE2}, {1, 1, "D-2", 1, 0x1, 0x02}, {2, 0, "E-2", 1}},
     6},
    {"InstrumentWithoutNote", {{0, 0, "C-2", 1}, {1, 0, "", 3}, {2, 0, "", 1, 0xA, 0x04}}},
};

INSTANTIATE_TEST_SUITE_P(Effects, AgainstLibxmp, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
