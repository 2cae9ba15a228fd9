// ProTracker's own behaviour, judged by the quirk modules that play the
// tested effects on one side and ProTracker's recording of them on the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "soundkit/engine.h"
#include "support/dsmf_builder.h"
#include "support/spectral.h"
#include "support/test_machine.h"
#include "tools/mod_convert.h"

namespace {

const std::filesystem::path quirk_dir = std::filesystem::path(KORVAX_TESTDATA) / "protracker";

struct Played {
    std::vector<int16_t> audio;
    std::vector<soundkit::Player::Position> rows;  // each row as it was read
};

// Converts the module with hard Amiga panning and plays it once through at 44.1 kHz.
Played play_once(const std::string& name) {
    std::ifstream in(quirk_dir / name, std::ios::binary);
    const std::vector<uint8_t> mod{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto converted = korvax::mod_convert::convert(mod, {.panning = korvax::mod_convert::Panning::hard});
    EXPECT_TRUE(converted.ok) << converted.error;
    test::TestMachine t;
    const pc::FarPtr module = test::place_module(t.machine, converted.module);
    soundkit::FarMemorySamples samples(t.machine.memory());
    soundkit::Engine engine(t.machine.memory(), samples, 44100);
    Played played;
    engine.set_tick_observer([&](const soundkit::Player& player) {
        if (player.position().tick == 0) played.rows.push_back(player.position());
    });
    EXPECT_TRUE(engine.play_music(module));
    std::vector<int32_t> block(2 * 1024);
    std::vector<int16_t>& audio = played.audio;
    for (int blocks = 0; blocks < 44100 * 60 / 1024 && !engine.player().looped(); ++blocks) {
        engine.render(block);
        const size_t at = audio.size();
        audio.resize(at + block.size());
        soundkit::write_output<soundkit::Signed16Stereo>(block, audio.data() + at);
    }
    return played;
}

class SideBySide : public testing::TestWithParam<const char*> {};

TEST_P(SideBySide, PlaysLikeProTrackersRecording) {
    if (!std::filesystem::exists(quirk_dir)) GTEST_SKIP() << "no quirk modules at " << quirk_dir;
    const std::vector<int16_t> audio = play_once(GetParam()).audio;
    ASSERT_GT(audio.size(), 44100u);
    const double score = test::side_difference(audio);
    RecordProperty("score", std::to_string(score));
    std::printf("score %s %.3f (%.1f s)\n", GetParam(), score, audio.size() / 88200.0);
    EXPECT_LT(score, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Modules, SideBySide,
                         testing::Values("ArpWraparound.mod", "PatternJump.mod", "TempoChange.mod", "VibratoReset.mod",
                                         "finetune.mod", "ptoffset.mod", "PatternDelaysRetrig.mod"),
                         [](const auto& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

// Its right side was recorded from another player, which takes a tempo
// change at once where ProTracker waits a tick (the TempoChange and
// VibratoReset recordings) and runs on the Amiga's PAL clock rather than the
// kit's 3579364 Hz: the sides drift apart by the time the rows in question
// come. So the rows are checked: the pattern delay on the break's row makes
// ProTracker skip the break's target row.
TEST(DelayBreak, SkipsTheBreaksTargetRow) {
    if (!std::filesystem::exists(quirk_dir)) GTEST_SKIP() << "no quirk modules at " << quirk_dir;
    const Played played = play_once("DelayBreak.mod");
    std::vector<std::pair<int, int>> rows;
    for (const auto& p : played.rows) rows.emplace_back(p.order, p.row);
    // Row 1 plays three times (EE2), then row 0 of the next pattern is passed over.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1, 2}, {1, 3}, {0, 0}};
    EXPECT_EQ(rows, expected);
}

}  // namespace
