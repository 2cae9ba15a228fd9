// The x-ray panel's cost per refresh while it is on: the snapshot the host
// face hands out, the panel drawn from it, and the picture composed beside
// it; on a PC in the show's mode with two pages drawn and a Sound Blaster 16
// playing a 44100 Hz stereo buffer. The goal is well under 1 ms for all three.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/quiet_host.h"
#include "display/modex_fill.h"
#include "display/modex_mode.h"
#include "host/xray/xray_view.h"
#include "pc/core/clock.h"
#include "pc/host_face.h"
#include "pc/machine.h"
#include "support/card_programming.h"

namespace {

struct ShowPc {
    bench::QuietHost host;
    pc::VirtualClock clock;
    pc::Machine machine{test::card_settings(pc::SoundBlasterModel::sound_blaster_16), clock, host};
    pc::Pc face{machine};

    ShowPc() {
        pc::Machine& m = machine;
        korvax::modex_set_mode(m, 1, 320);
        korvax::modex_set_double_buffer(240);
        for (uint16_t page : {uint16_t{0}, uint16_t{19200}}) {
            for (int i = 0; i < 40; ++i) {
                korvax::modex_fill_rect(m, static_cast<int16_t>(4 * i), static_cast<int16_t>(3 * i),
                                        static_cast<int16_t>(320 - 4 * i), static_cast<int16_t>(240 - 3 * i), page,
                                        static_cast<uint8_t>(16 + 5 * i));
            }
        }
        std::vector<uint8_t> buffer(3528);  // two 10 ms halves of 16-bit stereo at 44100 Hz
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 37);
        test::program_dma(m, 1, test::dma_buffer(m, buffer), static_cast<uint32_t>(buffer.size()));
        test::dsp_reset(m, 0x220);
        const uint16_t frames = 3528 / 4 / 2 - 1;
        test::dsp_write(m, 0x220, {0x41, 44100 >> 8, 44100 & 0xFF, 0xB6, 0x30, frames & 0xFF, frames >> 8});
        m.wait_until(m.now_ps() + 5 * pc::ps_per_ms);
    }

    // A refresh's worth of drawing: a box erased and filled on the hidden page, the start moved.
    void draw(int n) {
        korvax::modex_fill_rect(machine, 40, 30, 280, 210, korvax::modex_screen.hidden_page_offset,
                                static_cast<uint8_t>(n));
        machine.wait_until(machine.now_ps() + 16 * pc::ps_per_ms);
    }
};

void BM_XraySnapshot(benchmark::State& state) {
    ShowPc show;
    show.face.watch(true);
    pc::Snapshot snapshot;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        show.draw(++n);
        state.ResumeTiming();
        show.face.snapshot(snapshot);
        benchmark::DoNotOptimize(snapshot.video.cells.data());
    }
}
BENCHMARK(BM_XraySnapshot)->Unit(benchmark::kMicrosecond);

void BM_XrayPanel(benchmark::State& state) {
    ShowPc show;
    host::XrayView view(show.face, nullptr);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        show.draw(++n);
        state.ResumeTiming();
        view.refresh();
        benchmark::DoNotOptimize(view.panel_rgb().data());
    }
}
BENCHMARK(BM_XrayPanel)->Unit(benchmark::kMicrosecond);

void BM_XrayComposed(benchmark::State& state) {
    ShowPc show;
    host::XrayView view(show.face, nullptr);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        show.draw(++n);
        const pc::Frame picture = show.face.picture();
        state.ResumeTiming();
        view.refresh();
        benchmark::DoNotOptimize(view.compose(picture).rgb.data());
    }
}
BENCHMARK(BM_XrayComposed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
