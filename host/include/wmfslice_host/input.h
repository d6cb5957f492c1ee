// Opening a metafile on disk or on the standard input for the filter as a host would: recognise its
// framing, choose the file-type code, and lend the filter the bytes that
// follow a placeable header. Also a host-side walk over the records, for
// counts and warnings that the filter itself never reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wmfslice_host/host_file.h"

namespace wmfs::host {

// How the file is framed.
enum class Framing {
    Plain,     // the metafile header at byte 0
    Placeable, // a 22-byte placeable header in front
    Prefix8,   // the metafile header behind 8 bytes
    Unknown,   // no metafile header where the chosen file type expects one
};

struct PlaceableHeader {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t unitsPerInch = 0;
    uint16_t handle = 0;
    uint32_t reserved = 0;
    uint16_t checksum = 0;
    uint16_t computedChecksum = 0; // XOR of the ten words before the checksum
};

// The 18-byte metafile header as stored.
struct MetaHeader {
    uint16_t type = 0;
    uint16_t headerWords = 0;
    uint16_t version = 0;
    uint32_t sizeWords = 0;
    uint16_t objects = 0;
    uint32_t maxRecordWords = 0;
    uint16_t parameters = 0;
};

// The name that opens the standard input.
inline constexpr const char *kStandardInput = "-";
// How much of a standard input that cannot seek is kept: 256 MiB.
inline constexpr uint64_t kDefaultMaxStdinBytes = uint64_t{256} << 20;

struct InputOptions {
    // 5000, 5006 or 1508; none: chosen from the file.
    std::optional<uint16_t> fileType;
    // A pipe or a terminal on the standard input is read into memory, since
    // the filter seeks: more bytes than this fail (0: the default). The
    // filter's positions have 32 bits, so at most 2^32 - 1 bytes are taken.
    uint64_t maxStdinBytes = kDefaultMaxStdinBytes;
};

struct Input {
    std::string path;
    uint64_t fileBytes = 0;
    uint16_t fileType = 5000; // handed to KyStreamOpen
    bool typeChosen = false;  // given by the user rather than detected
    Framing framing = Framing::Plain;
    std::optional<PlaceableHeader> placeable;
    // Bytes of the file in front of what the filter reads: 22 for a
    // placeable file, else 0.
    uint32_t origin = 0;
    // Where the metafile header stands in what the filter reads: 0 or 8.
    uint32_t headerOffset = 0;
    std::optional<MetaHeader> header; // when a valid header was found there
    bool headerCut = false;           // the file ends inside the header or the placeable header
    // Messages about the choice (an explicit type that does not fit the file).
    std::vector<std::string> notes;
    // The filter's view of the file: read as the filter asks from a file,
    // held in memory for a standard input that cannot seek.
    std::unique_ptr<HostFileObject> file;

    // "placeable (22-byte header stripped), type 5000".
    std::string Describe() const;
};

// The file at path, or with kStandardInput the standard input: a regular
// file there is read where it is, from its start; anything else is read to
// its end first. Null with a one-line reason ("no such file", "is a
// directory", "is empty", "not a metafile", ...) when the file cannot be
// handed to the filter.
std::unique_ptr<Input> OpenInput(const std::string &path, const InputOptions &options,
                                 std::string *error);
// The same over size bytes in memory, read where they are: they must stay
// put while the input lives. name is what Input::path holds. Past 4 GiB the
// filter's 32-bit positions see the first 2^32 - 1 bytes, as for a file.
std::unique_ptr<Input> OpenInput(const void *bytes, size_t size, const std::string &name,
                                 const InputOptions &options, std::string *error);

// Warnings about a file: each as a line, and counted by kind ("truncated",
// "header size", "bitmap", ...) for summaries.
struct Warnings {
    std::vector<std::string> lines;
    std::map<std::string, size_t> kinds;
    void Add(const std::string &kind, std::string line) {
        lines.push_back(std::move(line));
        ++kinds[kind];
    }
    void Merge(const Warnings &other) {
        lines.insert(lines.end(), other.lines.begin(), other.lines.end());
        for (const auto &[kind, count] : other.kinds)
            kinds[kind] += count;
    }
    size_t count() const {
        size_t n = 0;
        for (const auto &[kind, count] : kinds)
            n += count;
        return n;
    }
    // "3 warnings: 2 header size, 1 bitmap". Inline, since the tool counts
    // a batch's warnings as the conversion library counts one file's.
    std::string Summary() const {
        const size_t total = count();
        std::string text = std::to_string(total) + (total == 1 ? " warning" : " warnings");
        const char *separator = ": ";
        for (const auto &[kind, n] : kinds) {
            text += separator + std::to_string(n) + " " + kind;
            separator = ", ";
        }
        return text;
    }
};

// What walking the records of a file finds, without the filter.
struct RecordScan {
    uint32_t records = 0;                // record headers walked, the end record included
    std::map<uint16_t, uint32_t> counts; // by function
    bool endRecord = false;
    uint64_t endOffset = 0; // where the walk stopped, in the filter's bytes
    uint64_t dataBytes = 0; // bytes the filter can read
    uint32_t largestRecordWords = 0;
    Warnings warnings;
};

// Walks from the first record, counting functions, until the end record, a
// record that cannot be followed, or the end of the data.
RecordScan ScanRecords(const Input &input);

// The notes of opening the file (kind "file type") and the record walk's
// warnings.
Warnings FileWarnings(const Input &input);

// The record functions that the filter acts on; all others it passes over.
bool FilterInterprets(uint16_t function);

} // namespace wmfs::host
