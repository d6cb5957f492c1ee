#include "input/read_buffer.h"

#include <cstddef>
#include <cstring>

namespace wmfs {

ReadBuffer *BufCreate(HostFile *file) {
    GlobalHandle handle = HeapAllocBlock(kMemZeroInit, sizeof(ReadBuffer));
    if (handle == nullptr)
        return nullptr;
    auto *reader = static_cast<ReadBuffer *>(HeapLock(handle));
    if (reader == nullptr) {
        HeapFree(handle);
        return nullptr;
    }
    reader->readPointer = reader->data;
    reader->file = file;
    reader->handle = handle;
    return reader;
}

HostFile *BufFree(ReadBuffer *reader) {
    HostFile *file = reader->file;
    GlobalHandle handle = reader->handle;
    HeapUnlock(handle);
    HeapFree(handle);
    return file;
}

uint16_t BufFill(ReadBuffer *reader) {
    reader->bufferStart += reader->validLength;

    // The host file is never assumed to be where the last read left it.
    HostFile *file = reader->file;
    uint32_t position = 0;
    if (file->tell(file, &position) != 0 || position != reader->bufferStart)
        file->seek(file, 0, reader->bufferStart);

    // A host that claims more than it was asked for, or success without a
    // count, must not make the window reach past its bytes. Bytes it claims
    // but never wrote read as zeros, not as what the last fill left there:
    // left-overs read again and again at ever later positions could make a
    // picture go on for 4 GiB, or not, depending on what they held.
    std::memset(reader->data, 0, kWindowBytes);
    uint32_t delivered = 0;
    if (file->read(file, reader->data, kWindowBytes, &delivered) != 0)
        delivered = 0;
    if (delivered > kWindowBytes)
        delivered = kWindowBytes;
    reader->validLength = delivered;

    if (delivered == 0) {
        reader->remaining = 0;
        ++reader->pastEnd;
        return kEndOfData;
    }
    reader->pastEnd = 0;
    reader->remaining = static_cast<int32_t>(delivered) - 1;
    reader->readPointer = reader->data + 1;
    return reader->data[0];
}

uint16_t BufGetWordSlowly(ReadBuffer *reader) {
    const auto low = static_cast<uint8_t>(BufGetByte(reader));
    const auto high = static_cast<uint8_t>(BufGetByte(reader));
    return static_cast<uint16_t>(low | (high << 8));
}

uint32_t BufGetDwordSlowly(ReadBuffer *reader) {
    const uint32_t low = BufGetWordSlowly(reader);
    const uint32_t high = BufGetWordSlowly(reader);
    return low | (high << 16);
}

namespace {

// A value read byte by byte; false when a byte request finds the end.
bool GetWordBeforeEnd(ReadBuffer *reader, int32_t &out) {
    const uint16_t low = BufGetByte(reader);
    if (low == kEndOfData)
        return false;
    const uint16_t high = BufGetByte(reader);
    if (high == kEndOfData)
        return false;
    out = static_cast<int16_t>(low | (high << 8));
    return true;
}

// What the window holds is taken at once, a value that straddles its end
// byte by byte, and the rest from the next window in the same way. With
// kStopAtEnd, the first byte request that finds the end stops the run.
template <bool kStopAtEnd>
uint32_t GetShortsSlowly(ReadBuffer *reader, int32_t *out, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        const uint32_t inWindow =
            reader->remaining > 0 ? static_cast<uint32_t>(reader->remaining) / 2 : 0;
        if (inWindow == 0) {
            if constexpr (kStopAtEnd) {
                if (!GetWordBeforeEnd(reader, out[done]))
                    return done;
                ++done;
            } else {
                out[done++] = static_cast<int16_t>(BufGetWordSlowly(reader));
            }
            continue;
        }
        const uint32_t take = inWindow < count - done ? inWindow : count - done;
        WidenShorts(reader->readPointer, out + done, take);
        reader->readPointer += take * 2;
        reader->remaining -= static_cast<int32_t>(take * 2);
        done += take;
    }
    return done;
}

} // namespace

void BufGetShortsSlowly(ReadBuffer *reader, int32_t *out, uint32_t count) {
    GetShortsSlowly<false>(reader, out, count);
}

uint32_t BufGetShortsBeforeEnd(ReadBuffer *reader, int32_t *out, uint32_t count) {
    return GetShortsSlowly<true>(reader, out, count);
}

int16_t BufMoveWindow(ReadBuffer *reader, uint32_t offset) {
    reader->remaining = 0;
    reader->validLength = 0;
    reader->pastEnd = 0;
    reader->bufferStart = offset;
    HostFile *file = reader->file;
    return file->seek(file, 0, offset) != 0 ? int16_t{-1} : int16_t{0};
}

} // namespace wmfs
