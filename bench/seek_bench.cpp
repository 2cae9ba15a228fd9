// What a seek costs: the window's run to the moment sought, unseen (a paced
// clock run unpaced there, the sound cards played but their sound let go, no
// frame built) until the picture at that moment is in hand, against a
// headless run to the same moment with no outputs at all. The whole intro on
// a Sound Blaster 16 from the data files of the build, to 30 s and 90 s.
// The goal: the seek at most 1.1 times the headless run.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/entry.h"
#include "host/base/run_clock.h"
#include "pc/core/audio.h"
#include "pc/core/fault.h"
#include "pc/host_face.h"

namespace {

// The dialog answered for a Sound Blaster 16 at 220h, IRQ 5, DMA 1, 44100 Hz; nothing shown.
class BenchHost final : public pc::HostLink {
public:
    explicit BenchHost(bool listens) : listens_(listens) {}
    void console_write(std::string_view) override {}
    int console_read() override { return next_ < answers_.size() ? answers_[next_++] : -1; }
    void diagnostic(std::string_view) override {}
    bool wants_audio() const override { return listens_; }
    void audio(const pc::AudioBlock&) override {}

private:
    std::string answers_ = "3\n1\n2\n1\n7\n";
    size_t next_ = 0;
    bool listens_;
};

pc::MachineSettings settings() {
    pc::MachineSettings s;
    s.dos_directory = KORVAX_DATA_DIR;
    s.start_time = {1995, 9, 1, 20, 0, 0};
    return s;
}

struct Reached {};

// Runs the intro to `target_ps` and stops there; `seek`: as the window's seek does it.
void run_to(int64_t target_ps, bool seek) {
    BenchHost host(seek);
    pc::VirtualClock virtual_clock;
    host::RunClock run_clock(virtual_clock);
    pc::Pc pc(settings(), run_clock, host);
    if (seek) {
        pc.picture_at(target_ps, [](const pc::Frame& shown) {
            benchmark::DoNotOptimize(shown.rgb.data());
            throw Reached{};
        });
    } else {
        pc.at(target_ps, [] { throw Reached{}; });
    }
    try {
        pc.run(korvax::korvax_main);
    } catch (const Reached&) {
    }
}

void BM_HeadlessRunTo(benchmark::State& state) {
    for (auto _ : state) run_to(state.range(0) * pc::ps_per_second, false);
}
BENCHMARK(BM_HeadlessRunTo)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond);

void BM_SeekTo(benchmark::State& state) {
    for (auto _ : state) run_to(state.range(0) * pc::ps_per_second, true);
}
BENCHMARK(BM_SeekTo)->Arg(30)->Arg(90)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
