// The window's mix on its own thread is the mix on the machine's thread,
// and the ring the device reads gives back every frame in order, round and round.
#include "host/audio/audio_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "host/audio/audio_ring.h"
#include "host/audio/mixing_thread.h"
#include "pc/core/audio_bus.h"
#include "support/test_machine.h"

namespace {

constexpr int64_t beat_ps = pc::AudioBus::beat_ps;

// What a run's devices hand over: a card and the speaker, in blocks at each
// beat, then each beat's end; a volume change on the way.
struct Steps {
    // Callbacks let play_a_run feed the same sequence either straight into a mix or through a
    // mixing thread, so a difference in the results can only come from the route.
    std::function<void(const pc::AudioBlock&)> add;
    std::function<void(int64_t)> play_until;
    std::function<void(uint32_t)> set_volume;
};

// Makes a sine of amplitude 12000 as the bytes a device would deliver. Unsigned 8-bit samples are
// scaled by 1/256 around 128, so they span 81 to 175; 16-bit samples go out low byte first, with
// the second channel inverted so that swapped channels would show.
std::vector<uint8_t> tone(const pc::AudioFormat& format, size_t frames, double hz) {
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < frames; ++n) {
        const double v = 12000 * std::sin(2 * 3.14159265358979 * hz * static_cast<double>(n) / format.rate.hz());
        for (int c = 0; c < format.channels; ++c) {
            if (format.encoding == pc::SampleEncoding::unsigned8) {
                bytes.push_back(static_cast<uint8_t>(std::lround(v / 256) + 128));
            } else {
                const auto w = static_cast<uint16_t>(static_cast<int16_t>(std::lround(c == 0 ? v : -v)));
                bytes.push_back(static_cast<uint8_t>(w));
                bytes.push_back(static_cast<uint8_t>(w >> 8));
            }
        }
    }
    return bytes;
}

void play_a_run(const Steps& steps) {
    const pc::AudioFormat card{{22050, 1}, 2, pc::SampleEncoding::signed16};
    // 1193182 / 25 is about 47727.3 Hz, a rate that isn't a whole number and so is given as a
    // fraction.
    const pc::AudioFormat speaker{{1'193'182, 25}, 1, pc::SampleEncoding::unsigned8};
    const int64_t length_ps = 600 * pc::ps_per_ms;
    const std::vector<uint8_t> music = tone(card, static_cast<size_t>(card.rate.hz() * 0.6), 440);
    const std::vector<uint8_t> beep = tone(speaker, static_cast<size_t>(speaker.rate.hz() * 0.04), 300);
    const auto hand_over = [&](pc::AudioSource source, const pc::AudioFormat& format, int64_t start_ps,
                               const std::vector<uint8_t>& bytes, int64_t from_ps, int64_t to_ps) {
        // Turns a time into a frame index of the run, held between 0 and the run's length. One
        // beat's end and the next beat's start are the same time and give the same index, so
        // rounding down neither drops nor repeats a frame.
        const auto frame_at = [&](int64_t at_ps) {
            const auto at = static_cast<double>(std::max<int64_t>(at_ps - start_ps, 0)) / pc::ps_per_second;
            return std::min(static_cast<size_t>(at * format.rate.hz()), bytes.size() / format.bytes_per_frame());
        };
        const size_t first = frame_at(from_ps), end = frame_at(to_ps);
        // Nothing is handed over outside the run. The beep, for example, lasts from 150 to 190 ms,
        // and beats before or after it have equal indices.
        if (end <= first) return;
        const size_t frame = format.bytes_per_frame();
        // The span borrows from music or beep, which live only until play_a_run returns, so a
        // receiver that works later needs its own copy.
        steps.add({source, format, start_ps, first,
                   std::span<const uint8_t>(bytes).subspan(first * frame, (end - first) * frame)});
    };
    for (int64_t t = beat_ps; t <= length_ps; t += beat_ps) {
        hand_over(pc::AudioSource::sound_blaster, card, 0, music, t - beat_ps, t);
        hand_over(pc::AudioSource::speaker, speaker, 150 * pc::ps_per_ms, beep, t - beat_ps, t);
        // The beat is closed after both sources have handed over their blocks for it, since it
        // covers the time up to t.
        steps.play_until(t);
        // The volume changes after the beat ending at 200 ms has been played, so it applies from
        // there on. The comparison is exact, so beat_ps must divide 200 ms or the change would
        // never happen.
        if (t == 200 * pc::ps_per_ms) steps.set_volume(40);
        if (t == 400 * pc::ps_per_ms) steps.set_volume(100);
    }
}

struct Heard {
    std::vector<int16_t> frames;
    // All bits set means that nothing has been heard yet, as 0 is a valid first frame.
    uint64_t first_frame = ~0ull;
    std::vector<uint8_t> wav;
};

void listen(host::AudioMix& mix, Heard& heard) {
    // The listener keeps a reference to heard, which must outlive the mix. Only the first call
    // sets first_frame; later calls just append their samples.
    mix.set_listener([&heard](uint64_t first, std::span<const int16_t> frames) {
        if (heard.first_frame == ~0ull) heard.first_frame = first;
        heard.frames.insert(heard.frames.end(), frames.begin(), frames.end());
    });
}

TEST(MixingThread, MixesWhatTheMachinesThreadWouldMixSampleForSample) {
    test::TempDir dir;
    Heard here, there;
    {
        // The inner scope destroys the mix before its WAV file is read back below.
        host::AudioMix mix(dir.path() / "here.wav", stderr);
        listen(mix, here);
        play_a_run({[&](const pc::AudioBlock& b) { mix.add(b); }, [&](int64_t t) { mix.play_until(t); },
                    [&](uint32_t v) { mix.set_volume(v); }});
        mix.finish();
        EXPECT_TRUE(mix.complete());
    }
    {
        host::AudioMix mix(dir.path() / "there.wav", stderr);
        listen(mix, there);
        // Declared after the mix, the thread is destroyed before it, and the listener is already
        // in place when the thread starts.
        host::MixingThread thread(mix);
        play_a_run({[&](const pc::AudioBlock& b) { thread.add(b); }, [&](int64_t t) { thread.play_until(t); },
                    [&](uint32_t v) { thread.set_volume(v); }});
        // The thread is finished before the mix is asked whether it is complete, so the answer
        // covers everything handed over.
        thread.finish();
        EXPECT_TRUE(mix.complete());
    }
    here.wav = dir.read("here.wav");
    there.wav = dir.read("there.wav");
    // Two samples make a frame. This keeps two empty recordings from passing as equal, and stops
    // the test before the peaks below could index past the end.
    ASSERT_GT(here.frames.size(), 2u * host::mix_frames_in_ms(590));
    EXPECT_EQ(here.first_frame, 0u);
    EXPECT_EQ(there.first_frame, 0u);
    EXPECT_EQ(here.frames, there.frames);
    EXPECT_EQ(here.wav, there.wav);
    // The volume was heard: the same tone at 40% in the middle.
    const auto peak = [&](int from_ms, int to_ms) {
        int peak = 0;
        for (size_t i = 2 * host::mix_frames_in_ms(from_ms); i < 2 * host::mix_frames_in_ms(to_ms); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(here.frames[i])));
        }
        return peak;
    };
    // Both windows stay 50 ms clear of the volume changes and lie after the beep, so they hold the
    // music alone. With a full peak of 12000, the quiet one must be 4800 give or take 240.
    EXPECT_NEAR(peak(250, 350), 0.4 * peak(450, 550), 0.02 * peak(450, 550));
}

// Frame n carries n on the left and -n on the right.
std::vector<int16_t> numbered(uint32_t first, size_t frames) {
    // The casts wrap at 16 bits, so frame 40000 carries -25536 on the left. Numbers repeat every
    // 65536 frames, and readers must apply the same casts before comparing.
    std::vector<int16_t> out;
    for (size_t i = 0; i < frames; ++i) {
        out.push_back(static_cast<int16_t>(first + i));
        out.push_back(static_cast<int16_t>(-static_cast<int16_t>(first + i)));
    }
    return out;
}

TEST(AudioRing, EveryFrameComesOutInOrderAcrossTheWrapAndNoneIsWrittenOverUnread) {
    host::AudioRing ring(5);
    // The requested 5 frames are rounded up to 8, and the counts below use the real capacity.
    ASSERT_EQ(ring.capacity_frames(), 8u);
    uint32_t written = 0, read = 0;
    std::vector<int16_t> out(2 * 16);
    // Pieces of uneven sizes, so that writes and reads straddle the end of the samples at every offset.
    for (int round = 0; round < 200; ++round) {
        // Writes offer 1 to 6 frames and reads below ask for 1 to 4, so the ring tends to fill up
        // and some writes are accepted only in part.
        const size_t want = 1 + static_cast<size_t>(round * 7 % 6);
        const size_t room = ring.capacity_frames() - ring.frames_ready();
        const size_t put = ring.write(numbered(written, want));
        EXPECT_EQ(put, std::min(want, room)) << round;
        // Only the accepted frames are counted, so the next write starts again with the first one
        // that was refused.
        written += static_cast<uint32_t>(put);
        EXPECT_EQ(ring.frames_ready(), written - read);

        const size_t take = 1 + static_cast<size_t>(round * 5 % 4);
        // The span counts samples, two for each frame, while the result counts frames.
        const size_t got = ring.read(std::span<int16_t>(out).first(2 * take));
        EXPECT_EQ(got, std::min<size_t>(take, written - read)) << round;
        for (size_t i = 0; i < got; ++i) {
            ASSERT_EQ(out[2 * i], static_cast<int16_t>(read + i)) << round;
            ASSERT_EQ(out[2 * i + 1], static_cast<int16_t>(-static_cast<int16_t>(read + i))) << round;
        }
        read += static_cast<uint32_t>(got);
    }
    // More than 24 frames through a ring of 8 proves that it wrapped several times.
    EXPECT_GT(written, 3 * ring.capacity_frames());

    // Full, it takes nothing more until a frame is read.
    while (ring.write(numbered(written, 1)) == 1) ++written;
    EXPECT_EQ(ring.frames_ready(), ring.capacity_frames());
    EXPECT_EQ(ring.write(numbered(written, 3)), 0u);
    EXPECT_EQ(ring.read(std::span<int16_t>(out).first(2)), 1u);
    // The frame that comes out is the oldest unread one, which shows that the refused writes
    // overwrote nothing.
    EXPECT_EQ(out[0], static_cast<int16_t>(read));
}

// The machine's thread writing and the device's reading at once, the ring wrapping thousands of times.
TEST(AudioRing, AWriterAndAReaderOnTwoThreadsSeeTheSameFrames) {
    host::AudioRing ring(64);
    constexpr uint32_t total = 200'000;
    std::thread writer([&ring] {
        for (uint32_t sent = 0; sent < total;) {
            // Pieces run from 1 to 37 frames, cut to what is left at the end. When the ring takes
            // only part of one, the next piece is numbered from the first frame not sent.
            const size_t piece = std::min<size_t>(1 + sent % 37, total - sent);
            sent += static_cast<uint32_t>(ring.write(numbered(sent, piece)));
            if (ring.frames_ready() == ring.capacity_frames()) std::this_thread::yield();
        }
    });
    std::vector<int16_t> out(2 * 29);
    uint32_t received = 0;
    // The result is gathered in a flag because leaving the test early, as a fatal assertion would,
    // destroys a thread not yet joined and ends the whole program.
    bool in_order = true;
    while (received < total) {
        const size_t got = ring.read(out);
        for (size_t i = 0; i < got; ++i) {
            in_order = in_order && out[2 * i] == static_cast<int16_t>(received + i) &&
                       out[2 * i + 1] == static_cast<int16_t>(-static_cast<int16_t>(received + i));
        }
        received += static_cast<uint32_t>(got);
        // An empty ring means the reader is ahead, so it gives up its turn to let the writer run.
        if (got == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(in_order);
    // Having received the full total, the reader must find nothing left over, so no frame was
    // delivered twice.
    EXPECT_EQ(ring.frames_ready(), 0u);
}

}  // namespace
