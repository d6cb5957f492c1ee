// Set-up and tear-down entry points, the entry table and the routine table.
#include <cstring>

#include "input/read_buffer.h"
#include "interface/entry_check.h"
#include "interface/instance.h"
#include "interface/routines.h"

namespace wmfs {

// Gives the host its table of entry points and manages the two blocks a stream needs, the instance
// and the reader. KyAllocProc makes the instance; KyLocalUp then puts a reader over the host's
// file and points the routine slots at the default. KySetSoRtn therefore has to follow KyLocalUp,
// which would overwrite anything installed earlier. KyLocalDown frees the reader and hands the
// file back, while KyFreeProc releases the instance.
void DefaultRoutine() {}

} // namespace wmfs

using namespace wmfs;

namespace {

template <typename Fn> void *EntryAddress(Fn fn) { return reinterpret_cast<void *>(fn); }

} // namespace

extern "C" {

WMFS_API void WMFS_CALL KyGetRtns(void **table, uint16_t slotCount) {
    if (table == nullptr)
        return;
    table[ENTRY_STREAM_OPEN] = EntryAddress(&KyStreamOpen);
    table[ENTRY_STREAM_SECTION] = EntryAddress(&KyStreamSection);
    table[ENTRY_STREAM_READ] = EntryAddress(&KyStreamRead);
    table[ENTRY_STREAM_TELL] = EntryAddress(&KyStreamTell);
    table[ENTRY_STREAM_SEEK] = EntryAddress(&KyStreamSeek);
    table[ENTRY_GET_INFO] = EntryAddress(&KyGetInfo);
    table[ENTRY_GET_DATA] = EntryAddress(&KyGetData);
    table[ENTRY_SET_DATA] = EntryAddress(&KySetData);
    table[ENTRY_LOCAL_UP] = EntryAddress(&KyLocalUp);
    table[ENTRY_LOCAL_DOWN] = EntryAddress(&KyLocalDown);
    table[ENTRY_ALLOC_PROC] = EntryAddress(&KyAllocProc);
    table[ENTRY_FREE_PROC] = EntryAddress(&KyFreeProc);
    table[ENTRY_SET_USER] = EntryAddress(&KySetUser);
    table[ENTRY_SET_SO_RTN] = EntryAddress(&KySetSoRtn);
    table[ENTRY_STREAM_CLOSE] = EntryAddress(&KyStreamClose);
    // Null, not the address of an empty function, so a host must test these two slots before
    // calling through them.
    table[15] = nullptr;
    table[16] = nullptr;
    table[ENTRY_STREAM_READ_RECORD] = EntryAddress(&KyStreamReadRecord);
    // slotCount is consulted only for the later slots: 18 leaves the KyDoSpecial slot as the host
    // had it, 19 fills it.
    if (slotCount >= 19)
        table[ENTRY_DO_SPECIAL] = EntryAddress(&KyDoSpecial);
    if (slotCount >= ENTRY_MAX_SLOTS) {
        table[19] = nullptr;
        table[20] = nullptr;
        table[21] = nullptr;
    }
}

WMFS_API void *WMFS_CALL KyAllocProc(void) {
    // Zeroed memory makes streamOpen start at 0, so CheckEntry refuses OpenStream calls on a new
    // instance.
    GlobalHandle handle = HeapAllocBlock(kMemZeroInit, sizeof(FilterInstance));
    if (handle == nullptr)
        return nullptr;
    auto *instance = static_cast<FilterInstance *>(HeapLock(handle));
    if (instance == nullptr) {
        HeapFree(handle);
        return nullptr;
    }
    // The host receives only the locked pointer, so the block carries the handle that KyFreeProc
    // needs to release it.
    instance->handle = handle;
    return instance;
}

WMFS_API void WMFS_CALL KyFreeProc(void *instance) {
    FilterInstance *self = CheckEntry(instance);
    if (self == nullptr)
        return;
    GlobalHandle handle = self->handle;
    if (handle == nullptr)
        return;
    HeapUnlock(handle);
    HeapFree(handle);
}

WMFS_API void WMFS_CALL KyLocalUp(HostFile *file, ReadBuffer **reader, void *instance) {
    FilterInstance *self = CheckEntry(instance);
    if (self == nullptr) {
        if (reader != nullptr)
            *reader = nullptr;
        return;
    }
    // A reader over no file could only fail at its first fill.
    ReadBuffer *created = file != nullptr ? BufCreate(file) : nullptr;
    // With nowhere to return the new reader, it is freed at once; nobody else could ever free it.
    if (reader != nullptr)
        *reader = created;
    else if (created != nullptr)
        BufFree(created);
    // Runs even when no reader was made, so the slots hold a callable address from here on.
    for (void *&slot : self->routines)
        slot = DefaultRoutineAddress();
    for (void *&slot : self->extensionRoutines)
        slot = DefaultRoutineAddress();
}

WMFS_API void WMFS_CALL KyLocalDown(ReadBuffer *reader, HostFile **file) {
    if (reader == nullptr)
        return;
    // The file itself is not closed; it goes back to the host.
    HostFile *released = BufFree(reader);
    if (file != nullptr)
        *file = released;
}

WMFS_API void WMFS_CALL KySetUser(uint32_t word1, uint32_t word2, void *instance) {
    FilterInstance *self = CheckEntry(instance);
    if (self == nullptr)
        return;
    self->userWord1 = word1;
    self->userWord2 = word2;
}

WMFS_API void WMFS_CALL KySetSoRtn(int16_t id, void *routine, void *instance) {
    FilterInstance *self = CheckEntry(instance);
    if (self == nullptr)
        return;
    // Passing null uninstalls a routine by restoring the default, so a slot never becomes null
    // here.
    void *installed = routine != nullptr ? routine : DefaultRoutineAddress();
    // An id that maps to neither table is ignored.
    if (const int slot = RoutineSlot(id); slot >= 0)
        self->routines[slot] = installed;
    else if (const int extension = ExtensionSlot(id); extension >= 0)
        self->extensionRoutines[extension] = installed;
}

WMFS_API void WMFS_CALL KyStreamReadRecord(void) {}
WMFS_API void WMFS_CALL KyDoSpecial(void) {}
WMFS_API void WMFS_CALL KyGetSectionData(void) {}
WMFS_API void WMFS_CALL KySetSectionData(void) {}

} // extern "C"
