// Variant recognition, the metafile header and the stream's blocks.
#include <cstring>

#include "input/read_buffer.h"
#include "input/values.h"
#include "interface/entry_check.h"
#include "interface/instance.h"
#include "open/stream_open.h"

namespace wmfs {
namespace {

struct FileTypeRow {
    uint16_t code;
    char name[41];
};

// Indexed by the variant that ChooseVariant returns, so the rows must stay in the order 0, 1, 2. A
// name can have at most 40 characters plus its terminator.
constexpr FileTypeRow kFileTypeTable[] = {
    {FILE_TYPE_WINDOWS_METAFILE, "Windows Meta File"},
    {FILE_TYPE_WORD_METAFILE, "Word for Windows Meta File"},
    {FILE_TYPE_WORD6_PICTURE, "Word for Windows 6 Meta Picture"},
};

constexpr int kNativeVariant = 0;
constexpr uint8_t kPlaceableKey[4] = {0xD7, 0xCD, 0xC6, 0x9A};
// Skipped by KyStreamOpen, as the metafile header of this variant starts after these bytes.
constexpr uint32_t kWord6PrefixBytes = 8;
constexpr uint16_t kDefaultObjectSlots = 128;

// Returns a row of kFileTypeTable, or -1 for an unknown type. A Word metafile that begins with the
// placeable key is handled as native, so its records are not read.
int ChooseVariant(ReadBuffer *reader, uint16_t fileType) {
    switch (fileType) {
    case FILE_TYPE_WORD_METAFILE: {
        bool placeable = true;
        for (uint8_t keyByte : kPlaceableKey)
            placeable = (BufGetByte(reader) == keyByte) && placeable;
        // The key test has moved the reader, so it goes back to the start for whichever variant
        // follows.
        BufSeek(reader, 0, kSeekSet);
        return placeable ? kNativeVariant : 1;
    }
    case FILE_TYPE_WORD6_PICTURE: return 2;
    case FILE_TYPE_WINDOWS_METAFILE: return kNativeVariant;
    default: return -1;
    }
}

void ReadMetafileHeader(StreamState &state) {
    GetShort(state); // mtType
    // The fixed reads in this function take 8 words (1+1+1+2+1+2), hence the loop's start at 8. A
    // standard 9-word header makes it run once; a smaller or negative count skips it.
    const int16_t headerWords = GetShort(state);
    GetShort(state); // mtVersion
    GetLong(state);  // mtSize
    const uint16_t objects = GetWord(state);
    // A header that declares no objects gets 128 slots, so the table is never requested with a
    // size of zero.
    state.objectCapacity = objects != 0 ? objects : kDefaultObjectSlots;
    GetLong(state); // mtMaxRecord
    // The rest of a longer header (mtNoParameters in the standard one).
    for (int16_t word = 8; word < headerWords; ++word)
        GetShort(state);
}

// On false, one block may already be held; the caller must then call ReleaseStreamBlocks. The null
// tests depend on KyStreamOpen having zeroed the state. Both blocks stay locked until released,
// which keeps the stored addresses usable.
bool ObtainBlocks(StreamState &state) {
    state.objectTableHandle =
        HeapAllocBlock(kMemMoveable, static_cast<size_t>(state.objectCapacity) * sizeof(uint32_t));
    if (state.objectTableHandle != nullptr)
        state.objectPositions = static_cast<uint32_t *>(HeapLock(state.objectTableHandle));
    if (state.objectPositions == nullptr)
        return false;
    state.workAreaHandle = HeapAllocBlock(kMemFixed, kWorkAreaBytes);
    if (state.workAreaHandle != nullptr)
        state.workArea = static_cast<uint8_t *>(HeapLock(state.workAreaHandle));
    return state.workArea != nullptr;
}

// Sets only what must differ from the zeroed state, so left and top stay 0. The 100-unit bounds
// hold until the pre-scan finds a mode or window.
void WriteStartingValues(StreamState &state) {
    state.mapMode = 7;
    PictureHeader &header = state.pictureHeader;
    header.headerSize = sizeof(PictureHeader);
    header.boundsRight = 100;
    header.boundsBottom = 100;
    header.unitsPerInchX = 72;
    header.unitsPerInchY = 72;
    header.pictureFlags = PICTURE_NO_PALETTE;
    header.colour1 = 0x02FFFFFF;
    state.textAlignHorz = 1;
    for (TransformEntry &entry : state.transforms)
        entry.type = TF_NONE;
}

} // namespace

// Each handle must be null or a live block on entry. Clearing them at the end is what lets a
// failed open, a close and the next open all call this.
void ReleaseStreamBlocks(StreamState &state) {
    if (state.objectTableHandle != nullptr) {
        // A block that was allocated but could not be locked has a null address; it is freed
        // without an unlock.
        if (state.objectPositions != nullptr)
            HeapUnlock(state.objectTableHandle);
        HeapFree(state.objectTableHandle);
    }
    if (state.workAreaHandle != nullptr) {
        if (state.workArea != nullptr)
            HeapUnlock(state.workAreaHandle);
        HeapFree(state.workAreaHandle);
    }
    state.objectTableHandle = nullptr;
    state.objectPositions = nullptr;
    state.objectCapacity = 0;
    state.workAreaHandle = nullptr;
    state.workArea = nullptr;
    // After this, a section or read on the stream is refused until another open succeeds.
    state.streamOpen = 0;
}

} // namespace wmfs

using namespace wmfs;

extern "C" {

WMFS_API uint16_t WMFS_CALL KyStreamOpen(ReadBuffer *reader, uint16_t fileType, uint32_t,
                                         FilterInfo *info, void *instance) {
    // Asks only for a reader, since no stream need be open yet. A refused entry is reported as an
    // unknown file type.
    FilterInstance *self = CheckEntry(instance, reader, EntryNeeds::Reader);
    if (self == nullptr)
        return WMFS_STATUS_UNKNOWN_FILE_TYPE;
    StreamState &state = self->state;

    // An open without a close releases the earlier stream's blocks first.
    ReleaseStreamBlocks(state);
    // Must follow the release: zeroing first would lose the handles and leak their blocks.
    std::memset(&state, 0, sizeof state);
    state.reader = reader;

    const int variant = ChooseVariant(reader, fileType);
    if (variant < 0)
        return WMFS_STATUS_UNKNOWN_FILE_TYPE;

    // The host may pass null here. The details are filled in before the header is read, so they
    // are present even when the open then fails for lack of memory.
    if (info != nullptr) {
        info->type = 6;
        info->version = 0x30100;
        // The name and its terminator only: the rest of the host's field is its own.
        const char *name = kFileTypeTable[variant].name;
        for (size_t i = 0; (info->name[i] = name[i]) != '\0'; ++i) {
        }
    }

    // No header is read and no blocks are obtained, yet the stream counts as open so that
    // KyStreamSection can send its fixed header.
    if (variant == kNativeVariant) {
        state.nativePicture = 1;
        state.streamOpen = 1;
        return WMFS_STATUS_OK;
    }

    BufSeek(reader, variant == 2 ? kWord6PrefixBytes : 0, kSeekSet);
    ReadMetafileHeader(state);
    if (!ObtainBlocks(state)) {
        ReleaseStreamBlocks(state);
        return WMFS_STATUS_NO_MEMORY;
    }
    WriteStartingValues(state);
    // Set last, so a stream whose blocks could not be obtained never counts as open.
    state.streamOpen = 1;
    return WMFS_STATUS_OK;
}

// Does not require an open stream: a repeated close, or one after a failed open, finds null
// handles and changes nothing.
WMFS_API void WMFS_CALL KyStreamClose(ReadBuffer *reader, void *instance) {
    FilterInstance *self = CheckEntry(instance, reader, EntryNeeds::Reader);
    if (self == nullptr)
        return;
    ReleaseStreamBlocks(self->state);
}

} // extern "C"
