// The renderer's cost per frame of the intro's own object, drawn by the
// display's fillers on the hidden page of the show's mode and flipped, and
// what it allocates: the frame path is meant to allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "common/stream_host_link.h"
#include "display/modex_mode.h"
#include "pc/core/clock.h"
#include "pc/machine.h"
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
    common::StreamHostLink link(stdin, stdout, stderr);
    pc::Machine m(settings, clock, link);
    korvax::load_object(m, "KORVAX.001");
    korvax::build_trig_tables();
    korvax::compute_face_normals();
    korvax::set_light();
    korvax::previous_box = korvax::clear_box = korvax::full_screen_box;
    korvax::reset_current_box();
    korvax::modex_set_mode(m, 1, 320);
    korvax::modex_set_double_buffer(240);

    long allocated = 0;
    for (auto _ : state) {
        korvax::angle_x = static_cast<int16_t>((korvax::angle_x + 10) % 360);
        korvax::angle_y = static_cast<int16_t>((korvax::angle_y + 9) % 360);
        const long before = allocations.load();
        korvax::render_frame(m);
        korvax::modex_flip_page(m, 0, 0);
        allocated += allocations.load() - before;
    }
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    korvax::release_object(m);
    std::filesystem::remove_all(folder);
}
BENCHMARK(render_frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
