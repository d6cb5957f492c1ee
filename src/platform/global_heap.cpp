/*
 * Provides the global-heap operations on targets other than Windows, with a control record's
 * address as the handle. Lock, unlock, resize and free pass the handle through FromHandle, which
 * turns a null or unmarked one into that operation's failure result. Allocation, locking and
 * resizing also consult ShouldFail, which a test build can set to fail a chosen call. The test
 * controls at the end are defined in every build, so callers link even where they do nothing.
 */
#include "platform/global_heap.h"

#if !defined(_WIN32)

#include <cstdlib>
#include <cstring>

namespace wmfs {
namespace {

// A handle is the address of this control record; the data lives apart so
// that a moveable block can move while its handle stays.
struct Block {
    uint32_t magic;
    uint32_t flags;
    // Raised for moveable blocks only; a fixed block stays at 0.
    uint32_t lockCount;
    // The size asked for, which may be 0 although data then has one byte.
    size_t bytes;
    unsigned char *data;
};

constexpr uint32_t kMagic = 0x48454150; // "HEAP"

Block *FromHandle(GlobalHandle handle) {
    auto *block = static_cast<Block *>(handle);
    return (block != nullptr && block->magic == kMagic) ? block : nullptr;
}

#if defined(WMFSLICE_HEAP_TESTING)
struct TestControls {
    unsigned failAt[3] = {0, 0, 0};
    unsigned calls[3] = {0, 0, 0};
    long live = 0;
};
// Per thread: freeing a block on another thread lowers that thread's live count.
thread_local TestControls controls;

// Counts before comparing, so calls are numbered from 1. With failAt 3, calls 1 and 2 succeed, the
// third fails and the fourth succeeds again.
bool ShouldFail(heap_testing::Op op) {
    const auto i = static_cast<unsigned>(op);
    ++controls.calls[i];
    return controls.failAt[i] != 0 && controls.calls[i] == controls.failAt[i];
}
void CountLive(long delta) { controls.live += delta; }
#else
constexpr bool ShouldFail(heap_testing::Op) { return false; }
constexpr void CountLive(long) {}
#endif

} // namespace

GlobalHandle HeapAllocBlock(uint32_t flags, size_t bytes) {
    if (ShouldFail(heap_testing::Op::Alloc))
        return nullptr;
    auto *block = static_cast<Block *>(std::malloc(sizeof(Block)));
    if (block == nullptr)
        return nullptr;
    // One byte at least, so that a block of 0 bytes still has an address.
    block->data = static_cast<unsigned char *>(
        (flags & kMemZeroInit) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1));
    if (block->data == nullptr) {
        std::free(block);
        return nullptr;
    }
    block->magic = kMagic;
    block->flags = flags;
    block->lockCount = 0;
    block->bytes = bytes;
    CountLive(1);
    return block;
}

void *HeapLock(GlobalHandle handle) {
    Block *block = FromHandle(handle);
    if (block == nullptr || ShouldFail(heap_testing::Op::Lock))
        return nullptr;
    if (block->flags & kMemMoveable)
        ++block->lockCount;
    return block->data;
}

bool HeapUnlock(GlobalHandle handle) {
    Block *block = FromHandle(handle);
    if (block == nullptr || block->lockCount == 0)
        return false;
    // After two locks the first unlock returns true and the second false.
    return --block->lockCount != 0;
}

// The handle stays the same but the data may move, so an address from an earlier HeapLock must be
// fetched again.
GlobalHandle HeapReAlloc(GlobalHandle handle, size_t bytes, uint32_t flags) {
    Block *block = FromHandle(handle);
    if (block == nullptr || ShouldFail(heap_testing::Op::ReAlloc))
        return nullptr;
    auto *data = static_cast<unsigned char *>(std::realloc(block->data, bytes ? bytes : 1));
    if (data == nullptr)
        return nullptr;
    // Uses the old size, so it must precede its update: growing from 100 to 160 bytes clears the
    // 60 from offset 100.
    if ((flags & kMemZeroInit) && bytes > block->bytes)
        std::memset(data + block->bytes, 0, bytes - block->bytes);
    block->data = data;
    block->bytes = bytes;
    return block;
}

// Frees whatever the lock count is.
GlobalHandle HeapFree(GlobalHandle handle) {
    Block *block = FromHandle(handle);
    if (block == nullptr)
        return handle;
    block->magic = 0;
    std::free(block->data);
    std::free(block);
    CountLive(-1);
    return nullptr;
}

} // namespace wmfs

#endif // !_WIN32

namespace wmfs::heap_testing {
#if defined(WMFSLICE_HEAP_TESTING) && !defined(_WIN32)
void FailNth(Op op, unsigned n) { controls.failAt[static_cast<unsigned>(op)] = n; }
void Reset() { controls = TestControls{}; }
unsigned Calls(Op op) { return controls.calls[static_cast<unsigned>(op)]; }
long LiveBlocks() { return controls.live; }
#else
void FailNth(Op, unsigned) {}
void Reset() {}
unsigned Calls(Op) { return 0; }
long LiveBlocks() { return 0; }
#endif
} // namespace wmfs::heap_testing
