#include "pc/core/memory.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/core/fault.h"

namespace {

using pc::FarPtr;

TEST(FarPtr, HoldsTheOffsetInTheLowWordAndTheSegmentInTheHighWord) {
    const FarPtr p(0xA000, 0x1234);
    EXPECT_EQ(p.to_u32(), 0xA0001234u);
    EXPECT_EQ(p.linear(), 0xA1234u);
    EXPECT_EQ(FarPtr::from_u32(0xB8000010).segment(), 0xB800);
    EXPECT_TRUE(FarPtr{}.is_null());
    // Twenty address lines: FFFF:0010 is linear 0.
    EXPECT_EQ(FarPtr(0xFFFF, 0x0010).linear(), 0u);
    // Far arithmetic wraps the offset and keeps the segment.
    EXPECT_EQ(FarPtr(0x1000, 0xFFFF) + 2, FarPtr(0x1000, 0x0001));
}

TEST(Memory, ReadsAndWritesLittleEndianValuesInsideTheSegment) {
    pc::Memory memory;
    const FarPtr p(0x2000, 0x0010);
    memory.write32(p, 0x11223344);
    EXPECT_EQ(memory.read8(p), 0x44);
    EXPECT_EQ(memory.read8(p + 3), 0x11);
    EXPECT_EQ(memory.read16(p + 1), 0x2233);
    EXPECT_EQ(memory.read_far(p), FarPtr::from_u32(0x11223344));

    // A word at offset FFFFh takes its high byte from offset 0 of the same segment.
    memory.write16(FarPtr(0x3000, 0xFFFF), 0xBEEF);
    EXPECT_EQ(memory.read8(FarPtr(0x3000, 0xFFFF)), 0xEF);
    EXPECT_EQ(memory.read8(FarPtr(0x3000, 0x0000)), 0xBE);
}

// A window that keeps what is written into it, reading back its own bytes.
class RecordingWindow final : public pc::MemoryMappedDevice {
public:
    uint8_t read8(uint32_t linear) override { return bytes[linear - 0xA0000]; }
    void write8(uint32_t linear, uint8_t value) override { bytes[linear - 0xA0000] = value; }
    std::array<uint8_t, 0x20000> bytes{};
};

TEST(Memory, ValuesAcrossTheSegmentEndTheWindowAndTheRomGoByteByByte) {
    pc::Memory memory;
    RecordingWindow window;
    memory.map_video_window(&window);
    // Two bytes of RAM, then two of the window.
    memory.write32(FarPtr(0x9FFF, 0x000E), 0xA1B2C3D4);
    EXPECT_EQ(memory.read16(FarPtr(0x9FFF, 0x000E)), 0xC3D4);
    EXPECT_EQ(window.bytes[0], 0xB2);
    EXPECT_EQ(window.bytes[1], 0xA1);
    EXPECT_EQ(memory.read32(FarPtr(0x9FFF, 0x000E)), 0xA1B2C3D4u);
    // The window's last bytes, then ROM, which keeps its floating bus.
    memory.write32(FarPtr(0xBFFF, 0x000E), 0x01020304);
    EXPECT_EQ(window.bytes[0x1FFFF], 0x03);
    EXPECT_EQ(memory.read32(FarPtr(0xBFFF, 0x000E)), 0xFFFF0304u);
    // A doubleword at offset FFFEh wraps to the start of its segment.
    memory.write32(FarPtr(0x5000, 0xFFFE), 0x55667788);
    EXPECT_EQ(memory.read16(FarPtr(0x5000, 0x0000)), 0x5566);
    EXPECT_EQ(memory.read32(FarPtr(0x5000, 0xFFFE)), 0x55667788u);
}

TEST(Memory, BlocksWrapAtTheEndOfTheirSegment) {
    pc::Memory memory;
    const std::array<uint8_t, 4> bytes{1, 2, 3, 4};
    memory.write_block(FarPtr(0x4000, 0xFFFE), bytes);
    EXPECT_EQ(memory.read8(FarPtr(0x4000, 0xFFFF)), 2);
    EXPECT_EQ(memory.read8(FarPtr(0x4000, 0x0000)), 3);
    std::array<uint8_t, 4> back{};
    memory.read_block(FarPtr(0x4000, 0xFFFE), back);
    EXPECT_EQ(back, bytes);
    memory.fill(FarPtr(0x4000, 0xFFFF), 9, 2);
    EXPECT_EQ(memory.read8(FarPtr(0x4000, 0x0000)), 9);
}

// The same stores made as batches into one memory and one at a time into the
// other; every byte of the address space then reads the same from both.
void expect_batches_are_single_stores(pc::Memory& batched, pc::Memory& one_by_one, uint16_t segment,
                                      const std::vector<uint16_t>& offsets, const std::vector<pc::Memory::Run>& runs) {
    batched.store_each(segment, offsets, 0x5A);
    batched.fill_each(segment, runs, 0xC3);
    for (uint16_t offset : offsets) one_by_one.write8(FarPtr(segment, offset), 0x5A);
    for (const pc::Memory::Run& run : runs) one_by_one.fill(FarPtr(segment, run.offset), 0xC3, run.count);
    for (uint32_t linear = 0; linear < pc::Memory::size_bytes; ++linear) {
        ASSERT_EQ(batched.read_linear(linear), one_by_one.read_linear(linear))
            << "segment " << segment << ", linear address " << linear;
    }
}

// Stores of one value in a batch land where the same stores one at a time do:
// in RAM, across a segment's end, in a window without lanes of its own, and
// past the end of the first megabyte.
TEST(Memory, BatchesOfStoresAreTheStoresOneAtATime) {
    struct Batch {
        uint16_t segment;
        std::vector<uint16_t> offsets;
        std::vector<pc::Memory::Run> runs;
    };
    const std::vector<Batch> batches{
        {0x2000, {0x10, 0x11, 0x0F, 0xFFFF}, {{0x20, 16}, {0x40, 0}, {0xFFF8, 12}}},
        {0x9FFF, {0x0E, 0x0F, 0x10, 0x11}, {{0x08, 24}}},
        {0xA000, {0x0000, 0x1234, 0xFFFF}, {{0x10, 100}, {0xFFFC, 8}}},
        {0xFFFF, {0x0000, 0x000F, 0x0010, 0x0020}, {{0x0008, 32}}},
    };
    for (const Batch& b : batches) {
        pc::Memory batched;
        pc::Memory one_by_one;
        RecordingWindow batched_window;
        RecordingWindow single_window;
        batched.map_video_window(&batched_window);
        one_by_one.map_video_window(&single_window);
        expect_batches_are_single_stores(batched, one_by_one, b.segment, b.offsets, b.runs);
    }
}

// A window that lets Memory write its lanes in place, as the unchained VGA
// does, and notes every write it is handed. A write it takes moves its guard
// on, as a picture taken before a guarded change does, so that a batch that
// kept the guard it began with would store where the device must be asked.
class LanedWindow final : public pc::MemoryMappedDevice {
public:
    struct Call {
        uint32_t linear;
        uint8_t value;
        uint32_t count;
        bool operator==(const Call&) const = default;
    };

    LanedWindow(uint32_t first, uint32_t count, uint32_t lanes, uint32_t guard_first, uint32_t guard_count)
        : cells(size_t{count} * 4) {
        direct = {cells.data(), first, count, lanes, guard_first, guard_count};
    }
    const pc::DirectLanes* direct_lanes() const override { return &direct; }
    uint8_t read8(uint32_t linear) override {
        const uint32_t a = linear - direct.first_linear;
        return a < direct.count ? cells[size_t{a} * 4] : 0;
    }
    void write8(uint32_t linear, uint8_t value) override { take(linear, value, 1); }
    void fill(uint32_t linear, uint8_t value, uint32_t count) override { take(linear, value, count); }

    std::vector<uint8_t> cells;
    std::vector<Call> calls;

private:
    void take(uint32_t linear, uint8_t value, uint32_t count) {
        calls.push_back({linear, value, count});
        for (uint32_t a = linear - direct.first_linear; count != 0; --count, ++a) {
            if (a >= direct.count) continue;
            for (size_t lane = 0; lane < 4; ++lane) {
                if ((direct.lanes >> (8 * lane) & 0xFF) != 0) cells[size_t{a} * 4 + lane] = value;
            }
        }
        direct.guard_first += 8;
    }
    pc::DirectLanes direct;
};

// The same, into a window whose lanes Memory writes itself: around and inside
// the guard as it moves, under a part of the lanes, at both edges of a window
// smaller than the segment, from a segment that begins before the window, and
// across a segment's end. The device is handed the same writes in the same
// order, and the cells, RAM and ROM end the same.
TEST(Memory, BatchesIntoAWindowsLanesAreTheStoresOneAtATime) {
    struct Case {
        const char* name;
        uint32_t first;
        uint32_t count;
        uint32_t lanes;
        uint32_t guard_first;
        uint32_t guard_count;
        uint16_t segment;
        std::vector<uint16_t> offsets;
        std::vector<pc::Memory::Run> runs;
    };
    const std::vector<Case> cases{
        {"guard",
         0xA0000,
         0x10000,
         0xFFFFFFFFu,
         0x100,
         0x20,
         0xA000,
         {0xFF, 0x100, 0x101, 0x11F, 0x120, 0x10A, 0x12F, 0x7000},
         {{0xF0, 0x10}, {0xF8, 0x10}, {0x118, 0x10}, {0x150, 4}, {0x170, 0x20}, {0x2000, 0x100}}},
        {"part of the lanes",
         0xA0000,
         0x10000,
         0x00FF00FFu,
         0x100,
         0x20,
         0xA000,
         {0xFF, 0x100, 0x120, 0x121, 0xFFFF},
         {{0xF0, 0x10}, {0x118, 0x10}, {0x200, 3}}},
        {"a window's edges",
         0xB8000,
         0x8000,
         0xFFFFFFFFu,
         0,
         0,
         0xB7F0,
         {0x00, 0xFF, 0x100, 0x80FF, 0x8100, 0x9000},
         {{0xF8, 0x10}, {0x100, 8}, {0x80F8, 8}, {0x80FC, 8}, {0x8100, 4}}},
        {"a segment from before the window",
         0xB8000,
         0x8000,
         0xFFFFFFFFu,
         0x10,
         0x10,
         0xB000,
         {0x7FFF, 0x8000, 0x8010, 0x8020, 0xFFFF},
         {{0x7FF8, 0x10}, {0x8000, 0x10}, {0x8018, 0x10}, {0xFFF0, 0x10}}},
        {"a segment's end",
         0xA0000,
         0x10000,
         0xFFFFFFFFu,
         0x8,
         0x8,
         0xA000,
         {0xFFFF, 0x0000},
         {{0xFFF8, 0x10}, {0xFFFC, 4}, {0x0000, 0x20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Memory batched;
        pc::Memory one_by_one;
        LanedWindow batched_window(c.first, c.count, c.lanes, c.guard_first, c.guard_count);
        LanedWindow single_window(c.first, c.count, c.lanes, c.guard_first, c.guard_count);
        batched.map_video_window(&batched_window);
        one_by_one.map_video_window(&single_window);
        expect_batches_are_single_stores(batched, one_by_one, c.segment, c.offsets, c.runs);
        EXPECT_EQ(batched_window.calls, single_window.calls);
        EXPECT_TRUE(batched_window.cells == single_window.cells);
    }
}

TEST(Memory, RomKeepsItsBytesAndRamViewsStayInsidePlainRam) {
    pc::Memory memory;
    const std::array<uint8_t, 2> rom{0x55, 0xAA};
    memory.load_rom(0xF0000, rom);
    memory.write8(FarPtr(0xF000, 0), 0);
    EXPECT_EQ(memory.read8(FarPtr(0xF000, 0)), 0x55);

    EXPECT_EQ(memory.ram(FarPtr(0x1000, 0), 16).size(), 16u);
    EXPECT_THROW(memory.ram(FarPtr(0x1000, 0xFFF0), 32), pc::MachineFault);  // crosses the segment's end
    EXPECT_THROW(memory.ram(FarPtr(0xA000, 0), 1), pc::MachineFault);        // the video window
}

}  // namespace
