// The music and the effect in the whole program, with a Sound Blaster 16:
// what the far heap holds once both pictures are loaded, and the effect
// heard over the music when space is pressed on the final picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver/entry.h"
#include "pc/chips/keyboard.h"
#include "soundkit/mixer.h"
#include "soundkit/records.h"
#include "support/data_files.h"
#include "support/sound_files.h"
#include "support/test_machine.h"
#include "tools/music/music.h"

namespace {

constexpr int64_t second = pc::ps_per_second;
constexpr int rate_hz = 44100;
// A key in the show's own fade-in cuts the show short, so that the final
// picture is up by about 12.2 s; the final loop passes over that key.
constexpr int64_t show_key_ps = 8 * second;
constexpr int64_t space_ps = 13 * second;
constexpr int64_t escape_ps = 15 * second;
constexpr uint32_t picture_bytes = 64000;  // one decoded picture

struct ProgramRun {
    std::vector<int16_t> audio;  // stereo, as the card played it from its start
    int64_t card_start_ps = 0;
    uint32_t far_used_bytes = 0;  // at the final picture
};

ProgramRun run_program(bool press_space) {
    pc::MachineSettings settings;
    settings.time_limit_ps = 120 * second;
    test::TestMachine t("3\n1\n2\n1\n7\n", settings);  // the Sound Blaster 16 at 220h, IRQ 5, DMA 1, 44100 Hz
    t.host.keep_audio = true;
    pc::Machine& m = t.machine;
    test::put_data_files(t.dir);
    ProgramRun run;
    const uint32_t empty_heap_bytes = m.far_heap().total_free_bytes();
    m.at(space_ps - second / 10, [&] { run.far_used_bytes = empty_heap_bytes - m.far_heap().total_free_bytes(); });
    for (int64_t at = second; at <= escape_ps; at += second) {
        m.at(at, [&t, &run] {
            test::HeardAudio& card = t.host.heard_from(pc::AudioSource::sound_blaster);
            const std::vector<int16_t> b = card.take_signed16();
            run.audio.insert(run.audio.end(), b.begin(), b.end());
            if (!card.run_starts_ps.empty()) run.card_start_ps = card.run_starts_ps.front();
        });
    }
    m.keyboard().type_at(show_key_ps, 0x1E61);  // 'a'
    if (press_space) m.keyboard().type_at(space_ps, pc::key_words::space);
    m.keyboard().type_at(escape_ps + second / 2, pc::key_words::escape);
    EXPECT_EQ(korvax::korvax_main(m), 0);
    return run;
}

// The effect as the mixer plays it on a centred voice: its samples at its
// period, linearly interpolated, one side's share of the level.
std::vector<double> expected_effect(uint8_t amplification) {
    const std::vector<uint8_t> wave = tools::music::effect_bytes();
    const double step = static_cast<double>(soundkit::period_clock_hz) / (3579364 / 22050) / rate_hz;
    const double level = amplification / 16.0 / 8 / 2 * 32768 / 128;  // a full-scale voice at one side is 1/8
    std::vector<double> out;
    for (double at = 0; at + 1 < wave.size() - 44; at += step) {
        const size_t i = static_cast<size_t>(at);
        const double a = wave[44 + i] - 128.0;
        const double b = wave[45 + i] - 128.0;
        out.push_back((a + (b - a) * (at - static_cast<double>(i))) * level);
    }
    return out;
}

TEST(MusicInTheProgram, BothPicturesLoadDecodedBesideTheModule) {
    const ProgramRun run = run_program(false);
    const uint32_t module_bytes = tools::music::module_far_bytes(tools::music::module());
    EXPECT_GE(run.far_used_bytes, module_bytes + 2 * picture_bytes);
}

TEST(MusicInTheProgram, SpaceOnTheFinalPicturePlaysTheEffectOverTheMusic) {
    const ProgramRun with_space = run_program(true);
    const ProgramRun without = run_program(false);
    ASSERT_EQ(with_space.audio.size(), without.audio.size());
    const auto key_frame = static_cast<size_t>((space_ps - with_space.card_start_ps) * rate_hz / second);
    ASSERT_GT(with_space.audio.size(), 2 * (key_frame + rate_hz));
    // Up to the poll before the key the runs are the same; then the difference is the effect.
    const size_t before = 2 * (key_frame - rate_hz / 70);
    EXPECT_TRUE(std::equal(with_space.audio.begin(), with_space.audio.begin() + static_cast<long>(before),
                           without.audio.begin()));
    std::vector<double> left;
    for (size_t i = before; i < before + 2 * rate_hz; i += 2) left.push_back(with_space.audio[i] - without.audio[i]);
    const std::vector<double> effect = expected_effect(tools::music::module().song.amplification);
    // Where the effect starts: at the lag that matches it best, within the two
    // 10 ms halves of the card's buffer that the kit mixes ahead of it.
    double best = -1, level = 0;
    for (size_t lag = 0; lag < rate_hz / 70 + 2 * rate_hz / 100 + 64; ++lag) {
        double cross = 0, heard = 0, meant = 0;
        for (size_t i = 0; i < effect.size() && lag + i < left.size(); ++i) {
            cross += left[lag + i] * effect[i];
            heard += left[lag + i] * left[lag + i];
            meant += effect[i] * effect[i];
        }
        const double match = heard > 0 ? cross / std::sqrt(heard * meant) : 0;
        if (match > best) {
            best = match;
            level = std::sqrt(heard / meant);
        }
    }
    EXPECT_GT(best, 0.95);         // the effect's own waveform
    EXPECT_NEAR(level, 1.0, 0.1);  // at the level the mixer's rule gives it
}

}  // namespace
