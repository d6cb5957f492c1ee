#include "input/read_buffer.h"

#include <cstddef>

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
    // count, must not make the window reach past its bytes.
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

int16_t BufSeek(ReadBuffer *reader, uint32_t offset, uint16_t origin) {
    if (origin == kSeekCurrent)
        offset += BufTell(reader);

    const uint32_t intoWindow = offset - reader->bufferStart;
    if (offset >= reader->bufferStart && intoWindow < reader->validLength) {
        reader->remaining = static_cast<int32_t>(reader->validLength - intoWindow);
        reader->readPointer = reader->data + intoWindow;
        reader->pastEnd = 0;
        return 0;
    }

    reader->remaining = 0;
    reader->validLength = 0;
    reader->pastEnd = 0;
    reader->bufferStart = offset;
    HostFile *file = reader->file;
    return file->seek(file, 0, offset) != 0 ? int16_t{-1} : int16_t{0};
}

} // namespace wmfs
