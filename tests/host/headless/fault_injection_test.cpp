// Whole headless runs of the program in which one far-heap allocation, or one
// file operation, fails: the Nth, for every N a run has (for file operations,
// every N up to 200 and a spread of 200 more past that). Whatever fails, the
// run ends with the program's own status and message, the timer's vector and
// the PIT are given back as they were, every file is closed, and nothing
// beside the DOS folder is touched. The sweeps are split into shards that
// ctest runs side by side; each run is on the virtual clock, without frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "host/base/run_program.h"
#include "pc/chips/keyboard.h"
#include "pc/chips/pit.h"
#include "pc/dos/dos.h"
#include "support/data_files.h"
#include "support/headless_settings.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
constexpr int64_t second = pc::ps_per_second;
constexpr int shards = 8;

enum class Fault { far_heap, file };

// The dialog's answers for each card as the machine fits it, at 44100 Hz: the
// Sound Blaster 16 at 220h, IRQ 5, DMA 1, which plays the program's own copy
// of the sounds, and the Gravis Ultrasound at 240h, IRQ 11, DMA 3, which takes
// them into its own memory.
enum class Card { sound_blaster, ultrasound };
const char* answers(Card card) { return card == Card::sound_blaster ? "3\n1\n2\n1\n7\n" : "4\n3\n5\n2\n7\n"; }

// The data files, made once and copied into each run's folder.
const test::TempDir& data_files() {
    static const test::TempDir* made = [] {
        auto* dir = new test::TempDir;
        test::put_data_files(*dir);
        return dir;
    }();
    return *made;
}

struct RunResult {
    int status = 0;
    std::string output;
    uint64_t allocations = 0;
    uint64_t file_operations = 0;
};

// One whole run, the Nth operation of the kind failing (0: none); a key ends
// the show at once and Escape the final screen. The run's DOS folder sits in
// a folder of its own beside a file that must stay as it is.
RunResult run_failing(Card card, Fault fault, uint64_t nth) {
    test::TempDir around;
    const fs::path dos = around.path() / "dos";
    fs::create_directory(dos);
    for (const auto& entry : fs::directory_iterator(data_files().path())) {
        fs::copy_file(entry.path(), dos / entry.path().filename());
    }
    around.write("beside.txt", "untouched");

    test::TestHost host(answers(card));
    pc::VirtualClock clock;
    pc::MachineSettings settings = test::headless_settings();
    settings.dos_directory = dos;
    pc::Machine m(settings, clock, host);
    m.keyboard().type_at(second, pc::key_words::space);
    m.keyboard().type_at(2 * second, pc::key_words::escape);
    const pc::FarPtr timer_vector = m.dos().get_vector(8);
    const uint32_t timer_period = m.pit().period(0);
    if (fault == Fault::far_heap) m.far_heap().fail_allocation(nth);
    if (fault == Fault::file) m.dos().fail_file_operation(nth);

    RunResult result;
    pc::Pc face(m);
    result.status = host::run_program(face, korvax::korvax_main, stderr);
    result.output = host.output;
    result.allocations = m.far_heap().allocations();
    result.file_operations = m.dos().file_operations();

    const std::string what = (fault == Fault::far_heap ? "allocation " : "file operation ") + std::to_string(nth);
    EXPECT_TRUE(result.status == 0 || result.status == 1) << what << " ended with status " << result.status;
    // A failure is said after the last question of the dialog, not left at its prompt.
    EXPECT_TRUE(result.status == 0 || (!result.output.empty() && result.output.back() != '>'))
        << what << ": a failure without its message: " << result.output;
    EXPECT_EQ(m.dos().get_vector(8), timer_vector) << what;
    EXPECT_EQ(m.pit().period(0), timer_period) << what;
    EXPECT_EQ(m.dos().open_handle_count(), 0) << what;
    EXPECT_EQ(around.read("beside.txt"), std::vector<uint8_t>({'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'})) << what;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(around.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"beside.txt", "dos"})) << what;
    return result;
}

// What a run with no fault does: the counts that the sweeps cover.
const RunResult& clean_run(Card card) {
    static const RunResult sound_blaster = run_failing(Card::sound_blaster, Fault::far_heap, 0);
    static const RunResult ultrasound = run_failing(Card::ultrasound, Fault::far_heap, 0);
    return card == Card::sound_blaster ? sound_blaster : ultrasound;
}

// Every N up to 200, then 200 spread evenly over the rest.
std::vector<uint64_t> numbers_to_fail(uint64_t count) {
    std::vector<uint64_t> numbers;
    for (uint64_t n = 1; n <= std::min<uint64_t>(count, 200); ++n) numbers.push_back(n);
    if (count > 200) {
        const uint64_t rest = count - 200;
        for (uint64_t i = 1; i <= std::min<uint64_t>(rest, 200); ++i) numbers.push_back(200 + i * rest / 200);
    }
    return numbers;
}

using Sweep = std::tuple<Card, Fault, int>;
class FaultInjection : public testing::TestWithParam<Sweep> {};

TEST_P(FaultInjection, EveryFailureEndsTheRunAsTheProgramSays) {
    const auto [card, fault, shard] = GetParam();
    const RunResult& clean = clean_run(card);
    ASSERT_EQ(clean.status, 0) << clean.output;
    const uint64_t count = fault == Fault::far_heap ? clean.allocations : clean.file_operations;
    ASSERT_GT(count, 0u);
    const std::vector<uint64_t> numbers = numbers_to_fail(count);
    for (size_t i = static_cast<size_t>(shard); i < numbers.size(); i += shards) {
        const RunResult failed = run_failing(card, fault, numbers[i]);
        // The first of either kind is the object's file or its memory: the program cannot go on.
        if (numbers[i] == 1) {
            EXPECT_EQ(failed.status, 1) << failed.output;
        }
    }
}

std::string sweep_name(const testing::TestParamInfo<Sweep>& info) {
    const auto [card, fault, shard] = info.param;
    return std::string(card == Card::sound_blaster ? "SoundBlaster" : "Ultrasound") +
           (fault == Fault::far_heap ? "FarHeapAllocation" : "FileOperation") + "Shard" + std::to_string(shard);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FaultInjection,
                         testing::Combine(testing::Values(Card::sound_blaster, Card::ultrasound),
                                          testing::Values(Fault::far_heap, Fault::file), testing::Range(0, shards)),
                         sweep_name);

}  // namespace
