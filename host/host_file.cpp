/*
 * Gives the filter C callbacks for reading an input held in memory or on disk. HostFileObject owns
 * the read position; Read, Seek and Tell find the object from the callback table's address, let
 * the fault settings decide whether the call fails, then act and log. The bytes come from ReadAt,
 * which gets an explicit position and is implemented once for each kind of storage. The disk
 * version serves small reads from cached blocks and passes large ones straight to the stream.
 * ReadAt signals the end of the data by a short count or zero.
 */
#include "wmfslice_host/host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace wmfs::host {

HostFileObject::HostFileObject() {
    binding_.file = HostFile{nullptr, &Read, nullptr, &Seek, &Tell};
    // The table points back to this very object, so a bytewise copy of the binding would still
    // lead to the original.
    binding_.self = this;
}

// The cast holds only while the HostFile is the first member of Binding, so that both share one
// address.
HostFileObject *HostFileObject::Self(HostFile *file) {
    return reinterpret_cast<Binding *>(file)->self;
}

// Calls are numbered from 1 for each operation, and failed ones count too: a set of 1 and 3 fails
// the first and third calls.
bool HostFileObject::Fails(FileOp op) {
    const uint32_t n = ++counts_[static_cast<int>(op)];
    if (faults.failEverything)
        return true;
    const std::set<uint32_t> &chosen = op == FileOp::Read   ? faults.failRead
                                       : op == FileOp::Seek ? faults.failSeek
                                                            : faults.failTell;
    return chosen.count(n) != 0;
}

void HostFileObject::Log(FileOp op, uint32_t argument, uint32_t result, int32_t status) {
    if (logging)
        log_.push_back({op, argument, result, status});
}

int32_t WMFS_CALL HostFileObject::Read(HostFile *file, void *buffer, uint32_t count,
                                       uint32_t *delivered) {
    HostFileObject *self = Self(file);
    if (self->Fails(FileOp::Read)) {
        self->Log(FileOp::Read, count, 0, -1);
        return -1;
    }
    // Faults can shorten a read: asking for 100 with maxDelivery 10 fetches at most 10. The
    // position moves by what was really read, while overReport changes only the number told to the
    // filter.
    const uint32_t asked = count < self->faults.maxDelivery ? count : self->faults.maxDelivery;
    const uint32_t got = self->ReadAt(self->position_, buffer, asked);
    self->position_ += got;
    if (!self->faults.successWithoutCount)
        *delivered = got + self->faults.overReport;
    self->Log(FileOp::Read, count, got, 0);
    return 0;
}

int32_t WMFS_CALL HostFileObject::Seek(HostFile *file, uint32_t, uint32_t offset) {
    HostFileObject *self = Self(file);
    if (self->Fails(FileOp::Seek)) {
        self->Log(FileOp::Seek, offset, 0, -1);
        return -1;
    }
    // Any offset is accepted, even past the end; the next read there simply delivers 0 bytes.
    self->position_ = offset;
    self->Log(FileOp::Seek, offset, 0, 0);
    return 0;
}

int32_t WMFS_CALL HostFileObject::Tell(HostFile *file, uint32_t *position) {
    HostFileObject *self = Self(file);
    if (self->Fails(FileOp::Tell)) {
        self->Log(FileOp::Tell, 0, 0, -1);
        return -1;
    }
    *position = self->position_;
    self->Log(FileOp::Tell, 0, self->position_, 0);
    return 0;
}

uint32_t MemoryHostFile::ReadAt(uint32_t position, void *buffer, uint32_t count) {
    // Without this test the subtraction below would wrap round. With 10 bytes, a read of 5 at
    // position 8 delivers 2.
    if (position >= bytes_.size())
        return 0;
    const uint32_t available = static_cast<uint32_t>(bytes_.size()) - position;
    const uint32_t n = count < available ? count : available;
    std::memcpy(buffer, bytes_.data() + position, n);
    return n;
}

uint32_t MemoryViewHostFile::ReadAt(uint32_t position, void *buffer, uint32_t count) {
    if (position >= size_)
        return 0;
    // Compares with what is left instead of adding position and count, a sum that could overflow
    // 32 bits.
    const uint32_t n = count < size_ - position ? count : size_ - position;
    std::memcpy(buffer, bytes_ + position, n);
    return n;
}

std::unique_ptr<DiskHostFile> DiskHostFile::Open(const std::string &path, std::string *error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    // Tested apart because on some systems fopen opens a directory for reading and only the reads
    // fail.
    if (S_ISDIR(info.st_mode)) {
        if (error)
            *error = "is a directory";
        return nullptr;
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (error)
            *error = std::strerror(errno);
        return nullptr;
    }
    return Adopt(file, static_cast<uint64_t>(info.st_size));
}

// Takes over the stream, which the destructor closes. Positions are 32 bits wide, so a larger size
// is held at UINT32_MAX.
std::unique_ptr<DiskHostFile> DiskHostFile::Adopt(std::FILE *file, uint64_t size) {
    return std::unique_ptr<DiskHostFile>(
        new DiskHostFile(file, size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size)));
}

DiskHostFile::~DiskHostFile() { std::fclose(file_); }

size_t DiskHostFile::ReadStream(uint64_t at, void *buffer, size_t count) {
    // Reads that follow on from the last one skip the seek. After a failed seek the place is
    // unknown, and UINT64_MAX makes the next read seek again.
    if (at != filePosition_ && std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) {
        filePosition_ = UINT64_MAX;
        return 0;
    }
    const size_t n = std::fread(buffer, 1, count, file_);
    filePosition_ = at + n;
    return n;
}

// Returns a cached block holding the byte at this position, or refills the least recently used one
// starting exactly there. Null means nothing could be read. The pointer is good only until the
// next call, which may refill that block.
const DiskHostFile::Block *DiskHostFile::BlockAt(uint64_t at) {
    Block *oldest = &blocks_[0];
    for (Block &block : blocks_) {
        if (block.length != 0 && at >= block.start && at - block.start < block.length) {
            block.lastUse = ++uses_;
            return &block;
        }
        if (block.lastUse < oldest->lastUse)
            oldest = &block;
    }
    if (!oldest->bytes)
        oldest->bytes = std::make_unique<uint8_t[]>(kBlockBytes);
    oldest->start = at;
    // A length of 0 marks the block as empty, so the search above passes over it.
    oldest->length = static_cast<uint32_t>(ReadStream(at, oldest->bytes.get(), kBlockBytes));
    oldest->lastUse = ++uses_;
    return oldest->length != 0 ? oldest : nullptr;
}

uint32_t DiskHostFile::ReadAt(uint32_t position, void *buffer, uint32_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    // Added in 64 bits, so origin plus position cannot wrap.
    uint64_t at = uint64_t{origin_} + position;
    uint32_t done = 0;
    while (done < count) {
        // A read of a block or more would only pass through one.
        if (count - done >= kBlockBytes)
            return done + static_cast<uint32_t>(ReadStream(at, out + done, count - done));
        const Block *block = BlockAt(at);
        if (block == nullptr)
            break;
        const uint64_t offset = at - block->start;
        // A block may be short at the end of the file. Taking the smaller count stops at its last
        // byte, and the next round tries the position after it.
        const uint32_t n =
            std::min<uint32_t>(count - done, block->length - static_cast<uint32_t>(offset));
        std::memcpy(out + done, block->bytes.get() + offset, n);
        done += n;
        at += n;
    }
    return done;
}

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &bytes, std::string *error) {
    std::string message;
    // Opened only for its checks and error texts; it is closed again before the stream below reads
    // the contents.
    auto disk = DiskHostFile::Open(path, &message);
    if (!disk) {
        if (error)
            *error = message;
        return false;
    }
    disk.reset();
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        if (error)
            *error = "cannot be read";
        return false;
    }
    return true;
}

} // namespace wmfs::host
