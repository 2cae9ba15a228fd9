#include "pc/core/far_heap.h"

#include <gtest/gtest.h>

#include "pc/core/fault.h"

namespace {

using pc::FarHeap;
using pc::FarPtr;

TEST(FarHeap, GivesWholeParagraphsFirstFitAndMergesFreedNeighbours) {
    FarHeap heap(0xA000, 4096);
    EXPECT_EQ(heap.free_bytes(), 4096u);

    const FarPtr a = heap.allocate(1);    // one paragraph
    const FarPtr b = heap.allocate(100);  // seven
    const FarPtr c = heap.allocate(16);   // one
    ASSERT_FALSE(a.is_null());
    EXPECT_EQ(a.offset(), 0);
    EXPECT_EQ(b.segment(), a.segment() + 2);  // a's paragraph, then b's header
    EXPECT_EQ(c.segment(), b.segment() + 8);
    EXPECT_EQ(heap.total_free_bytes(), 4096u - 16 * (1 + 1 + 7 + 1 + 1 + 1));

    heap.release(b);
    // First fit: a small block goes into b's old place, not after c.
    const FarPtr d = heap.allocate(32);
    EXPECT_EQ(d, b);

    heap.release(a);
    heap.release(c);
    heap.release(d);
    EXPECT_EQ(heap.free_bytes(), 4096u);
    EXPECT_EQ(heap.blocks_in_use(), 0u);
}

TEST(FarHeap, RefusesWhatDoesNotFit) {
    FarHeap heap(0xA000, 64000);
    EXPECT_TRUE(heap.allocate(0).is_null());
    EXPECT_TRUE(heap.allocate(64001).is_null());
    for (uint32_t huge : {0xFFFFFFF0u, 0xFFFFFFF5u, 0xFFFFFFFFu}) EXPECT_TRUE(heap.allocate(huge).is_null()) << huge;
    const FarPtr all = heap.allocate(64000);
    EXPECT_FALSE(all.is_null());
    EXPECT_EQ(heap.free_bytes(), 0u);
    EXPECT_TRUE(heap.allocate(1).is_null());
}

// As DOS frees a program's memory when it ends: what the program held is all
// free again, and a block of the past is no block any longer.
TEST(FarHeap, ReleasingEverythingLeavesTheHeapAsItWasBuilt) {
    FarHeap heap(0xA000, 4096);
    const FarPtr first = heap.allocate(100);
    heap.allocate(200);
    heap.release(first);
    heap.allocate(50);
    heap.release_all();
    EXPECT_EQ(heap.blocks_in_use(), 0u);
    EXPECT_EQ(heap.free_bytes(), 4096u);
    EXPECT_EQ(heap.total_free_bytes(), 4096u);
    EXPECT_THROW(heap.release(first), pc::MachineFault);
    EXPECT_EQ(heap.allocate(4096), first);
}

TEST(FarHeap, AnAllocationChosenByNumberFails) {
    FarHeap heap(0xA000, 4096);
    heap.fail_allocation(2);
    EXPECT_FALSE(heap.allocate(16).is_null());
    EXPECT_TRUE(heap.allocate(16).is_null());
    EXPECT_FALSE(heap.allocate(16).is_null());
    EXPECT_EQ(heap.allocations(), 3u);
    EXPECT_EQ(heap.blocks_in_use(), 2u);
}

TEST(FarHeap, ReleasingSomethingItNeverGaveOutIsAFault) {
    FarHeap heap(0xA000, 4096);
    const FarPtr a = heap.allocate(64);
    EXPECT_THROW(heap.release(a + 4), pc::MachineFault);
    heap.release(a);
    EXPECT_THROW(heap.release(a), pc::MachineFault);  // twice
    heap.release(FarPtr{});                           // null is ignored
}

}  // namespace
