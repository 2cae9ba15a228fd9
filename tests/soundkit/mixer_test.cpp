// The mixer's samples: levels, balance, masters, clipping, interpolation,
// one-shot and looped passes, and ramps instead of clicks.
#include "soundkit/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "soundkit/mixer_simd.h"
#include "soundkit/records.h"

namespace {

using soundkit::Mixer;
using soundkit::SampleSpan;
using soundkit::VoiceGroup;

// Samples kept on the host, one record address per sample.
class HostSamples final : public soundkit::SampleSource {
public:
    // The address is just a key, and no record is written there. Offsets go up by 64 per sample,
    // so they stay distinct for 1024 samples, after which the 16-bit offset wraps and the first
    // one is replaced.
    pc::FarPtr add(std::vector<int8_t> data) {
        const pc::FarPtr record(0x2000, static_cast<uint16_t>(64 * data_.size()));
        data_[record.to_u32()] = std::move(data);
        return record;
    }
    // An unknown record gives an empty span. Spans stay valid while more samples are added, since
    // a map does not move its elements and nothing here erases them.
    std::span<const int8_t> samples(pc::FarPtr record) override {
        const auto it = data_.find(record.to_u32());
        return it == data_.end() ? std::span<const int8_t>{} : std::span<const int8_t>(it->second);
    }

private:
    std::map<uint32_t, std::vector<int8_t>> data_;
};

// At this rate, period 40 steps exactly one sample per frame.
constexpr uint32_t unit_rate = soundkit::period_clock_hz / 40;
// Belongs with unit_rate: a test that renders at that rate can read a frame number as a sample
// number.
constexpr int32_t unit_period = 40;

// Output is interleaved, so frame f has its left side at 2 * f and its right side at 2 * f + 1.
// Voices keep their place in the mixer, and a second call goes on where the first one ended.
std::vector<int16_t> render(Mixer& mixer, size_t frames) {
    std::vector<int32_t> accumulator(2 * frames, 0);
    mixer.mix(accumulator);
    std::vector<int16_t> out(2 * frames);
    soundkit::write_output<soundkit::Signed16Stereo>(accumulator, out.data());
    return out;
}

void play(Mixer& mixer, int voice, pc::FarPtr record, uint32_t length, bool looped = false, uint8_t balance = 0) {
    const SampleSpan all{record, 0, length};
    mixer.set_balance(voice, balance);
    mixer.set_volume(voice, 64);
    mixer.set_period(voice, unit_period, soundkit::period_clock_hz);
    mixer.start(voice, VoiceGroup::music, all, looped ? all : SampleSpan{});
}

// Frame 400 lies well past the ramp at the start and well before the sample's end at 1000, so the
// level there is steady. The value works out at about 4048, the full level that later tests use.
TEST(Mixer, OneFullVoiceOnOneSideIsAnEighthOfFullScale) {
    HostSamples samples;
    Mixer mixer(samples, unit_rate);
    play(mixer, 0, samples.add(std::vector<int8_t>(1000, 127)), 1000);
    const std::vector<int16_t> out = render(mixer, 500);
    // 1/8 of 32768, less 127/128 of the sample and 255/256 of the master.
    EXPECT_NEAR(out[2 * 400], 4096.0 * 127 / 128 * 255 / 256, 2);
    EXPECT_EQ(out[2 * 400 + 1], 0);
}

TEST(Mixer, BalanceMastersAndAmplificationScaleTheLevel) {
    struct Case {
        uint8_t balance;
        int music_master;
        int amplification;
        double left;  // as a share of the first test's level
        double right;
    };
    const Case cases[] = {
        {0, 255, 16, 1.0, 0.0},       {255, 255, 16, 0.0, 1.0}, {128, 255, 16, 0.5, 0.5},
        {0, 64, 16, 64.0 / 255, 0.0}, {0, 255, 32, 2.0, 0.0},   {0, 255, 8, 1.0, 0.0},  // below 16 counts as 16
    };
    for (const Case& c : cases) {
        HostSamples samples;
        Mixer mixer(samples, unit_rate);
        mixer.set_master_volume(VoiceGroup::music, c.music_master);
        mixer.set_amplification(c.amplification);
        play(mixer, 0, samples.add(std::vector<int8_t>(1000, 64)), 1000, false, c.balance);
        const std::vector<int16_t> out = render(mixer, 500);
        // The same formula as in the test above, with a sample value of 64: about 2040. A master
        // of 64 brings it down to about 512, and amplification 32 up to about 4080.
        const double unit = 4096.0 * 64 / 128 * 255 / 256;
        EXPECT_NEAR(out[2 * 400], c.left * unit, 3)
            << int(c.balance) << " " << c.music_master << " " << c.amplification;
        EXPECT_NEAR(out[2 * 400 + 1], c.right * unit, 3) << int(c.balance) << " " << c.music_master;
    }
}

TEST(Mixer, ClipsInsteadOfWrapping) {
    HostSamples samples;
    Mixer mixer(samples, unit_rate);
    // At nearly 16 times the base amplification one voice alone would reach about 64500, so each
    // side is far out of 16-bit range with eight.
    mixer.set_amplification(255);
    const pc::FarPtr high = samples.add(std::vector<int8_t>(1000, 127));
    const pc::FarPtr low = samples.add(std::vector<int8_t>(1000, -128));
    for (int v = 0; v < 8; ++v) play(mixer, v, high, 1000);
    for (int v = 8; v < 16; ++v) play(mixer, v, low, 1000, false, 255);
    const std::vector<int16_t> out = render(mixer, 500);
    EXPECT_EQ(out[2 * 400], 32767);
    EXPECT_EQ(out[2 * 400 + 1], -32768);
    // Large values of both signs check the 8-bit writer too, which must stop at 255 and 0.
    std::vector<int32_t> accumulator = {1 << 30, -(1 << 30)};
    uint8_t bytes[2];
    soundkit::write_output<soundkit::Unsigned8Stereo>(accumulator, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
}

TEST(Mixer, StartsAndCutsRampInsteadOfClicking) {
    HostSamples samples;
    Mixer mixer(samples, unit_rate);
    play(mixer, 0, samples.add(std::vector<int8_t>(100000, 127)), 100000);
    std::vector<int16_t> out = render(mixer, 2000);
    // The first frame must already be on a ramp: under an eighth of the full 4048.
    EXPECT_LT(out[0], 4048 / 8);
    mixer.set_volume(0, 0);
    const std::vector<int16_t> fading = render(mixer, 2000);
    out.insert(out.end(), fading.begin(), fading.end());
    mixer.set_volume(0, 64);
    // Changes volume, sample and sign together while the voice is silent, so the new sound has to
    // ramp from 0 down to -4048.
    mixer.start(0, VoiceGroup::music, {samples.add(std::vector<int8_t>(10000, -127)), 0, 10000}, {});
    const std::vector<int16_t> restarted = render(mixer, 2000);
    out.insert(out.end(), restarted.begin(), restarted.end());
    // Compares neighbouring left samples. The three renders are joined in one vector, so the steps
    // across frames 2000 and 4000, where the settings changed, are checked as well.
    for (size_t i = 2; i < out.size(); i += 2) {
        EXPECT_LE(std::abs(out[i] - out[i - 2]), 4048 / 8) << "frame " << i / 2;
    }
    EXPECT_EQ(fading[2 * 1999], 0);
    EXPECT_NEAR(restarted[2 * 1999], -4048, 40);
}

TEST(Mixer, OneShotEndsAndLoopsGoOnWithWhatWasSetLast) {
    HostSamples samples;
    Mixer mixer(samples, unit_rate);
    const pc::FarPtr once = samples.add(std::vector<int8_t>(300, 100));
    const pc::FarPtr other = samples.add(std::vector<int8_t>(50, -100));
    play(mixer, 0, once, 300);
    play(mixer, 1, once, 300, true, 255);
    // Replaces the loop that play() gave, before the first pass has ended, so the original loop is
    // not heard.
    mixer.set_loop(1, {other, 0, 50});  // taken when the first pass ends
    const std::vector<int16_t> out = render(mixer, 1000);
    EXPECT_GT(out[2 * 250], 0);
    // The sample ends at frame 300 and its fade is over well before frame 500.
    EXPECT_EQ(out[2 * 500], 0);      // voice 0, on the left, is over
    EXPECT_GT(out[2 * 250 + 1], 0);  // voice 1, on the right, plays its first pass
    EXPECT_LT(out[2 * 900 + 1], 0);  // then the new loop
    EXPECT_FALSE(mixer.voice_sounding(0));
    EXPECT_TRUE(mixer.voice_sounding(1));
}

// Ending at full level, a sample without a loop holds its last value
// through the ramp down: no step larger than a ramp's.
TEST(Mixer, ASampleThatRunsOutFadesInsteadOfClicking) {
    HostSamples samples;
    Mixer mixer(samples, unit_rate);
    play(mixer, 0, samples.add(std::vector<int8_t>(300, 127)), 300);
    const std::vector<int16_t> out = render(mixer, 600);
    const int full = out[2 * 200];
    // A full ramp lasts 1/690 of a second, about 1.4 ms, whatever the mixing rate.
    const int ramp_frames = static_cast<int>(unit_rate / 690);
    int largest_step = 0;
    for (size_t f = 200; f < 599; ++f) largest_step = std::max(largest_step, std::abs(out[2 * f + 2] - out[2 * f]));
    // A linear ramp from full to 0 falls by full / ramp_frames each frame; the 2 allows for
    // rounding.
    EXPECT_LE(largest_step, full / ramp_frames + 2);
    // Ten frames past the last sample the level is still high, so the fade starts at the end and
    // not ahead of it.
    EXPECT_GT(out[2 * 310], full / 2);  // the end is not moved earlier
    EXPECT_EQ(out[2 * (300 + ramp_frames + 2)], 0);
    EXPECT_FALSE(mixer.voice_sounding(0));
}

// As on the Amiga, a voice whose sample ran out goes on with a loop given
// later, at once; one that was stopped does not.
TEST(Mixer, AVoiceThatRanOutTakesALoopGivenLater) {
    HostSamples samples;
    Mixer mixer(samples, unit_rate);
    const pc::FarPtr once = samples.add(std::vector<int8_t>(100, 100));
    const pc::FarPtr loop = samples.add(std::vector<int8_t>(50, -100));
    play(mixer, 0, once, 100);
    play(mixer, 1, once, 100, false, 255);
    // Long enough for both voices to run out and fade to silence, so from here they differ just by
    // the stop() on voice 1.
    render(mixer, 400);
    mixer.stop(1);
    mixer.set_loop(0, {loop, 0, 50});
    mixer.set_loop(1, {loop, 0, 50});
    const std::vector<int16_t> out = render(mixer, 400);
    EXPECT_LT(out[2 * 300], 0);
    // Voice 1 alone plays on the right, so silence there shows that a loop does not revive a
    // stopped voice.
    EXPECT_EQ(out[2 * 300 + 1], 0);
    EXPECT_TRUE(mixer.voice_sounding(0));
}

TEST(Mixer, InterpolatesLinearlyBetweenSamples) {
    HostSamples samples;
    // The period stays at 40 while the rate doubles, which halves the step.
    Mixer mixer(samples, 2 * unit_rate);  // half a sample per frame
    std::vector<int8_t> ramp(400);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int8_t>(i % 2 ? 100 : 0);
    // 400 samples last 800 frames at this step, so the 600 rendered here do not reach the loop
    // point.
    play(mixer, 0, samples.add(ramp), 400, true);
    const std::vector<int16_t> out = render(mixer, 600);
    // Frame f stands at sample f / 2: samples 250 (0) and 251 (100), and halfway between.
    const int full = out[2 * 502];
    // A sample of 100 gives about 3187. Without interpolation the odd frames below would be 0 or
    // full instead of half.
    EXPECT_GT(full, 3000);
    EXPECT_EQ(out[2 * 500], 0);
    EXPECT_NEAR(out[2 * 501], full / 2, 2);
    EXPECT_NEAR(out[2 * 503], full / 2, 2);
}

// Set to period 0, a voice stands still and goes on giving the value it
// stopped at, as a Paula voice does; given a period again it goes on from
// there, and a cut fades the held value as it fades a sound.
TEST(Mixer, AVoiceAtPeriodZeroHoldsTheValueItStoppedAt) {
    HostSamples samples;
    std::vector<int8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int8_t>((i * 37 + 51) % 200 - 100);
    const pc::FarPtr record = samples.add(data);
    Mixer steady(samples, unit_rate);
    play(steady, 0, record, 1000);
    const std::vector<int16_t> heard = render(steady, 400);

    Mixer mixer(samples, unit_rate);
    play(mixer, 0, record, 1000);
    const std::vector<int16_t> before = render(mixer, 200);  // past the start's ramp
    mixer.set_period(0, 0, soundkit::period_clock_hz);
    const std::vector<int16_t> still = render(mixer, 150);
    mixer.set_period(0, unit_period, soundkit::period_clock_hz);
    const std::vector<int16_t> after = render(mixer, 100);
    EXPECT_EQ(before, std::vector<int16_t>(heard.begin(), heard.begin() + 400));
    ASSERT_NE(heard[2 * 200], 0);
    for (size_t f = 0; f < 150; ++f) ASSERT_EQ(still[2 * f], heard[2 * 200]) << "frame " << f;
    EXPECT_EQ(after, std::vector<int16_t>(heard.begin() + 400, heard.begin() + 600));  // sample 200 on

    mixer.set_period(0, 0, soundkit::period_clock_hz);
    render(mixer, 10);
    mixer.stop(0);
    const std::vector<int16_t> cut = render(mixer, 200);
    const int ramp_frames = static_cast<int>(unit_rate / 690);
    for (size_t f = 1; f < 200; ++f) {
        ASSERT_LE(std::abs(cut[2 * f] - cut[2 * f - 2]), std::abs(heard[2 * 300]) / ramp_frames + 2) << f;
    }
    EXPECT_EQ(cut[2 * 199], 0);
    EXPECT_FALSE(mixer.voice_sounding(0));
}

TEST(Mixer, VoicesAtOrPastTheLimitAreSilent) {
    HostSamples samples;
    Mixer mixer(samples, unit_rate);
    mixer.set_voice_limit(4);
    const pc::FarPtr record = samples.add(std::vector<int8_t>(1000, 100));
    play(mixer, 4, record, 1000);
    play(mixer, 15, record, 1000);
    // Both voices play on the left, so that side alone shows whether either is heard.
    EXPECT_EQ(render(mixer, 500)[2 * 400], 0);
    play(mixer, 3, record, 1000);
    EXPECT_GT(render(mixer, 500)[2 * 400], 0);
}

TEST(Mixer, ForgettingASampleStopsItsVoicesAtOnce) {
    HostSamples samples;
    Mixer mixer(samples, unit_rate);
    const pc::FarPtr record = samples.add(std::vector<int8_t>(1000, 100));
    play(mixer, 2, record, 1000, true);
    render(mixer, 100);
    mixer.forget(record);
    EXPECT_FALSE(mixer.voice_sounding(2));
    // Even the first frame must be silent: unlike a volume change, forgetting has no ramp, which
    // would still need the sample's data.
    EXPECT_EQ(render(mixer, 10)[0], 0);
}

// Four and eight frames at a time give the plain loop's samples, bit for bit.
TEST(Mixer, FramesMixedAtATimeMatchTheFormula) {
    using Mix = uint32_t (*)(const int8_t*, uint32_t, uint64_t&, uint64_t, int32_t*, uint32_t, int32_t, int32_t);
    struct Way {
        const char* name;
        Mix mix;
        bool supported;
        // The number of frames done is a multiple of this. The combined routine may finish with
        // rounds of four, so it promises just 4.
        uint32_t frames_at_once;
    };
    const bool ssse3 = __builtin_cpu_supports("ssse3");
    const Way ways[] = {{"SSSE3", soundkit::simd::mix_stereo_ssse3, ssse3, 4},
                        {"AVX2", soundkit::simd::mix_stereo_avx2, __builtin_cpu_supports("avx2") != 0, 8},
                        {"both", soundkit::simd::mix_stereo, ssse3, 4}};
    // A fixed seed gives the same data on each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::vector<int8_t> data(4096);
    for (int8_t& b : data) b = static_cast<int8_t>(random());
    for (const Way& way : ways) {
        // Calling a routine the processor lacks would stop the program with an illegal
        // instruction.
        if (!way.supported) continue;
        for (double step_bytes : {0.05, 0.3, 0.999, 1.7, 3.99, 4.5}) {
            SCOPED_TRACE(std::string(way.name) + " at " + std::to_string(step_bytes) + " bytes a frame");
            // Positions and steps are fixed point with 32 fraction bits. The extra 977 fills the
            // low bits, so that rounding in the carried position would show.
            const uint64_t step = static_cast<uint64_t>(step_bytes * 4294967296.0) + 977;
            const uint64_t start = (uint64_t{17} << 32) + 0x9E3779B9u;
            std::vector<int32_t> fast(2 * 700, 0);
            uint64_t position = start;
            // The pass ends at 2000 but the buffer holds 4096 bytes, so reading a little past the
            // pass stays inside it. The negative right gain checks that the multiplication is
            // signed.
            const uint32_t done = way.mix(data.data(), 2000, position, step, fast.data(), 700, 16256, -9000);
            // A step of four bytes or more is declined with 0 frames, which leaves all the work to
            // the plain loop.
            EXPECT_EQ(done == 0, step_bytes >= 4);
            EXPECT_EQ(done % way.frames_at_once, 0u);
            uint64_t p = start;
            for (uint32_t k = 0; k < done; ++k, p += step) {
                const int32_t a = data[p >> 32];
                const int32_t b = data[(p >> 32) + 1];
                // The top eight fraction bits weigh the two neighbours, and the result is scaled
                // by 256: between 0 and 100 with a fraction of 80h it is 12800, or 50 * 256. Its
                // size is at most 32768, so the product with 16256 still fits in 32 bits.
                const int32_t sample = a * 256 + (b - a) * static_cast<int32_t>((p >> 24) & 0xFF);
                ASSERT_EQ(fast[2 * k], (sample * 16256) >> 5) << "frame " << k;
                ASSERT_EQ(fast[2 * k + 1], (sample * -9000) >> 5) << "frame " << k;
            }
            // Frames beyond the returned count must be untouched, since the plain loop still has
            // to mix them.
            EXPECT_TRUE(std::all_of(fast.begin() + 2 * done, fast.end(), [](int32_t v) { return v == 0; }));
            // The position must have moved by exactly the frames done, or the plain loop would go
            // on from the wrong place.
            EXPECT_EQ(position, p);
            EXPECT_LE((position >> 32) + 12, 2000u + 16);  // stopped before its window left the pass
            if (step_bytes < 0.5) {  // far from the pass's end: less than one round is left for the plain loop
                // At 0.3 bytes a frame, 700 frames cover about 210 bytes, so just the frame count
                // limits the run: in rounds of eight, 696 are done.
                EXPECT_GT(done + way.frames_at_once, 700u);
            }
        }
    }
}

TEST(Mixer, MonoIsTheMeanOfBothSides) {
    // One 8-bit step is 1 << 16 here and silence is 128. The first frame averages 100 and 50 to
    // 75, the second -200 and 0 to -100. Either side alone, or their sum, would give a different
    // byte.
    std::vector<int32_t> accumulator = {100 << 16, 50 << 16, -(200 << 16), 0};
    uint8_t mono[2];
    soundkit::write_output<soundkit::Unsigned8Mono>(accumulator, mono);
    EXPECT_EQ(mono[0], 128 + 75);
    EXPECT_EQ(mono[1], 128 - 100);
}

}  // namespace
