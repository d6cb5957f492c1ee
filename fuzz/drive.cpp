// The fuzz drive: the host that checks and counts every call, and the
// stream driven through the filter with it (wmfslice_fuzz/drive.h).
#include "wmfslice_fuzz/drive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/global_heap.h"
#include "wmfslice/wmfslice.h"

namespace wmfs::fuzz {

// Turns the first kControlBytes bytes of the input into the settings of one run. Every bit pattern
// gives a valid Control, so no input is rejected here. An input shorter than the control bytes
// leaves the missing ones at zero, which selects the Word metafile type, no heap failure and no
// checkpoint.
Control ReadControl(const uint8_t *data, size_t size) {
    uint8_t c[kControlBytes] = {0, 0, 0, 0};
    std::memcpy(c, data, size < kControlBytes ? size : kControlBytes);
    Control control;
    // Only the low three bits choose the type, so five of the eight values give the common Word
    // metafile, two the Word 6 picture, and 7 lets bit 3 pick between the last two types.
    switch (c[0] & 7) {
    case 5:
    case 6: control.fileType = FILE_TYPE_WORD6_PICTURE; break;
    case 7: control.fileType = (c[0] & 8) ? FILE_TYPE_WINDOWS_METAFILE : uint16_t{5001}; break;
    default: control.fileType = FILE_TYPE_WORD_METAFILE; break;
    }
    // With bit 4 clear, control.extensions keeps the value that Control starts with. With it set,
    // bits 5 and 6 index kLeftOut: for a first byte of 0x35 the index is 1, so every extension
    // routine except RTN_EXT_BITMAP is installed. Index 0 leaves none out.
    if (c[0] & 0x10) {
        constexpr int kLeftOut[] = {0, RTN_EXT_BITMAP, RTN_EXT_CLIP, RTN_EXT_FILL};
        const int out = kLeftOut[(c[0] >> 5) & 3];
        control.extensions = kAllExtensionRoutines & ~(out != 0 ? ExtensionBit(out) : 0u);
    }
    // The second byte is split three ways. 0x73, for instance, gives endZeros 3 from the low four
    // bits, garbageRestore true from bit 4, and heapFailure 3 from the top three.
    control.endZeros = c[1] & 15u;
    control.garbageRestore = (c[1] & 16u) != 0;
    control.heapFailure = c[1] >> 5;
    control.drawnAnswers = c[2];
    // A zero low half means no checkpoint at all, and then restoreDelay has no effect. 0x24 saves
    // after slice 4 and restores two slices later, after slice 6.
    control.checkpointAfter = c[3] & 15u;
    control.restoreDelay = c[3] >> 4;
    return control;
}

namespace detail {

struct Host;

// The HostFile lent to the filter: the file's bytes in memory, each call
// counted. Kept this small because a file read past its end costs a tell and
// a read per byte, and the costliest inputs make tens of millions of calls.
struct CountingFile {
    HostFile file; // first, so that the filter's address is this object's
    Host *host;
    const uint8_t *bytes;
    uint32_t size;
    uint32_t position;
};

// The state behind every callback of one driven stream. The file functions reach it through
// CountingFile::host, the output routines through the two user words, so it must stay at the same
// address from Install until the instance is freed. Checks that span several calls, such as region
// parts before their use or widths after their text, keep their progress here.
struct Host {
    CountingFile counting{};
    Control control;
    Outcome *outcome = nullptr;
    bool abortOnFailure = true;
    // Neither notice counter is wound back by a restore: slices that are replayed get the next
    // answers in the sequence, not the ones they got the first time.
    unsigned drawnNotices = 0;
    unsigned endNotices = 0;
    // The region being sent, per extension routine: parts so far, and
    // whether the last came.
    struct Region {
        // Indexed by routine id less RTN_EXT_FIRST_ID, so parts sent to the clip routine and parts
        // sent to the fill routine are followed separately.
        uint64_t parts = 0;
        uint64_t rects = 0;
        bool complete = false;
    } regions[RTN_EXT_COUNT];
    // The characters of the last text, and the routine call whose widths
    // may come next (0: none may).
    uint32_t textCount = 0;
    uint32_t nextWidth = 0;
    uint64_t widthsAtCall = 0;
    uint32_t fileSize = 0;
    // Volatile, so that the compiler has to keep the reads whose sum Touch stores here.
    volatile uint32_t sink = 0;
    uint8_t embeddedReply[12] = {0x45, 0x6D, 0x62, 0x65, 0x64, 0x64, 0x65, 0x64, 0, 1, 2, 3};

    // Keeps the first failure, since later ones may merely follow from it. Without abortOnFailure
    // it returns, so a callback that cannot go on with a bad record has to return by itself after
    // calling this; DriveFilter's slice loop then stops on the non-empty text.
    void Fail(const std::string &why) {
        if (outcome->failure.empty())
            outcome->failure = why;
        if (abortOnFailure) {
            std::fprintf(stderr, "wmfslice fuzz host: %s\n", why.c_str());
            std::abort();
        }
    }
    // A total equal to the bound is still allowed; the first call beyond it fails.
    bool OverBound() const { return outcome->hostCalls() > outcome->bound; }
    // Called by each output routine before its own checks, so that routineCalls already includes
    // the current call. The width check in Extended depends on that.
    void CountRoutine() {
        ++outcome->routineCalls;
        if (OverBound())
            Fail("host calls passed the bound of " + std::to_string(outcome->bound));
    }
    // Reads every byte of a record, so that a memory checker running with the drive notices a
    // record whose memory is shorter than its stated size or already released. The sum has no
    // meaning of its own.
    void Touch(const void *record, uint32_t bytes) {
        const auto *p = static_cast<const uint8_t *>(record);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            sum = sum * 31 + p[i];
        sink = sink + sum;
    }
};

// Joins the halves that Install split: user1 holds the low 32 bits of the address and user2 the
// high ones, which are zero where pointers have 32 bits.
inline Host *HostOf(uint32_t user1, uint32_t user2) {
    const uint64_t address = uint64_t{user1} | (uint64_t{user2} << 32);
    return reinterpret_cast<Host *>(static_cast<uintptr_t>(address));
}

// Once the bound is passed the file reads as ended and every notice stops
// the slice, so that a caller that does not abort still gets control back.
inline int32_t WMFS_CALL FileRead(HostFile *file, void *buffer, uint32_t count,
                                  uint32_t *delivered) {
    // The cast is valid because the HostFile is the first member of CountingFile.
    auto *self = reinterpret_cast<CountingFile *>(file);
    Host *host = self->host;
    ++host->outcome->fileCalls;
    *delivered = 0;
    // Zero bytes delivered with status 0 is how this host reports the end of the file, so a filter
    // that reads in a loop is given a reason to stop.
    if (host->OverBound()) {
        host->Fail("host calls passed the bound of " + std::to_string(host->outcome->bound));
        return 0;
    }
    // FileSeek accepts positions past the end, so this test must come before the subtraction
    // below, which would otherwise wrap around to a huge count.
    if (self->position >= self->size)
        return 0;
    const uint32_t available = self->size - self->position;
    // A read that crosses the end is cut short: at position 8 of a 10-byte file, a request for 4
    // bytes delivers 2.
    const uint32_t n = count < available ? count : available;
    std::memcpy(buffer, self->bytes + self->position, n);
    self->position += n;
    *delivered = n;
    return 0;
}

inline int32_t WMFS_CALL FileSeek(HostFile *file, uint32_t origin, uint32_t offset) {
    auto *self = reinterpret_cast<CountingFile *>(file);
    ++self->host->outcome->fileCalls;
    if (origin != 0)
        self->host->Fail("seek with origin " + std::to_string(origin));
    // The position is taken without a range check. One past the end is legal and simply makes the
    // next FileRead deliver nothing.
    self->position = offset;
    return 0;
}

inline int32_t WMFS_CALL FileTell(HostFile *file, uint32_t *position) {
    auto *self = reinterpret_cast<CountingFile *>(file);
    ++self->host->outcome->fileCalls;
    *position = self->position;
    return 0;
}

// The returned value steers the slicing: non-zero stops the current KyStreamRead, zero lets it go
// on. Past the bound the answer is 1 before the code is even looked at.
inline uint32_t WMFS_CALL NotifyBreak(uint32_t code, uint32_t zero, uint32_t u1, uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    if (zero != 0)
        host->Fail("NotifyBreak with a second argument " + std::to_string(zero));
    if (host->OverBound())
        return 1;
    if (code == BREAK_END) {
        // The first endZeros end notices are answered with 0 and the next with 1. With endZeros 2
        // the answers are 0, 0, 1, and the third sets endAcknowledged, which ends the loop in
        // DriveFilter.
        const bool stop = host->endNotices++ >= host->control.endZeros;
        host->outcome->endAcknowledged = stop;
        return stop ? 1 : 0;
    }
    if (code != BREAK_DRAWN) {
        host->Fail("NotifyBreak with code " + std::to_string(code));
        return 1;
    }
    // The eight bits of drawnAnswers are used in turn from the lowest and then again from the
    // start. 0x05 answers 1, 0, 1 and then five zeros, so it stops the slice at the first and
    // third of every eight drawn notices; 0 stops at none.
    const unsigned bit = host->drawnNotices++ & 7u;
    return (host->control.drawnAnswers >> bit) & 1u;
}

inline uint32_t WMFS_CALL StartSection(uint32_t kind, uint32_t, uint32_t, uint32_t u1,
                                       uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    if (kind != SECTION_GRAPHICS)
        host->Fail("StartSection of kind " + std::to_string(kind));
    return 0;
}

inline uint32_t WMFS_CALL NoArguments(uint32_t u1, uint32_t u2) {
    HostOf(u1, u2)->CountRoutine();
    return 0;
}

inline uint32_t WMFS_CALL PaletteEntry(uint32_t red, uint32_t green, uint32_t blue, uint32_t u1,
                                       uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    // OR-ing the three components lets one mask test them all: a bit above the low eight in any of
    // them survives into the result.
    if (((red | green | blue) & 0xFFFFFF00u) != 0)
        host->Fail("PaletteEntry component beyond 8 bits");
    return 0;
}

// For routines whose record has one fixed size and comes without a code or a size. Bytes is
// therefore the caller's promise of how much memory stands behind the address, and Install takes
// it from the record type.
template <uint32_t Bytes>
uint32_t WMFS_CALL WithRecord(const void *record, uint32_t u1, uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    if (record == nullptr)
        host->Fail("a null record of " + std::to_string(Bytes) + " bytes");
    else
        host->Touch(record, Bytes);
    return 0;
}

inline uint32_t WMFS_CALL StartEmbeddedData(void *area, uint32_t u1, uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    if (area == nullptr) {
        host->Fail("StartEmbeddedData without its area");
        return 0;
    }
    // The area is the host's to write.
    std::memcpy(area, host->embeddedReply, sizeof host->embeddedReply);
    return 0;
}

inline constexpr uint32_t kUnknownCode = 0xFFFFFFFFu;

// The largest size each code's record can have; kUnknownCode for a code the
// routine never carries.
inline uint32_t LargestRecord(int routine, uint32_t code) {
    // Text records have no fixed size, so their limit is the header plus this many characters, at
    // one byte each.
    constexpr uint32_t kLongestText = 32767;
    if (routine == RTN_SET_GRAPHIC_ATTRIBUTE) {
        switch (code) {
        case GA_FONT: return sizeof(FontRecord);
        case GA_PEN: return sizeof(PenRecord);
        case GA_BRUSH: return sizeof(BrushRecord);
        case GA_TRANSFORMS: return sizeof(TransformList);
        case GA_FILLMODE:
        case GA_TEXTCOLOR:
        case GA_BKMODE:
        case GA_BKCOLOR:
        case GA_TEXTCLIP:
        case GA_RELABS: return 4;
        default: return kUnknownCode;
        }
    }
    if (routine == RTN_SET_TEXT_ATTRIBUTE)
        return code == GA_FRAMEALIGN ? 4 : kUnknownCode;
    if (routine == RTN_DRAW_TEXT_OBJECT) {
        switch (code) {
        case GO_TEXT: return sizeof(TextHeader) + kLongestText;
        case GO_TEXTCP: return sizeof(TextCpHeader) + kLongestText;
        case GO_FRAMESTART: return sizeof(FrameRecord);
        case GO_FRAMETEXT: return 2 + kLongestText;
        case GO_FRAMEEND:
        case GO_FRAMETEXTEND: return 0;
        default: return kUnknownCode;
        }
    }
    // Reached for any routine not handled above, so the function must not be asked about a routine
    // outside the four that Install gives to Coded.
    switch (code) { // DrawGraphicObject
    case GO_ARC:
    case GO_CHORD:
    case GO_PIE: return sizeof(ArcRecord);
    case GO_ELLIPSE:
    case GO_RECTANGLE: return sizeof(RectRecord);
    case GO_FLOODFILL:
    case GO_PIXEL: return sizeof(PixelRecord);
    case GO_POLYSTART: return sizeof(PolyStartRecord);
    case GO_POINTS: return 128 * sizeof(PointRecord);
    case GO_GROUPSTART: return sizeof(GroupRecord);
    case GO_GROUPTRAILER: return 4;
    case GO_ROUNDRECT: return sizeof(RoundRectRecord);
    case GO_MOVETO:
    case GO_LINETO: return sizeof(PointRecord);
    case GO_POLYEND:
    case GO_GROUPEND:
    case GO_MEMBEREND: return 0;
    default: return kUnknownCode;
    }
}

// The shared check for the four routines that carry a code, a size and a record. Each instance
// knows its own routine id, which picks the codes and size limits in LargestRecord. An unknown
// code ends the check at once, because there is no limit to hold its record against.
template <int Routine>
uint32_t WMFS_CALL Coded(uint32_t code, uint32_t size, const void *record, uint32_t u1,
                         uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    const uint32_t largest = LargestRecord(Routine, code);
    const std::string what = "routine " + std::to_string(Routine) + " code " +
                             std::to_string(code) + " size " + std::to_string(size);
    if (largest == kUnknownCode) {
        host->Fail("unknown code: " + what);
        return 0;
    }
    if (size > largest)
        host->Fail("record larger than its kind: " + what);
    // An empty record must have a null address, and a null address must come with size 0; either
    // one without the other fails.
    if ((size == 0) != (record == nullptr))
        host->Fail("record address and size disagree: " + what);
    // A batch holds 1 to 128 whole points. The upper limit comes from LargestRecord, while this
    // test refuses an empty batch and a size that ends inside a point.
    if (Routine == RTN_DRAW_GRAPHIC_OBJECT && code == GO_POINTS &&
        (size == 0 || size % sizeof(PointRecord) != 0))
        host->Fail("a batch of points that is not whole points: " + what);
    // The size has to match the count stored at the front of the record: a list of 2 must be 2 *
    // sizeof(TransformEntry) + 4 bytes. The count is tested against 3 first, so the multiplication
    // cannot overflow.
    if (Routine == RTN_SET_GRAPHIC_ATTRIBUTE && code == GA_TRANSFORMS && record != nullptr) {
        uint32_t count = 0;
        std::memcpy(&count, record, sizeof count);
        if (count > 3 || size != count * sizeof(TransformEntry) + 4)
            host->Fail("transform list of count " + std::to_string(count) + ": " + what);
        host->Touch(record, sizeof(TransformList));
    }
    // A record stated to be larger than its kind has already failed and is not read, so without
    // abortOnFailure a wild size does not lead the host through memory.
    if (record != nullptr && size <= largest)
        host->Touch(record, size);
    // Where character widths may follow.
    if (Routine == RTN_DRAW_TEXT_OBJECT && (code == GO_TEXT || code == GO_TEXTCP)) {
        // The character count is read from the last four bytes of either header, so both
        // TextHeader and TextCpHeader must keep it as their final field.
        const size_t header = code == GO_TEXT ? sizeof(TextHeader) : sizeof(TextCpHeader);
        // Cleared before the header is read, so that a record too short to hold one leaves no
        // characters for widths to claim, rather than the count of an earlier text.
        host->textCount = 0;
        if (record != nullptr && size >= header)
            std::memcpy(&host->textCount, static_cast<const uint8_t *>(record) + header - 4, 4);
        host->nextWidth = 0;
        // Widths may come only as the very next counted call. If this text is call 20, widths are
        // accepted at call 21; any other routine called in between takes that number and makes
        // them late.
        host->widthsAtCall = host->outcome->routineCalls + 1;
    }
    return 0;
}

// The size each extension code's record has: exact, or for a region part
// and a width table the header's, the rest following their count.
// kUnknownCode for a code the routine never carries.
inline uint32_t ExtensionRecord(int routine, uint32_t code) {
    // The code for a region part is shared by the clip and fill routines, so it is settled before
    // the switch that treats each routine's own codes.
    if (code == EXT_REGION_PART && (routine == RTN_EXT_CLIP || routine == RTN_EXT_FILL))
        return sizeof(ExtRegionPart);
    switch (routine) {
    case RTN_EXT_CLIP:
        switch (code) {
        case XC_INTERSECT_RECT:
        case XC_EXCLUDE_RECT: return sizeof(RectRecord);
        case XC_OFFSET: return sizeof(PointRecord);
        case XC_SELECT_REGION: return sizeof(ExtSelectRegionRecord);
        default: return kUnknownCode;
        }
    // A save carries nothing, so its size is 0 and its record address null; a restore carries one
    // 32-bit value.
    case RTN_EXT_SAVED_STATE: return code == XS_SAVE ? 0 : code == XS_RESTORE ? 4 : kUnknownCode;
    case RTN_EXT_RASTER_OP:
        return code == XR_ROP2 ? 4 : code == XR_ROP3 ? sizeof(ExtRasterOpRecord) : kUnknownCode;
    case RTN_EXT_BITMAP:
        return code == XB_PATTERN_BLT     ? sizeof(ExtBlitRecord)
               : code == XB_DEVICE_BITMAP ? sizeof(ExtDeviceBitmapRecord)
               : code == XB_BITMAP_SOURCE ? sizeof(ExtBitmapSourceRecord)
                                          : kUnknownCode;
    case RTN_EXT_TEXT:
        return code == XT_CHAR_WIDTHS     ? sizeof(ExtCharWidthsHeader)
               : code == XT_JUSTIFICATION ? sizeof(ExtJustificationRecord)
                                          : kUnknownCode;
    case RTN_EXT_MAPPING:
        switch (code) {
        case XM_VIEWPORT_ORG:
        case XM_VIEWPORT_EXT:
        case XM_OFFSET_WINDOW_ORG:
        case XM_OFFSET_VIEWPORT_ORG: return sizeof(PointRecord);
        case XM_SCALE_WINDOW_EXT:
        case XM_SCALE_VIEWPORT_EXT: return sizeof(ExtScaleRecord);
        default: return kUnknownCode;
        }
    case RTN_EXT_FILL:
        switch (code) {
        case XF_FILL_REGION:
        case XF_PAINT_REGION:
        case XF_FRAME_REGION:
        case XF_INVERT_REGION: return sizeof(ExtRegionFillRecord);
        case XF_EXT_FLOOD_FILL: return sizeof(ExtFloodFillRecord);
        default: return kUnknownCode;
        }
    default: return kUnknownCode;
    }
}

// Copies the value out, because a field inside a record need not be aligned for a 32-bit read.
// There is no size here to check against: the caller must already know that the record reaches at
// + 4 bytes.
inline uint32_t Field(const void *record, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t *>(record) + at, sizeof value);
    return value;
}

// A region part: its size follows its count, at most a part's worth; only
// the last part may hold none, and no region holds more rectangles than
// the file has room for (4 bytes each, a left and a right).
inline void RegionPart(Host *host, Host::Region &region, uint32_t size, const void *record,
                       const std::string &what) {
    if (region.complete)
        host->Fail("a region part after the region's last: " + what);
    const uint32_t count = Field(record, offsetof(ExtRegionPart, count));
    const uint32_t flags = Field(record, offsetof(ExtRegionPart, flags));
    // The count is tested before it is multiplied, so a huge count cannot wrap around to a size
    // that seems to match.
    if (count > EXT_REGION_PART_RECTS || size != sizeof(ExtRegionPart) + count * sizeof(RectRecord))
        host->Fail("region part of " + std::to_string(count) + " rectangles: " + what);
    // An unreadable region is a lone last part without rectangles.
    const bool unreadable = (flags & EXT_REGION_UNREADABLE) != 0;
    // Three things fail here: an undefined flag bit, an unreadable region that is not also marked
    // last, and an unreadable region that has rectangles or follows an earlier part.
    if ((flags & ~(EXT_REGION_LAST | EXT_REGION_UNREADABLE)) != 0 ||
        (unreadable &&
         (flags != (EXT_REGION_LAST | EXT_REGION_UNREADABLE) || count != 0 || region.parts != 0)))
        host->Fail("region part flags " + std::to_string(flags) + ": " + what);
    const bool last = (flags & EXT_REGION_LAST) != 0;
    if (!last && count == 0)
        host->Fail("a region part before the last without rectangles: " + what);
    // The totals run over all parts of the region, so splitting it into many small parts does not
    // get round the limit below. A 40-byte file allows at most 10 rectangles in one region.
    region.rects += count;
    ++region.parts;
    region.complete = last;
    if (region.rects > host->fileSize / 4)
        host->Fail("a region of more rectangles than the file holds: " + what);
}

// The call that uses a region: its parts came just before when it says it
// has one, none otherwise.
inline void RegionUse(Host *host, Host::Region &region, bool hasRegion, const std::string &what) {
    // Two opposite mistakes are caught by one test. With a region, the part marked last must have
    // arrived; without one, no part may be waiting.
    if (hasRegion ? !region.complete : region.parts != 0)
        host->Fail(std::string(hasRegion ? "a region used without its parts: "
                                         : "region parts before a use of no region: ") +
                   what);
    // Clearing the state lets the next region begin at part 0. It also matters to the bound, since
    // Extended counts a part only while parts is 0.
    region = {};
}

// The shared check for the extension routines. It settles code and size first and returns on a
// mismatch, because everything below reads fields at fixed offsets. Several branches compare the
// code without looking at Routine, so they depend on the extension codes differing from one
// routine to another.
template <int Routine>
uint32_t WMFS_CALL Extended(uint32_t code, uint32_t size, const void *record, uint32_t u1,
                            uint32_t u2) {
    Host *host = HostOf(u1, u2);
    Host::Region &region = host->regions[Routine - RTN_EXT_FIRST_ID];
    // Only the first part of a region counts against the bound: a region
    // is sent whole at every use, and its parts are bounded by the file
    // (RegionPart).
    if (!(code == EXT_REGION_PART && region.parts != 0))
        host->CountRoutine();
    // Counts every call, including the later region parts that are left out of routineCalls.
    ++host->outcome->extensionCalls;
    const std::string what = "extension routine " + std::to_string(Routine) + " code " +
                             std::to_string(code) + " size " + std::to_string(size);
    // Install registers just the enabled routines, so a call arriving here for a disabled one
    // means that the filter did not respect what was installed.
    if ((host->control.extensions & ExtensionBit(Routine)) == 0)
        host->Fail("a call of an extension routine not installed: " + what);
    const uint32_t fixed = ExtensionRecord(Routine, code);
    if (fixed == kUnknownCode) {
        host->Fail("unknown code: " + what);
        return 0;
    }
    if ((size == 0) != (record == nullptr) || size > 0xFFFF)
        host->Fail("record address and size disagree: " + what);
    const bool counted = code == EXT_REGION_PART || code == XT_CHAR_WIDTHS;
    // For region parts and width tables this only ensures that the header is there, so that its
    // count can be read. RegionPart and the width branch then compare the exact size with that
    // count.
    if (counted ? size < fixed : size != fixed) {
        host->Fail("record of another size than its kind: " + what);
        return 0;
    }
    if (record != nullptr)
        host->Touch(record, size);
    // Waiting parts must be taken up by the next call of the same routine. Selecting a region and
    // the four region fills pass on to RegionUse; an offset, a rectangle or a flood fill sent in
    // between fails.
    if (code != EXT_REGION_PART && region.parts != 0 &&
        !(code == XC_SELECT_REGION || (Routine == RTN_EXT_FILL && code != XF_EXT_FLOOD_FILL)))
        host->Fail("region parts before a call that uses none: " + what);
    if (code == EXT_REGION_PART) {
        RegionPart(host, region, size, record, what);
    } else if (code == XC_SELECT_REGION) {
        RegionUse(host, region, Field(record, offsetof(ExtSelectRegionRecord, hasRegion)) != 0,
                  what);
    } else if (Routine == RTN_EXT_FILL && code != XF_EXT_FLOOD_FILL) {
        RegionUse(host, region, Field(record, offsetof(ExtRegionFillRecord, hasRegion)) != 0, what);
        // Paint and invert name no brush: no slot and a brush of zeros.
        if (code == XF_PAINT_REGION || code == XF_INVERT_REGION) {
            const uint8_t zeros[sizeof(BrushRecord)] = {};
            if (Field(record, offsetof(ExtRegionFillRecord, brushSlot)) != 0xFFFFFFFFu ||
                std::memcmp(static_cast<const uint8_t *>(record) +
                                offsetof(ExtRegionFillRecord, brush),
                            zeros, sizeof zeros) != 0)
                host->Fail("a brush for a fill that takes none: " + what);
        }
    } else if (code == XT_CHAR_WIDTHS) {
        // Right after the text or the widths before them, in order, for the
        // characters sent.
        const uint32_t first = Field(record, 0);
        // The header's 32-bit fields are read by offset: the first character at 0, the count at 4
        // and the flags at 8. With ETO_PDY, 6 characters need 12 values, which is 48 bytes after
        // the header.
        const uint32_t count = Field(record, 4);
        // A width per character, or with ETO_PDY an x and a y advance.
        const uint32_t values = (Field(record, 8) & ETO_PDY) ? 2 * count : count;
        if (count > EXT_CHAR_WIDTHS_PART || values > EXT_CHAR_WIDTHS_PART ||
            size != sizeof(ExtCharWidthsHeader) + values * 4)
            host->Fail("width table of " + std::to_string(count) + " characters: " + what);
        // CountRoutine has already run for this call, so the number foretold by the text or by the
        // previous widths must equal the current count exactly.
        if (host->widthsAtCall != host->outcome->routineCalls)
            host->Fail("character widths not right after their text: " + what);
        // Parts must join without a gap or an overlap and stay within the text. For 10 characters,
        // 0+6 followed by 6+4 passes; 0+6 followed by 5+5 fails for its start, and 6+5 for its
        // length. Testing the start first keeps the subtraction from being reached with an
        // unexpected first.
        if (first != host->nextWidth || count > host->textCount - first)
            host->Fail("widths " + std::to_string(first) + "+" + std::to_string(count) +
                       " of a text of " + std::to_string(host->textCount) + ": " + what);
        host->nextWidth = first + count;
        // Moves the permission on by one call, so that a long table can continue in the directly
        // following call.
        host->widthsAtCall = host->outcome->routineCalls + 1;
    }
    return 0;
}

inline uint32_t WMFS_CALL BeginEmbedded(uint32_t kind, uint32_t, uint32_t zero, uint32_t u1,
                                        uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    if (kind != EMBEDDED_OBJECT_KIND || zero != 0)
        host->Fail("BeginEmbeddedObject arguments");
    return 0;
}

inline uint32_t WMFS_CALL EndEmbedded(uint32_t kind, uint32_t, uint32_t u1, uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    if (kind != EMBEDDED_OBJECT_KIND)
        host->Fail("EndEmbeddedObject kind");
    return 0;
}

inline uint32_t WMFS_CALL PlaceEmbedded(uint32_t zero, uint32_t, const void *record, uint32_t u1,
                                        uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    if (zero != 0 || record == nullptr)
        host->Fail("PlaceEmbeddedObject arguments");
    else
        host->Touch(record, sizeof(EmbeddedPlacementRecord));
    return 0;
}

inline uint32_t WMFS_CALL DeclareEmbedded(uint32_t tag, uint32_t size, uint32_t, uint32_t,
                                          uint32_t u1, uint32_t u2) {
    Host *host = HostOf(u1, u2);
    host->CountRoutine();
    // The tag and the size are judged as a pair: a data range has exactly 8 bytes and the end
    // marker none.
    if (!((tag == TAG_DATARANGE && size == 8) || (tag == TAG_DATAEND && size == 0)))
        host->Fail("DeclareEmbeddedData tag " + std::to_string(tag));
    return 0;
}

// Registers every checking routine and hands the host's address to the filter. It has to run after
// KyLocalUp, which resets the routines, and before KyStreamOpen, so that no callback can arrive
// without its host.
inline void Install(void *instance, Host *host) {
    auto set = [instance](int id, auto *fn) {
        KySetSoRtn(static_cast<int16_t>(id), reinterpret_cast<void *>(fn), instance);
    };
    set(RTN_NOTIFY_BREAK, &NotifyBreak);
    set(RTN_START_SECTION, &StartSection);
    set(RTN_START_PALETTE, &NoArguments);
    set(RTN_PALETTE_ENTRY, &PaletteEntry);
    set(RTN_END_PALETTE, &NoArguments);
    set(RTN_SET_PICTURE_HEADER, &WithRecord<sizeof(PictureHeader)>);
    set(RTN_DESCRIBE_EMBEDDED_PICTURE, &WithRecord<sizeof(EmbeddedPictureRecord)>);
    set(RTN_START_EMBEDDED_DATA, &StartEmbeddedData);
    set(RTN_DRAW_GRAPHIC_OBJECT, &Coded<RTN_DRAW_GRAPHIC_OBJECT>);
    set(RTN_SET_GRAPHIC_ATTRIBUTE, &Coded<RTN_SET_GRAPHIC_ATTRIBUTE>);
    set(RTN_DRAW_TEXT_OBJECT, &Coded<RTN_DRAW_TEXT_OBJECT>);
    set(RTN_SET_TEXT_ATTRIBUTE, &Coded<RTN_SET_TEXT_ATTRIBUTE>);
    set(RTN_BEGIN_EMBEDDED_OBJECT, &BeginEmbedded);
    set(RTN_END_EMBEDDED_OBJECT, &EndEmbedded);
    set(RTN_PLACE_EMBEDDED_OBJECT, &PlaceEmbedded);
    set(RTN_DECLARE_EMBEDDED_DATA, &DeclareEmbedded);
    const uint32_t extensions = host->control.extensions;
    // A routine that is not enabled is left unregistered, not replaced by a stub, so the filter
    // sees it as absent.
    auto extend = [&](int id, auto *fn) {
        if (extensions & ExtensionBit(id))
            set(id, fn);
    };
    extend(RTN_EXT_CLIP, &Extended<RTN_EXT_CLIP>);
    extend(RTN_EXT_SAVED_STATE, &Extended<RTN_EXT_SAVED_STATE>);
    extend(RTN_EXT_RASTER_OP, &Extended<RTN_EXT_RASTER_OP>);
    extend(RTN_EXT_BITMAP, &Extended<RTN_EXT_BITMAP>);
    extend(RTN_EXT_TEXT, &Extended<RTN_EXT_TEXT>);
    extend(RTN_EXT_MAPPING, &Extended<RTN_EXT_MAPPING>);
    extend(RTN_EXT_FILL, &Extended<RTN_EXT_FILL>);
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(host));
    KySetUser(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), instance);
}

} // namespace detail

// Runs one input through the whole life of a filter instance: allocate, set up, open, read slice
// by slice, close and free. The outcome holds the counts and the first broken rule. With
// abortOnFailure a broken rule ends the process instead, so the caller gets an Outcome back only
// when nothing failed.
Outcome DriveFilter(const uint8_t *data, size_t size, bool abortOnFailure) {
    Outcome outcome;
    detail::Host host;
    host.outcome = &outcome;
    host.abortOnFailure = abortOnFailure;
    host.control = ReadControl(data, size);
    const uint8_t *fileBytes = data + (size < kControlBytes ? size : kControlBytes);
    // An input shorter than the control bytes drives an empty file; the test keeps the subtraction
    // from wrapping around.
    const size_t fileSize = size < kControlBytes ? 0 : size - kControlBytes;
    const bool checkpoints = host.control.checkpointAfter != 0;
    // The bound must be set before the first call into the filter, since every callback compares
    // against it. It allows for one restore, which is as many as the loop below makes.
    outcome.bound = CallBound(fileSize, checkpoints ? 1 : 0, host.control.endZeros,
                              host.control.extensions != 0);

    // A copy of exactly the file's size, so that a read past it shows.
    const std::vector<uint8_t> copy(fileBytes, fileBytes + fileSize);
    // Only read, seek and tell are supplied; the two other members of the HostFile stay null.
    host.counting.file =
        HostFile{nullptr, &detail::FileRead, nullptr, &detail::FileSeek, &detail::FileTell};
    host.counting.host = &host;
    host.counting.bytes = copy.data();
    host.counting.size = static_cast<uint32_t>(copy.size());
    host.fileSize = host.counting.size;

    using heap_testing::Op;
    const unsigned failure = host.control.heapFailure;
    // Values 1 to 4 fail that allocation, 5 and 6 fail the fifth or sixth lock, and 7 fails the
    // first reallocation. 0 also lands on Alloc, but then nothing is armed.
    const Op failing = failure <= 4 ? Op::Alloc : failure <= 6 ? Op::Lock : Op::ReAlloc;
    const unsigned nth = failure <= 6 ? failure : 1;
    // Leaks are judged as a difference from this count, so blocks that were alive before the
    // stream do not count against it.
    const long liveBefore = heap_testing::LiveBlocks();
    // The heap counts its calls across streams, so the target is relative: with 12 locks made so
    // far and a value of 5, lock 17 is the one to fail.
    if (failure != 0)
        heap_testing::FailNth(failing, heap_testing::Calls(failing) + nth);
    // The failure is this stream's alone.
    struct Disarm {
        // A destructor does the disarming because the function returns in three places, and a
        // failure that was not reached would otherwise strike a later stream.
        Op op;
        bool armed;
        ~Disarm() {
            if (armed)
                heap_testing::FailNth(op, 0);
        }
    } disarm{failing, failure != 0};
    auto checkBlocks = [&] {
        if (heap_testing::LiveBlocks() != liveBefore)
            host.Fail("heap blocks left allocated: " +
                      std::to_string(heap_testing::LiveBlocks() - liveBefore));
    };

    void *instance = KyAllocProc();
    if (instance == nullptr) {
        // Without an armed failure there is no excuse for a null instance. With one, giving up is
        // accepted, but checkBlocks still requires that nothing allocated on the way was left
        // behind.
        if (failure == 0)
            host.Fail("KyAllocProc gave no instance");
        checkBlocks();
        return outcome;
    }
    ReadBuffer *reader = nullptr;
    KyLocalUp(&host.counting.file, &reader, instance);
    if (reader == nullptr) {
        if (failure == 0)
            host.Fail("KyLocalUp gave no reader");
        // No reader exists yet, so there is nothing for KyLocalDown to take down; the instance
        // alone is freed before the blocks are counted.
        KyFreeProc(instance);
        checkBlocks();
        return outcome;
    }
    detail::Install(instance, &host);

    FilterInfo info{};
    outcome.openStatus = KyStreamOpen(reader, host.control.fileType, 0, &info, instance);
    if (outcome.openStatus == WMFS_STATUS_OK) {
        KyStreamSection(reader, instance);
        uint8_t save[WMFS_SAVE_AREA_BYTES] = {};
        bool saved = false;
        size_t savedAtSlice = 0;
        // There is no limit on slices as such. A stream that keeps calling its host without
        // reaching an acknowledged end is stopped by the call bound, whose failure text ends this
        // loop.
        while (!outcome.endAcknowledged && outcome.failure.empty()) {
            KyStreamRead(reader, instance);
            ++outcome.slices;
            // Leaves before the checkpoint steps, so a picture that has ended is neither saved nor
            // restored, even if this slice was the chosen one.
            if (outcome.endAcknowledged)
                break;
            if (checkpoints && !saved && outcome.slices == host.control.checkpointAfter) {
                // KyStreamTell has to come before KyGetData, so that the saved area describes the
                // position after this slice.
                KyStreamTell(reader, instance);
                KyGetData(save, instance);
                saved = true;
                savedAtSlice = outcome.slices;
            }
            // Happens at most once. Saved after slice 4 with a delay of 2, the stream is put back
            // after slice 6 and sends the work of slices 5 and 6 again; a delay of 0 restores at
            // once after saving.
            if (saved && outcome.restores == 0 &&
                outcome.slices == savedAtSlice + host.control.restoreDelay) {
                // XOR with the file's own bytes lets the input choose which parts of the saved
                // area to damage: a zero byte leaves its place as it was, and a file shorter than
                // the area changes only the beginning.
                if (host.control.garbageRestore)
                    for (size_t i = 0; i < sizeof save && i < fileSize; ++i)
                        save[i] = static_cast<uint8_t>(save[i] ^ fileBytes[i]);
                // The reverse of saving: the area must be back in the instance before KyStreamSeek
                // moves the reader to the position it describes.
                KySetData(save, instance);
                KyStreamSeek(reader, instance);
                ++outcome.restores;
            }
        }
        // Parts are checked when something uses them or another call follows, so a region sent at
        // the very end of the stream would go unnoticed without this pass.
        for (const detail::Host::Region &region : host.regions)
            if (region.parts != 0)
                host.Fail("region parts that no call used");
    } else {
        // An unknown file type is an expected answer, as the control byte can ask for types the
        // filter may not take. Running out of memory is accepted only when a heap failure was
        // armed for this stream.
        if (outcome.openStatus != WMFS_STATUS_UNKNOWN_FILE_TYPE &&
            !(outcome.openStatus == WMFS_STATUS_NO_MEMORY && failure != 0))
            host.Fail("KyStreamOpen status " + std::to_string(outcome.openStatus));
        // A stream whose open failed does nothing, whatever is asked of it.
        const uint64_t before = outcome.hostCalls();
        KyStreamSection(reader, instance);
        KyStreamRead(reader, instance);
        if (outcome.hostCalls() != before)
            host.Fail("a stream whose open failed called its host");
    }
    // Closing and taking down are done for a refused stream as well, so the block count below
    // covers both paths.
    KyStreamClose(reader, instance);
    HostFile *returned = nullptr;
    KyLocalDown(reader, &returned);
    // The filter only borrows the file, so it must return the very address that KyLocalUp was
    // given.
    if (returned != &host.counting.file)
        host.Fail("KyLocalDown handed back another file");
    KyFreeProc(instance);
    // Has to follow KyFreeProc, since the instance itself is among the blocks counted.
    checkBlocks();
    return outcome;
}

} // namespace wmfs::fuzz
