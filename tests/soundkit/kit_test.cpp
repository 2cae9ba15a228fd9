/*
 * Checks how the kit takes samples in and lets them go: init, upload, free, done and the memory
 * type it reports. Tests start the kit through a setup record or with a fake card, then hand it
 * sample records built in far memory. Results are read back from the machine's memory or from what
 * the fake card noted. Upload, free and done are accepted between a successful start and done, and
 * return nonzero outside that span, so the order of calls matters in every test.
 */
#include "soundkit/kit.h"

#include <gtest/gtest.h>

#include <vector>

#include "soundkit/records.h"
#include "soundkit/setup_record.h"
#include "soundkit/sound_kit.h"
#include "support/fake_card.h"
#include "support/test_machine.h"

namespace {

using pc::FarPtr;
using soundkit::MemoryType;
namespace sr = soundkit::sample_record;

// A SampleRecord in far memory with its data right behind it.
FarPtr make_sample(pc::Machine& m, uint16_t flags, const std::vector<uint8_t>& data) {
    const FarPtr record = m.far_heap().allocate(sr::size_bytes);
    // Clears the whole record first, so fields not written below are zero.
    m.memory().fill(record, 0, sr::size_bytes);
    m.memory().write16(record + sr::flags, flags);
    m.memory().write32(record + sr::length, static_cast<uint32_t>(data.size()));
    // With no data the pointer stays 0:0 from the fill, which gives a test a record without data.
    if (!data.empty()) {
        const FarPtr bytes = m.far_heap().allocate(static_cast<uint32_t>(data.size()));
        m.memory().write_block(bytes, data);
        m.memory().write_far(record + sr::sample_data, bytes);
    }
    return record;
}

// Follows the record's own length and pointer, so it sees changes made in place; both must be
// valid.
std::vector<uint8_t> sample_bytes(pc::Machine& m, FarPtr record) {
    std::vector<uint8_t> out(m.memory().read32(record + sr::length));
    m.memory().read_block(m.memory().read_far(record + sr::sample_data), out);
    return out;
}

// Returns the kit's own result, 0 when it started. The port, IRQ and DMA channel are the same for
// each card type, so a card that does not answer at 220h fails to start.
int init_with_card(pc::Machine& m, uint8_t card_type, uint16_t mix_rate_hz = 22050) {
    const FarPtr setup = m.program_data("test setup", soundkit::setup_record::size_bytes);
    m.memory().fill(setup, 0, soundkit::setup_record::size_bytes);
    m.memory().write8(setup + soundkit::setup_record::card_type, card_type);
    m.memory().write16(setup + soundkit::setup_record::io_port, 0x220);
    m.memory().write8(setup + soundkit::setup_record::irq, 5);
    m.memory().write8(setup + soundkit::setup_record::dma_channel, 1);
    m.memory().write16(setup + soundkit::setup_record::mix_rate, mix_rate_hz);
    return soundkit::sound_kit_init(m, setup);
}

// The order shows in the unsigned delta case: 80 01 7F 80 sums to 80 81 00 80, and flipping the
// top bit then gives 00 01 80 00. Flipping before summing would give 00 81 80 80.
TEST(SoundKitSamples, UploadUndoesTheDeltaCodingThenMakesTheDataSigned) {
    struct Case {
        const char* name;
        uint16_t flags;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> played;
    };
    const Case cases[] = {
        {"unsigned", 0, {0x00, 0x80, 0xFF, 0x7F}, {0x80, 0x00, 0x7F, 0xFF}},
        {"signed", sr::flag_signed, {0x00, 0x80, 0xFF, 0x7F}, {0x00, 0x80, 0xFF, 0x7F}},
        {"delta, signed", sr::flag_signed | sr::flag_delta, {0x10, 0x10, 0xF0, 0xFF}, {0x10, 0x20, 0x10, 0x0F}},
        {"delta, unsigned", sr::flag_delta, {0x80, 0x01, 0x7F, 0x80}, {0x00, 0x01, 0x80, 0x00}},
        {"delta sums wrap", sr::flag_signed | sr::flag_delta, {0xC0, 0xC0, 0xC0}, {0xC0, 0x80, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, because a kit that is already started refuses a second
        // init.
        test::TestMachine t;
        pc::Machine& m = t.machine;
        ASSERT_EQ(init_with_card(m, 0), 0);
        const FarPtr sample = make_sample(m, c.flags, c.stored);
        EXPECT_EQ(soundkit::sound_kit_upload_sample(m, sample), 0);
        EXPECT_EQ(sample_bytes(m, sample), c.played);  // in place, in the program's copy
    }
}

TEST(SoundKitSamples, TheCardTypeGivesTheMemoryType) {
    struct Case {
        uint8_t card_type;
        uint16_t mix_rate_hz;
        int init_result;  // 0 started
        uint16_t memory_type;
    };
    // The Sound Blaster family mixes in the kit and plays from the program's
    // copy; it needs a rate to mix at. The machine's Gravis Ultrasound is not
    // at 220h, where the Sound Blaster 16 answers.
    const Case cases[] = {{0, 0, 0, 2},     {6, 0, 0, 2},     {255, 0, 0, 2}, {1, 22050, 0, 1}, {2, 22050, 0, 1},
                          {3, 22050, 0, 1}, {4, 44100, 0, 1}, {4, 0, 1, 0},   {5, 22050, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.card_type));
        test::TestMachine t;
        pc::Machine& m = t.machine;
        EXPECT_EQ(soundkit::sound_kit_memory_type(m), 0);
        // Both sides are reduced to zero or nonzero, so a 1 in the table stands for whatever error
        // code comes back.
        EXPECT_EQ(init_with_card(m, c.card_type, c.mix_rate_hz) != 0, c.init_result != 0);
        // After a refused init the type is still 0, the same as before it.
        EXPECT_EQ(soundkit::sound_kit_memory_type(m), c.memory_type);
    }
}

TEST(SoundKitSamples, EveryOperationIsRefusedOrHarmlessBeforeInitAndAfterDone) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const FarPtr sample = make_sample(m, 0, {1, 2, 3});
    EXPECT_NE(soundkit::sound_kit_upload_sample(m, sample), 0);
    // With flags 0 an accepted upload would have turned these bytes into 81 82 83.
    EXPECT_EQ(sample_bytes(m, sample), (std::vector<uint8_t>{1, 2, 3}));  // untouched
    EXPECT_NE(soundkit::sound_kit_free_sample(m, sample), 0);
    EXPECT_NE(soundkit::sound_kit_done(m), 0);

    const auto card = test::start_fake_card(m, MemoryType::host);
    EXPECT_NE(init_with_card(m, 0), 0);  // already started
    // Still the fake card's type: the refused init for card type 0 would have given 2, and it
    // leaves the running card in place.
    EXPECT_EQ(soundkit::sound_kit_memory_type(m), 1);
    EXPECT_EQ(soundkit::sound_kit_upload_sample(m, sample), 0);
    EXPECT_EQ(soundkit::sound_kit_done(m), 0);
    EXPECT_TRUE(card->stopped);
    // Done empties the kit's list although the sample was not freed first.
    EXPECT_EQ(m.library<soundkit::Kit>().samples_held(), 0u);
    EXPECT_EQ(soundkit::sound_kit_memory_type(m), 0);
    EXPECT_NE(soundkit::sound_kit_upload_sample(m, sample), 0);
    EXPECT_NE(soundkit::sound_kit_free_sample(m, sample), 0);
    EXPECT_NE(soundkit::sound_kit_done(m), 0);
    EXPECT_TRUE(card->released.empty());  // done drops the card, not each sample
}

TEST(SoundKitSamples, RefusesDataItCannotReachAndSamplesTheCardHasNoRoomFor) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    test::start_fake_card(m, MemoryType::own_copy, /*room=*/0);
    EXPECT_NE(soundkit::sound_kit_upload_sample(m, make_sample(m, 0, {1, 2})), 0);
    // A sample the card turned down must not stay on the kit's list.
    EXPECT_EQ(m.library<soundkit::Kit>().samples_held(), 0u);

    test::TestMachine u;
    pc::Machine& n = u.machine;
    ASSERT_EQ(init_with_card(n, 0), 0);
    const FarPtr no_data = make_sample(n, 0, {});
    n.memory().write32(no_data + sr::length, 16);  // length without data
    EXPECT_NE(soundkit::sound_kit_upload_sample(n, no_data), 0);
    const FarPtr past_segment = make_sample(n, 0, {1});
    // 20h bytes from offset FFF0h would end at 10010h, past the 64 KB that one segment can
    // address.
    n.memory().write_far(past_segment + sr::sample_data, FarPtr(0x3000, 0xFFF0));
    n.memory().write32(past_segment + sr::length, 0x20);
    EXPECT_NE(soundkit::sound_kit_upload_sample(n, past_segment), 0);
    EXPECT_EQ(soundkit::sound_kit_upload_sample(n, make_sample(n, 0, {})), 0);  // empty is fine
}

TEST(SoundKitSamples, OperationsRunWithInterruptsOffAndGiveTheFlagBack) {
    test::TestMachine t;
    pc::Machine& m = t.machine;
    const auto card = test::start_fake_card(m, MemoryType::host);
    const FarPtr sample = make_sample(m, 0, {1});
    EXPECT_EQ(soundkit::sound_kit_upload_sample(m, sample), 0);
    // The caller had interrupts on, so upload must switch them on again; the free below starts
    // with them off and must leave them off.
    EXPECT_TRUE(m.interrupts_enabled());
    m.disable();  // as at interrupt level
    EXPECT_EQ(soundkit::sound_kit_free_sample(m, sample), 0);
    EXPECT_FALSE(m.interrupts_enabled());
    m.enable();
    // One entry for the upload and one for the free: the card was called with interrupts off both
    // times, whatever the caller's flag was.
    EXPECT_EQ(card->interrupts_enabled, (std::vector<bool>{false, false}));
    EXPECT_EQ(card->released, std::vector<FarPtr>{sample});
}

TEST(SoundKitSamples, EachMachineHasAKitOfItsOwn) {
    test::TestMachine a;
    test::TestMachine b;
    ASSERT_EQ(init_with_card(a.machine, 0), 0);
    EXPECT_EQ(soundkit::sound_kit_memory_type(a.machine), 2);
    EXPECT_EQ(soundkit::sound_kit_memory_type(b.machine), 0);
    // A kit shared between machines would refuse this as already started.
    EXPECT_EQ(init_with_card(b.machine, 0), 0);
}

}  // namespace
