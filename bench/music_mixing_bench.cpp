// Seconds of 16-channel, 44.1 kHz stereo music mixed per CPU second, with
// linear interpolation: the kit's engine on a module converted by mod2dsmf,
// and libxmp on the ProTracker module it came from.
#include <benchmark/benchmark.h>
#include <xmp.h>

#include <cmath>
#include <utility>
#include <vector>

#include "soundkit/engine.h"
#include "support/dsmf_builder.h"
#include "support/mod_builder.h"
#include "support/test_machine.h"
#include "tools/mod_convert.h"

namespace {

constexpr int rate_hz = 44100;
constexpr int block_frames = 1024;
constexpr int seconds_per_run = 10;

// Sixteen channels, every one sounding all the time: looped instruments,
// new notes every few rows, and the per-tick effects a real module has.
const std::vector<uint8_t>& busy_mod() {
    static const std::vector<uint8_t> bytes = [] {
        test::Mod mod;
        for (int s = 0; s < 8; ++s) {
            std::vector<int8_t> wave(2000 + 700 * static_cast<size_t>(s));
            for (size_t i = 0; i < wave.size(); ++i) {
                wave[i] = static_cast<int8_t>(90 * std::sin(i * (0.05 + 0.013 * s)) + 20 * std::sin(i * 0.31));
            }
            const auto length = static_cast<uint32_t>(wave.size());
            mod.samples.push_back(
                {.data = wave, .volume = 48, .loop_start = length / 4 * 2, .loop_length = length / 2});
        }
        const char* notes[] = {"C-1", "E-1", "G-1", "C-2", "D-2", "E-2", "G-2", "A-2", "C-3", "D-3", "E-3", "G-3"};
        using soundkit::Effect;
        const std::pair<Effect, uint8_t> effects[] = {{Effect::vibrato, 0x46},      {Effect::arpeggio, 0x37},
                                                      {Effect::volume_slide, 0x01}, {Effect::arpeggio, 0},
                                                      {Effect::tremolo, 0x34},      {Effect::portamento_up, 0x01}};
        mod.patterns.assign(4, {});
        for (int p = 0; p < 4; ++p) {
            for (int row = 0; row < 64; ++row) {
                for (int c = 0; c < 16; ++c) {
                    test::ModCell cell;
                    cell.row = row;
                    cell.channel = c;
                    if ((row + c) % 8 == 0) {
                        cell.note = notes[(row / 8 + c * 5 + p) % 12];
                        cell.sample = static_cast<uint8_t>(1 + (c + p) % 8);
                    }
                    const auto& effect = effects[static_cast<size_t>((row / 4 + c) % 6)];
                    cell.command = effect.first;
                    cell.parameter = effect.second;
                    mod.patterns[static_cast<size_t>(p)].push_back(cell);
                }
            }
        }
        mod.orders = {0, 1, 2, 3};
        mod.channels = 16;
        return mod.bytes();
    }();
    return bytes;
}

void BM_KitEngine(benchmark::State& state) {
    const auto converted = korvax::mod_convert::convert(busy_mod(), {});
    test::TestMachine t;
    const pc::FarPtr module = test::place_module(t.machine, converted.module);
    soundkit::FarMemorySamples samples(t.machine.memory());
    soundkit::Engine engine(t.machine.memory(), samples, rate_hz);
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
    state.counters["music_s_per_cpu_s"] = benchmark::Counter(
        static_cast<double>(seconds_per_run) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Libxmp(benchmark::State& state) {
    const std::vector<uint8_t>& mod = busy_mod();
    xmp_context context = xmp_create_context();
    xmp_load_module_from_memory(context, mod.data(), static_cast<long>(mod.size()));
    std::vector<int16_t> out(2 * block_frames);
    for (auto _ : state) {
        xmp_start_player(context, rate_hz, 0);
        xmp_set_player(context, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        for (int b = 0; b < seconds_per_run * rate_hz / block_frames; ++b) {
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
