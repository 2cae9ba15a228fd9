// The PC speaker as the host hears it: timer channel 2's output while port
// 61h lets it through, whatever sound card there is or is not.
#include "pc/chips/speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/card_programming.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

TEST(Speaker, ChannelTwoIsHeardWhilePort61hLetsItThrough) {
    struct Case {
        uint8_t port_61h;
        int crossings;  // in the second after it is set
        int level;      // where it stays when it does not swing
    };
    // 1193 clocks a cycle: 1000.15 Hz. Bit 1 alone: the gate holds the counter, its output stays high.
    for (const Case c : {Case{0x03, 2000, 0}, Case{0x01, 0, 0}, Case{0x02, 0, pc::Speaker::level}, Case{0x00, 0, 0}}) {
        test::TestMachine t({}, test::card_settings(pc::SoundBlasterModel::none));
        t.host.keep_audio = true;
        pc::Machine& m = t.machine;
        m.outp(0x43, 0xB6);
        m.outp(0x42, static_cast<uint8_t>(1193 & 0xFF));
        m.outp(0x42, static_cast<uint8_t>(1193 >> 8));
        m.wait_until(second / 2);
        m.outp(0x61, c.port_61h);
        m.wait_until(3 * second / 2);
        m.outp(0x61, 0);
        m.wait_until(2 * second);

        test::HeardAudio& heard = t.host.heard_from(pc::AudioSource::speaker);
        EXPECT_EQ(heard.format, (pc::AudioFormat{pc::Speaker::rate, 1, pc::SampleEncoding::signed16}));
        const std::vector<int16_t> samples = heard.take_signed16();
        const pc::SampleClock clock(0, pc::Speaker::rate);
        ASSERT_EQ(samples.size(), clock.frames_before(2 * second));
        const size_t on = clock.frames_before(second / 2) + 1;  // the first frame wholly after the change
        const size_t off = clock.frames_before(3 * second / 2) + 1;
        for (size_t i = 0; i < on - 1; ++i) ASSERT_EQ(samples[i], 0) << i;
        for (size_t i = off; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << i;
        int crossings = 0;
        for (size_t i = on + 1; i < off - 1; ++i) crossings += (samples[i] > 0) != (samples[i - 1] > 0);
        EXPECT_NEAR(crossings, c.crossings, 2) << std::hex << static_cast<int>(c.port_61h);
        if (c.crossings == 0) {
            EXPECT_EQ(*std::min_element(samples.begin() + on, samples.begin() + off - 1), c.level);
            EXPECT_EQ(*std::max_element(samples.begin() + on, samples.begin() + off - 1), c.level);
        } else {
            EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), pc::Speaker::level);
            EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -pc::Speaker::level);
        }
    }
}

}  // namespace
