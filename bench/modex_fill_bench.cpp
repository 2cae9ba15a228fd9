// The display's drawing routines as the show uses them every frame: the
// erase rectangle, the faces' triangles, the two rules and a line of text.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string_view>
#include <vector>

#include "bench/quiet_host.h"
#include "display/modex_fill.h"
#include "display/modex_line.h"
#include "display/modex_mode.h"
#include "display/modex_text.h"
#include "pc/core/clock.h"
#include "pc/machine.h"

namespace {

// Mode 1 with two pages, drawing on the hidden one as the show does.
struct Screen {
    Screen() {
        korvax::modex_text_init(machine);
        korvax::modex_set_mode(machine, 1, 320);
        korvax::modex_set_double_buffer(240);
    }
    uint16_t page() const { return korvax::modex_screen.hidden_page_offset; }
    // Port accesses one call of `draw` makes.
    template <typename Draw>
    size_t port_accesses(Draw draw) {
        machine.clear_io_trace();
        machine.set_io_trace(true);
        draw();
        machine.set_io_trace(false);
        return machine.io_trace().size();
    }

    bench::QuietHost host;
    pc::VirtualClock clock;
    pc::Machine machine{pc::MachineSettings{}, clock, host};
};

void BM_FillRect(benchmark::State& state) {
    Screen s;
    const auto width = static_cast<int16_t>(state.range(0));
    const auto height = static_cast<int16_t>(state.range(1));
    auto draw = [&] { korvax::modex_fill_rect(s.machine, 1, 0, static_cast<int16_t>(1 + width), height, s.page(), 0); };
    state.counters["ports"] = static_cast<double>(s.port_accesses(draw));
    for (auto _ : state) draw();
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(width) * height * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillRect)->Args({101, 101})->Args({319, 240});  // the object's erase box; the whole page

// One triangle of about the given height, across planes and byte bounds.
void BM_FillTriangle(benchmark::State& state) {
    Screen s;
    const auto h = static_cast<int16_t>(state.range(0));
    auto draw = [&] {
        korvax::modex_fill_triangle(s.machine, 61, 5, static_cast<int16_t>(61 + h), static_cast<int16_t>(5 + h / 3),
                                    static_cast<int16_t>(63 + h / 4), static_cast<int16_t>(5 + h), 9, s.page());
    };
    state.counters["ports"] = static_cast<double>(s.port_accesses(draw));
    for (auto _ : state) draw();
}
BENCHMARK(BM_FillTriangle)->Arg(8)->Arg(40)->Arg(200);

// A frame's worth of faces: 100 fans of two triangles in the middle of the page.
void BM_FillFaces(benchmark::State& state) {
    Screen s;
    std::mt19937 random(1);
    std::uniform_int_distribution<int> centre(110, 210), size(6, 40);
    std::vector<std::array<int16_t, 8>> faces;
    for (int i = 0; i < 100; ++i) {
        const int cx = centre(random), cy = centre(random) - 40, r = size(random);
        faces.push_back({static_cast<int16_t>(cx - r), static_cast<int16_t>(cy - r / 2),
                         static_cast<int16_t>(cx + r / 2), static_cast<int16_t>(cy - r), static_cast<int16_t>(cx + r),
                         static_cast<int16_t>(cy + r / 3), static_cast<int16_t>(cx - r / 3),
                         static_cast<int16_t>(cy + r)});
    }
    auto draw = [&] {
        for (const auto& f : faces) {
            korvax::modex_fill_triangle(s.machine, f[0], f[1], f[2], f[3], f[4], f[5], 40, s.page());
            korvax::modex_fill_triangle(s.machine, f[0], f[1], f[4], f[5], f[6], f[7], 41, s.page());
        }
    };
    state.counters["ports"] = static_cast<double>(s.port_accesses(draw));
    for (auto _ : state) draw();
}
BENCHMARK(BM_FillFaces)->Unit(benchmark::kMicrosecond);

void BM_RuleLine(benchmark::State& state) {
    Screen s;
    for (auto _ : state) korvax::modex_line(s.machine, 0, 30, 319, 30, 1, s.page());
}
BENCHMARK(BM_RuleLine);

void BM_MessageText(benchmark::State& state) {
    Screen s;
    korvax::modex_select_font(1);
    auto draw = [&] {
        korvax::modex_printf(s.machine, 1, 10, s.page(), 7, "%s", "A message of forty-one characters, here.");
    };
    state.counters["ports"] = static_cast<double>(s.port_accesses(draw));
    for (auto _ : state) draw();
}
BENCHMARK(BM_MessageText);

}  // namespace

BENCHMARK_MAIN();
