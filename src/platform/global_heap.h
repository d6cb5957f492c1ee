// The filter's only source of memory: the global-heap operations it needs.
// On Windows these are the system's own; elsewhere a small implementation
// with the same behaviour for the flags the filter uses.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// The five kernel32 functions, declared here rather than through
// <windows.h>, whose macros (the META_ record names among them) and
// functions (GlobalHandle) collide with the filter's own names. The types
// are the system's: HGLOBAL and LPVOID are void *, UINT unsigned int, BOOL
// int, SIZE_T an unsigned long on 32 bits.
#if defined(_WIN64)
using WmfsSizeT = unsigned long long;
#else
using WmfsSizeT = unsigned long;
#endif
extern "C" {
__declspec(dllimport) void *__stdcall GlobalAlloc(unsigned int flags, WmfsSizeT bytes);
__declspec(dllimport) void *__stdcall GlobalLock(void *handle);
__declspec(dllimport) int __stdcall GlobalUnlock(void *handle);
__declspec(dllimport) void *__stdcall GlobalReAlloc(void *handle, WmfsSizeT bytes,
                                                    unsigned int flags);
__declspec(dllimport) void *__stdcall GlobalFree(void *handle);
}
#endif

namespace wmfs {

#if defined(_WIN32)
// The system's GMEM_FIXED, GMEM_MOVEABLE and GMEM_ZEROINIT.
using GlobalHandle = void *;
inline constexpr uint32_t kMemFixed = 0x0000;
inline constexpr uint32_t kMemMoveable = 0x0002;
inline constexpr uint32_t kMemZeroInit = 0x0040;

inline GlobalHandle HeapAllocBlock(uint32_t flags, size_t bytes) {
    return ::GlobalAlloc(flags, bytes);
}
inline void *HeapLock(GlobalHandle handle) { return ::GlobalLock(handle); }
inline bool HeapUnlock(GlobalHandle handle) { return ::GlobalUnlock(handle) != 0; }
inline GlobalHandle HeapReAlloc(GlobalHandle handle, size_t bytes, uint32_t flags) {
    return ::GlobalReAlloc(handle, bytes, flags);
}
// Returns null on success, as the system's does.
inline GlobalHandle HeapFree(GlobalHandle handle) { return ::GlobalFree(handle); }
#else
using GlobalHandle = void *;
inline constexpr uint32_t kMemFixed = 0x0000;
inline constexpr uint32_t kMemMoveable = 0x0002;
inline constexpr uint32_t kMemZeroInit = 0x0040;

// A new block, or null. Fixed blocks lock to the same address for their
// life; moveable ones may move when reallocated.
GlobalHandle HeapAllocBlock(uint32_t flags, size_t bytes);
// The block's address, or null for a bad handle. Counts the lock.
void *HeapLock(GlobalHandle handle);
// False once the lock count is back at 0 (as the system reports it).
bool HeapUnlock(GlobalHandle handle);
// Resizes keeping the content (new bytes zeroed with kMemZeroInit); null on
// failure, the old block then being unchanged.
GlobalHandle HeapReAlloc(GlobalHandle handle, size_t bytes, uint32_t flags);
// Null on success, the handle on failure.
GlobalHandle HeapFree(GlobalHandle handle);
#endif

// Test-only controls of the portable heap (present when the library is
// built with WMFSLICE_HEAP_TESTING): fail the Nth call of an operation,
// counted from 1 on the calling thread, and count the live blocks.
namespace heap_testing {
enum class Op { Alloc, ReAlloc, Lock };
void FailNth(Op op, unsigned n); // 0 disables
void Reset();                    // clears every failure and count
unsigned Calls(Op op);           // calls since Reset
long LiveBlocks();               // blocks allocated and not freed
} // namespace heap_testing

} // namespace wmfs
