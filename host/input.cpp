/*
 * Turns a path, the standard input or a block of memory into an Input the filter can read, and
 * walks its records to warn about what does not add up. Both OpenInput overloads check the
 * requested type first, fill a Source, and let Frame recognise the framing, choose the type and
 * pass the bytes on. Frame settles origin and headerOffset: origin is skipped before the filter's
 * position 0, while headerOffset lies inside what the filter sees. ScanRecords depends on both,
 * and on the header Frame parsed, working in the filter's positions and adding origin back for its
 * messages. FileWarnings joins Frame's notes to that walk.
 */
#include "wmfslice_host/input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "wmfslice/wmfslice.h"
#include "wmfslice_format/record_functions.h"
#include "wmfslice_host/names.h"

namespace wmfs::host {
namespace {

// Held in file order and compared bytewise, so the test does not depend on the byte order of the
// host.
constexpr uint8_t kPlaceableKey[4] = {0xD7, 0xCD, 0xC6, 0x9A};
constexpr uint32_t kPlaceableBytes = 22;
constexpr uint32_t kPrefixBytes = 8;
// Equal to the 9 words that IsHeader demands in the header's own size field.
constexpr uint32_t kHeaderBytes = 18;

// Windowed reads over the filter's bytes: the record walk moves forward
// through them, so one buffer refilled as needed keeps memory flat whatever
// the file's size.
class FileWindow {
public:
    // The file is borrowed and must outlive the window. With filled_ at 0 no position lies inside
    // the window, so the first Read always fills it.
    explicit FileWindow(HostFileObject &file) : file_(file) {}
    // Copies up to count bytes at offset; returns how many there were.
    size_t Read(uint64_t offset, void *out, size_t count) {
        auto *dest = static_cast<uint8_t *>(out);
        size_t done = 0;
        while (done < count) {
            const uint64_t at = offset + done;
            // A position before the window refills it as well, so jumping back works and only
            // costs a read. A request may straddle two fills: with bytes 0 to 65535 held, 6 bytes
            // at 65534 take 2 from this window and 4 from the one filled at 65536.
            if (at < start_ || at >= start_ + filled_) {
                if (!Fill(at))
                    break;
            }
            const size_t from = static_cast<size_t>(at - start_);
            size_t n = filled_ - from;
            if (n > count - done)
                n = count - done;
            std::memcpy(dest + done, buffer_.data() + from, n);
            done += n;
        }
        return done;
    }

private:
    // Makes the window start exactly at the byte asked for. The old content is given up first, so
    // after a failure the window is empty and cannot serve stale bytes.
    bool Fill(uint64_t at) {
        filled_ = 0;
        start_ = at;
        // Peek takes 32-bit positions: without this test a larger offset would wrap in the cast
        // and read from near the start of the file.
        if (at >= UINT32_MAX)
            return false;
        // Peek leaves the file's call counts, log and requested faults out of it, so a walk does
        // not disturb what a test observes of the filter's own reads.
        filled_ = file_.Peek(static_cast<uint32_t>(at), buffer_.data(),
                             static_cast<uint32_t>(buffer_.size()));
        return filled_ > 0;
    }

    HostFileObject &file_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1 << 16);
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

// Where the bytes come from: a file read as the filter asks, or the whole
// of a standard input that cannot seek.
struct Source {
    std::unique_ptr<DiskHostFile> disk;
    std::vector<uint8_t> bytes;
    const uint8_t *view = nullptr; // bytes the caller keeps, read in place
    // The full size, a placeable header included; Frame does the subtracting.
    uint64_t size = 0;
};

std::string Reason(const char *what, int error) { return std::string(what) + std::strerror(error); }

// Expects reason to be empty on entry, since a non-empty reason after the mode tests is what marks
// the path as refused. The kind of file is settled before it is opened, so a directory or a device
// gets its own message.
bool OpenPath(const std::string &path, Source &source, std::string &reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = errno == ENOENT ? "no such file" : std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode))
        reason = "is a directory";
    else if (!S_ISREG(info.st_mode))
        reason = "is not a regular file";
    if (!reason.empty())
        return false;
    std::string message;
    source.disk = DiskHostFile::Open(path, &message);
    if (!source.disk) {
        reason = "cannot be read: " + message;
        return false;
    }
    source.size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Chooses by what stands behind the descriptor: a regular file becomes a disk source and ignores
// limit, anything else is collected in memory up to limit bytes.
bool OpenStandardInput(uint64_t limit, Source &source, std::string &reason) {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0) {
        reason = Reason("cannot be read: ", errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = "is a directory";
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        // A file redirected with <: it seeks, so it is read where it is.
        // A descriptor of its own, so that closing it leaves stdin open.
        const int fd = ::dup(STDIN_FILENO);
        std::FILE *file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
        if (file == nullptr) {
            // The message is built before close, which may change errno. When fdopen fails it does
            // not take over the descriptor, so it has to be closed here; on success the stream
            // owns it.
            reason = Reason("cannot be read: ", errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        source.disk = DiskHostFile::Adopt(file, static_cast<uint64_t>(info.st_size));
        source.size = static_cast<uint64_t>(info.st_size);
        return true;
    }
    // A pipe or a terminal cannot seek, and the filter does: the bytes are
    // kept in memory, up to the limit.
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), stdin);
        // Tested before the chunk is added, so no more than limit bytes are ever kept. Input of
        // exactly limit bytes passes: with a limit of 100000, chunks of 65536 and 34464 are taken,
        // and one byte more fails.
        if (source.bytes.size() + n > limit) {
            reason = "more than " + std::to_string(limit) +
                     " bytes on the standard input, the limit of --max-stdin-bytes";
            return false;
        }
        source.bytes.insert(source.bytes.end(), chunk.begin(), chunk.begin() + n);
        // fread returns a short count only at the end or on an error, and ferror after the loop
        // tells the two apart. Input that is an exact multiple of the chunk size ends with a
        // further read of 0 bytes.
        if (n < chunk.size())
            break;
    }
    if (std::ferror(stdin)) {
        reason = "cannot be read";
        return false;
    }
    source.size = source.bytes.size();
    return true;
}

uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p) {
    // Each byte is widened before the shift: as a promoted int, a top byte of 0x80 or more shifted
    // by 24 would reach the sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A metafile header starts with mtType 1 (memory) or 2 (disk) and
// mtHeaderSize 9; nothing else is a metafile header.
bool IsHeader(const std::vector<uint8_t> &head, size_t at) {
    // Four bytes are enough to recognise a header, so a file that ends later inside it is still a
    // metafile; Frame then sets headerCut.
    if (head.size() < at + 4)
        return false;
    const uint16_t type = U16(&head[at]);
    return (type == 1 || type == 2) && U16(&head[at + 2]) == 9;
}

// Bytes past the end of the file read as 0xFF, as they do for the filter.
MetaHeader ParseHeader(const std::vector<uint8_t> &head, size_t at) {
    uint8_t b[kHeaderBytes];
    for (size_t i = 0; i < kHeaderBytes; ++i)
        b[i] = at + i < head.size() ? head[at + i] : 0xFF;
    MetaHeader h;
    h.type = U16(b);
    h.headerWords = U16(b + 2);
    h.version = U16(b + 4);
    h.sizeWords = U32(b + 6);
    h.objects = U16(b + 10);
    h.maxRecordWords = U32(b + 12);
    h.parameters = U16(b + 16);
    return h;
}

// Missing bytes read as 0 here, unlike in ParseHeader. The key in bytes 0 to 3 is not stored but
// does enter the computed checksum. Stored and computed checksums are both kept, and a difference
// does not stop the file from opening.
PlaceableHeader ParsePlaceable(const std::vector<uint8_t> &head) {
    uint8_t b[kPlaceableBytes] = {};
    for (size_t i = 0; i < kPlaceableBytes && i < head.size(); ++i)
        b[i] = head[i];
    PlaceableHeader p;
    p.handle = U16(b + 4);
    p.left = static_cast<int16_t>(U16(b + 6));
    p.top = static_cast<int16_t>(U16(b + 8));
    p.right = static_cast<int16_t>(U16(b + 10));
    p.bottom = static_cast<int16_t>(U16(b + 12));
    p.unitsPerInch = U16(b + 14);
    p.reserved = U32(b + 16);
    p.checksum = U16(b + 20);
    for (size_t i = 0; i < 20; i += 2)
        p.computedChecksum = static_cast<uint16_t>(p.computedChecksum ^ U16(b + i));
    return p;
}

std::string TypeText(uint16_t type) { return "type " + std::to_string(type); }

} // namespace

std::string Input::Describe() const {
    std::string text;
    switch (framing) {
    case Framing::Placeable: text = "placeable metafile (22-byte header stripped)"; break;
    case Framing::Plain: text = "metafile (header at byte 0)"; break;
    case Framing::Prefix8: text = "metafile behind an 8-byte prefix"; break;
    case Framing::Unknown: text = "unrecognised framing"; break;
    }
    text += ", " + TypeText(fileType);
    if (typeChosen)
        text += " as given";
    if (fileType == FILE_TYPE_WINDOWS_METAFILE)
        text += " (announced as an empty picture, not interpreted)";
    return text;
}

namespace {

// Always returns null, so a caller can report and return in one statement. error may be null when
// the caller wants no reason.
std::unique_ptr<Input> Fail(std::string *error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return nullptr;
}

// Runs before any source is opened, so a wrong type fails without consuming the standard input. No
// type at all passes, and Frame then chooses one.
bool KnownType(const InputOptions &options, std::string *error) {
    if (options.fileType && *options.fileType != FILE_TYPE_WORD_METAFILE &&
        *options.fileType != FILE_TYPE_WORD6_PICTURE &&
        *options.fileType != FILE_TYPE_WINDOWS_METAFILE) {
        Fail(error,
             "file type " + std::to_string(*options.fileType) + " is not one of 5000, 5006, 1508");
        return false;
    }
    return true;
}

// Recognises the framing of the bytes source holds and hands them over.
std::unique_ptr<Input> Frame(Source &source, const std::string &path, const InputOptions &options,
                             std::string *error) {
    auto fail = [error](std::string reason) { return Fail(error, std::move(reason)); };
    // Comes before any byte is touched, so a null address with size 0 is reported as empty.
    if (source.size == 0)
        return fail("is empty");

    // 22 + 18 = 40 bytes reach the end of the header at the farthest place it can stand, behind a
    // placeable header.
    std::vector<uint8_t> head(kPlaceableBytes + kHeaderBytes);
    if (source.disk) {
        // Must happen while the disk file's origin is still 0, since the framing is judged from
        // the true start of the file. A short file shrinks head, and the later length tests rely
        // on that.
        head.resize(source.disk->Peek(0, head.data(), static_cast<uint32_t>(head.size())));
    } else {
        const uint8_t *bytes = source.view != nullptr ? source.view : source.bytes.data();
        head.assign(bytes, bytes + std::min<uint64_t>(head.size(), source.size));
    }
    if (head.empty())
        return fail("cannot be read");
    auto input = std::make_unique<Input>();
    input->path = path;
    input->fileBytes = source.size;
    const bool keyed = head.size() >= 4 && std::memcmp(head.data(), kPlaceableKey, 4) == 0;
    if (keyed) {
        // A host hands over what follows the placeable header, whatever the type.
        input->framing = Framing::Placeable;
        input->placeable = ParsePlaceable(head);
        input->origin = kPlaceableBytes;
        // Without a header here the file is still accepted as placeable; header stays empty and
        // ScanRecords reports it.
        if (IsHeader(head, kPlaceableBytes))
            input->header = ParseHeader(head, kPlaceableBytes);
    } else if (IsHeader(head, 0)) {
        input->framing = Framing::Plain;
        input->header = ParseHeader(head, 0);
    } else if (IsHeader(head, kPrefixBytes)) {
        input->framing = Framing::Prefix8;
        // origin stays 0, so the filter is given the 8 prefix bytes too and finds the header
        // behind them.
        input->headerOffset = kPrefixBytes;
        input->header = ParseHeader(head, kPrefixBytes);
    } else {
        return fail("not a metafile (no placeable key, no metafile header at byte 0 or 8)");
    }

    // The least size that holds what was recognised: 18 for a plain file, 26 behind a prefix, 40
    // for a placeable file with a header, 22 for one without. A keyed file of 30 bytes has a
    // header but is cut inside it.
    const uint64_t headerEnd =
        input->origin + input->headerOffset + (input->header ? kHeaderBytes : 0);
    input->headerCut = input->fileBytes < headerEnd;

    // A given type wins over the framing, and a mismatch only leaves a note. Detection picks 5006
    // or 5000; the third accepted type has to be asked for.
    if (options.fileType) {
        input->typeChosen = true;
        input->fileType = *options.fileType;
        const bool prefixed = input->framing == Framing::Prefix8;
        if (input->fileType == FILE_TYPE_WORD6_PICTURE && !prefixed)
            input->notes.push_back("type 5006 reads the metafile header at byte 8, but this "
                                   "file's header is not behind an 8-byte prefix");
        if (input->fileType == FILE_TYPE_WORD_METAFILE && prefixed)
            input->notes.push_back("type 5000 reads the metafile header at byte 0, but this "
                                   "file's header is behind an 8-byte prefix");
    } else {
        input->fileType =
            input->framing == Framing::Prefix8 ? FILE_TYPE_WORD6_PICTURE : FILE_TYPE_WORD_METAFILE;
    }

    if (source.disk) {
        source.disk->SetOrigin(input->origin);
        input->file = std::move(source.disk);
    } else if (source.view != nullptr) {
        // The size is capped before the skip is taken off, and the skip is capped by the size, so
        // the subtraction cannot go below zero: a keyed block of 20 bytes gives a view of 0 bytes.
        // fileBytes keeps the uncapped size.
        const uint64_t size = std::min<uint64_t>(source.size, UINT32_MAX);
        const uint32_t skip = static_cast<uint32_t>(std::min<uint64_t>(input->origin, size));
        input->file = std::make_unique<MemoryViewHostFile>(source.view + skip,
                                                           static_cast<uint32_t>(size - skip));
    } else {
        source.bytes.erase(source.bytes.begin(),
                           source.bytes.begin() +
                               std::min<std::ptrdiff_t>(input->origin, std::ssize(source.bytes)));
        input->file = std::make_unique<MemoryHostFile>(std::move(source.bytes));
    }
    return input;
}

} // namespace

std::unique_ptr<Input> OpenInput(const std::string &path, const InputOptions &options,
                                 std::string *error) {
    if (!KnownType(options, error))
        return nullptr;
    Source source;
    std::string reason;
    // 0 stands for the default, and the cap keeps every byte within the filter's 32-bit positions.
    const uint64_t limit = std::min<uint64_t>(
        options.maxStdinBytes != 0 ? options.maxStdinBytes : kDefaultMaxStdinBytes, UINT32_MAX);
    if (!(path == kStandardInput ? OpenStandardInput(limit, source, reason)
                                 : OpenPath(path, source, reason)))
        return Fail(error, reason);
    return Frame(source, path, options, error);
}

std::unique_ptr<Input> OpenInput(const void *bytes, size_t size, const std::string &name,
                                 const InputOptions &options, std::string *error) {
    if (!KnownType(options, error))
        return nullptr;
    Source source;
    source.view = static_cast<const uint8_t *>(bytes);
    source.size = size;
    return Frame(source, name, options, error);
}

// A plain lookup in a fixed list. ScanRecords does not consult it, so its counts also include
// functions the filter passes over.
bool FilterInterprets(uint16_t function) {
    static constexpr uint16_t kInterpreted[] = {
        0x0000, 0x0102, 0x0103, 0x0106, 0x0108, 0x012D, 0x012E, 0x0142, 0x01F0, 0x01F9,
        0x0201, 0x0209, 0x020B, 0x020C, 0x0213, 0x0214, 0x02FA, 0x02FB, 0x02FC, 0x0324,
        0x0325, 0x0418, 0x0419, 0x041B, 0x041F, 0x0521, 0x0538, 0x061C, 0x061D, 0x0626,
        0x062F, 0x06FF, 0x0817, 0x081A, 0x0830, 0x0A32, 0x0B41, 0x0F43,
    };
    for (uint16_t f : kInterpreted)
        if (f == function)
            return true;
    return false;
}

// For example, an 18-byte header, a record of 5 words and an end record of 3 words stop the walk
// at 18 + 10 + 6 = 34 bytes. The header should then declare 17 words in all and 5 for the largest
// record.
RecordScan ScanRecords(const Input &input) {
    RecordScan scan;
    scan.dataBytes = input.fileBytes > input.origin ? input.fileBytes - input.origin : 0;
    // Messages give offsets in the file, so the stripped placeable header is added back.
    auto at = [&input](uint64_t position) {
        return "at byte " + std::to_string(position + input.origin);
    };
    // Tested before the missing header, because a file cut inside its placeable header has no
    // metafile header either and should be called truncated. Both early returns leave the walk's
    // counts at 0.
    if (input.headerCut) {
        scan.warnings.Add("truncated", input.header ? "truncated: the metafile header is cut off"
                                                    : "truncated: the placeable header is cut off");
        return scan;
    }
    if (!input.header) {
        scan.warnings.Add("no header",
                          "no metafile header follows the placeable header: the records "
                          "cannot be walked");
        return scan;
    }
    const MetaHeader &header = *input.header;

    FileWindow window(*input.file);
    // The header's size field counts words; IsHeader let only 9 through, so the first record
    // stands 18 bytes after the header's start.
    uint64_t position = input.headerOffset + uint64_t{header.headerWords} * 2;
    while (position < scan.dataBytes) {
        uint8_t bytes[6];
        const size_t got = window.Read(position, bytes, sizeof bytes);
        if (got < sizeof bytes) {
            scan.warnings.Add("truncated",
                              "truncated: " + std::to_string(scan.dataBytes - position) +
                                  " bytes " + at(position) + " are not a whole record header");
            break;
        }
        const uint32_t words = U32(bytes);
        const uint16_t function = U16(bytes + 4);
        const std::string name = FunctionName(function);
        // Counted before the size is judged, so a record that stops the walk still appears in the
        // counts.
        ++scan.counts[function];
        ++scan.records;
        // The size includes the record's own 6-byte header, which is 3 words. A size of 0 would
        // otherwise keep the loop at the same position for ever.
        if (words < 3) {
            scan.warnings.Add("record size",
                              name + " " + at(position) + " has a size of " +
                                  std::to_string(words) +
                                  " words, too small to step over: the filter ends there");
            break;
        }
        if (words > scan.largestRecordWords)
            scan.largestRecordWords = words;
        // Widened first: a 32-bit word count doubled can need 33 bits, and a wrapped length would
        // look like a short record.
        const uint64_t length = uint64_t{words} * 2;
        if (position + length > scan.dataBytes) {
            scan.warnings.Add("truncated", name + " " + at(position) +
                                               " runs past the end of the file: " +
                                               std::to_string(length) + " bytes declared, " +
                                               std::to_string(scan.dataBytes - position) + " left");
            // The cut record's remaining bytes count as walked, so the measured size below runs to
            // the end of the data.
            position = scan.dataBytes;
            break;
        }
        // Moves past the end record too, so position is its end and whatever lies beyond counts as
        // trailing bytes.
        position += length;
        if (function == META_EOF) {
            scan.endRecord = true;
            break;
        }
    }
    scan.endOffset = position;

    if (!scan.endRecord)
        scan.warnings.Add("no end record", "no end record (META_EOF)");
    else if (position < scan.dataBytes)
        scan.warnings.Add("trailing bytes", std::to_string(scan.dataBytes - position) +
                                                " bytes follow the end record");
    const uint64_t declared = uint64_t{header.sizeWords} * 2;
    // Measured from the header's first byte, so it includes the header but neither the 8-byte
    // prefix nor the placeable header.
    const uint64_t measured = position - input.headerOffset;
    if (declared != measured) {
        // True when the surplus is exactly the 22 placeable bytes, or 11 words: 28 words declared
        // where the metafile holds 17.
        const bool countsPlaceable = input.origin != 0 && declared == measured + input.origin;
        // Many writers get it wrong: one short line.
        const std::string held = measured % 2 == 0 ? std::to_string(measured / 2) + " words"
                                                   : std::to_string(measured) + " bytes";
        scan.warnings.Add("header size",
                          "header size says " + std::to_string(header.sizeWords) +
                              " words, the metafile holds " + held +
                              (countsPlaceable ? " (it counts the placeable header)" : ""));
    }
    if (header.maxRecordWords != scan.largestRecordWords)
        scan.warnings.Add("largest record", "mtMaxRecord says " +
                                                std::to_string(header.maxRecordWords) +
                                                " words, the largest record has " +
                                                std::to_string(scan.largestRecordWords));
    return scan;
}

// Walks the records again on each call. The notes go in first, so their lines precede those of the
// walk.
Warnings FileWarnings(const Input &input) {
    Warnings warnings;
    for (const std::string &note : input.notes)
        warnings.Add("file type", note);
    warnings.Merge(ScanRecords(input).warnings);
    return warnings;
}

} // namespace wmfs::host
