/*
 * Builds DSMF modules chunk by chunk, writes them to the bench's directory and checks what
 * load_module makes of them: a record with its blocks, or a null pointer with an error code. One
 * small module of a song, three instruments and two patterns serves most tests, and the failure
 * cases are edits of it or runs of repeated chunks. The same builders supply the expected bytes.
 * Each test works on fresh benches, whose far heap, kit and card show what is still held. Contents
 * must be read before free_module or free_sample gives their blocks back.
 */
#include "sound/module_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/wave_writer.h"
#include "sound/sound_error.h"
#include "soundkit/records.h"
#include "support/loader_bench.h"
#include "tools/sound/dsmf_writer.h"

namespace {

using pc::FarPtr;
using test::KitState;
using test::LoaderBench;
using tools::dsmf::Chunk;
namespace dsmf = tools::dsmf;
namespace mr = soundkit::module_record;
namespace sr = soundkit::sample_record;
using Bytes = std::vector<uint8_t>;

// Byte i is i * step modulo 256, so a shifted or undecoded copy shows up in a comparison. With
// step 3, byte 85 is 255 and byte 86 wraps to 2.
Bytes ramp(size_t n, uint8_t step) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * step);
    return out;
}

dsmf::Song small_song() {
    dsmf::Song song;
    song.name = "loader test";
    song.channel_count = 4;
    song.order_list = {1, 0, 0x81};
    return song;
}

// Three instruments: delta-coded signed, empty, unsigned.
std::vector<dsmf::Instrument> small_instruments() {
    dsmf::Instrument delta;
    delta.flags = sr::flag_signed | sr::flag_delta | sr::flag_looped;
    delta.loop_end = 100;
    // The file holds differences, not the ramp itself, so a later comparison with ramp(100, 3)
    // passes only if the loader has decoded them.
    delta.data = dsmf::delta_encode(ramp(100, 3));
    // Left at its defaults: it still takes a slot and a record, but no data block and no place in
    // the kit. The block and upload counts in the tests rely on this.
    dsmf::Instrument empty;
    dsmf::Instrument plain;
    plain.data = ramp(50, 5);
    plain.rate = 16726;
    return {delta, empty, plain};
}

// The two patterns differ in their rows and events, so blocks stored in each other's slots would
// fail the comparison.
std::vector<dsmf::Pattern> small_patterns() {
    dsmf::Pattern a;
    a.rows[0].push_back({0, 49, 1, 64, 0x0C, 0x20});
    a.rows[63].push_back({3, 0, 0, {}, 0x0D, 0x00});
    dsmf::Pattern b;
    b.rows[5].push_back({2, 61, 3, {}, {}, 0});
    return {a, b};
}

// The order matters to the callers: they erase, lengthen or rotate the first chunk as the SONG,
// and cut the last one as a PATT. The instruments come before the patterns, so a failure in a
// pattern happens with samples already uploaded.
std::vector<Chunk> small_chunks() {
    std::vector<Chunk> chunks{{"SONG", dsmf::song_data(small_song())}};
    for (const auto& i : small_instruments()) chunks.push_back({"INST", dsmf::instrument_data(i)});
    for (const auto& p : small_patterns()) chunks.push_back({"PATT", dsmf::pattern_data(p)});
    return chunks;
}

Bytes small_module() { return dsmf::riff_file("DSMF", small_chunks()); }

// What a loaded record must hold for small_module(), whatever the order of its chunks.
void expect_small_module(LoaderBench& b, FarPtr module) {
    // A fatal assertion returns from this helper only; the calling test runs on.
    ASSERT_FALSE(module.is_null());
    EXPECT_EQ(b.bytes_at(module, 192), dsmf::song_data(small_song()));
    const auto instruments = small_instruments();
    for (size_t i = 0; i < instruments.size(); ++i) {
        // Slots are 4-byte far pointers filled in file order, so instrument 2 is found 8 bytes
        // after the first slot.
        const FarPtr sample = b.m.memory().read_far(module + static_cast<int32_t>(mr::instrument_slots + 4 * i));
        Bytes record = b.bytes_at(sample, sr::size_bytes);
        std::memset(record.data() + sr::sample_data, 0, 4);  // the file's value is replaced
        const Bytes expected = dsmf::instrument_data(instruments[i]);
        // Only the record part of the chunk is compared, because the sample bytes behind it do not
        // stay with the record.
        EXPECT_EQ(record, Bytes(expected.begin(), expected.begin() + sr::size_bytes)) << "instrument " << i;
    }
    const auto patterns = small_patterns();
    for (size_t i = 0; i < patterns.size(); ++i) {
        const FarPtr block = b.m.memory().read_far(module + static_cast<int32_t>(mr::pattern_slots + 4 * i));
        const Bytes expected = dsmf::pattern_data(patterns[i]);
        EXPECT_EQ(b.bytes_at(block, expected.size()), expected) << "pattern " << i;
    }
    // Offset 12 is instrument slot 3 and offset 8 below is pattern slot 2, the first ones past the
    // three instruments and two patterns. Unused slots must be null.
    EXPECT_TRUE(b.m.memory().read_far(module + mr::instrument_slots + 12).is_null());
    EXPECT_TRUE(b.m.memory().read_far(module + mr::pattern_slots + 8).is_null());
}

FarPtr instrument(LoaderBench& b, FarPtr module, int index) {
    return b.m.memory().read_far(module + static_cast<int32_t>(mr::instrument_slots + 4 * index));
}

// Writes the low byte first, as RIFF stores its numbers: 70000 (0x00011170) becomes 70 11 01 00.
// It overwrites in place, so all four bytes from `at` must already exist.
void set32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The file with its last PATT chunk's block cut after `keep` bytes.
Bytes cut_in_last_pattern(size_t keep) {
    Bytes file = small_module();
    // The last chunk's data ends the file, so stepping back by its size gives the offset where it
    // starts. The RIFF size is left alone and still announces the whole file.
    const size_t last_pattern = file.size() - small_chunks().back().data.size();
    file.resize(last_pattern + keep);
    return file;
}

// The valid SONG in front means a failure comes from the repeated chunk and not from the header.
std::vector<Chunk> many(const char* id, const Bytes& data, int count) {
    std::vector<Chunk> chunks{{"SONG", dsmf::song_data(small_song())}};
    for (int i = 0; i < count; ++i) chunks.push_back({id, data});
    return chunks;
}

TEST(ModuleLoader, LoadsEveryChunkIntoTheRecordAndHandsTheInstrumentsToTheKit) {
    LoaderBench b(KitState::host_memory);
    b.t.dir.write("KORVAX.003", small_module());
    // The file was written in upper case; the lower-case name must find it too.
    const FarPtr module = korvax::load_module(b.m, "korvax.003", 0);
    expect_small_module(b, module);
    EXPECT_EQ(b.m.dos().open_handle_count(), 0);

    // The empty instrument has no data and never went to the kit.
    EXPECT_TRUE(b.m.memory().read_far(instrument(b, module, 1) + sr::sample_data).is_null());
    // Pointer equality also checks the upload order: slot 0, then slot 2, with the empty slot 1
    // passed over.
    EXPECT_EQ(b.card->taken, (std::vector<FarPtr>{instrument(b, module, 0), instrument(b, module, 2)}));
    // The kit plays from our copy, decoded in place; it stays until the module is freed.
    const FarPtr data = b.m.memory().read_far(instrument(b, module, 0) + sr::sample_data);
    EXPECT_EQ(b.bytes_at(data, 100), ramp(100, 3));
    EXPECT_EQ(b.m.far_heap().blocks_in_use(), 1u + 3 + 2 + 2);  // record, instruments, patterns, data

    korvax::free_module(b.m, module);
    // Comparing the whole lists requires each sample to be released once, in the order it was
    // taken.
    EXPECT_EQ(b.card->released, b.card->taken);
    b.expect_all_released();
}

TEST(ModuleLoader, WithAKitOfItsOwnMemoryNoHostSampleDataStays) {
    LoaderBench b(KitState::no_sound);
    b.t.dir.write("KORVAX.003", small_module());
    const FarPtr module = korvax::load_module(b.m, "KORVAX.003", 0);
    expect_small_module(b, module);
    // Two blocks fewer than with host memory: the kit has its own copies, so both sample data
    // blocks must be gone once loading ends.
    EXPECT_EQ(b.m.far_heap().blocks_in_use(), 1u + 3 + 2);
    EXPECT_EQ(b.samples_in_kit(), 2u);
    korvax::free_module(b.m, module);
    b.expect_all_released();
    korvax::free_module(b.m, {});  // null is ignored
}

TEST(ModuleLoader, AcceptsOtherChunksAnyOrderAndAnOffsetInsideALargerFile) {
    struct Case {
        const char* name;
        Bytes file;
        uint32_t offset;
    };
    std::vector<Chunk> with_other = small_chunks();
    // Its data looks like an INST chunk: read as chunks, it would add an instrument.
    with_other.insert(with_other.begin() + 1, {"LIST", Bytes{'I', 'N', 'S', 'T', 64, 0, 0, 0}});
    std::vector<Chunk> reordered = small_chunks();
    // Rotating left by one gives three INST, two PATT, then SONG, so the header has to be filled
    // in after the slots without disturbing them.
    std::rotate(reordered.begin(), reordered.begin() + 1, reordered.end());  // SONG last
    std::vector<Chunk> two_songs = small_chunks();
    two_songs.insert(two_songs.begin(), {"SONG", Bytes(192, 0xEE)});  // the later one wins
    Bytes inside(1000, 0x55);
    const Bytes module = small_module();
    inside.insert(inside.end(), module.begin(), module.end());
    // The bytes after the module are not chunks. The loader has to stop where the RIFF size ends,
    // not at the end of the file.
    inside.resize(inside.size() + 300, 0xAA);

    const Case cases[] = {
        {"a chunk of another kind between SONG and INST", dsmf::riff_file("DSMF", with_other), 0},
        {"SONG after the patterns", dsmf::riff_file("DSMF", reordered), 0},
        {"two SONG chunks", dsmf::riff_file("DSMF", two_songs), 0},
        {"at offset 1000 inside a larger file", inside, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderBench b;
        b.t.dir.write("KORVAX.003", c.file);
        const FarPtr loaded = korvax::load_module(b.m, "KORVAX.003", c.offset);
        expect_small_module(b, loaded);
        korvax::free_module(b.m, loaded);
        b.expect_all_released();
    }
}

TEST(ModuleLoader, AFileWithoutSongLoadsWithAnAllZeroHeader) {
    LoaderBench b;
    std::vector<Chunk> chunks = small_chunks();
    chunks.erase(chunks.begin());
    b.t.dir.write("M.DSM", dsmf::riff_file("DSMF", chunks));
    const FarPtr module = korvax::load_module(b.m, "M.DSM", 0);
    ASSERT_FALSE(module.is_null());
    // The instruments and patterns are still loaded; only the header part must read as zeros,
    // whatever the heap block held before.
    EXPECT_EQ(b.bytes_at(module, 192), Bytes(192, 0));
    korvax::free_module(b.m, module);
}

// The cases group by code: 3 for a file that cannot be found, 4 for a wrong format or too many or
// too long chunks, 5 for data that ends early or sizes and offsets that cannot be followed.
TEST(ModuleLoader, FailsWithItsCodeAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        Bytes file;
        uint16_t code;
        uint32_t offset = 0;
    };
    const Bytes whole = small_module();
    auto first = [&whole](size_t n) { return Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n)); };
    Bytes riff_too_long = small_module();
    // The field at byte 4 counts what follows it, file size minus 8. Adding 100 announces bytes
    // that do not exist; taking 8 off below makes the last chunk run past the announced end.
    set32(riff_too_long, 4, static_cast<uint32_t>(riff_too_long.size() - 8 + 100));
    Bytes riff_too_short = small_module();
    set32(riff_too_short, 4, static_cast<uint32_t>(riff_too_short.size() - 8 - 8));
    Bytes not_riff = small_module();
    not_riff[3] = 'X';
    std::vector<Chunk> long_song = small_chunks();
    long_song[0].data.push_back(0);
    std::vector<Chunk> huge_skip = small_chunks();
    huge_skip.push_back({"JUNK", {}});
    Bytes huge_skip_file = dsmf::riff_file("DSMF", huge_skip);
    // The empty JUNK chunk is only its 8-byte header, so the file's last four bytes are its
    // length. Followed as a signed skip of minus 8, it would lead back to the same header without
    // end.
    set32(huge_skip_file, huge_skip_file.size() - 4, 0xFFFFFFF8);  // minus 8 as a signed offset

    dsmf::Instrument big;  // 70000 bytes announced, the read asks for 70000 - 65536
    // 70000 - 65536 is 4464, which is also the low 16 bits of 70000. A read count cut to 16 bits
    // would find all its bytes here, so the loader must refuse the length itself.
    big.data = Bytes(70000 - 65536, 1);
    Bytes big_record = dsmf::instrument_data(big);
    set32(big_record, sr::length, 70000);
    Bytes full_64k = dsmf::instrument_data(big);
    // The low 16 bits of 65536 are 0, so a truncated length would pass for an empty instrument.
    // This is the first length over the limit.
    set32(full_64k, sr::length, 65536);
    Bytes short_data = dsmf::instrument_data(small_instruments()[0]);
    short_data.resize(short_data.size() - 1);
    const Bytes empty_instrument = dsmf::instrument_data({});
    const Bytes empty_pattern = dsmf::pattern_data({});

    const Case cases[] = {
        {"not RIFF", not_riff, 4},
        {"a WAVE file", common::wave_file(11025, 1, 8, Bytes(100, 0x80)), 4},
        {"shorter than the RIFF header", first(11), 5},
        {"cut inside a chunk header", first(12 + 6), 5},
        {"cut inside the SONG data", first(12 + 8 + 100), 5},
        {"cut inside an instrument record", dsmf::riff_file("DSMF", many("INST", Bytes(30, 0), 1)), 5},
        {"cut inside a PATT block", cut_in_last_pattern(8 + 10), 5},
        {"cut inside a PATT block's length", cut_in_last_pattern(8 + 1), 5},
        {"RIFF size past the end", riff_too_long, 5},
        {"RIFF size short of the chunks", riff_too_short, 5},
        {"SONG longer than 192 bytes", dsmf::riff_file("DSMF", long_song), 4},
        {"101 INST chunks", dsmf::riff_file("DSMF", many("INST", empty_instrument, 101)), 4},
        {"129 PATT chunks", dsmf::riff_file("DSMF", many("PATT", empty_pattern, 129)), 4},
        {"pattern length 0", dsmf::riff_file("DSMF", many("PATT", {0, 0}, 1)), 5},
        {"pattern length 1", dsmf::riff_file("DSMF", many("PATT", {1, 0}, 1)), 5},
        {"instrument data cut short", dsmf::riff_file("DSMF", many("INST", short_data, 1)), 5},
        {"instrument data over 65535 bytes", dsmf::riff_file("DSMF", many("INST", big_record, 1)), 5},
        {"instrument data of 65536 bytes", dsmf::riff_file("DSMF", many("INST", full_64k, 1)), 5},
        {"a skip past 2 GiB", huge_skip_file, 5},
        {"an offset past 2 GiB", whole, 5, 0x80000000u},
        {"an offset past the end", whole, 5, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderBench b(KitState::host_memory);
        b.t.dir.write("KORVAX.003", c.file);
        EXPECT_TRUE(korvax::load_module(b.m, "KORVAX.003", c.offset).is_null());
        EXPECT_EQ(korvax::sound_error(b.m), c.code);
        EXPECT_EQ(b.card->released, b.card->taken);  // the instruments loaded before are out of the kit
        b.expect_all_released();
    }

    LoaderBench missing;
    EXPECT_TRUE(korvax::load_module(missing.m, "KORVAX.003", 0).is_null());
    EXPECT_EQ(korvax::sound_error(missing.m), 3);
    missing.expect_all_released();
}

TEST(ModuleLoader, AFileCutInsideAPatternFreesTheInstrumentsFromTheKitAndMemory) {
    for (KitState kit : {KitState::host_memory, KitState::no_sound}) {
        LoaderBench b(kit);
        b.t.dir.write("KORVAX.003", cut_in_last_pattern(8 + 5));
        EXPECT_TRUE(korvax::load_module(b.m, "KORVAX.003", 0).is_null());
        EXPECT_EQ(korvax::sound_error(b.m), 5);
        // Only some kit states come with a card, so the upload count can be checked just for
        // those.
        if (b.card) {
            EXPECT_EQ(b.card->taken.size(), 2u);  // both had gone to the kit
        }
        b.expect_all_released();
    }
}

TEST(ModuleLoader, AKitThatRefusesTheUploadGivesCode2) {
    struct Case {
        const char* name;
        KitState kit;
        int card_room;
    };
    // Without a started kit the first upload is already refused. With room for one sample the
    // second is refused, and the first must be taken back out.
    const Case cases[] = {
        {"the kit not started", KitState::not_started, 0},
        {"the card full after one sample", KitState::host_memory, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderBench b(c.kit, {}, c.card_room);
        b.t.dir.write("KORVAX.003", small_module());
        EXPECT_TRUE(korvax::load_module(b.m, "KORVAX.003", 0).is_null());
        EXPECT_EQ(korvax::sound_error(b.m), 2);
        b.expect_all_released();
    }
}

TEST(ModuleLoader, RunningOutOfFarMemoryAtAnyAllocationGivesCode1AndLeavesNothing) {
    const Bytes file = small_module();
    for (KitState kit : {KitState::host_memory, KitState::no_sound}) {
        // From no memory at all up, a paragraph at a time: the load fails at
        // the record, each instrument record, each sample's data and each
        // pattern in turn, until everything fits.
        std::set<size_t> uploads_before_failing;
        for (uint32_t heap = 0;; heap += 16) {
            // Ends the test if the load still fails with almost 8 KiB, where the loop would
            // otherwise run on.
            ASSERT_LT(heap, 8192u);
            LoaderBench b(kit, test::heap_of(heap));
            b.t.dir.write("KORVAX.003", file);
            const FarPtr module = korvax::load_module(b.m, "KORVAX.003", 0);
            if (!module.is_null()) {
                korvax::free_module(b.m, module);
                b.expect_all_released();
                break;
            }
            if (b.card) uploads_before_failing.insert(b.card->taken.size());
            ASSERT_EQ(korvax::sound_error(b.m), 1) << "heap " << heap;
            b.expect_all_released();
        }
        if (kit == KitState::host_memory) {
            // The load must have failed before the first upload, between the two, and after both,
            // so cleanup was tried with 0, 1 and 2 samples in the kit.
            EXPECT_EQ(uploads_before_failing, (std::set<size_t>{0, 1, 2}));
        }
    }
}

TEST(ModuleLoader, FreeSampleReleasesWhatTheSampleHolds) {
    LoaderBench b;
    // Null pointers are accepted by both functions and do nothing, even before a module is loaded.
    korvax::free_sample(b.m, {});
    korvax::free_pattern(b.m, {});
    b.t.dir.write("KORVAX.003", small_module());
    const FarPtr module = korvax::load_module(b.m, "KORVAX.003", 0);
    const uint32_t blocks = b.m.far_heap().blocks_in_use();
    korvax::free_sample(b.m, instrument(b, module, 1));  // the empty one: only its record
    EXPECT_EQ(b.m.far_heap().blocks_in_use(), blocks - 1);
    EXPECT_EQ(b.samples_in_kit(), 2u);
    // Unlike the empty one, this sample is in the kit, so the count there drops from 2 to 1.
    korvax::free_sample(b.m, instrument(b, module, 0));
    EXPECT_EQ(b.samples_in_kit(), 1u);
}

}  // namespace
