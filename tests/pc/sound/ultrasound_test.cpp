// The Gravis Ultrasound, driven port by port: its probe, its memory, its
// voices mixing on the card, its output rate and its timer.
#include "pc/sound/ultrasound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/card_programming.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t second = pc::ps_per_second;
constexpr uint16_t base = 0x240;

// The GF1's registers through register select (3X3h) and data (3X4h word, 3X5h byte).
struct Gf1 {
    pc::Machine& m;
    uint16_t port = base;

    void write8(uint8_t reg, uint8_t value) {
        m.outp(port + 0x103, reg);
        m.outp(port + 0x105, value);
    }
    void write16(uint8_t reg, uint16_t value) {
        m.outp(port + 0x103, reg);
        m.outpw(port + 0x104, value);
    }
    void poke(uint32_t address, uint8_t value) {
        write16(0x43, static_cast<uint16_t>(address));
        write8(0x44, static_cast<uint8_t>(address >> 16));
        m.outp(port + 0x107, value);
    }
    uint8_t peek(uint32_t address) {
        write16(0x43, static_cast<uint16_t>(address));
        write8(0x44, static_cast<uint8_t>(address >> 16));
        return m.inp(port + 0x107);
    }
    void address(uint8_t high_reg, uint32_t byte) {
        write16(high_reg, static_cast<uint16_t>(byte >> 7));
        write16(static_cast<uint8_t>(high_reg + 1), static_cast<uint16_t>((byte & 0x7F) << 9));
    }
    // Running, DAC and interrupts on; output on.
    void run() {
        write8(0x4C, 0x07);
        m.outp(port, 0x09);
    }
};

pc::MachineSettings ultrasound_only() {
    return test::card_settings(pc::SoundBlasterModel::none, {}, true, {base, 11, 3});
}

TEST(Ultrasound, ItsMemoryAnswersOnlyAtItsPort) {
    test::TestMachine t({}, ultrasound_only());
    for (uint16_t probed = 0x210; probed <= 0x280; probed += 0x10) {
        Gf1 gf1{t.machine, probed};
        gf1.write8(0x4C, 0x00);
        gf1.write8(0x4C, 0x01);
        gf1.poke(0, 0xAA);
        gf1.poke(1, 0x55);
        EXPECT_EQ(gf1.peek(0) == 0xAA && gf1.peek(1) == 0x55, probed == base) << std::hex << probed;
    }
    Gf1 gf1{t.machine};
    gf1.poke(0xFFFFF, 0x5A);  // the last byte of the 1 MiB
    EXPECT_EQ(gf1.peek(0xFFFFF), 0x5A);
    EXPECT_EQ(gf1.peek(0x3FFFF), 0x00);
}

// A frame every active voice x 16 cycles of 9.8784 MHz; never fewer than 14 voices.
TEST(Ultrasound, TheActiveVoicesSetItsOutputRate) {
    struct Case {
        int voices;
        uint64_t rate_denominator;  // of 9 878 400 Hz
    };
    for (const Case c : {Case{14, 224}, Case{16, 256}, Case{20, 320}, Case{32, 512}, Case{1, 224}}) {
        test::TestMachine t({}, ultrasound_only());
        t.host.keep_audio = true;
        Gf1 gf1{t.machine};
        gf1.run();
        gf1.write8(0x0E, static_cast<uint8_t>(0xC0 | (c.voices - 1)));
        t.machine.wait_until(second);
        const test::HeardAudio& heard = t.host.heard_from(pc::AudioSource::ultrasound);
        EXPECT_EQ(heard.format, (pc::AudioFormat{{9'878'400, c.rate_denominator}, 2, pc::SampleEncoding::signed16}));
        const pc::SampleClock clock(heard.run_starts_ps.back(), heard.format.rate);
        EXPECT_NEAR(static_cast<double>(clock.frames_before(second)), 9'878'400.0 / c.rate_denominator, 1.0);
    }
}

// A looped 32-byte square wave at one sample a frame (frequency 1024) with 14
// voices: 44100 / 32 Hz, as loud and as far to each side as volume and pan say.
TEST(Ultrasound, AVoicePlaysFromCardMemoryAtItsFrequencyVolumeAndPan) {
    struct Case {
        uint8_t pan;
        uint16_t volume;
        int left;  // peaks, in 16-bit steps
        int right;
    };
    const int full = 100 * 256 * 511 / 512;
    for (const Case c : {Case{0, 0xFFF0, full, 0}, Case{15, 0xFFF0, 0, full}, Case{0, 0xEFF0, full / 2, 0},
                         Case{7, 0xFFF0, full * 8 / 15, full * 7 / 15}, Case{0, 0x0000, 0, 0}}) {
        test::TestMachine t({}, ultrasound_only());
        t.host.keep_audio = true;
        Gf1 gf1{t.machine};
        for (uint32_t i = 0; i < 33; ++i) gf1.poke(0x1000 + i, static_cast<uint8_t>(i % 32 < 16 ? 100 : -100));
        gf1.run();
        t.machine.outp(base + 0x102, 3);  // voice 3
        gf1.write8(0x00, 0x03);
        gf1.address(0x02, 0x1000);  // loop start
        gf1.address(0x04, 0x1020);  // end
        gf1.address(0x0A, 0x1000);  // current
        gf1.write16(0x01, 1024);
        gf1.write16(0x09, c.volume);
        gf1.write8(0x0C, c.pan);
        gf1.write8(0x00, 0x08);  // run, looping
        t.machine.wait_until(second);

        std::vector<int16_t> samples = t.host.heard_from(pc::AudioSource::ultrasound).take_signed16();
        int left = 0, right = 0, crossings = 0;
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            left = std::max(left, std::abs(samples[i]));
            right = std::max(right, std::abs(samples[i + 1]));
            if (i >= 2 && (samples[i] > 0) != (samples[i - 2] > 0)) ++crossings;
        }
        EXPECT_NEAR(left, c.left, 1) << static_cast<int>(c.pan);
        EXPECT_NEAR(right, c.right, 1);
        if (c.left > 0) {
            EXPECT_NEAR(crossings, 2 * 44100 / 32, 2);
        }
    }
}

TEST(Ultrasound, AVoiceThatDoesNotLoopStopsAtItsEnd) {
    test::TestMachine t({}, ultrasound_only());
    Gf1 gf1{t.machine};
    gf1.run();
    t.machine.outp(base + 0x102, 0);
    gf1.address(0x04, 4410);
    gf1.address(0x0A, 0);
    gf1.write16(0x01, 1024);
    gf1.write8(0x00, 0x00);
    auto stopped = [&] {
        t.machine.outp(base + 0x103, 0x80);  // voice control, read
        return (t.machine.inp(base + 0x105) & 0x01) != 0;
    };
    t.machine.wait_until(second / 20);
    EXPECT_FALSE(stopped());
    t.machine.wait_until(second / 5);
    EXPECT_TRUE(stopped());  // 0.1 s of data
}

// Timer 1 counts up from its register to 256 in 80 us steps, over and over,
// and interrupts on the card's line while its enable bit is set; clearing
// the bit acknowledges. With the GF1's interrupts off the line stays quiet.
TEST(Ultrasound, TimerOneInterruptsOnTheCardsLine) {
    for (const bool interrupts_on : {true, false}) {
        test::TestMachine t({}, ultrasound_only());
        pc::Machine& m = t.machine;
        Gf1 gf1{m};
        int count = 0;
        test::count_interrupts(m, 11, count, [&] {
            EXPECT_NE(m.inp(base + 6) & 0x04, 0);
            gf1.write8(0x45, 0x00);
            gf1.write8(0x45, 0x04);
        });
        gf1.write8(0x4C, interrupts_on ? 0x07 : 0x03);
        gf1.write8(0x46, 256 - 25);  // 2 ms
        gf1.write8(0x45, 0x04);
        m.outp(base + 8, 0x04);
        m.outp(base + 9, 0x01);
        m.wait_until(second + second / 1000);
        EXPECT_EQ(count, interrupts_on ? 500 : 0);
    }
}

}  // namespace

// A program that finds the card by its timers polls the status ports until
// the flag comes up: time has to run for it, at 2X6h and at 2X8h alike.
TEST(Ultrasound, PollingTheTimerFlagsLetsTimeRunToTheExpiry) {
    for (const uint16_t status_port : {uint16_t{base + 6}, uint16_t{base + 8}}) {
        test::TestMachine t({}, ultrasound_only());
        pc::Machine& m = t.machine;
        Gf1 gf1{m};
        gf1.write8(0x4C, 0x03);      // running, no interrupts: a poll, not a handler
        gf1.write8(0x46, 256 - 25);  // 2 ms
        gf1.write8(0x45, 0x04);
        m.outp(base + 8, 0x04);
        const int64_t started = m.now_ps();
        m.outp(base + 9, 0x01);
        const uint8_t flag = status_port == base + 6 ? 0x04 : 0x40;
        int reads = 0;
        while (!(m.inp(status_port) & flag) && reads < 100'000) ++reads;
        EXPECT_LT(reads, 100'000) << std::hex << status_port;
        EXPECT_EQ(m.now_ps() - started, 2 * pc::ps_per_ms);
    }
}

// Waiting for a voice to run out by reading its control register over and over.
TEST(Ultrasound, PollingAVoiceLetsItPlayOn) {
    test::TestMachine t({}, ultrasound_only());
    pc::Machine& m = t.machine;
    Gf1 gf1{m};
    gf1.run();
    m.outp(base + 0x102, 0);
    gf1.address(0x04, 441);
    gf1.address(0x0A, 0);
    gf1.write16(0x01, 1024);
    gf1.write8(0x00, 0x00);
    m.outp(base + 0x103, 0x80);
    int reads = 0;
    while (!(m.inp(base + 0x105) & 0x01) && reads < 100'000) ++reads;
    EXPECT_LT(reads, 100'000);
    EXPECT_NEAR(static_cast<double>(m.now_ps()) / pc::ps_per_ms, 10.0, 0.1);  // 441 frames at 44100 Hz
}
