// Seconds of 16-channel, 44.1 kHz stereo music mixed per CPU second, with
// linear interpolation: the kit's engine on a module converted by mod2dsmf,
// and libxmp on the ProTracker module it came from.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <cmath>
#include <utility>
#include <vector>

#include "bench/busy_module.h"
#include "soundkit/engine.h"
#include "support/dsmf_builder.h"
#include "support/test_machine.h"
#include "tools/mod_convert.h"

namespace {

constexpr int rate_hz = 44100;
constexpr int block_frames = 1024;
// In whole blocks this is 441000 / 1024 = 430, about 9.98 seconds of music. Both benchmarks use
// the same count, so their rates compare directly.
constexpr int seconds_per_run = 10;

// Sixteen channels, every one sounding all the time.
const std::vector<uint8_t>& busy_mod() {
    // Built on the first call and then shared, so both players get the same notes. Four patterns
    // last 30.72 seconds, longer than one run.
    static const std::vector<uint8_t> bytes = bench::busy_mod(16, 4);
    return bytes;
}

void BM_KitEngine(benchmark::State& state) {
    // Conversion and placement in the machine's memory happen once, before the timed loop; only
    // playing is measured.
    const auto converted = korvax::mod_convert::convert(busy_mod(), {});
    test::TestMachine t;
    const pc::FarPtr module = test::place_module(t.machine, converted.module);
    soundkit::FarMemorySamples samples(t.machine.memory());
    soundkit::Engine engine(t.machine.memory(), samples, rate_hz);
    // Two values per frame, left and right. The engine mixes into 32 bits and write_output then
    // makes 16-bit samples; both steps are timed, since libxmp also delivers finished 16-bit
    // output.
    std::vector<int32_t> accumulator(2 * block_frames);
    std::vector<int16_t> out(2 * block_frames);
    for (auto _ : state) {
        engine.play_music(module);
        for (int b = 0; b < seconds_per_run * rate_hz / block_frames; ++b) {
            engine.render(accumulator);
            soundkit::write_output<soundkit::Signed16Stereo>(accumulator, out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Music seconds divided by the CPU time of the loop: 100 iterations in 2 CPU seconds would
    // show 500.
    state.counters["music_s_per_cpu_s"] = benchmark::Counter(
        static_cast<double>(seconds_per_run) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Libxmp(benchmark::State& state) {
    const std::vector<uint8_t>& mod = busy_mod();
    xmp_context context = xmp_create_context();
    xmp_load_module_from_memory(context, mod.data(), static_cast<long>(mod.size()));
    std::vector<int16_t> out(2 * block_frames);
    for (auto _ : state) {
        // Format 0 is libxmp's default of signed 16-bit stereo, which matches the buffer.
        xmp_start_player(context, rate_hz, 0);
        // libxmp accepts these two settings only while the player is running, so they follow
        // xmp_start_player and are repeated in each iteration.
        xmp_set_player(context, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        for (int b = 0; b < seconds_per_run * rate_hz / block_frames; ++b) {
            // The size is in bytes: 2048 samples are 4096 bytes, the same 1024 frames as the kit's
            // block. The final 0 turns off loop checking.
            xmp_play_buffer(context, out.data(), static_cast<int>(out.size() * sizeof(int16_t)), 0);
        }
        benchmark::DoNotOptimize(out.data());
        xmp_end_player(context);
    }
    state.counters["music_s_per_cpu_s"] = benchmark::Counter(
        static_cast<double>(seconds_per_run) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    xmp_release_module(context);
    xmp_free_context(context);
}

BENCHMARK(BM_KitEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxmp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
