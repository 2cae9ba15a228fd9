#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pc/dos/dos.h"
#include "soundkit/kit.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"
#include "support/fake_card.h"
#include "support/test_machine.h"

namespace test {

// How the sound kit stands when a loader runs.
enum class KitState {
    no_sound,     // started with card type 0: memory type 2
    host_memory,  // a card that plays from the program's copy: memory type 1
    not_started,
};

inline pc::MachineSettings heap_of(uint32_t far_heap_bytes) {
    pc::MachineSettings s;
    s.far_heap_bytes = far_heap_bytes;
    return s;
}

// A machine ready for a loader, remembering what was free before it ran.
struct LoaderBench {
    explicit LoaderBench(KitState kit = KitState::no_sound, pc::MachineSettings settings = {}, int card_room = 1 << 30)
        : t({}, std::move(settings)), m(t.machine) {
        if (kit == KitState::no_sound) {
            const pc::FarPtr setup = m.program_data("test setup", soundkit::setup_record::size_bytes);
            EXPECT_EQ(soundkit::sound_kit_init(m, setup), 0);
        } else if (kit == KitState::host_memory) {
            card = start_fake_card(m, soundkit::MemoryType::host, card_room);
        }
        free_bytes = m.far_heap().free_bytes();
        total_free_bytes = m.far_heap().total_free_bytes();
    }

    size_t samples_in_kit() { return m.library<soundkit::Kit>().samples_held(); }

    // After a failed load, or a load and its release: all as it was.
    void expect_all_released() {
        EXPECT_EQ(m.far_heap().free_bytes(), free_bytes);
        EXPECT_EQ(m.far_heap().total_free_bytes(), total_free_bytes);
        EXPECT_EQ(m.far_heap().blocks_in_use(), 0u);
        EXPECT_EQ(m.dos().open_handle_count(), 0);  // the file was closed
        EXPECT_EQ(samples_in_kit(), 0u);
    }

    std::vector<uint8_t> bytes_at(pc::FarPtr p, size_t count) {
        std::vector<uint8_t> out(count);
        m.memory().read_block(p, out);
        return out;
    }

    TestMachine t;
    pc::Machine& m;
    std::shared_ptr<FakeCard::Log> card;
    uint32_t free_bytes = 0;
    uint32_t total_free_bytes = 0;
};

}  // namespace test
