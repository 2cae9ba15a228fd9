/*
 * Builds small WAV images in memory, writes them into a test bench's directory and loads them
 * through korvax::load_sample. After a load the tests read the far-memory record back field by
 * field; after a refusal they check for a null pointer and the value of sound_error. Each bench
 * ends with expect_all_released, so a successful load must go through free_sample first. The
 * helpers at the top patch single header fields or splice in bytes, which lets a case differ from
 * a good file in one respect.
 */
#include "sound/sample_loader.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/wave_writer.h"
#include "sound/module_loader.h"
#include "sound/sound_error.h"
#include "soundkit/records.h"
#include "support/loader_bench.h"
#include "tools/sound/dsmf_writer.h"

namespace {

using pc::FarPtr;
using test::KitState;
using test::LoaderBench;
namespace sr = soundkit::sample_record;
using Bytes = std::vector<uint8_t>;

// `samples` counts bytes of data, whatever `channels` and `bits` say. The data is a ramp that
// wraps after 255, so its first bytes are 0, 1, 2.
Bytes wave(uint32_t rate, size_t samples, uint16_t channels = 1, uint16_t bits = 8) {
    Bytes data(samples);
    for (size_t i = 0; i < samples; ++i) data[i] = static_cast<uint8_t>(i);
    return common::wave_file(rate, channels, bits, data);
}

// Little-endian, as WAV headers and the record's fields are. The caller must keep `at + 1` inside
// the buffer.
void set16(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Low word first: 300 (0x12C) is stored as 2C 01 00 00.
void set32(Bytes& b, size_t at, uint32_t v) {
    set16(b, at, static_cast<uint16_t>(v));
    set16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A chunk put between the format and the data chunk.
Bytes with_chunk_before_data(const char* id) {
    Bytes file = wave(11025, 16);
    // Four id bytes, a little-endian length of 4, then four bytes of content.
    const Bytes chunk{static_cast<uint8_t>(id[0]),
                      static_cast<uint8_t>(id[1]),
                      static_cast<uint8_t>(id[2]),
                      static_cast<uint8_t>(id[3]),
                      4,
                      0,
                      0,
                      0,
                      1,
                      2,
                      3,
                      4};
    // Offset 36 is where the data chunk begins: 12 bytes of RIFF header, then 8 + 16 of format
    // chunk.
    file.insert(file.begin() + 36, chunk.begin(), chunk.end());
    return file;
}

Bytes with_format_of_18_bytes() {
    Bytes file = wave(11025, 16);
    // The format chunk's length field is at offset 16. It must grow together with the two bytes
    // inserted below, or the data chunk would not be found where the length points.
    set32(file, 16, 18);
    file.insert(file.begin() + 36, {0, 0});
    return file;
}

TEST(SampleLoader, FillsTheRecordForPlayingAndTheKitGetsSignedData) {
    struct Case {
        uint32_t rate;
        uint16_t period;
        uint16_t rate_field;
    };
    // Each period is 3579364 / rate rounded down: 3579364 / 11025 = 324.66 gives 324. The last row
    // is the highest rate accepted, where the quotient is just 1.
    const Case cases[] = {
        {8000, 447, 8000},
        {11025, 324, 11025},
        {22050, 162, 22050},
        {44100, 81, 44100},
        {70000, 51, 70000 & 0xFFFF},  // the low 16 bits of the rate
        {3579364, 1, 3579364 & 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        LoaderBench b(KitState::host_memory);
        b.t.dir.write("KORVAX.005", wave(c.rate, 300));
        // The file was written in upper case; DOS names ignore case, so this must find it.
        const FarPtr sample = korvax::load_sample(b.m, "korvax.005", 0);
        ASSERT_FALSE(sample.is_null());
        // Starting from zeros makes a stray value in a field not set below fail the comparison.
        Bytes expected(sr::size_bytes, 0);
        expected[sr::volume] = 64;
        set32(expected, sr::length, 300);
        set16(expected, sr::rate, c.rate_field);
        set16(expected, sr::period, c.period);
        Bytes record = b.bytes_at(sample, sr::size_bytes);
        const FarPtr data = b.m.memory().read_far(sample + sr::sample_data);
        // The data's address depends on the heap, so it is blanked here after being read
        // separately.
        set32(record, sr::sample_data, 0);
        EXPECT_EQ(record, expected);  // flags 0: unsigned, not looped, not delta-coded
        // A one-element list also catches a record handed over twice.
        EXPECT_EQ(b.card->taken, std::vector<FarPtr>{sample});
        const Bytes played = b.bytes_at(data, 3);
        EXPECT_EQ(played, (Bytes{0x80, 0x81, 0x82}));  // turned signed in place; our copy stays
        EXPECT_EQ(b.m.dos().open_handle_count(), 0);
        korvax::free_sample(b.m, sample);
        b.expect_all_released();
    }
}

TEST(SampleLoader, WithAKitOfItsOwnMemoryNoHostCopyStays) {
    LoaderBench b(KitState::no_sound);
    b.t.dir.write("KORVAX.005", wave(11025, 1000));
    const FarPtr sample = korvax::load_sample(b.m, "KORVAX.005", 0);
    ASSERT_FALSE(sample.is_null());
    // The block left is the record, still owned by the caller; a retained copy of the data would
    // make it two.
    EXPECT_EQ(b.m.far_heap().blocks_in_use(), 1u);
    korvax::free_sample(b.m, sample);
    b.expect_all_released();
}

TEST(SampleLoader, LoadsFromAnOffsetInsideALargerFileAndAcceptsEmptyData) {
    LoaderBench b;
    // Filler on both sides shows that the header is read at the offset and that the length comes
    // from the data chunk, not from the file's end.
    Bytes file(777, 0xEE);
    const Bytes effect = wave(22050, 123);
    file.insert(file.end(), effect.begin(), effect.end());
    file.insert(file.end(), 50, 0xDD);
    b.t.dir.write("PACK.DAT", file);
    const FarPtr inside = korvax::load_sample(b.m, "PACK.DAT", 777);
    ASSERT_FALSE(inside.is_null());
    EXPECT_EQ(b.m.memory().read32(inside + sr::length), 123u);
    EXPECT_EQ(b.m.memory().read16(inside + sr::period), 162);
    korvax::free_sample(b.m, inside);

    // No samples: nothing to allocate, nothing for the kit, like an empty instrument.
    b.t.dir.write("EMPTY.WAV", wave(11025, 0));
    const FarPtr empty = korvax::load_sample(b.m, "EMPTY.WAV", 0);
    ASSERT_FALSE(empty.is_null());
    EXPECT_TRUE(b.m.memory().read_far(empty + sr::sample_data).is_null());
    EXPECT_EQ(b.samples_in_kit(), 0u);
    // Even without data there is a record to free.
    korvax::free_sample(b.m, empty);
    b.expect_all_released();
}

// 32767 is the last accepted size; the table of failures below holds 32768.
TEST(SampleLoader, TakesUpTo32767BytesOfSamples) {
    LoaderBench b;
    b.t.dir.write("A.WAV", wave(11025, 32767));
    const FarPtr sample = korvax::load_sample(b.m, "A.WAV", 0);
    EXPECT_FALSE(sample.is_null());
    korvax::free_sample(b.m, sample);
    b.expect_all_released();
}

TEST(SampleLoader, FailsWithItsCodeAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        Bytes file;
        uint16_t code;
        uint32_t offset = 0;
    };
    Bytes not_riff = wave(11025, 16);
    not_riff[0] = 'X';
    Bytes not_pcm = wave(11025, 16);
    // Offset 20 is the format tag, which is 1 for PCM.
    set16(not_pcm, 20, 3);
    Bytes cut = wave(11025, 100);
    // The header still promises 100 bytes, but 99 remain.
    cut.resize(cut.size() - 1);
    Bytes short_header = wave(11025, 0);
    short_header.pop_back();

    // Code 4 goes with contents the loader does not accept, code 5 with a size or position it
    // cannot read.
    const Case cases[] = {
        {"not RIFF", not_riff, 4},
        {"a DSMF module", tools::dsmf::riff_file("DSMF", {{"SONG", Bytes(192, 0)}}), 4},
        {"16-bit", wave(11025, 16, 1, 16), 4},
        {"stereo", wave(11025, 16, 2, 8), 4},
        {"not PCM", not_pcm, 4},
        {"an 18-byte format chunk", with_format_of_18_bytes(), 4},
        {"a LIST chunk before the data", with_chunk_before_data("LIST"), 4},
        {"a fact chunk before the data", with_chunk_before_data("fact"), 4},
        {"rate 0", wave(0, 16), 4},
        {"rate above 3579364", wave(3579365, 16), 4},
        {"rate 4 GiB - 1", wave(0xFFFFFFFF, 16), 4},
        {"a header of 43 bytes", short_header, 5},
        {"shorter than its data length", cut, 5},
        {"32768 bytes of samples", wave(11025, 32768), 5},
        {"an offset past 2 GiB", wave(11025, 16), 5, 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case keeps an earlier error code from satisfying the check.
        LoaderBench b(KitState::host_memory);
        b.t.dir.write("KORVAX.005", c.file);
        EXPECT_TRUE(korvax::load_sample(b.m, "KORVAX.005", c.offset).is_null());
        EXPECT_EQ(korvax::sound_error(b.m), c.code);
        b.expect_all_released();
    }

    LoaderBench missing;
    EXPECT_TRUE(korvax::load_sample(missing.m, "KORVAX.005", 0).is_null());
    EXPECT_EQ(korvax::sound_error(missing.m), 3);
    missing.expect_all_released();
    LoaderBench not_started(KitState::not_started);
    // The file exists, so code 2 can come only from the kit's state.
    not_started.t.dir.write("KORVAX.005", wave(11025, 16));
    EXPECT_TRUE(korvax::load_sample(not_started.m, "KORVAX.005", 0).is_null());
    EXPECT_EQ(korvax::sound_error(not_started.m), 2);
    not_started.expect_all_released();
}

TEST(SampleLoader, RunningOutOfFarMemoryGivesCode1AndLeavesNothing) {
    const Bytes file = wave(11025, 2000);
    std::set<bool> record_taken;  // failing at the record, and at the data after it
    // The heap grows by 16 bytes until a load succeeds, so the failure point moves from the first
    // allocation to the second.
    for (uint32_t heap = 0;; heap += 16) {
        // Ends the test if no size is ever enough.
        ASSERT_LT(heap, 4096u);
        LoaderBench b(KitState::host_memory, test::heap_of(heap));
        b.t.dir.write("KORVAX.005", file);
        const FarPtr sample = korvax::load_sample(b.m, "KORVAX.005", 0);
        if (!sample.is_null()) break;
        ASSERT_EQ(korvax::sound_error(b.m), 1) << "heap " << heap;
        // False while the heap is smaller than a record, true once the record could fit and the
        // 2000 bytes of data could not.
        record_taken.insert(heap >= sr::size_bytes);
        b.expect_all_released();
    }
    EXPECT_EQ(record_taken, (std::set<bool>{false, true}));
}

}  // namespace
