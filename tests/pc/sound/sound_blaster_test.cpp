// The Sound Blaster family, driven port by port as a DOS program drives it:
// what the DSP answers, and what the card plays from the DMA buffer.
#include "pc/sound/sound_blaster.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/card_programming.h"
#include "support/test_machine.h"

namespace {

using pc::SoundBlasterModel;
constexpr int64_t second = pc::ps_per_second;
constexpr uint16_t base = 0x220;

// Frames the card has played by `at_ps`, from its run's start, at the rate it says.
uint64_t frames_due(const test::HeardAudio& heard, int64_t at_ps) {
    return pc::SampleClock(heard.run_starts_ps.at(0), heard.format.rate).frames_before(at_ps);
}

TEST(SoundBlaster, TheResetIsAnsweredOnlyAtTheCardsPort) {
    struct Case {
        SoundBlasterModel model;
        uint16_t port;
    };
    for (const Case c :
         {Case{SoundBlasterModel::sound_blaster_16, 0x220}, Case{SoundBlasterModel::sound_blaster_pro, 0x240},
          Case{SoundBlasterModel::sound_blaster_2, 0x280}, Case{SoundBlasterModel::none, 0x220}}) {
        test::TestMachine t({}, test::card_settings(c.model, {c.port, 5, 1}));
        for (uint16_t probed = 0x210; probed <= 0x280; probed += 0x10) {
            const int64_t before = t.machine.now_ps();
            const bool answered = test::dsp_reset(t.machine, probed);
            EXPECT_EQ(answered, c.model != SoundBlasterModel::none && probed == c.port) << std::hex << probed;
            if (answered) {
                EXPECT_GE(t.machine.now_ps() - before, 100 * pc::ps_per_us);  // the DSP takes its time
            }
        }
    }
}

TEST(SoundBlaster, ItsDspNamesItsVersion) {
    struct Case {
        SoundBlasterModel model;
        std::vector<uint8_t> version;
    };
    for (const Case& c :
         {Case{SoundBlasterModel::sound_blaster_2, {2, 1}}, Case{SoundBlasterModel::sound_blaster_pro, {3, 2}},
          Case{SoundBlasterModel::sound_blaster_16, {4, 5}}}) {
        test::TestMachine t({}, test::card_settings(c.model));
        pc::Machine& m = t.machine;
        ASSERT_TRUE(test::dsp_reset(m, base));
        test::dsp_write(m, base, {0xE1});
        std::vector<uint8_t> got;
        for (int i = 0; i < 2 && (m.inp(base + 0xE) & 0x80); ++i) got.push_back(m.inp(base + 0xA));
        EXPECT_EQ(got, c.version);
    }
}

// 8-bit mono at a time constant: 1 000 000 / (256 - tc) bytes a second, as
// far as the mode goes (normal DMA D4h, high-speed EAh), and an interrupt
// at every block end.
TEST(SoundBlaster, TheTimeConstantGivesTheCardsRealRate) {
    struct Case {
        SoundBlasterModel model;
        uint8_t command;  // 1Ch normal, 90h high-speed
        uint8_t time_constant;
        uint64_t divisor;  // of 1 000 000 Hz
    };
    const Case cases[] = {
        {SoundBlasterModel::sound_blaster_2, 0x1C, 131, 125},  // 8000 Hz
        {SoundBlasterModel::sound_blaster_2, 0x1C, 211, 45},   // 22222.2 Hz, what 22050 gets
        {SoundBlasterModel::sound_blaster_2, 0x1C, 240, 44},   // normal DMA goes no faster than tc D4h
        {SoundBlasterModel::sound_blaster_2, 0x90, 233, 23},   // 43478.3 Hz, what 44100 gets
        {SoundBlasterModel::sound_blaster_2, 0x90, 250, 22},   // high-speed no faster than tc EAh
        {SoundBlasterModel::sound_blaster_16, 0x1C, 240, 22},  // the 16 goes fast in either mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.time_constant));
        test::TestMachine t({}, test::card_settings(c.model));
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        int interrupts = 0;
        test::count_interrupts(m, 5, interrupts, [&m] { m.inp(base + 0xE); });
        std::vector<uint8_t> ramp(2048);
        for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
        test::program_dma(m, 1, test::dma_buffer(m, ramp), 2048);
        ASSERT_TRUE(test::dsp_reset(m, base));
        test::dsp_write(m, base, {0xD1, 0x40, c.time_constant, 0x48, 0xFF, 0x03, c.command});  // blocks of 1024
        m.wait_until(second);

        const test::HeardAudio& heard = t.host.heard_from(pc::AudioSource::sound_blaster);
        EXPECT_EQ(heard.format.rate, (pc::SampleRate{1'000'000, c.divisor}));
        EXPECT_EQ(heard.format.channels, 1);
        const uint64_t frames = frames_due(heard, second);
        ASSERT_EQ(heard.bytes.size(), frames);
        EXPECT_EQ(static_cast<uint64_t>(interrupts), frames / 1024);
        for (size_t i = 0; i < heard.bytes.size(); i += 997) ASSERT_EQ(heard.bytes[i], static_cast<uint8_t>(i)) << i;
    }
}

// The Pro's mixer puts the DSP in stereo: left and right bytes in turn, a
// frame every two bytes. The 2.0 has no mixer and stays mono.
TEST(SoundBlaster, TheProPlaysInterleavedStereoAtHalfTheByteRate) {
    for (SoundBlasterModel model : {SoundBlasterModel::sound_blaster_pro, SoundBlasterModel::sound_blaster_2}) {
        const bool stereo = model == SoundBlasterModel::sound_blaster_pro;
        test::TestMachine t({}, test::card_settings(model));
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        std::vector<uint8_t> sides(1024);
        for (size_t i = 0; i < sides.size(); ++i) sides[i] = i % 2 == 0 ? 0x20 : 0xE0;
        test::program_dma(m, 1, test::dma_buffer(m, sides), 1024);
        ASSERT_TRUE(test::dsp_reset(m, base));
        m.outp(base + 4, 0x0E);
        m.outp(base + 5, 0x02);
        test::dsp_write(m, base, {0xD1, 0x40, 233, 0x48, 0xFF, 0x01, 0x90});
        m.wait_until(second / 10);

        const test::HeardAudio& heard = t.host.heard_from(pc::AudioSource::sound_blaster);
        EXPECT_EQ(heard.format.channels, stereo ? 2 : 1);
        EXPECT_EQ(heard.format.rate,
                  (pc::SampleRate{1'000'000, stereo ? 46u : 23u}));  // 21739 or 43478 frames a second
        ASSERT_EQ(heard.bytes.size(), frames_due(heard, second / 10) * heard.format.channels);
        for (size_t i = 0; i < heard.bytes.size(); ++i) ASSERT_EQ(heard.bytes[i], sides[i % sides.size()]) << i;
    }
}

// The 16's 16-bit transfers go through its 8-bit channel, two bytes a
// sample; unsigned data is heard with its sign flipped. Its 16-bit interrupt
// shows in mixer register 82h until a read of base + 0Fh acknowledges it.
TEST(SoundBlaster, TheSixteenPlaysSixteenBitStereoAtItsRate) {
    for (const bool is_signed : {true, false}) {
        test::TestMachine t({}, test::card_settings(SoundBlasterModel::sound_blaster_16));
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        std::vector<uint8_t> words(4096);
        for (size_t i = 0; i < words.size(); i += 2) {
            words[i] = static_cast<uint8_t>(i * 7);
            words[i + 1] = static_cast<uint8_t>(i / 2);
        }
        int interrupts = 0;
        std::vector<uint8_t> status_in_handler;
        test::count_interrupts(m, 5, interrupts, [&] {
            m.outp(base + 4, 0x82);
            status_in_handler.push_back(m.inp(base + 5));
            m.inp(base + 0xF);
        });
        test::program_dma(m, 1, test::dma_buffer(m, words), 4096);
        ASSERT_TRUE(test::dsp_reset(m, base));
        // 44100 Hz; 16-bit output, auto-initialised; signed stereo; 1024 samples (512 frames) a block.
        test::dsp_write(m, base, {0x41, 0xAC, 0x44, 0xB6, static_cast<uint8_t>(is_signed ? 0x30 : 0x20), 0xFF, 0x03});
        m.wait_until(second / 5);

        const test::HeardAudio& heard = t.host.heard_from(pc::AudioSource::sound_blaster);
        EXPECT_EQ(heard.format, (pc::AudioFormat{{44100, 1}, 2, pc::SampleEncoding::signed16}));
        const uint64_t frames = frames_due(heard, second / 5);
        ASSERT_EQ(heard.bytes.size(), 4 * frames);
        for (size_t i = 0; i < heard.bytes.size(); ++i) {
            const uint8_t sent = words[i % words.size()];
            ASSERT_EQ(heard.bytes[i], is_signed || i % 2 == 0 ? sent : static_cast<uint8_t>(sent ^ 0x80)) << i;
        }
        EXPECT_EQ(static_cast<uint64_t>(interrupts), frames / 512);
        ASSERT_FALSE(status_in_handler.empty());
        EXPECT_EQ(status_in_handler.front(), 0x02);
        m.outp(base + 4, 0x82);
        EXPECT_EQ(m.inp(base + 5), 0x00);
    }
}

// With its DMA channel masked the DSP waits for data: silence, no block
// end and no interrupt, however long, until the channel opens.
TEST(SoundBlaster, WithoutItsDmaTheCardPlaysSilenceAndNeverInterrupts) {
    test::TestMachine t({}, test::card_settings(SoundBlasterModel::sound_blaster_16));
    t.host.keep_audio = true;
    pc::Machine& m = t.machine;
    int interrupts = 0;
    test::count_interrupts(m, 5, interrupts, [&m] { m.inp(base + 0xE); });
    const pc::FarPtr buffer = test::dma_buffer(m, std::vector<uint8_t>(512, 0x10));
    test::program_dma(m, 1, buffer, 512, false);
    ASSERT_TRUE(test::dsp_reset(m, base));
    test::dsp_write(m, base, {0xD1, 0x40, 131, 0x48, 0xFF, 0x00, 0x1C});
    m.wait_until(10 * second);
    test::HeardAudio& heard = t.host.heard_from(pc::AudioSource::sound_blaster);
    EXPECT_EQ(interrupts, 0);
    EXPECT_EQ(heard.bytes.size(), frames_due(heard, 10 * second));
    EXPECT_EQ(heard.bytes, std::vector<uint8_t>(heard.bytes.size(), 0x80));
    heard.bytes.clear();
    m.outp(0x0A, 1);  // the channel opens
    m.wait_until(11 * second);
    EXPECT_EQ(interrupts, 8000 / 256);
    EXPECT_EQ(heard.bytes, std::vector<uint8_t>(8000, 0x10));
}

}  // namespace
