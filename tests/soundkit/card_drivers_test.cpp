// The kit's card drivers on the machine's emulated cards: which settings
// start which card, the rate the kit mixes at, the Gravis Ultrasound's
// memory and voices, and what wrong settings give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pc/core/sample_clock.h"
#include "pc/services.h"
#include "pc/sound/ultrasound.h"
#include "sound/module_loader.h"
#include "sound/sound_error.h"
#include "soundkit/kit.h"
#include "soundkit/records.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_blaster_driver.h"
#include "soundkit/sound_kit.h"
#include "soundkit/ultrasound_voices.h"
#include "support/card_programming.h"
#include "support/dsmf_builder.h"
#include "support/test_machine.h"

namespace {
using soundkit::Effect;

using pc::FarPtr;
using pc::SoundBlasterModel;
namespace sr = soundkit::sample_record;
constexpr int64_t second = pc::ps_per_second;

struct KitSetup {
    uint8_t card_type;
    uint16_t io_port = 0x220;
    uint8_t irq = 5;
    uint8_t dma_channel = 1;
    uint16_t mix_rate_hz = 22050;
};

int init(pc::Machine& m, const KitSetup& s) {
    namespace rec = soundkit::setup_record;
    const FarPtr setup = m.program_data("setup", rec::size_bytes);
    m.memory().write8(setup + rec::card_type, s.card_type);
    m.memory().write16(setup + rec::io_port, s.io_port);
    m.memory().write8(setup + rec::irq, s.irq);
    m.memory().write8(setup + rec::dma_channel, s.dma_channel);
    m.memory().write16(setup + rec::mix_rate, s.mix_rate_hz);
    return soundkit::sound_kit_init(m, setup);
}

// A signed SampleRecord in far memory, uploaded; `period` in the kit's units.
// Its data goes where `bytes` points, or into a block of its own.
FarPtr upload(pc::Machine& m, const std::vector<int8_t>& data, uint16_t period = 428, FarPtr bytes = {}) {
    const FarPtr record = m.far_heap().allocate(sr::size_bytes);
    m.memory().fill(record, 0, sr::size_bytes);
    m.memory().write16(record + sr::flags, sr::flag_signed | sr::flag_looped);
    m.memory().write8(record + sr::volume, 64);
    m.memory().write32(record + sr::length, static_cast<uint32_t>(data.size()));
    m.memory().write32(record + sr::loop_end, static_cast<uint32_t>(data.size()));
    m.memory().write16(record + sr::period, period);
    if (bytes.is_null()) bytes = m.far_heap().allocate(static_cast<uint32_t>(data.size()));
    m.memory().write_block(bytes, {reinterpret_cast<const uint8_t*>(data.data()), data.size()});
    m.memory().write_far(record + sr::sample_data, bytes);
    EXPECT_EQ(soundkit::sound_kit_upload_sample(m, record), 0);
    return record;
}

// The left (or only) channel of what a source played, as 16-bit steps.
std::vector<int> left_channel(const test::HeardAudio& heard) {
    std::vector<int> out;
    const uint32_t frame = heard.format.bytes_per_frame();
    for (size_t at = 0; at + frame <= heard.bytes.size(); at += frame) {
        const uint8_t* p = heard.bytes.data() + at;
        out.push_back(heard.format.encoding == pc::SampleEncoding::unsigned8 ? (p[0] - 128) * 256
                                                                             : static_cast<int16_t>(p[0] | p[1] << 8));
    }
    return out;
}

int peak(const std::vector<int>& samples) {
    int p = 0;
    for (int v : samples) p = std::max(p, std::abs(v));
    return p;
}

double crossings_per_second(const std::vector<int>& samples, double rate_hz) {
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) crossings += (samples[i] > 0) != (samples[i - 1] > 0);
    return crossings * rate_hz / static_cast<double>(samples.size());
}

TEST(CardDrivers, EachCardTypeStartsWhereItsCardAnswers) {
    struct Case {
        const char* name;
        pc::MachineSettings machine;
        KitSetup setup;
        uint16_t memory_type;  // 0: refused
    };
    const auto sb16 = test::card_settings(SoundBlasterModel::sound_blaster_16);
    const auto sb2 = test::card_settings(SoundBlasterModel::sound_blaster_2);
    const auto pro = test::card_settings(SoundBlasterModel::sound_blaster_pro);
    const auto gus = test::card_settings(SoundBlasterModel::none, {}, true, {0x240, 11, 3});
    const Case cases[] = {
        {"SB16 as a 16", sb16, {4, 0x220, 5, 1, 44100}, 1},
        {"SB16 at another port", sb16, {4, 0x230, 5, 1, 44100}, 0},
        {"SB16 as a Sound Blaster", sb16, {1}, 1},
        {"SB16 as a Pro", sb16, {3}, 1},
        {"SB16 with no rate", sb16, {4, 0x220, 5, 1, 0}, 0},
        {"SB16 on IRQ 4, which no card takes", sb16, {4, 0x220, 4, 1, 44100}, 0},
        {"SB 2.0 as a Sound Blaster", sb2, {1}, 1},
        {"SB 2.0 in high-speed mode", sb2, {2}, 1},
        {"SB 2.0 as a Pro: its DSP is too old", sb2, {3}, 0},
        {"SB 2.0 as a 16", sb2, {4}, 0},
        {"Pro as a Pro", pro, {3}, 1},
        {"Pro as a 16", pro, {4}, 0},
        {"GUS", gus, {5, 0x240, 11, 3}, 2},
        {"GUS at another port", gus, {5, 0x250, 11, 3}, 0},
        // Ports no card is wired at, whose registers would wrap round onto the interrupt controller's.
        {"GUS at FF1D", gus, {5, 0xFF1D, 11, 3}, 0},
        {"SB16 at FFF5", sb16, {4, 0xFFF5, 5, 1, 44100}, 0},
        {"a Sound Blaster where the GUS is", gus, {1, 0x240, 11, 3}, 0},
        {"no sound", sb16, {0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMachine t({}, c.machine);
        pc::Machine& m = t.machine;
        const pc::FarPtr vector = pc::dos_get_vector(m, 0x0D);
        EXPECT_EQ(init(m, c.setup) != 0, c.memory_type == 0);
        EXPECT_EQ(soundkit::sound_kit_memory_type(m), c.memory_type);
        soundkit::sound_kit_done(m);
        EXPECT_EQ(pc::dos_get_vector(m, 0x0D), vector);  // given back, or never taken
        EXPECT_EQ(m.inp(0x21), 0xB8);
    }
}

// The kit mixes at the rate its time constant really gives the card, so a
// sample sounds at its pitch: a 32-byte square wave at period 428 (8363 Hz
// a byte) is a 261.3 Hz tone, whatever the card.
TEST(CardDrivers, TheKitMixesAtTheRateTheCardReallyPlays) {
    struct Case {
        const char* name;
        SoundBlasterModel model;
        KitSetup setup;
        pc::AudioFormat heard;
        uint32_t mix_rate_hz;
    };
    using pc::SampleEncoding;
    const Case cases[] = {
        {"SB at 22050: tc 211",
         SoundBlasterModel::sound_blaster_2,
         {1, 0x220, 5, 1, 22050},
         {{1'000'000, 45}, 1, SampleEncoding::unsigned8},
         22222},
        {"SB at 44100 in normal DMA: no faster than tc D4h",
         SoundBlasterModel::sound_blaster_2,
         {1, 0x220, 5, 1, 44100},
         {{1'000'000, 44}, 1, SampleEncoding::unsigned8},
         22727},
        {"SB high-speed at 44100: tc 233",
         SoundBlasterModel::sound_blaster_2,
         {2, 0x220, 5, 1, 44100},
         {{1'000'000, 23}, 1, SampleEncoding::unsigned8},
         43478},
        {"Pro at 22050: the card at 44100, tc 233",
         SoundBlasterModel::sound_blaster_pro,
         {3, 0x220, 5, 1, 22050},
         {{1'000'000, 46}, 2, SampleEncoding::unsigned8},
         21739},
        {"Pro asked for 44100 a side: the card no faster than tc EAh",
         SoundBlasterModel::sound_blaster_pro,
         {3, 0x220, 5, 1, 44100},
         {{1'000'000, 22 * 2}, 2, SampleEncoding::unsigned8},
         22727},
        {"Pro at 8000: tc 193",
         SoundBlasterModel::sound_blaster_pro,
         {3, 0x220, 5, 3, 8000},
         {{1'000'000, 63 * 2}, 2, SampleEncoding::unsigned8},
         7937},
        {"SB16 at 44100",
         SoundBlasterModel::sound_blaster_16,
         {4, 0x220, 5, 1, 44100},
         {{44100, 1}, 2, SampleEncoding::signed16},
         44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMachine t({}, test::card_settings(c.model, {0x220, 5, c.setup.dma_channel}));
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        ASSERT_EQ(init(m, c.setup), 0);
        auto* driver = dynamic_cast<soundkit::SoundBlasterDriver*>(m.library<soundkit::Kit>().driver());
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->mix_rate_hz(), c.mix_rate_hz);
        soundkit::sound_kit_setup_voices(m, 16, 64);
        soundkit::sound_kit_play_sample(m, 0, upload(m, test::square_wave(32, 32)));
        m.wait_until(second);
        const test::HeardAudio& heard = t.host.heard_from(pc::AudioSource::sound_blaster);
        EXPECT_EQ(heard.format, c.heard);
        const std::vector<int> left = left_channel(heard);
        EXPECT_GT(peak(left), 4000);
        const std::vector<int> sounding(left.begin() + static_cast<std::ptrdiff_t>(left.size() / 10), left.end());
        EXPECT_NEAR(crossings_per_second(sounding, heard.format.rate.hz()), 2 * 8363.0 / 32, 2.5);
    }
}

// A card wired to another line or channel than the kit was told: the kit
// starts, the program goes on and shuts down, and nothing is heard (the
// interrupt never comes, so the first two halves, mixed before anything
// played, go round and round; or the DSP never gets its data).
TEST(CardDrivers, ACardOnAnotherIrqOrDmaIsSilentAndNeverHangsTheProgram) {
    struct Case {
        const char* name;
        pc::MachineSettings machine;
        KitSetup setup;
        pc::AudioSource source;
        bool heard;
    };
    const auto sb16 = test::card_settings(SoundBlasterModel::sound_blaster_16, {0x220, 5, 1});
    const auto gus = test::card_settings(SoundBlasterModel::none, {}, true, {0x240, 11, 3});
    const Case cases[] = {
        {"SB16 as wired", sb16, {4, 0x220, 5, 1, 44100}, pc::AudioSource::sound_blaster, true},
        {"SB16 wired to IRQ 2, which arrives as IRQ 9",
         test::card_settings(SoundBlasterModel::sound_blaster_16, {0x220, 2, 1}),
         {4, 0x220, 2, 1, 44100},
         pc::AudioSource::sound_blaster,
         true},
        {"SB16 wired to IRQ 10, on the slave",
         test::card_settings(SoundBlasterModel::sound_blaster_16, {0x220, 10, 0}),
         {4, 0x220, 10, 0, 44100},
         pc::AudioSource::sound_blaster,
         true},
        {"SB16 told IRQ 7", sb16, {4, 0x220, 7, 1, 44100}, pc::AudioSource::sound_blaster, false},
        {"SB16 told IRQ 2", sb16, {4, 0x220, 2, 1, 44100}, pc::AudioSource::sound_blaster, false},
        {"SB16 told IRQ 10", sb16, {4, 0x220, 10, 1, 44100}, pc::AudioSource::sound_blaster, false},
        {"SB16 told DMA 3", sb16, {4, 0x220, 5, 3, 44100}, pc::AudioSource::sound_blaster, false},
        {"SB as a Sound Blaster told DMA 0", sb16, {1, 0x220, 5, 0, 22050}, pc::AudioSource::sound_blaster, false},
        {"GUS as wired", gus, {5, 0x240, 11, 3}, pc::AudioSource::ultrasound, true},
        {"GUS told IRQ 12: no ticks", gus, {5, 0x240, 12, 3}, pc::AudioSource::ultrasound, false},
    };
    test::Module module;
    module.channels = 2;
    module.instruments = {{.data = test::square_wave(64, 16), .looped = true, .loop_start = 0, .loop_end = 64}};
    module.patterns = {{{.note = 49, .instrument = 1}, {.row = 32, .channel = 1, .note = 37, .instrument = 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMachine t({}, c.machine);
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        t.dir.write("SONG.DSM", module.dsmf());
        ASSERT_EQ(init(m, c.setup), 0);
        const FarPtr music = korvax::load_module(m, "SONG.DSM", 0);
        ASSERT_FALSE(music.is_null());
        soundkit::sound_kit_setup_voices(m, 2, 32);
        EXPECT_EQ(soundkit::sound_kit_play_music(m, music), 0);
        m.wait_until(2 * second);
        EXPECT_EQ(peak(left_channel(t.host.heard_from(c.source))) > 1000, c.heard);
        soundkit::sound_kit_stop_music(m);
        korvax::free_module(m, music);
        EXPECT_EQ(soundkit::sound_kit_done(m), 0);
        EXPECT_EQ(m.far_heap().blocks_in_use(), 0u);
        m.wait_until(3 * second);  // time goes on, whatever the card raises
    }
}

// Uploads go into the card's 1 MiB as they come; a full card refuses one,
// and freeing a sample makes room again. The program's copy can go.
TEST(CardDrivers, TheUltrasoundKeepsSamplesInItsMemoryUntilItIsFull) {
    test::TestMachine t({}, test::card_settings(SoundBlasterModel::none, {}, true, {0x240, 11, 3}));
    pc::Machine& m = t.machine;
    ASSERT_EQ(init(m, {5, 0x240, 11, 3}), 0);
    EXPECT_EQ(soundkit::sound_kit_memory_type(m), 2);
    std::vector<int8_t> data(65000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int8_t>(i * 13);
    // One copy in the program's memory serves them all: the card keeps its own.
    const FarPtr bytes = m.far_heap().allocate(static_cast<uint32_t>(data.size()));
    std::vector<FarPtr> records;
    for (int i = 0; i < 16; ++i) records.push_back(upload(m, data, 428, bytes));  // 16 x 65024 bytes on the card
    const std::span<const uint8_t> card = m.ultrasound()->memory();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), card.begin() + 65024 * 5,
                           [](int8_t a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));

    const FarPtr record = m.far_heap().allocate(sr::size_bytes);
    m.memory().write_block(record, std::vector<uint8_t>(sr::size_bytes, 0));
    m.memory().write16(record + sr::flags, sr::flag_signed);
    m.memory().write32(record + sr::length, static_cast<uint32_t>(data.size()));
    m.memory().write_far(record + sr::sample_data, bytes);
    EXPECT_NE(soundkit::sound_kit_upload_sample(m, record), 0);
    EXPECT_EQ(soundkit::sound_kit_free_sample(m, records[3]), 0);
    EXPECT_EQ(soundkit::sound_kit_upload_sample(m, record), 0);
}

// The kit's linear gain on the card's logarithmic volume: 6 dB a step of the
// exponent, the mantissa between, the card's loudest at full scale.
TEST(CardDrivers, TheUltrasoundVolumeFollowsTheGain) {
    struct Case {
        uint32_t gain_q24;
        uint16_t volume;
    };
    for (const Case c : {Case{1u << 24, 0xFFF0}, Case{511u << 15, 0xFFF0}, Case{1u << 23, 0xF000},
                         Case{3u << 22, 0xF800}, Case{256, 0x0000}, Case{255, 0x0000}, Case{0, 0x0000}}) {
        EXPECT_EQ(soundkit::UltrasoundVoices::volume_register(c.gain_q24), c.volume) << c.gain_q24;
    }
}

// On the card's voices: the rate the active voices give, the pitch, and
// ticks on the card's timer within a millisecond of their time. Notes at
// rows 0 and 8 (speed 6, tempo 125: 0.96 s apart), each cut two rows later.
TEST(CardDrivers, TheUltrasoundPlaysTheMusicOnItsVoicesAtTheirRate) {
    for (const int voices : {4, 16}) {
        test::TestMachine t({}, test::card_settings(SoundBlasterModel::none, {}, true, {0x240, 11, 3}));
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        test::Module module;
        module.channels = voices;
        module.instruments = {{.data = test::square_wave(32, 32), .looped = true, .loop_start = 0, .loop_end = 32}};
        module.patterns = {{{.note = 49, .instrument = 1},
                            {.row = 2, .command = Effect::set_volume, .parameter = 0},
                            {.row = 8, .note = 49, .instrument = 1},
                            {.row = 10, .command = Effect::set_volume, .parameter = 0}}};
        t.dir.write("SONG.DSM", module.dsmf());
        ASSERT_EQ(init(m, {5, 0x240, 11, 3}), 0);
        const FarPtr music = korvax::load_module(m, "SONG.DSM", 0);
        ASSERT_FALSE(music.is_null());
        soundkit::sound_kit_setup_voices(m, static_cast<uint16_t>(voices), 16);
        m.wait_until(second / 10);
        const int64_t started_ps = m.now_ps();
        soundkit::sound_kit_play_music(m, music);
        m.wait_until(2 * second);

        const test::HeardAudio& heard = t.host.heard_from(pc::AudioSource::ultrasound);
        EXPECT_EQ(heard.format.rate, (pc::SampleRate{9'878'400, 16u * std::max(voices, 14)}));
        const std::vector<int> left = left_channel(heard);
        const pc::SampleClock clock(heard.run_starts_ps.back(), heard.format.rate);
        // Where each note begins: the first sound after half a second of none.
        std::vector<size_t> onsets;
        const double rate = heard.format.rate.hz();
        for (size_t i = 1; i < left.size(); ++i) {
            if (left[i] != 0 && left[i - 1] == 0 &&
                (onsets.empty() || i > onsets.back() + static_cast<size_t>(rate / 2))) {
                onsets.push_back(i);
            }
        }
        ASSERT_EQ(onsets.size(), 2u);
        const auto seconds_after_start = [&](size_t frame) {
            return static_cast<double>(clock.time_of(frame) - started_ps) / second;
        };
        EXPECT_LT(seconds_after_start(onsets[0]), 0.003);
        EXPECT_NEAR(seconds_after_start(onsets[1]) - seconds_after_start(onsets[0]), 0.96, 0.001);
        const std::vector<int> note(left.begin() + static_cast<std::ptrdiff_t>(onsets[0] + rate / 100),
                                    left.begin() + static_cast<std::ptrdiff_t>(onsets[0] + rate / 5));
        EXPECT_NEAR(crossings_per_second(note, rate), 2 * 8363.0 / 32, 2.5);
        soundkit::sound_kit_stop_music(m);
        korvax::free_module(m, music);
        soundkit::sound_kit_done(m);
    }
}

}  // namespace
