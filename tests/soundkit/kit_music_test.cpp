// The kit's music and voice operations, judged by the samples it mixes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "driver/entry.h"
#include "pc/chips/keyboard.h"
#include "sound/module_loader.h"
#include "soundkit/kit.h"
#include "soundkit/records.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"
#include "support/data_files.h"
#include "support/dsmf_builder.h"
#include "support/test_machine.h"

namespace {

using pc::FarPtr;
namespace sr = soundkit::sample_record;
constexpr int64_t second = pc::ps_per_second;

// The kit on the machine's Sound Blaster 16 at 44100 Hz; the card's 16-bit stereo output taken as it plays.
void start_sound_blaster_16(pc::Machine& m) {
    const FarPtr setup = m.program_data("setup", soundkit::setup_record::size_bytes);
    m.memory().write8(setup + soundkit::setup_record::card_type, 4);
    m.memory().write16(setup + soundkit::setup_record::io_port, 0x220);
    m.memory().write8(setup + soundkit::setup_record::irq, 5);
    m.memory().write8(setup + soundkit::setup_record::dma_channel, 1);
    m.memory().write16(setup + soundkit::setup_record::mix_rate, 44100);
    ASSERT_EQ(soundkit::sound_kit_init(m, setup), 0);
}

struct KitMachine {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    int64_t time_ps = 0;

    KitMachine() {
        t.host.keep_audio = true;
        start_sound_blaster_16(m);
    }
    test::HeardAudio& card() { return t.host.heard_from(pc::AudioSource::sound_blaster); }
    // A signed, uploaded SampleRecord playing at 44189 Hz (period 81).
    FarPtr sample(const std::vector<int8_t>& data, uint8_t volume = 64) {
        const FarPtr record = m.far_heap().allocate(sr::size_bytes);
        m.memory().fill(record, 0, sr::size_bytes);
        m.memory().write16(record + sr::flags, sr::flag_signed);
        m.memory().write8(record + sr::volume, volume);
        m.memory().write32(record + sr::length, static_cast<uint32_t>(data.size()));
        m.memory().write16(record + sr::period, 81);
        const FarPtr bytes = m.far_heap().allocate(static_cast<uint32_t>(data.size()));
        m.memory().write_block(bytes, {reinterpret_cast<const uint8_t*>(data.data()), data.size()});
        m.memory().write_far(record + sr::sample_data, bytes);
        EXPECT_EQ(soundkit::sound_kit_upload_sample(m, record), 0);
        return record;
    }
    // Lets `seconds` pass, polling at 70 Hz, and returns what was mixed.
    std::vector<int16_t> run(double seconds) {
        std::vector<int16_t> out;
        const int polls = static_cast<int>(std::lround(seconds * 70));
        for (int i = 0; i < polls; ++i) {
            time_ps += second / 70;
            m.wait_until(time_ps);
            soundkit::sound_kit_poll(m);
            const std::vector<int16_t> played = card().take_signed16();
            out.insert(out.end(), played.begin(), played.end());
        }
        return out;
    }
};

int peak(const std::vector<int16_t>& audio) {
    int p = 0;
    for (int16_t v : audio) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

const std::vector<int8_t> steady(40000, 100);

TEST(SoundKitMusic, AmplificationBelow16CountsAs16) {
    std::vector<int> levels;
    for (uint16_t amplification : {0, 8, 16, 32}) {
        KitMachine k;
        soundkit::sound_kit_setup_voices(k.m, 16, amplification);
        soundkit::sound_kit_play_sample(k.m, 0, k.sample(steady));
        levels.push_back(peak(k.run(0.3)));
    }
    EXPECT_GT(levels[2], 1000);
    EXPECT_EQ(levels[0], levels[2]);
    EXPECT_EQ(levels[1], levels[2]);
    EXPECT_NEAR(levels[3], 2 * levels[2], 2);
}

TEST(SoundKitMusic, OnlyVoicesBelowTheCountSound) {
    struct Case {
        uint16_t count;
        uint16_t voice;
        bool heard;
    };
    for (const Case& c :
         {Case{4, 3, true}, Case{4, 4, false}, Case{4, 15, false}, Case{16, 15, true}, Case{0, 0, false}}) {
        KitMachine k;
        soundkit::sound_kit_setup_voices(k.m, c.count, 16);
        EXPECT_EQ(soundkit::sound_kit_play_sample(k.m, c.voice, k.sample(steady)), 0);
        EXPECT_EQ(peak(k.run(0.2)) > 0, c.heard) << c.count << " " << c.voice;
    }
}

TEST(SoundKitMusic, EachPlaySampleRestartsTheEffectFromItsBeginning) {
    KitMachine k;
    soundkit::sound_kit_setup_voices(k.m, 16, 16);
    // Silent for its first 0.1 s, then loud: a restart brings the silence back,
    // once the card plays what the kit mixed after it (at most two 10 ms halves of its buffer).
    std::vector<int8_t> data(40000, 0);
    std::fill(data.begin() + 4419, data.end(), 100);
    const FarPtr effect = k.sample(data);
    soundkit::sound_kit_play_sample(k.m, 15, effect);
    EXPECT_EQ(peak(k.run(0.07)), 0);
    EXPECT_GT(peak(k.run(0.07)), 1000);
    soundkit::sound_kit_play_sample(k.m, 15, effect);
    const std::vector<int16_t> after = k.run(0.07);
    EXPECT_LT(peak({after.begin() + 2 * 1000, after.end()}), 10);  // past the buffer and the old sound's fade
    EXPECT_GT(peak(k.run(0.07)), 1000);
    EXPECT_NE(soundkit::sound_kit_play_sample(k.m, 16, effect), 0);
}

TEST(SoundKitMusic, MusicMasterScalesTheMusicAloneFrom255) {
    std::vector<int> music;
    std::vector<int> effect;
    for (uint16_t master : {255, 64, 300}) {
        KitMachine k;
        test::Module module;
        module.channels = 1;
        module.instruments = {
            {.data = std::vector<int8_t>(64, 100), .volume = 64, .looped = true, .loop_start = 0, .loop_end = 64}};
        module.patterns = {{{.note = 49, .instrument = 1}}};
        k.t.dir.write("SONG.DSM", module.dsmf());
        const FarPtr record = korvax::load_module(k.m, "SONG.DSM", 0);
        ASSERT_FALSE(record.is_null());
        soundkit::sound_kit_setup_voices(k.m, 2, 16);
        if (master != 255) soundkit::sound_kit_set_music_volume(k.m, master);
        EXPECT_EQ(soundkit::sound_kit_play_music(k.m, record), 0);
        music.push_back(peak(k.run(0.3)));
        soundkit::sound_kit_stop_music(k.m);
        k.run(0.1);
        soundkit::sound_kit_play_sample(k.m, 1, k.sample(steady));
        effect.push_back(peak(k.run(0.3)));
        korvax::free_module(k.m, record);
    }
    EXPECT_GT(music[0], 1000);
    EXPECT_NEAR(music[1], music[0] * 64 / 255, 2);
    EXPECT_EQ(music[2], music[0]);  // above 255 counts as 255
    EXPECT_EQ(effect[1], effect[0]);
}

TEST(SoundKitMusic, EveryOperationIsRefusedOrHarmlessBeforeInitAndAfterDone) {
    for (bool after_done : {false, true}) {
        test::TestMachine t;
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        FarPtr record(0x3000, 0);
        if (after_done) {
            KitMachine k;
            record = k.sample(steady);
        }
        if (after_done) {
            start_sound_blaster_16(m);
            ASSERT_EQ(soundkit::sound_kit_done(m), 0);
            t.host.heard_from(pc::AudioSource::sound_blaster).bytes.clear();
        }
        soundkit::sound_kit_poll(m);
        soundkit::sound_kit_setup_voices(m, 16, 32);
        soundkit::sound_kit_set_music_volume(m, 64);
        EXPECT_NE(soundkit::sound_kit_play_music(m, m.program_data("module", 1104)), 0);
        soundkit::sound_kit_stop_music(m);
        EXPECT_NE(soundkit::sound_kit_play_sample(m, 15, record), 0);
        m.wait_until(second);
        soundkit::sound_kit_poll(m);
        EXPECT_TRUE(t.host.heard_from(pc::AudioSource::sound_blaster).bytes.empty());
        EXPECT_TRUE(m.interrupts_enabled());
    }
}

TEST(SoundKitMusic, PollAtInterruptLevelLeavesInterruptsOff) {
    KitMachine k;
    soundkit::sound_kit_play_sample(k.m, 0, k.sample(steady));
    k.m.wait_until(second / 10);
    k.m.disable();
    soundkit::sound_kit_poll(k.m);
    EXPECT_FALSE(k.m.interrupts_enabled());
    k.m.enable();
    // The card has played every frame due since its DSP came up, no more.
    const int64_t started_ps = k.card().run_starts_ps.at(0);
    const auto due = static_cast<size_t>(((second / 10 - started_ps) * 44100 + second - 1) / second);
    EXPECT_EQ(k.card().bytes.size(), due * 4);
}

// The whole program with a Sound Blaster 16: the music plays from the card's
// interrupts, and space (which ends the show early, then reaches the final screen
// once it is up, at about 12.2 s) adds the effect on voice 15. The same run
// without the space is the same up to it, and only up to it.
std::vector<int16_t> program_audio(bool press_space) {
    pc::MachineSettings settings;
    settings.time_limit_ps = 600 * second;
    test::TestMachine t("3\n1\n2\n1\n7\n", settings);
    t.host.keep_audio = true;
    pc::Machine& m = t.machine;
    test::put_data_files(t.dir);
    std::vector<int16_t> audio;
    for (int s = 1; s <= 14; ++s) {
        m.at(s * second, [&t, &audio] {
            const std::vector<int16_t> b = t.host.heard_from(pc::AudioSource::sound_blaster).take_signed16();
            audio.insert(audio.end(), b.begin(), b.end());
        });
    }
    if (press_space) m.keyboard().type_at(8 * second, pc::key_words::space);
    m.keyboard().type_at(14 * second + second / 2, pc::key_words::escape);
    EXPECT_EQ(korvax::korvax_main(m), 0);
    EXPECT_EQ(m.far_heap().blocks_in_use(), 0u);
    return audio;
}

TEST(SoundKitMusic, TheProgramPlaysItsMusicAndTheEffect) {
    const std::vector<int16_t> with_space = program_audio(true);
    const std::vector<int16_t> without = program_audio(false);
    ASSERT_GT(with_space.size(), 13u * 44100 * 2);  // mixed up to the last 70 Hz poll
    ASSERT_EQ(without.size(), with_space.size());
    const auto seconds = [](const std::vector<int16_t>& a, int from, int to) {
        return std::vector<int16_t>(a.begin() + 2 * 44100 * from, a.begin() + 2 * 44100 * to);
    };
    EXPECT_GT(peak(seconds(without, 2, 8)), 1000);  // music
    // The kit mixes at most two 10 ms halves ahead of the card, so the effect starts after the key.
    EXPECT_EQ(seconds(with_space, 0, 12), seconds(without, 0, 12));
    EXPECT_NE(seconds(with_space, 12, 13), seconds(without, 12, 13));
}

}  // namespace
