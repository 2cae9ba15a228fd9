#include "tools/sound/interim_sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sound/module_loader.h"
#include "sound/sample_loader.h"
#include "soundkit/records.h"
#include "support/loader_bench.h"

namespace {

using pc::FarPtr;
using Bytes = std::vector<uint8_t>;
namespace pb = soundkit::pattern_block;

int run(const std::string& arguments) {
    const int status = std::system((std::string("'") + KORVAX_INTERIM_SOUND + "' " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InterimSound, TheToolWritesTheSameBytesOnEveryRun) {
    test::TempDir dir;
    const std::string a = (dir.path() / "A.003").string();
    const std::string b = (dir.path() / "B.005").string();
    ASSERT_EQ(run("'" + a + "' '" + b + "'"), 0);
    EXPECT_EQ(dir.read("A.003"), tools::interim::module_bytes());
    EXPECT_EQ(dir.read("B.005"), tools::interim::effect_bytes());
    EXPECT_EQ(tools::interim::module_bytes(), tools::interim::module_bytes());
    EXPECT_EQ(run("--help >/dev/null"), 0);
    // One path where two are needed is a usage error, status 2; a path that cannot be written is a
    // failure, status 1.
    EXPECT_EQ(run("only-one 2>/dev/null"), 2);
    EXPECT_EQ(run("'" + (dir.path() / "no/such/dir/X").string() + "' '" + b + "' 2>/dev/null"), 1);
}

// Filled across several calls of walk, so the sets describe the whole module rather than one
// pattern.
struct PatternUse {
    std::set<int> commands;
    std::set<int> channels;
    std::set<int> instruments;
    int notes = 0;
};

// Walks a pattern block as the player will, checking that every row closes inside it.
void walk(const Bytes& block, PatternUse& use) {
    size_t at = pb::first_row;
    for (int row = 0; row < pb::rows; ++row) {
        for (;;) {
            // A failed ASSERT leaves walk only; the test that called it goes on to the next
            // pattern.
            ASSERT_LT(at, block.size()) << "row " << row;
            // The low bits hold the channel and the high bits say which fields follow, in the
            // fixed order note, instrument, volume, command. A zero byte closes the row, so an
            // event on channel 0 needs at least one field to be told from a row end.
            const uint8_t flag = block[at++];
            if (flag == 0) break;
            use.channels.insert(flag & pb::event_channel_mask);
            if (flag & pb::event_note) {
                EXPECT_GE(block[at], 1);
                EXPECT_LE(block[at], 96);
                ++use.notes;
                ++at;
            }
            if (flag & pb::event_instrument) use.instruments.insert(block[at++]);
            if (flag & pb::event_volume) {
                EXPECT_LE(block[at], 64);
                ++at;
            }
            if (flag & pb::event_command) {
                use.commands.insert(block[at]);
                // A command takes two bytes, its number and its parameter.
                at += 2;
            }
        }
    }
    // The last row end must be the block's last byte; bytes left over would mean that its length
    // and its rows disagree.
    EXPECT_EQ(at, block.size());
}

TEST(InterimSound, TheModuleLoadsWith16ChannelsAndUsesEveryCommand) {
    test::LoaderBench b(test::KitState::host_memory);
    b.t.dir.write("KORVAX.003", tools::interim::module_bytes());
    const FarPtr module = korvax::load_module(b.m, "KORVAX.003", 0);
    ASSERT_FALSE(module.is_null());
    pc::Memory& memory = b.m.memory();
    EXPECT_EQ(memory.read16(module + soundkit::song_header::channel_count), 16);
    EXPECT_EQ(memory.read16(module + soundkit::song_header::order_count), 4);
    EXPECT_EQ(b.card->taken.size(), 7u);

    PatternUse use;
    for (int i = 0; i < 4; ++i) {
        // Each slot is a 4-byte far pointer, so pattern 3 is found 12 bytes into the table.
        const FarPtr block =
            memory.read_far(module + static_cast<int32_t>(soundkit::module_record::pattern_slots + 4 * i));
        ASSERT_FALSE(block.is_null());
        // The first word of a block is its own length, which tells how many bytes to copy out.
        walk(b.bytes_at(block, memory.read16(block)), use);
    }
    EXPECT_EQ(use.commands.size(), 16u);
    EXPECT_EQ(use.channels.size(), 16u);
    EXPECT_EQ(use.instruments, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_GT(use.notes, 200);
    korvax::free_module(b.m, module);
    b.expect_all_released();
}

TEST(InterimSound, TheEffectIsAShortEightBitMonoWave) {
    test::LoaderBench b;
    b.t.dir.write("KORVAX.005", tools::interim::effect_bytes());
    const FarPtr effect = korvax::load_sample(b.m, "KORVAX.005", 0);
    ASSERT_FALSE(effect.is_null());
    EXPECT_EQ(b.m.memory().read16(effect + soundkit::sample_record::rate), 11025);
    // The clock over the rate, rounded down: 3579364 / 11025 = 324.66, so 324.
    EXPECT_EQ(b.m.memory().read16(effect + soundkit::sample_record::period), 324);
    EXPECT_LT(b.m.memory().read32(effect + soundkit::sample_record::length), 32767u);
    korvax::free_sample(b.m, effect);
}

}  // namespace
