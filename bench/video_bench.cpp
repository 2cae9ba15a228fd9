// A video frame's own cost before the encoder: the sharp scaling of each mode's picture to the default 1440 x 1080.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/video/video_scaler.h"

namespace {

void BM_SharpScaleTo1440x1080(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 31);
    std::vector<uint8_t> frame(1440 * 1080 * 3);
    host::SharpScaler scaler;
    for (auto _ : state) {
        scaler.scale(picture.data(), width, height, frame.data(), 1440, 1080, 1440 * 3);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SharpScaleTo1440x1080)->Args({320, 240})->Args({320, 200})->Args({720, 400});

}  // namespace

BENCHMARK_MAIN();
