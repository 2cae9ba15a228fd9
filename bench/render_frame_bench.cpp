// The renderer's cost per frame of the intro's own object, and what it
// allocates: the frame path is meant to allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "host/headless.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "vector/fill_recorder.h"
#include "vector/light.h"
#include "vector/object_file.h"
#include "vector/renderer.h"
#include "vector/transform.h"
#include "vector/trig_tables.h"

namespace {
std::atomic<long> allocations{0};

// Out of line, so that the compiler pairs the operator new below with the
// runtime's operator delete (which frees with free) and not with malloc.
[[gnu::noinline]] void* take_memory(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
}  // namespace

// Counts every allocation.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = take_memory(size)) return p;
    throw std::bad_alloc();
}

namespace {

void render_frame(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "korvax-bench-object";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KORVAX_OBJECT_FILE, folder / "KORVAX.001",
                               std::filesystem::copy_options::overwrite_existing);
    pc::MachineSettings settings;
    settings.dos_directory = folder;
    pc::VirtualClock clock;
    host::StreamHostLink link(stdin, stdout, stderr);
    pc::Machine m(settings, clock, link);
    korvax::load_object(m, "KORVAX.001");
    korvax::build_trig_tables();
    korvax::compute_face_normals();
    korvax::set_light();
    korvax::reset_current_box();

    long allocated = 0;
    for (auto _ : state) {
        korvax::angle_x = static_cast<int16_t>((korvax::angle_x + 10) % 360);
        korvax::angle_y = static_cast<int16_t>((korvax::angle_y + 9) % 360);
        korvax::fill_recorder::clear_fill_log();
        const long before = allocations.load();
        korvax::render_frame(m);
        allocated += allocations.load() - before;
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    korvax::release_object(m);
    std::filesystem::remove_all(folder);
}
BENCHMARK(render_frame);

}  // namespace

BENCHMARK_MAIN();
