/*
 * Runs korvax_main whole on an emulated machine and checks how sound starts, fails and is given
 * back. One test varies the setup answers, the files and the heap size to stop the start at
 * different points, and expects a final message, status 1 and the BIOS timer handler back in
 * place. The other lets a run without a sound card finish, samples the timer from a callback
 * scheduled inside it and compares that with the state after the return. Both take their time
 * settings from one function.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/entry.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "sound/timer_service.h"
#include "soundkit/sound_kit.h"
#include "support/data_files.h"
#include "support/dsmf_builder.h"
#include "support/korvax_object.h"
#include "support/sound_files.h"
#include "support/test_machine.h"
#include "vector/object_file.h"

namespace {

constexpr int64_t second = pc::ps_per_second;

pc::MachineSettings run_settings(uint32_t far_heap_bytes = pc::memory_map::default_far_heap_bytes) {
    pc::MachineSettings s;
    s.idle_escape_ps = 10 * second;
    s.time_limit_ps = 600 * second;
    s.far_heap_bytes = far_heap_bytes;
    return s;
}

// The far heap the object takes: a heap this much and 512 bytes larger runs out at the module.
uint32_t object_heap_bytes() {
    test::TestMachine t;
    test::put_korvax_object(t.dir);
    // The object's size is measured as the drop in free bytes on a separate machine, so the heap
    // given to the out-of-memory case follows the object when it grows or shrinks.
    const uint32_t before = t.machine.far_heap().total_free_bytes();
    korvax::load_object(t.machine, "KORVAX.001");
    const uint32_t used = before - t.machine.far_heap().total_free_bytes();
    korvax::release_object(t.machine);
    return used;
}

bool ends_with(const std::string& text, const std::string& end) {
    // The length check comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(SoundStart, FailuresBeforeTheShowPrintTheirLineAndEndWithStatusOne) {
    struct Case {
        const char* name;
        std::string input;
        // This is a plain function pointer, so a lambda stored here can't capture anything.
        void (*files)(const test::TempDir&);
        uint32_t far_heap_bytes;
        const char* last_line;
    };
    const auto all = [](const test::TempDir& d) { test::write_sound_files(d); };
    const Case cases[] = {
        // The machine's cards are a Sound Blaster 16 at 220h and a Gravis Ultrasound at 240h.
        {"a Gravis Ultrasound at 220h", "4\n1\n1\n1\n1\n", all, pc::memory_map::default_far_heap_bytes,
         "Error Initializing the Sound System.\n"},
        {"a Sound Blaster at 230h", "1\n2\n2\n1\n4\n", all, pc::memory_map::default_far_heap_bytes,
         "Error Initializing the Sound System.\n"},
        {"no KORVAX.003", "0\n", [](const test::TempDir& d) { d.write("KORVAX.005", tools::music::effect_bytes()); },
         pc::memory_map::default_far_heap_bytes, "File not found.\n"},
        {"no KORVAX.005", "0\n", [](const test::TempDir& d) { d.write("KORVAX.003", tools::music::module_bytes()); },
         pc::memory_map::default_far_heap_bytes, "File not found.\n"},
        {"KORVAX.003 is the effect", "0\n",
         [](const test::TempDir& d) {
             // The file exists and is intact but of the wrong kind, which has to be told apart
             // from a damaged module.
             d.write("KORVAX.003", tools::music::effect_bytes());
             d.write("KORVAX.005", tools::music::effect_bytes());
         },
         pc::memory_map::default_far_heap_bytes, "Invalid file format.\n"},
        {"KORVAX.003 cut short", "0\n",
         [](const test::TempDir& d) {
             // The first half keeps the start of the file, so the format is still recognised and
             // the missing rest is reported as damage.
             std::vector<uint8_t> module = tools::music::module_bytes();
             module.resize(module.size() / 2);
             d.write("KORVAX.003", module);
             d.write("KORVAX.005", tools::music::effect_bytes());
         },
         pc::memory_map::default_far_heap_bytes, "File damaged.\n"},
        {"a far heap too small for the module", "0\n", all, object_heap_bytes() + 512, "Not enough system memory.\n"},
        {"a module too big for the Gravis Ultrasound's 1 MiB", "4\n3\n5\n2\n0\n",
         [](const test::TempDir& d) {
             test::Module module;
             // Seventeen samples of 65000 bytes make 1105000, above the 1048576 of 1 MiB, while
             // sixteen would make 1040000 and still fit.
             for (int i = 0; i < 17; ++i) module.instruments.push_back({.data = std::vector<int8_t>(65000, 1)});
             d.write("KORVAX.003", module.dsmf());
             d.write("KORVAX.005", tools::music::effect_bytes());
         },
         pc::memory_map::default_far_heap_bytes, "Not enough card memory.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMachine t(c.input, run_settings(c.far_heap_bytes));
        pc::Machine& m = t.machine;
        test::put_korvax_object(t.dir);
        c.files(t.dir);
        EXPECT_EQ(korvax::korvax_main(m), 1);
        // The leading prompt character shows that the message comes straight after the last setup
        // question, with no other output between.
        EXPECT_TRUE(ends_with(t.host.output, std::string(">") + c.last_line)) << t.host.output;
        EXPECT_EQ(soundkit::sound_kit_memory_type(m), 0);  // shut down, or never started
        EXPECT_EQ(pc::dos_get_vector(m, 8), pc::Bios::timer_handler_address);
        EXPECT_TRUE(m.dos().written_file("SOUND.CFG").has_value());  // only the normal end removes it
    }
}

TEST(SoundStart, TheTimerRunsAt70HzFromTheStartToTheShutdown) {
    test::TestMachine t("0\n", run_settings());
    pc::Machine& m = t.machine;
    test::put_data_files(t.dir);
    uint32_t period_during = 0;
    pc::FarPtr vector_during;
    uint16_t memory_type_during = 0;
    // The callback runs while korvax_main is still busy and stores into locals by reference. If it
    // never ran, their zeros would fail the checks below.
    m.at(5 * second, [&] {
        period_during = m.pit().period(0);
        // Interrupt 8's vector is the four-byte far pointer at 0000:0020, read here straight from
        // memory.
        vector_during = m.memory().read_far(pc::FarPtr(0, 8 * 4));
        memory_type_during = soundkit::sound_kit_memory_type(m);
    });
    EXPECT_EQ(korvax::korvax_main(m), 0);
    // The timer's input clock of 1193182 Hz divided by 17045 is about 70.002 Hz.
    EXPECT_EQ(period_during, 17045u);
    EXPECT_EQ(vector_during, m.code().address_of("timer_interrupt"));
    // Choosing no sound still starts the kit: it reports 2 during the run and 0 once shut down.
    EXPECT_EQ(memory_type_during, 2);
    // Everything is given back: the vector, the timer's rate, the kit, the module and the effect.
    EXPECT_EQ(pc::dos_get_vector(m, 8), pc::Bios::timer_handler_address);
    // The full 16-bit count of 65536 is the BIOS rate, about 18.2 Hz.
    EXPECT_EQ(m.pit().period(0), 65536u);
    EXPECT_EQ(korvax::timer_service_state(m).timer_installed, 0);
    EXPECT_EQ(soundkit::sound_kit_memory_type(m), 0);
    EXPECT_EQ(m.far_heap().blocks_in_use(), 0u);
}

}  // namespace
