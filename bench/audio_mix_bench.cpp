// The host's mix: one second of a card and the speaker, resampled to the mix's rate
// and summed, handed over on the machine's 4 ms beat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "host/audio/audio_mixer.h"
#include "pc/core/clock.h"

namespace {

// Every channel carries the same sample. The 0.05 radian step is per frame, so the pitch rises
// with the rate.
std::vector<uint8_t> tone(const pc::AudioFormat& format, double seconds) {
    // A fractional rate is cut to whole frames: 1193182 / 25 Hz for one second gives 47727.
    const auto frames = static_cast<size_t>(seconds * format.rate.hz());
    std::vector<uint8_t> bytes;
    for (size_t n = 0; n < frames; ++n) {
        const auto v = static_cast<int16_t>(12000 * std::sin(0.05 * static_cast<double>(n)));
        for (int c = 0; c < format.channels; ++c) {
            if (format.encoding == pc::SampleEncoding::unsigned8) {
                // Peaks of 12000 either way become 46 either side of the midpoint, so bytes run
                // from 82 to 174.
                bytes.push_back(static_cast<uint8_t>(v / 256 + 128));
            } else {
                bytes.push_back(static_cast<uint8_t>(v));
                bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
            }
        }
    }
    return bytes;
}

// state.range(0): the card's rate in Hz.
void BM_MixOneSecond(benchmark::State& state) {
    const pc::AudioFormat card{{static_cast<uint64_t>(state.range(0)), 1}, 2, pc::SampleEncoding::signed16};
    const pc::AudioFormat speaker{{1'193'182, 25}, 1, pc::SampleEncoding::signed16};
    const std::vector<uint8_t> music = tone(card, 1.0);
    const std::vector<uint8_t> beep = tone(speaker, 1.0);
    constexpr int64_t beat_ps = 4 * pc::ps_per_ms;
    size_t frames = 0;
    for (auto _ : state) {
        // A new mixer per iteration lets `t` start over; two interleaved samples make one counted
        // frame.
        host::AudioMixer mixer([&frames](std::span<const int16_t> f) { frames += f.size() / 2; });
        for (int64_t t = beat_ps; t <= pc::ps_per_second; t += beat_ps) {
            for (const auto& [format, bytes, source] : {std::tuple{card, &music, pc::AudioSource::sound_blaster},
                                                        std::tuple{speaker, &beep, pc::AudioSource::speaker}}) {
                // Both ends are truncated from absolute time, so one beat's end is the next one's
                // start and no frame is lost or repeated. At 22050 Hz a beat is 88.2 frames: four
                // blocks of 88, then one of 89.
                const uint64_t from = static_cast<uint64_t>(format.rate.hz() * static_cast<double>(t - beat_ps) / 1e12);
                const uint64_t to = static_cast<uint64_t>(format.rate.hz() * static_cast<double>(t) / 1e12);
                const size_t frame = format.bytes_per_frame();
                pc::AudioBlock block{source, format, 0, from, {}};
                // The last beat ends at one second, where the truncation matches the one in
                // tone(), so the slice stays inside the buffer.
                block.bytes = std::span<const uint8_t>(*bytes).subspan(from * frame, (to - from) * frame);
                mixer.add(block);
            }
            mixer.play_until(t);
        }
        mixer.finish();
    }
    state.counters["output_frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixOneSecond)->Arg(8000)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
