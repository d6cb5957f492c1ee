// The library's entry routine: nothing for the filter to do at load time.
// It is also the DLL's entry point, as no C runtime is linked to start first.
#include <windows.h>

#include <cstddef>

#include "interface/instance.h"

// The layouts a 32-bit host sees: every pointer-sized place is 4 bytes.
#if !defined(_WIN64)
static_assert(sizeof(void *) == 4 && sizeof(HostReadFn) == 4, "32-bit places");
static_assert(sizeof(HostFile) == 20, "HostFile: five 4-byte places");
static_assert(offsetof(HostFile, read) == 4 && offsetof(HostFile, seek) == 12 &&
                  offsetof(HostFile, tell) == 16,
              "HostFile read, seek and tell at bytes 4, 12 and 16");
static_assert(sizeof(void *[ENTRY_MAX_SLOTS]) == 88, "EntryTable: 4-byte slots");
static_assert(sizeof(wmfs::StreamState) == 1900, "StreamState");
static_assert(offsetof(wmfs::StreamState, reader) == 1808, "StreamState pointers");
static_assert(sizeof(wmfs::FilterInstance) == 1900 + RTN_SLOT_COUNT * 4 + 12 + RTN_EXT_COUNT * 4,
              "FilterInstance: state, 104 routines, two user words, handle, extension routines");
static_assert(offsetof(wmfs::FilterInstance, userWord1) == 2316, "FilterInstance user words");
static_assert(offsetof(wmfs::FilterInstance, extensionRoutines) == 2328,
              "the extension routines after the instance's other members");
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
