// The portable heap layer: fixed and moveable blocks, lock counts,
// reallocation, and the failure switch the other tests rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/global_heap.h"

using namespace wmfs;
namespace ht = wmfs::heap_testing;

namespace {

class Heap : public ::testing::Test {
protected:
    void SetUp() override { ht::Reset(); }
    // The live-block check has to come before Reset, so that a leaking test fails under its own
    // name. Reset then disarms any failure switch the test left armed.
    void TearDown() override {
        EXPECT_EQ(ht::LiveBlocks(), 0);
        ht::Reset();
    }
};

// Stops at the first nonzero byte. A length of 0 gives true without reading the block.
bool AllZero(const void *block, size_t bytes) {
    const auto *p = static_cast<const uint8_t *>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

TEST_F(Heap, FixedZeroFilledBlockLocksToOneAddressWithoutCounting) {
    GlobalHandle handle = HeapAllocBlock(kMemFixed | kMemZeroInit, 4000);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ht::LiveBlocks(), 1);
    void *first = HeapLock(handle);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(AllZero(first, 4000));
    std::memset(first, 0x77, 4000);
    EXPECT_EQ(HeapLock(handle), first);
    // A fixed block has no lock count: every unlock reports it unlocked.
    EXPECT_FALSE(HeapUnlock(handle));
    EXPECT_FALSE(HeapUnlock(handle));
    EXPECT_EQ(HeapFree(handle), nullptr);
}

TEST_F(Heap, MoveableBlockCountsItsLocks) {
    GlobalHandle handle = HeapAllocBlock(kMemMoveable | kMemZeroInit, 64);
    ASSERT_NE(handle, nullptr);
    void *address = HeapLock(handle);
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(AllZero(address, 64));
    // The second lock brings the count to 2, which is why the first unlock below returns true (one
    // left) and the second returns false (none left).
    EXPECT_EQ(HeapLock(handle), address);
    EXPECT_TRUE(HeapUnlock(handle)) << "one lock left";
    EXPECT_FALSE(HeapUnlock(handle)) << "now unlocked";
    EXPECT_FALSE(HeapUnlock(handle)) << "an unlock too many changes nothing";
    // Locks once more after the surplus unlock: one lock and one unlock must again end at
    // unlocked, so the extra unlock may not have pushed the count below zero.
    EXPECT_NE(HeapLock(handle), nullptr);
    EXPECT_FALSE(HeapUnlock(handle));
    EXPECT_EQ(HeapFree(handle), nullptr);
}

TEST_F(Heap, ReallocationKeepsTheContent) {
    struct Case {
        const char *name;
        size_t from, to;
        uint32_t flags;
    };
    const Case cases[] = {
        {"grow, new bytes zeroed", 16, 5000, kMemMoveable | kMemZeroInit},
        {"grow within a small size", 16, 20, kMemMoveable | kMemZeroInit},
        {"grow without zeroing", 16, 5000, kMemMoveable},
        {"shrink", 5000, 16, kMemMoveable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GlobalHandle handle = HeapAllocBlock(kMemMoveable, c.from);
        ASSERT_NE(handle, nullptr);
        auto *bytes = static_cast<uint8_t *>(HeapLock(handle));
        // The pattern is cut to a byte and repeats only every 256 bytes, so shifted content would
        // show: index 0 gives 1, index 36 gives 253, index 37 gives 260, stored as 4.
        for (size_t i = 0; i < c.from; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        HeapUnlock(handle);

        // The result replaces the old handle, which is not used again. The live count staying at 1
        // shows that no second block is left over when the content moves.
        GlobalHandle resized = HeapReAlloc(handle, c.to, c.flags);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(ht::LiveBlocks(), 1);
        bytes = static_cast<uint8_t *>(HeapLock(resized));
        ASSERT_NE(bytes, nullptr);
        // Only the smaller of the two sizes can survive. It is 16 bytes in each of the four cases,
        // whether growing from 16 or shrinking to 16.
        const size_t kept = c.from < c.to ? c.from : c.to;
        size_t changed = 0;
        for (size_t i = 0; i < kept; ++i)
            changed += bytes[i] != static_cast<uint8_t>(i * 7 + 1);
        EXPECT_EQ(changed, 0u);
        // New bytes are checked only when zeroing was asked for, as in growing from 16 to 20,
        // where bytes 16 to 19 must be 0. Without the flag their content is left open.
        if (c.to > c.from && (c.flags & kMemZeroInit)) {
            EXPECT_TRUE(AllZero(bytes + c.from, c.to - c.from));
        }
        // The whole new size is usable.
        std::memset(bytes, 0x33, c.to);
        HeapUnlock(resized);
        EXPECT_EQ(HeapFree(resized), nullptr);
    }
}

TEST_F(Heap, FailureSwitchFailsExactlyTheNthCall) {
    // The refused call counts as a call too: after three attempts the counter stands at 3 while
    // only two blocks are live.
    ht::FailNth(ht::Op::Alloc, 2);
    GlobalHandle first = HeapAllocBlock(kMemMoveable, 8);
    GlobalHandle second = HeapAllocBlock(kMemMoveable, 8);
    GlobalHandle third = HeapAllocBlock(kMemMoveable, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(ht::Calls(ht::Op::Alloc), 3u);
    EXPECT_EQ(ht::LiveBlocks(), 2);

    ht::FailNth(ht::Op::Lock, 1);
    EXPECT_EQ(HeapLock(first), nullptr);
    EXPECT_NE(HeapLock(first), nullptr);
    HeapUnlock(first);

    // A refused reallocation leaves the block as it was.
    auto *bytes = static_cast<uint8_t *>(HeapLock(third));
    std::memset(bytes, 0x5A, 8);
    HeapUnlock(third);
    ht::FailNth(ht::Op::ReAlloc, 1);
    EXPECT_EQ(HeapReAlloc(third, 4096, kMemMoveable | kMemZeroInit), nullptr);
    bytes = static_cast<uint8_t *>(HeapLock(third));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(8, 0x5A));
    HeapUnlock(third);

    // 0 turns the switch off.
    ht::FailNth(ht::Op::Alloc, 0);
    GlobalHandle fourth = HeapAllocBlock(kMemFixed, 8);
    EXPECT_NE(fourth, nullptr);

    // The second handle is null because its allocation was refused, so only the other three are
    // freed.
    for (GlobalHandle handle : {first, third, fourth})
        EXPECT_EQ(HeapFree(handle), nullptr);
    EXPECT_EQ(ht::LiveBlocks(), 0);
}

TEST_F(Heap, ResetClearsTheSwitchAndTheCounts) {
    // If Reset left the switch armed, the allocation below would be the first call and come back
    // null.
    ht::FailNth(ht::Op::Alloc, 1);
    ht::Reset();
    EXPECT_EQ(ht::Calls(ht::Op::Alloc), 0u);
    GlobalHandle handle = HeapAllocBlock(kMemFixed, 8);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(ht::Calls(ht::Op::Alloc), 1u);
    EXPECT_EQ(HeapFree(handle), nullptr);
}

TEST_F(Heap, BadHandlesAreRefused) {
    // The address of a local variable is non-null but was never handed out by the heap, so the
    // layer has to recognise its own handles and not just test for null.
    int notABlock = 0;
    EXPECT_EQ(HeapLock(nullptr), nullptr);
    EXPECT_EQ(HeapLock(&notABlock), nullptr);
    EXPECT_FALSE(HeapUnlock(&notABlock));
    EXPECT_EQ(HeapReAlloc(&notABlock, 16, kMemMoveable), nullptr);
    EXPECT_EQ(HeapFree(&notABlock), &notABlock) << "failure gives the handle back";
    EXPECT_EQ(ht::LiveBlocks(), 0);
}

} // namespace
