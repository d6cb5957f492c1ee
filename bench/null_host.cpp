/*
 * Drives a metafile through the filter with routines that only count their calls, so a run's cost
 * is mostly the filter's own work and the stdio reads. OpenStdioFile wraps a stream as a host
 * file, and RunNullHost takes an instance from allocation through opening and reading to release.
 * The routines share no globals: the address of the caller's counters goes in as two user words
 * and comes back as the last two arguments of each call.
 */
#include "null_host.h"

#include <cstring>

namespace wmfs::bench {
namespace {

using W = uint32_t;

// Rejoins the halves split in RunNullHost: 0x00007F1234567890 arrives as u1 0x34567890 and u2
// 0x00007F12. u2 is widened before the shift because shifting a 32-bit value by 32 is undefined.
NullHostCounts &Counts(W u1, W u2) {
    const uintptr_t address =
        static_cast<uintptr_t>(u1) | static_cast<uintptr_t>(static_cast<uint64_t>(u2) << 32);
    return *reinterpret_cast<NullHostCounts *>(address);
}

W WMFS_CALL NotifyBreak(W code, W, W u1, W u2) {
    NullHostCounts &counts = Counts(u1, u2);
    ++counts.breaks;
    if (code != BREAK_END)
        return 0;
    ++counts.ends;
    return 1;
}
W WMFS_CALL Coded(W, W, const void *, W u1, W u2) {
    ++Counts(u1, u2).calls;
    return 0;
}
W WMFS_CALL WithRecord(const void *, W u1, W u2) {
    ++Counts(u1, u2).calls;
    return 0;
}
W WMFS_CALL Three(W, W, W, W u1, W u2) {
    ++Counts(u1, u2).calls;
    return 0;
}
W WMFS_CALL Two(W, W, W u1, W u2) {
    ++Counts(u1, u2).calls;
    return 0;
}
W WMFS_CALL None(W u1, W u2) {
    ++Counts(u1, u2).calls;
    return 0;
}
W WMFS_CALL Place(W, W, const void *, W u1, W u2) {
    ++Counts(u1, u2).calls;
    return 0;
}
W WMFS_CALL Declare(W, W, W, W, W u1, W u2) {
    ++Counts(u1, u2).calls;
    return 0;
}

int32_t WMFS_CALL Read(HostFile *file, void *buffer, uint32_t count, uint32_t *delivered) {
    // The cast relies on HostFile being the first member of StdioFile.
    auto *self = reinterpret_cast<StdioFile *>(file);
    *delivered = static_cast<uint32_t>(std::fread(buffer, 1, count, self->stream));
    self->position += *delivered;
    return 0;
}
int32_t WMFS_CALL Seek(HostFile *file, uint32_t, uint32_t offset) {
    auto *self = reinterpret_cast<StdioFile *>(file);
    // Offsets count from the end of any placeable header, so offset 0 is byte 22 of such a file.
    // position leaves the origin out, which keeps Tell in the same terms.
    if (std::fseek(self->stream, static_cast<long>(self->origin + offset), SEEK_SET) != 0)
        return -1;
    self->position = offset;
    return 0;
}
int32_t WMFS_CALL Tell(HostFile *file, uint32_t *position) {
    auto *self = reinterpret_cast<StdioFile *>(file);
    *position = self->position;
    return 0;
}

// The cast erases the signature, so the compiler cannot check that a routine's shape suits its id.
template <typename Fn> void Install(void *instance, int id, Fn fn) {
    KySetSoRtn(static_cast<int16_t>(id), reinterpret_cast<void *>(fn), instance);
}

} // namespace

StdioFile OpenStdioFile(std::FILE *stream) {
    constexpr unsigned char kPlaceableKey[4] = {0xD7, 0xCD, 0xC6, 0x9A};
    constexpr uint32_t kPlaceableBytes = 22;
    unsigned char head[4] = {};
    const bool placeable = std::fread(head, 1, sizeof head, stream) == sizeof head &&
                           std::memcmp(head, kPlaceableKey, sizeof head) == 0;
    const uint32_t origin = placeable ? kPlaceableBytes : 0;
    // Takes back the four probed bytes, or skips the whole header; it also clears the end-of-file
    // mark a very short file leaves.
    std::fseek(stream, static_cast<long>(origin), SEEK_SET);
    return StdioFile{HostFile{nullptr, &Read, nullptr, &Seek, &Tell}, stream, 0, origin};
}

bool RunNullHost(HostFile *file, uint16_t fileType, NullHostCounts &counts) {
    void *instance = KyAllocProc();
    if (instance == nullptr)
        return false;
    ReadBuffer *reader = nullptr;
    KyLocalUp(file, &reader, instance);
    Install(instance, RTN_NOTIFY_BREAK, &NotifyBreak);
    Install(instance, RTN_START_SECTION, &Three);
    Install(instance, RTN_START_PALETTE, &None);
    Install(instance, RTN_PALETTE_ENTRY, &Three);
    Install(instance, RTN_END_PALETTE, &None);
    Install(instance, RTN_SET_PICTURE_HEADER, &WithRecord);
    Install(instance, RTN_DRAW_GRAPHIC_OBJECT, &Coded);
    Install(instance, RTN_SET_GRAPHIC_ATTRIBUTE, &Coded);
    Install(instance, RTN_DRAW_TEXT_OBJECT, &Coded);
    Install(instance, RTN_SET_TEXT_ATTRIBUTE, &Coded);
    Install(instance, RTN_DESCRIBE_EMBEDDED_PICTURE, &WithRecord);
    Install(instance, RTN_BEGIN_EMBEDDED_OBJECT, &Three);
    Install(instance, RTN_END_EMBEDDED_OBJECT, &Two);
    Install(instance, RTN_PLACE_EMBEDDED_OBJECT, &Place);
    Install(instance, RTN_START_EMBEDDED_DATA, &WithRecord);
    Install(instance, RTN_DECLARE_EMBEDDED_DATA, &Declare);
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&counts));
    KySetUser(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), instance);

    FilterInfo info{};
    const bool opened =
        reader != nullptr && KyStreamOpen(reader, fileType, 0, &info, instance) == WMFS_STATUS_OK;
    if (opened) {
        // counts may carry totals from earlier runs, so the loop watches for a change in ends, not
        // for a nonzero value.
        KyStreamSection(reader, instance);
        // One slice runs to the end, since BREAK_DRAWN is answered 0; the
        // loop only guards against a file that never ends.
        const uint64_t endsBefore = counts.ends;
        for (int slice = 0; slice < 4 && counts.ends == endsBefore; ++slice)
            KyStreamRead(reader, instance);
    }
    KyStreamClose(reader, instance);
    HostFile *released = nullptr;
    if (reader != nullptr)
        KyLocalDown(reader, &released);
    KyFreeProc(instance);
    // True means the open succeeded, not that the end was reached; counts.ends tells that.
    return opened;
}

} // namespace wmfs::bench
