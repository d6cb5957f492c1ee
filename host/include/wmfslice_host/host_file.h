// HostFile objects of the reference host: over bytes in memory or over a
// file on disk, with a call log and chosen failures for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "wmfslice/wmfslice.h"

namespace wmfs::host {

enum class FileOp { Read, Seek, Tell };

struct FileCall {
    FileOp op;
    uint32_t argument; // read: count asked; seek: offset; tell: 0
    uint32_t result;   // read: count delivered; tell: position; seek: 0
    int32_t status;
};

// Misbehaviour on request. Call numbers count from 1, per operation.
struct FileFaults {
    std::set<uint32_t> failRead, failSeek, failTell;
    bool failEverything = false;
    uint32_t maxDelivery = UINT32_MAX; // deliver at most this many bytes per read
    uint32_t overReport = 0;           // claim this many bytes more than were delivered
    bool successWithoutCount = false;  // report success and leave the count unwritten
};

class HostFileObject {
public:
    virtual ~HostFileObject() = default;
    HostFileObject(const HostFileObject &) = delete;
    HostFileObject &operator=(const HostFileObject &) = delete;

    // The address to lend the filter.
    HostFile *file() { return &binding_.file; }

    FileFaults faults;
    bool logging = false;
    const std::vector<FileCall> &log() const { return log_; }
    void ClearLog() { log_.clear(); }
    uint32_t calls(FileOp op) const { return counts_[static_cast<int>(op)]; }

    virtual uint32_t size() const = 0;
    uint32_t position() const { return position_; }
    // Reads as the filter would at position, without counting, logging or
    // faults: the host's own look at the bytes (the record walk).
    uint32_t Peek(uint32_t position, void *buffer, uint32_t count) {
        return ReadAt(position, buffer, count);
    }
    void SetPosition(uint32_t position) { position_ = position; }

protected:
    HostFileObject();
    // Read up to count bytes at position_; returns the count delivered.
    virtual uint32_t ReadAt(uint32_t position, void *buffer, uint32_t count) = 0;

private:
    struct Binding {
        HostFile file;
        HostFileObject *self;
    };
    static int32_t WMFS_CALL Read(HostFile *file, void *buffer, uint32_t count,
                                  uint32_t *delivered);
    static int32_t WMFS_CALL Seek(HostFile *file, uint32_t origin, uint32_t offset);
    static int32_t WMFS_CALL Tell(HostFile *file, uint32_t *position);
    static HostFileObject *Self(HostFile *file);
    bool Fails(FileOp op);
    void Log(FileOp op, uint32_t argument, uint32_t result, int32_t status);

    Binding binding_;
    uint32_t position_ = 0;
    uint32_t counts_[3] = {0, 0, 0};
    std::vector<FileCall> log_;
};

class MemoryHostFile final : public HostFileObject {
public:
    explicit MemoryHostFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint32_t size() const override { return static_cast<uint32_t>(bytes_.size()); }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

protected:
    uint32_t ReadAt(uint32_t position, void *buffer, uint32_t count) override;

private:
    std::vector<uint8_t> bytes_;
};

// Bytes that stay where they are, owned by someone else: read in place,
// from offset origin on.
class MemoryViewHostFile final : public HostFileObject {
public:
    MemoryViewHostFile(const uint8_t *bytes, uint32_t size) : bytes_(bytes), size_(size) {}
    uint32_t size() const override { return size_; }

protected:
    uint32_t ReadAt(uint32_t position, void *buffer, uint32_t count) override;

private:
    const uint8_t *bytes_;
    uint32_t size_;
};

// Reads the file as the filter asks, so that memory does not grow with it.
// Reads are served from a few blocks of the file kept in memory: the filter
// reads forward in small windows and jumps back now and then to an
// object's record, the host's record walk hops from header to header, and
// a stdio stream drops its buffer at every seek.
class DiskHostFile final : public HostFileObject {
public:
    // Null with a message in error when the file cannot be opened.
    static std::unique_ptr<DiskHostFile> Open(const std::string &path, std::string *error);
    // Over a stream already open, of size bytes, which it closes when done.
    static std::unique_ptr<DiskHostFile> Adopt(std::FILE *file, uint64_t size);
    ~DiskHostFile() override;
    uint32_t size() const override { return size_; }
    // Skip this many bytes at the start: position 0 of the filter is offset of the file.
    void SetOrigin(uint32_t offset) { origin_ = offset; }

protected:
    uint32_t ReadAt(uint32_t position, void *buffer, uint32_t count) override;

private:
    static constexpr uint32_t kBlockBytes = 16 * 1024;
    static constexpr int kBlocks = 8; // 128 KiB at most, taken as the file is read

    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t start = 0;   // in the file, origin included
        uint32_t length = 0;  // bytes held: short at the end of the file
        uint64_t lastUse = 0; // for dropping the least recently used
    };

    DiskHostFile(std::FILE *file, uint32_t size) : file_(file), size_(size) {}
    // Reads straight from the stream at a place in the file.
    size_t ReadStream(uint64_t at, void *buffer, size_t count);
    // The block that holds the byte at at, read in when none does; null at
    // the end of the file or when the stream fails.
    const Block *BlockAt(uint64_t at);

    std::FILE *file_;
    uint32_t size_;
    uint32_t origin_ = 0;
    uint64_t filePosition_ = UINT64_MAX;
    Block blocks_[kBlocks];
    uint64_t uses_ = 0;
};

// The whole content of a file, or false with a message.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &bytes, std::string *error);

} // namespace wmfs::host
