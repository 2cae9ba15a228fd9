// The VGA's hot paths: host writes into the window (every drawing routine)
// and the scan-out at each retrace.
#include <benchmark/benchmark.h>

#include "bench/quiet_host.h"
#include "pc/core/clock.h"
#include "pc/machine.h"
#include "pc/services.h"
#include "pc/vga/vga.h"

namespace {

// The machine is built from the clock and the host, so it must stay declared after them; it is
// also destroyed before them.
struct Bench {
    bench::QuietHost host;
    pc::VirtualClock clock;
    pc::Machine machine{pc::MachineSettings{}, clock, host};
};

// Starts from BIOS mode 13h and turns off chain-4 addressing. Each word written carries the
// register index in its low byte and the value in its high byte, so 0x0604 puts 06 into sequencer
// register 4.
void unchained(pc::Machine& m) {
    pc::bios_set_video_mode(m, 0x13);
    m.outpw(0x3C4, 0x0604);
    m.outpw(0x3D4, 0x0014);
    m.outpw(0x3D4, 0xE317);
}

void BM_UnchainedByteWrites(benchmark::State& state) {
    Bench b;
    unchained(b.machine);
    // The plane mask 05 selects planes 0 and 2, so each byte written below goes to both.
    b.machine.outpw(0x3C4, 0x0502);  // two planes
    pc::Memory& memory = b.machine.memory();
    uint16_t offset = 0;
    for (auto _ : state) {
        memory.write8(pc::FarPtr(0xA000, offset), static_cast<uint8_t>(offset));
        // An odd step visits all 65536 offsets before one repeats; the cast wraps at the end of
        // the window.
        offset = static_cast<uint16_t>(offset + 7);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnchainedByteWrites);

void BM_Chain4ByteWrites(benchmark::State& state) {
    Bench b;
    pc::bios_set_video_mode(b.machine, 0x13);
    pc::Memory& memory = b.machine.memory();
    uint16_t offset = 0;
    for (auto _ : state) {
        memory.write8(pc::FarPtr(0xA000, offset), static_cast<uint8_t>(offset));
        // In chain-4 the low two address bits choose the plane, so a step of 7 changes plane on
        // every write.
        offset = static_cast<uint16_t>(offset + 7);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Chain4ByteWrites);

void BM_ClearAllPlanes(benchmark::State& state) {
    Bench b;
    unchained(b.machine);
    for (auto _ : state) b.machine.memory().fill(pc::FarPtr(0xA000, 0), 0, 0x10000);
    // Counts the 64 KiB the host writes, not the larger total stored across the planes.
    state.SetBytesProcessed(state.iterations() * 0x10000);
}
BENCHMARK(BM_ClearAllPlanes);

void BM_ScanOut(benchmark::State& state) {
    Bench b;
    pc::bios_set_video_mode(b.machine, static_cast<uint8_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(b.machine.vga().picture());
}
// Mode 13h is 256-colour graphics and mode 03h is 80-column text, so both kinds of scan-out are
// measured.
BENCHMARK(BM_ScanOut)->Arg(0x13)->Arg(0x03)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
