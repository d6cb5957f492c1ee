// Fixed facts about the filter, and the checkpoint entry points.
#include <cstring>

#include "input/read_buffer.h"
#include "interface/entry_check.h"
#include "interface/instance.h"

using namespace wmfs;

namespace {

// Answers numbered queries about the filter and lets the host checkpoint a stream and return to
// it. KyStreamTell and KyStreamSeek pass the position through the state, while KyGetData and
// KySetData copy the state out and in. To save, call KyStreamTell before KyGetData; to restore,
// call KySetData before KyStreamSeek.
void WriteLe16(uint8_t *out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

void WriteLe32(uint8_t *out, uint32_t value) {
    WriteLe16(out, static_cast<uint16_t>(value));
    WriteLe16(out + 2, static_cast<uint16_t>(value >> 16));
}

// The build stamp answered by queries 8 and 9: fixed, so that every build
// of the same sources answers the same.
constexpr char kBuildDate[] = "Nov 15 1997";
constexpr char kBuildTime[] = "17:05:26";
// Both sizes count the terminating zero, which queries 8 and 9 copy along with the text.
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

} // namespace

extern "C" {

WMFS_API uint32_t WMFS_CALL KyGetInfo(void *answer, uint16_t query) {
    if (answer == nullptr || query < 1 || query > 13)
        return 0;
    // Answers are written byte by byte, so the buffer needs no alignment, but it must fit the
    // query: 2 bytes for most, 6 for query 7, 12 for query 8.
    auto *out = static_cast<uint8_t *>(answer);
    switch (query) {
    case 1: WriteLe16(out, kSaveBlockBytes); break;
    case 2: WriteLe16(out, kStreamStateBytes); break;
    case 4: WriteLe16(out, 400); break;
    case 5: WriteLe16(out, 440); break;
    case 6: WriteLe16(out, 3); break;
    case 7:
        WriteLe16(out, FILE_TYPE_WINDOWS_METAFILE);
        WriteLe16(out + 2, FILE_TYPE_WORD_METAFILE);
        WriteLe16(out + 4, FILE_TYPE_WORD6_PICTURE);
        break;
    case 8: std::memcpy(out, kBuildDate, sizeof kBuildDate); break;
    case 9: std::memcpy(out, kBuildTime, sizeof kBuildTime); break;
    case 12: WriteLe32(out, 0x12345678); break;
    case 13: WriteLe32(out, 0); break;
    default: WriteLe16(out, 0); break; // queries 3, 10 and 11
    }
    return 1;
}

WMFS_API void WMFS_CALL KyGetData(void *saveArea, void *instance) {
    FilterInstance *self = CheckEntry(instance);
    if (self == nullptr || saveArea == nullptr)
        return;
    std::memcpy(saveArea, &self->state, kSaveBlockBytes);
}

WMFS_API void WMFS_CALL KySetData(const void *saveArea, void *instance) {
    FilterInstance *self = CheckEntry(instance);
    if (self == nullptr || saveArea == nullptr)
        return;
    std::memcpy(&self->state, saveArea, kSaveBlockBytes);
}

WMFS_API uint16_t WMFS_CALL KyStreamTell(ReadBuffer *reader, void *instance) {
    FilterInstance *self = CheckEntry(instance, reader, EntryNeeds::Reader);
    if (self == nullptr || self->state.nativePicture)
        return 0;
    // Counts consumed bytes, not the host file's own position: a window starting at 2048 with 2048
    // valid bytes and 48 unread gives 4048.
    self->state.savedPosition = BufTell(reader);
    return 0;
}

WMFS_API uint16_t WMFS_CALL KyStreamSeek(ReadBuffer *reader, void *instance) {
    FilterInstance *self = CheckEntry(instance, reader, EntryNeeds::Reader);
    if (self == nullptr || self->state.nativePicture)
        return 0;
    // A failed host seek is not reported here; the reader keeps the wanted position, and BufFill
    // seeks again if the file is elsewhere.
    BufSeek(reader, self->state.savedPosition, kSeekSet);
    return 0;
}

} // extern "C"
