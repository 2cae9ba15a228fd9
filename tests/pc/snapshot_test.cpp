// The host face's snapshot: the writes it notes while watched, the timer and
// its interrupts, the time spent polling for the retrace, and where a Sound
// Blaster plays in its DMA buffer.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "pc/host_face.h"
#include "pc/services.h"
#include "support/card_programming.h"
#include "support/test_machine.h"
#include "support/vga_probe.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

TEST(Snapshot, NotesThePlanesEachWriteReachesAndThoseItLeavesAtZero) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::Pc face(m);
    pc::Snapshot s;
    pc::bios_set_video_mode(m, 0x13);
    face.watch(true);
    face.snapshot(s);  // what the mode set wrote is not this test's
    const uint8_t bytes[] = {0, 5, 0, 7};
    m.memory().write_block(pc::FarPtr(0xA000, 0), bytes);  // chain-4: one plane a byte
    test::unchain(m);
    test::sequencer(m, 0x02, 0x06);
    m.memory().write8(pc::FarPtr(0xA000, 9), 0);
    m.memory().fill(pc::FarPtr(0xA000, 20), 3, 2);
    face.snapshot(s);
    EXPECT_EQ(s.video.writes[0], 0x0F | 0x05 << 4);
    EXPECT_EQ(s.video.writes[9], 0x06 | 0x06 << 4);
    EXPECT_EQ(s.video.writes[20], 0x06);
    EXPECT_EQ(s.video.writes[21], 0x06);
    EXPECT_EQ(s.video.writes[1], 0);
    EXPECT_EQ(s.video.cells[9 * 4 + 1], 0);
    // The unchaining's and the map mask, each with the value it holds, the CRT controller's first.
    const std::vector<std::tuple<pc::VgaUnit, int, int>> registers{{pc::VgaUnit::crtc, 0x14, 0x00},
                                                                   {pc::VgaUnit::crtc, 0x17, 0xE3},
                                                                   {pc::VgaUnit::sequencer, 0x02, 0x06},
                                                                   {pc::VgaUnit::sequencer, 0x04, 0x06}};
    ASSERT_EQ(s.video.registers_written.size(), registers.size());
    for (size_t i = 0; i < registers.size(); ++i) {
        const pc::RegisterWrite& r = s.video.registers_written[i];
        EXPECT_EQ(std::make_tuple(r.unit, int{r.index}, int{r.value}), registers[i]) << i;
    }

    face.snapshot(s);
    EXPECT_EQ(s.video.writes[0], 0);  // each snapshot begins afresh
    EXPECT_TRUE(s.video.registers_written.empty());
    face.watch(false);
    m.memory().write8(pc::FarPtr(0xA000, 0), 1);
    face.snapshot(s);
    EXPECT_EQ(s.video.writes[0], 0);  // unwatched, nothing is noted
}

TEST(Snapshot, TellsTheTimersRateItsInterruptsAndTheTimeSpentWaitingForTheRetrace) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    pc::Pc face(m);
    pc::Snapshot before, after;
    m.outp(0x43, 0x36);
    m.outp(0x40, 17045 & 0xFF);
    m.outp(0x40, 17045 >> 8);
    face.snapshot(before);
    m.wait_until(m.now_ps() + second);
    face.snapshot(after);
    EXPECT_EQ(after.time.pit0_period, 17045u);
    EXPECT_NEAR(after.time.pit0_hz, 70.0, 0.01);
    EXPECT_NEAR(static_cast<double>(after.time.interrupts[0] - before.time.interrupts[0]), 70, 1);
    EXPECT_EQ(after.time.raster_wait_ps, before.time.raster_wait_ps);  // that was no poll

    const int64_t start = m.now_ps();
    for (int i = 0; i < 5; ++i) {
        while ((m.inp(0x3DA) & 0x08) == 0) {
        }
        while ((m.inp(0x3DA) & 0x08) != 0) {
        }
    }
    face.snapshot(after);
    // The polls are the only waits: all the time that passed was spent in them.
    EXPECT_EQ(after.time.raster_wait_ps - before.time.raster_wait_ps, m.now_ps() - start);
    EXPECT_GT(m.now_ps() - start, 4 * second / 71);
}

// 1000 bytes at 10 000 a second, two blocks of 500: three quarters of the way through, the card plays byte 750.
TEST(Snapshot, ShowsTheSoundBlastersBufferAndWhereItPlays) {
    test::TestMachine t({}, test::card_settings(pc::SoundBlasterModel::sound_blaster_16));
    pc::Machine& m = t.machine;
    pc::Pc face(m);
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i < 500 ? 0x20 : 0xE0);
    const pc::FarPtr buffer = test::dma_buffer(m, bytes);
    test::program_dma(m, 1, buffer, 1000);
    ASSERT_TRUE(test::dsp_reset(m, 0x220));
    test::dsp_write(m, 0x220, {0xD1, 0x40, 156, 0x48, 499 & 0xFF, 499 >> 8, 0x1C});
    const int64_t started = m.now_ps();
    m.wait_until(started + 75 * pc::ps_per_ms);
    pc::Snapshot s;
    face.snapshot(s);
    ASSERT_TRUE(s.sound_blaster.playing);
    EXPECT_EQ(s.sound_blaster.buffer, bytes);
    EXPECT_EQ(s.sound_blaster.block_bytes, 500u);
    EXPECT_TRUE(s.sound_blaster.auto_initialise);
    EXPECT_NEAR(s.sound_blaster.play_position, 750, 1);
    EXPECT_EQ(s.sound_blaster.format.encoding, pc::SampleEncoding::unsigned8);
    EXPECT_FALSE(s.ultrasound.fitted);
}

}  // namespace
