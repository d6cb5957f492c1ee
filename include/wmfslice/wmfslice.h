/*
 * wmfslice: a stream filter for Windows Metafile pictures.
 *
 * The host lends the filter a file object (HostFile) and installs output
 * routines by id; the filter reads the metafile through the file and reports
 * a picture header, a palette, attributes, shapes, text and embedded bitmaps
 * by calling those routines, one slice of records per KyStreamRead call.
 *
 * Call order for one stream:
 *   KyGetRtns (once per loaded library), KyAllocProc, KyLocalUp,
 *   KySetSoRtn / KySetUser, KyStreamOpen, KyStreamSection,
 *   KyStreamRead until NotifyBreak(BREAK_END) is answered non-zero,
 *   KyStreamClose, KyLocalDown, KyFreeProc.
 * Between two KyStreamRead calls a checkpoint is KyStreamTell + KyGetData;
 * returning to it is KySetData + KyStreamSeek.
 *
 * This header compiles as C and as C++. Every record that crosses the host
 * boundary is a sequence of little-endian 32-bit fields unless noted.
 */
#ifndef WMFSLICE_WMFSLICE_H
#define WMFSLICE_WMFSLICE_H

#include <stdint.h>

/* The library's version. The build takes its version from these lines, and
   refuses to configure when the string is not the three numbers. */
#define WMFSLICE_VERSION_MAJOR 0
#define WMFSLICE_VERSION_MINOR 2
#define WMFSLICE_VERSION_PATCH 0
#define WMFSLICE_VERSION_STRING "0.2.0"

/* The calling convention and export attribute, spelled once. */
#if defined(_WIN32) && !defined(_WIN64)
#define WMFS_CALL __cdecl
#else
#define WMFS_CALL
#endif

/* On Windows a host imports from wmfslice.dll, so that the address of an
 * entry point is the DLL's own, the one KyGetRtns hands out; code that
 * links the filter's sources itself defines WMFSLICE_STATIC. */
#if defined(_WIN32)
#if defined(WMFSLICE_BUILDING_DLL)
#define WMFS_API __declspec(dllexport)
#elif defined(WMFSLICE_STATIC)
#define WMFS_API
#else
#define WMFS_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define WMFS_API __attribute__((visibility("default")))
#else
#define WMFS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Host file object                                                    */
/* ------------------------------------------------------------------ */

typedef struct HostFile HostFile;

/* Each returns 0 for success. read stores the number of bytes delivered
 * (0 at the end of the file); seek is always called with origin 0. */
typedef int32_t(WMFS_CALL *HostReadFn)(HostFile *file, void *buffer, uint32_t count,
                                       uint32_t *delivered);
typedef int32_t(WMFS_CALL *HostSeekFn)(HostFile *file, uint32_t origin, uint32_t offset);
typedef int32_t(WMFS_CALL *HostTellFn)(HostFile *file, uint32_t *position);

/* The filter uses the pointer-sized places 1 (read), 3 (seek) and 4 (tell).
 * A host may put this record at the start of a larger object of its own. */
struct HostFile {
    void *reserved0;
    HostReadFn read;
    void *reserved2;
    HostSeekFn seek;
    HostTellFn tell;
};

/* The stream's read buffer; its layout is the filter's own. */
typedef struct ReadBuffer ReadBuffer;

/* ------------------------------------------------------------------ */
/* Output routine ids and their signatures                             */
/* ------------------------------------------------------------------ */

enum {
    RTN_NOTIFY_BREAK = 5,
    RTN_START_SECTION = 18,
    RTN_START_PALETTE = 27,
    RTN_PALETTE_ENTRY = 28,
    RTN_END_PALETTE = 29,
    RTN_SET_PICTURE_HEADER = 37,
    RTN_DRAW_GRAPHIC_OBJECT = 38,
    RTN_SET_GRAPHIC_ATTRIBUTE = 39,
    RTN_DESCRIBE_EMBEDDED_PICTURE = 45,
    RTN_BEGIN_EMBEDDED_OBJECT = 49,
    RTN_END_EMBEDDED_OBJECT = 50,
    RTN_PLACE_EMBEDDED_OBJECT = 75,
    RTN_DRAW_TEXT_OBJECT = 93,
    RTN_SET_TEXT_ATTRIBUTE = 94,
    RTN_START_EMBEDDED_DATA = 96,
    RTN_DECLARE_EMBEDDED_DATA = 99,
    RTN_FIRST_ID = 1,
    RTN_LAST_ID = 104,
    RTN_SLOT_COUNT = 104
};

/* Every routine ends with the two user words given to KySetUser. Codes and
 * sizes are 16-bit values in 32-bit places; only NotifyBreak's result (its
 * low 16 bits) is used. Records are valid for the duration of the call. */
typedef uint32_t(WMFS_CALL *NotifyBreakFn)(uint32_t code, uint32_t zero, uint32_t user1,
                                           uint32_t user2);
typedef uint32_t(WMFS_CALL *StartSectionFn)(uint32_t kind, uint32_t zero1, uint32_t zero2,
                                            uint32_t user1, uint32_t user2);
typedef uint32_t(WMFS_CALL *StartPaletteFn)(uint32_t user1, uint32_t user2);
typedef uint32_t(WMFS_CALL *PaletteEntryFn)(uint32_t red, uint32_t green, uint32_t blue,
                                            uint32_t user1, uint32_t user2);
typedef uint32_t(WMFS_CALL *EndPaletteFn)(uint32_t user1, uint32_t user2);
typedef uint32_t(WMFS_CALL *RecordFn)(const void *record, uint32_t user1, uint32_t user2);
typedef uint32_t(WMFS_CALL *CodedRecordFn)(uint32_t code, uint32_t size, const void *record,
                                           uint32_t user1, uint32_t user2);
typedef uint32_t(WMFS_CALL *BeginEmbeddedObjectFn)(uint32_t kind, uint32_t index, uint32_t zero,
                                                   uint32_t user1, uint32_t user2);
typedef uint32_t(WMFS_CALL *EndEmbeddedObjectFn)(uint32_t kind, uint32_t index, uint32_t user1,
                                                 uint32_t user2);
typedef uint32_t(WMFS_CALL *PlaceEmbeddedObjectFn)(uint32_t zero, uint32_t index,
                                                   const void *record, uint32_t user1,
                                                   uint32_t user2);
typedef uint32_t(WMFS_CALL *DeclareEmbeddedDataFn)(uint32_t tag, uint32_t size, uint32_t value1,
                                                   uint32_t value2, uint32_t user1, uint32_t user2);
/* StartEmbeddedData: the 12-byte area is the host's to write into. */
typedef uint32_t(WMFS_CALL *StartEmbeddedDataFn)(void *area, uint32_t user1, uint32_t user2);
/* SetPictureHeader and DescribeEmbeddedPicture are RecordFn;
 * DrawGraphicObject, SetGraphicAttribute, DrawTextObject and SetTextAttribute
 * are CodedRecordFn. */

/* ------------------------------------------------------------------ */
/* Host codes                                                          */
/* ------------------------------------------------------------------ */

#define BREAK_END 2
#define BREAK_DRAWN 10

#define SECTION_GRAPHICS 6

#define GA_FONT 0x100
#define GA_PEN 0x101
#define GA_BRUSH 0x102
#define GA_FILLMODE 0x103 /* also carries the extra character spacing */
#define GA_TEXTCOLOR 0x106
#define GA_BKMODE 0x107
#define GA_BKCOLOR 0x108
#define GA_TRANSFORMS 0x109
#define GA_TEXTCLIP 0x10A
#define GA_RELABS 0x10B
#define GA_FRAMEALIGN 0x10D

#define GO_ARC 0x300
#define GO_CHORD 0x301
#define GO_ELLIPSE 0x303
#define GO_FLOODFILL 0x304
#define GO_PIE 0x306
#define GO_POLYSTART 0x307
#define GO_POLYEND 0x308
#define GO_RECTANGLE 0x309
#define GO_GROUPSTART 0x30A
#define GO_GROUPEND 0x30B
#define GO_MEMBEREND 0x30C
#define GO_GROUPTRAILER 0x30D
#define GO_ROUNDRECT 0x310
#define GO_PIXEL 0x311
#define GO_TEXT 0x312
#define GO_POINTS 0x313
#define GO_MOVETO 0x317
#define GO_LINETO 0x318
#define GO_TEXTCP 0x31A
#define GO_FRAMESTART 0x324
#define GO_FRAMEEND 0x325
#define GO_FRAMETEXT 0x326
#define GO_FRAMETEXTEND 0x327

#define TF_NONE 1
#define TF_OFFSET 12
#define TF_SCALE 48

#define TAG_DATARANGE 0xC1
#define TAG_DATAEND 0xC2

/* The kind passed to BeginEmbeddedObject and EndEmbeddedObject. */
#define EMBEDDED_OBJECT_KIND 0xA0090000u
/* The file-type code under which every embedded bitmap is declared. */
#define EMBEDDED_BITMAP_FILE_TYPE 5009

#define PICTURE_NO_PALETTE 1
#define PICTURE_PALETTE 2
#define PICTURE_Y_UP 4

/* Colour values (pens, brushes, text and background colours) are 32 bits:
 * red in bits 0-7, green in bits 8-15, blue in bits 16-23 and a flag byte in
 * bits 24-31.
 * - Flag 0: an RGB colour.
 * - COLOR_PALETTE_FLAG (0x02): the same RGB colour, sent so because the
 *   picture defines a palette (PICTURE_PALETTE); draw it as RGB.
 * - COLOR_PALETTE_INDEX_FLAG (0x01): not a colour but an index into the
 *   picture's palette, in the low 16 bits (COLOR_PALETTE_INDEX), whether or
 *   not the picture defines a palette. Resolve it through the PaletteEntry
 *   calls of the section, in their order; the filter does not look the
 *   colour up. A host that finds no such entry chooses a colour (the SVG
 *   host takes the last entry, or black when there is none). */
#define COLOR_PALETTE_FLAG 0x02000000u
#define COLOR_PALETTE_INDEX_FLAG 0x01000000u
#define COLOR_IS_PALETTE_INDEX(colour) (((colour)&0xFF000000u) == COLOR_PALETTE_INDEX_FLAG)
#define COLOR_PALETTE_INDEX(colour) ((colour)&0xFFFFu)

/* File-type codes, and KyStreamOpen's status codes. */
#define FILE_TYPE_WINDOWS_METAFILE 1508
#define FILE_TYPE_WORD_METAFILE 5000
#define FILE_TYPE_WORD6_PICTURE 5006
#define WMFS_STATUS_OK 0
#define WMFS_STATUS_UNKNOWN_FILE_TYPE 0xFFFE
#define WMFS_STATUS_NO_MEMORY 0xFFFA

/* ------------------------------------------------------------------ */
/* Records                                                             */
/* ------------------------------------------------------------------ */

/* Filled by KyStreamOpen. */
typedef struct FilterInfo {
    uint32_t type;    /* 6 */
    uint32_t version; /* 0x30100 */
    char name[41];    /* the format's name, NUL-terminated */
} FilterInfo;

/* SetPictureHeader. */
typedef struct PictureHeader {
    uint32_t headerSize; /* 48 */
    int32_t boundsLeft;
    int32_t boundsTop;
    int32_t boundsRight;
    int32_t boundsBottom;
    uint32_t unitsPerInchX;
    uint32_t unitsPerInchY;
    uint32_t pictureFlags; /* PICTURE_NO_PALETTE, PICTURE_PALETTE, PICTURE_Y_UP */
    uint32_t colour1;
    uint32_t reserved1;
    uint32_t colour2;
    uint32_t reserved2;
} PictureHeader;

/* One entry of GA_TRANSFORMS. Only the fields of the entry's own type mean
 * anything; a ratio packs the numerator in the high 16 bits and the
 * denominator in the low 16 bits, the sign in the numerator. */
typedef struct TransformEntry {
    uint32_t type; /* TF_NONE, TF_OFFSET or TF_SCALE */
    uint32_t reserved0;
    uint32_t reserved1;
    int32_t offsetX;
    int32_t offsetY;
    uint32_t scaleX;
    uint32_t scaleY;
    uint32_t reserved2;
    uint32_t reserved3;
    uint32_t reserved4;
} TransformEntry;

/* GA_TRANSFORMS: always all three slots; the size argument is count*40+4. */
typedef struct TransformList {
    uint32_t count;
    TransformEntry entries[3];
} TransformList;

typedef struct PenRecord { /* GA_PEN */
    /* 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 null, 6 inside frame,
     * 0 solid and every other line style: the low four bits of the file's
     * style (its end-cap and join flags are not sent). */
    uint32_t style;
    int32_t widthX;
    int32_t widthY;
    uint32_t colour;
} PenRecord;

typedef struct BrushRecord { /* GA_BRUSH */
    uint32_t style;          /* 0 solid, 1 null or pattern, 2 hatched */
    uint32_t colour;
    uint32_t hatch;
} BrushRecord;

typedef struct FontRecord { /* GA_FONT */
    int32_t height;
    int32_t width;
    int32_t escapement;
    int32_t orientation;
    int32_t weight;
    uint32_t italic;
    uint32_t underline;
    uint32_t strikeOut;
    uint32_t charSet;
    uint32_t outPrecision;
    uint32_t clipPrecision;
    uint32_t quality;
    uint32_t pitchAndFamily;
    char faceName[32]; /* not terminated when 32 bytes long */
} FontRecord;

typedef struct PointRecord { /* GO_MOVETO, GO_LINETO, and each point of GO_POINTS */
    int32_t x;
    int32_t y;
} PointRecord;

typedef struct PolyStartRecord { /* GO_POLYSTART */
    int32_t kind;                /* 1 open polyline, 2 closed polygon */
    /* The points the record holds: its count, cut to the whole points that
     * lie within the record. Fewer follow only where the file ends first. */
    int32_t count;
} PolyStartRecord;

typedef struct GroupRecord { /* GO_GROUPSTART */
    uint32_t recordSize;     /* 24 */
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint32_t reserved;
} GroupRecord;

typedef struct RectRecord { /* GO_RECTANGLE, GO_ELLIPSE */
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RectRecord;

typedef struct RoundRectRecord { /* GO_ROUNDRECT */
    RectRecord rect;
    int32_t cornerWidth;
    int32_t cornerHeight;
} RoundRectRecord;

typedef struct ArcRecord { /* GO_ARC, GO_PIE, GO_CHORD */
    RectRecord rect;
    int32_t startX;
    int32_t startY;
    int32_t endX;
    int32_t endY;
} ArcRecord;

typedef struct PixelRecord { /* GO_PIXEL, GO_FLOODFILL */
    int32_t x;
    int32_t y;
    uint32_t colour;
} PixelRecord;

/* GO_TEXT: this header, then the characters (size = 16 + count). */
typedef struct TextHeader {
    int32_t x;
    int32_t y;
    int32_t alignment;
    int32_t count;
} TextHeader;

/* GO_TEXTCP: this header, then the characters (size = 8 + count). */
typedef struct TextCpHeader {
    int32_t alignment;
    int32_t count;
} TextCpHeader;

/* GO_FRAMESTART. The rectangle words come in the order the record stores them. */
typedef struct FrameRecord {
    int32_t word[4];
    uint32_t reserved;
    uint8_t spare[16]; /* zero */
} FrameRecord;

/* DescribeEmbeddedPicture. */
typedef struct EmbeddedPictureRecord {
    uint32_t field[33];   /* see the host integration guide for each field */
    uint8_t hostData[12]; /* passed to StartEmbeddedData */
} EmbeddedPictureRecord;

/* PlaceEmbeddedObject. */
typedef struct EmbeddedPlacementRecord {
    uint32_t field[47];
} EmbeddedPlacementRecord;

/* ------------------------------------------------------------------ */
/* Extended reporting (opt-in)                                         */
/* ------------------------------------------------------------------ */

/* What the filter otherwise passes over, for hosts that ask. Each routine
 * below is installed with KySetSoRtn like any other; KyLocalUp sets them to
 * not installed, a null routine uninstalls one and KyStreamOpen keeps them.
 * A record that a routine covers is read only while that routine is
 * installed; otherwise it is passed over exactly as by a host that knows
 * nothing of these ids.
 *
 * Every extension routine is a CodedRecordFn: a code (XC_, XS_, XR_, XB_,
 * XT_, XM_, XF_ or EXT_REGION_PART), the record's size in bytes (at most
 * 65535) and the record, little-endian, followed by the user words.
 * Coordinates pass through as the file gives them, widened by sign
 * extension. No extension call ends a slice by itself; see the host
 * integration guide for the order of the calls around each record. */
enum {
    RTN_EXT_CLIP = 1001,        /* clip rectangles and regions */
    RTN_EXT_SAVED_STATE = 1002, /* META_SAVEDC, META_RESTOREDC */
    RTN_EXT_RASTER_OP = 1003,   /* META_SETROP2, the raster operation of blits */
    RTN_EXT_BITMAP = 1004,      /* the other bitmap and blit records */
    RTN_EXT_TEXT = 1005,        /* character widths, text justification */
    RTN_EXT_MAPPING = 1006,     /* viewports, offset and scaled origins and extents */
    RTN_EXT_FILL = 1007,        /* region fills, META_EXTFLOODFILL */
    RTN_EXT_FIRST_ID = 1001,
    RTN_EXT_LAST_ID = 1007,
    RTN_EXT_COUNT = 7
};

/* A region, sent before the call that uses it (XC_SELECT_REGION, the XF_
 * region fills) through the same routine: one or more EXT_REGION_PART calls
 * in order, the last with EXT_REGION_LAST set. Each carries an
 * ExtRegionPart and then its rectangles (RectRecord, right and bottom
 * exclusive), the scans of the region object taken apart; a region of more
 * rectangles than one call holds (EXT_REGION_PART_RECTS) comes in several
 * parts. An empty region is one part without rectangles. */
#define EXT_REGION_PART 0x470
#define EXT_REGION_LAST 1u
/* The region object's record is too short for its fixed fields: no region
 * can be made of it (the graphics interface then leaves the clip as it is). */
#define EXT_REGION_UNREADABLE 2u
#define EXT_REGION_PART_RECTS 2048

typedef struct ExtRegionPart {
    int32_t left; /* the bounding box the region object gives */
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint32_t count; /* rectangles behind this header in this call */
    uint32_t flags; /* EXT_REGION_LAST on the region's last part; EXT_REGION_UNREADABLE */
} ExtRegionPart;

/* RTN_EXT_CLIP. */
#define XC_INTERSECT_RECT 0x401 /* RectRecord: META_INTERSECTCLIPRECT */
#define XC_EXCLUDE_RECT 0x402   /* RectRecord: META_EXCLUDECLIPRECT */
#define XC_OFFSET 0x403         /* PointRecord: META_OFFSETCLIPRGN, the offset */
/* ExtSelectRegionRecord: META_SELECTCLIPREGION, or META_SELECTOBJECT of a
 * region. With hasRegion 1 the region's parts came just before; with 0 the
 * index names no region, and the clip is reset to none. */
#define XC_SELECT_REGION 0x404

typedef struct ExtSelectRegionRecord {
    uint32_t function;  /* the record's function: 0x012C or 0x012D */
    uint32_t slot;      /* the object index, which is the object's slot */
    uint32_t hasRegion; /* 1 when the slot holds a region */
} ExtSelectRegionRecord;

/* RTN_EXT_SAVED_STATE. */
#define XS_SAVE 0x410 /* no record: META_SAVEDC */
#define XS_RESTORE                                                                                 \
    0x411 /* int32: META_RESTOREDC's level, as the file gives it                                   \
           * (negative: relative to the newest saved state) */

/* RTN_EXT_RASTER_OP. */
#define XR_ROP2 0x420 /* uint32: META_SETROP2's mode as stored (the defined modes are 1-16) */
/* ExtRasterOpRecord: the ternary raster operation of a blit record, sent
 * before the record's own calls (META_PATBLT, META_BITBLT, META_STRETCHBLT,
 * META_DIBBITBLT, META_DIBSTRETCHBLT, META_STRETCHDIB; META_SETDIBTODEV,
 * which stores none, is sent as SRCCOPY). Blit records that the contract
 * passes over are covered only while RTN_EXT_BITMAP is installed too. */
#define XR_ROP3 0x421

typedef struct ExtRasterOpRecord {
    uint32_t function; /* the record's function */
    uint32_t rop;      /* the 32-bit raster operation, e.g. 0x00CC0020 SRCCOPY */
} ExtRasterOpRecord;

/* RTN_EXT_BITMAP. While it is installed, META_DIBBITBLT and META_SETDIBTODEV
 * holding a bitmap are declared through the embedded-bitmap calls, as
 * META_DIBSTRETCHBLT is (the destination size is the record's width and
 * height, no break notice follows), and a blit record without a bitmap
 * (its size in words being its function's high byte plus 3) is sent as: */
#define XB_PATTERN_BLT                                                                             \
    0x430 /* ExtBlitRecord: fill the destination with the                                          \
           * brush (or per the operation), then a break */
/* ExtDeviceBitmapRecord: META_BITBLT or META_STRETCHBLT with a
 * device-dependent bitmap, by position and size; then a break notice. */
#define XB_DEVICE_BITMAP 0x431
/* ExtBitmapSourceRecord: the part of the bitmap that META_DIBSTRETCHBLT,
 * META_STRETCHDIB, META_DIBBITBLT or META_SETDIBTODEV draws, sent after
 * its XR_ROP3 and before its embedded-bitmap calls. */
#define XB_BITMAP_SOURCE 0x432

typedef struct ExtBlitRecord {
    uint32_t function; /* the record's function */
    uint32_t rop;
    RectRecord destination; /* x, y, x + width, y + height */
} ExtBlitRecord;

typedef struct ExtBitmapSourceRecord {
    uint32_t function;
    /* x, y, x + width, y + height in the bitmap's pixels, as the record
     * stores them (a blit's source is as large as its destination) */
    RectRecord source;
    /* META_SETDIBTODEV: the first scan line the bitmap holds and how many
     * it holds; 0 and the bitmap's height for the other records */
    uint32_t startScan;
    uint32_t scanCount;
} ExtBitmapSourceRecord;

typedef struct ExtDeviceBitmapRecord {
    uint32_t function;
    uint32_t rop;
    RectRecord destination;
    RectRecord source; /* x, y, x + width, y + height in the bitmap */
    int32_t width;     /* the bitmap's own: width and height in pixels, */
    int32_t height;
    int32_t widthBytes;    /* bytes per scan line, */
    uint32_t planes;       /* colour planes and */
    uint32_t bitsPixel;    /* bits per pixel, as the record gives them */
    uint32_t bitsPosition; /* stream position of the bits */
    uint32_t bitsLength;   /* and their length, to the record's end */
} ExtDeviceBitmapRecord;

/* RTN_EXT_TEXT. */
/* ExtCharWidthsHeader and then count int32 widths (count pairs of x and y
 * advances when options has ETO_PDY): the character widths of a
 * META_EXTTEXTOUT, sent right after its GO_TEXT or GO_TEXTCP, for the
 * characters sent. first is the index of the first character in this call;
 * a call carries at most EXT_CHAR_WIDTHS_PART values, so a longer table
 * comes in several. Widths past the record's end or the characters sent
 * are not sent; a record without widths sends none. */
#define XT_CHAR_WIDTHS 0x440
#define EXT_CHAR_WIDTHS_PART 8192
#define ETO_PDY 0x2000 /* the table holds an x and a y advance per character */
/* ExtJustificationRecord: META_SETTEXTJUSTIFICATION. */
#define XT_JUSTIFICATION 0x441

typedef struct ExtCharWidthsHeader {
    uint32_t first;
    uint32_t count;
    uint32_t options; /* the record's options word, ETO_PDY among them */
} ExtCharWidthsHeader;

typedef struct ExtJustificationRecord {
    int32_t breakExtra; /* extra space to spread over the line */
    int32_t breakCount; /* over this many break characters */
} ExtJustificationRecord;

/* RTN_EXT_MAPPING: values as the file gives them, which the host composes
 * with GA_TRANSFORMS. PointRecord for the first four (x, y); ExtScaleRecord
 * for the two scalings. */
#define XM_VIEWPORT_ORG 0x450
#define XM_VIEWPORT_EXT 0x451
#define XM_OFFSET_WINDOW_ORG 0x452
#define XM_OFFSET_VIEWPORT_ORG 0x453
#define XM_SCALE_WINDOW_EXT 0x454
#define XM_SCALE_VIEWPORT_EXT 0x455

typedef struct ExtScaleRecord {
    int32_t xNum;
    int32_t xDenom;
    int32_t yNum;
    int32_t yDenom;
} ExtScaleRecord;

/* RTN_EXT_FILL. Each region fill follows its region's parts and is followed
 * by a break notice; brushSlot is the record's brush index (a slot), and
 * brush what that slot holds, decoded as a selection would (style 1 when
 * the slot holds no brush). Paint uses the host's current brush and invert
 * none: their brushSlot is 0xFFFFFFFF and their brush all zero.
 * META_EXTFLOODFILL sends ExtFloodFillRecord. */
#define XF_FILL_REGION 0x460   /* ExtRegionFillRecord, brush given */
#define XF_PAINT_REGION 0x461  /* ExtRegionFillRecord, the current brush */
#define XF_FRAME_REGION 0x462  /* ExtRegionFillRecord, brush and frame size */
#define XF_INVERT_REGION 0x463 /* ExtRegionFillRecord, no brush */
#define XF_EXT_FLOOD_FILL 0x464

typedef struct ExtRegionFillRecord {
    uint32_t regionSlot;
    uint32_t hasRegion; /* 1 when regionSlot holds a region (its parts came first) */
    uint32_t brushSlot; /* 0xFFFFFFFF for paint and invert */
    BrushRecord brush;
    int32_t frameWidth; /* META_FRAMEREGION's, 0 otherwise */
    int32_t frameHeight;
} ExtRegionFillRecord;

typedef struct ExtFloodFillRecord {
    int32_t x;
    int32_t y;
    uint32_t colour; /* as GetColor gives colours everywhere */
    uint32_t mode;   /* 0 FLOODFILLBORDER, 1 FLOODFILLSURFACE */
} ExtFloodFillRecord;

/* ------------------------------------------------------------------ */
/* Entry points                                                        */
/* ------------------------------------------------------------------ */

/* Fills the host's entry table: slots 0-17 always, 18 when slotCount >= 19,
 * 19-21 (null) when slotCount >= 22. */
WMFS_API void WMFS_CALL KyGetRtns(void **table, uint16_t slotCount);
/* A new instance, or null when memory runs out. */
WMFS_API void *WMFS_CALL KyAllocProc(void);
WMFS_API void WMFS_CALL KyFreeProc(void *instance);
/* Creates the stream's reader over file (null when memory runs out) and
 * resets every output routine to the do-nothing routine. */
WMFS_API void WMFS_CALL KyLocalUp(HostFile *file, ReadBuffer **reader, void *instance);
/* Releases the reader and hands its file back. */
WMFS_API void WMFS_CALL KyLocalDown(ReadBuffer *reader, HostFile **file);
WMFS_API void WMFS_CALL KySetUser(uint32_t word1, uint32_t word2, void *instance);
/* Installs a routine for id 1-104 or RTN_EXT_FIRST_ID-RTN_EXT_LAST_ID; a
 * null routine restores the default; other ids change nothing. */
WMFS_API void WMFS_CALL KySetSoRtn(int16_t id, void *routine, void *instance);
/* 0, WMFS_STATUS_UNKNOWN_FILE_TYPE or WMFS_STATUS_NO_MEMORY. */
WMFS_API uint16_t WMFS_CALL KyStreamOpen(ReadBuffer *reader, uint16_t fileType, uint32_t unused,
                                         FilterInfo *info, void *instance);
WMFS_API uint16_t WMFS_CALL KyStreamSection(ReadBuffer *reader, void *instance);
WMFS_API uint16_t WMFS_CALL KyStreamRead(ReadBuffer *reader, void *instance);
WMFS_API uint16_t WMFS_CALL KyStreamTell(ReadBuffer *reader, void *instance);
WMFS_API uint16_t WMFS_CALL KyStreamSeek(ReadBuffer *reader, void *instance);
WMFS_API void WMFS_CALL KyStreamClose(ReadBuffer *reader, void *instance);
/* Queries 1-13 write their answer and return 1; others return 0. */
WMFS_API uint32_t WMFS_CALL KyGetInfo(void *answer, uint16_t query);
/* Copy the 152-byte saved state out of and back into the instance. */
WMFS_API void WMFS_CALL KyGetData(void *saveArea, void *instance);
WMFS_API void WMFS_CALL KySetData(const void *saveArea, void *instance);
/* Accept any arguments and do nothing. */
WMFS_API void WMFS_CALL KyStreamReadRecord(void);
WMFS_API void WMFS_CALL KyDoSpecial(void);
WMFS_API void WMFS_CALL KyGetSectionData(void);
WMFS_API void WMFS_CALL KySetSectionData(void);

/* Slots of the entry table filled by KyGetRtns. */
enum {
    ENTRY_STREAM_OPEN = 0,
    ENTRY_STREAM_SECTION = 1,
    ENTRY_STREAM_READ = 2,
    ENTRY_STREAM_TELL = 3,
    ENTRY_STREAM_SEEK = 4,
    ENTRY_GET_INFO = 5,
    ENTRY_GET_DATA = 6,
    ENTRY_SET_DATA = 7,
    ENTRY_LOCAL_UP = 8,
    ENTRY_LOCAL_DOWN = 9,
    ENTRY_ALLOC_PROC = 10,
    ENTRY_FREE_PROC = 11,
    ENTRY_SET_USER = 12,
    ENTRY_SET_SO_RTN = 13,
    ENTRY_STREAM_CLOSE = 14,
    ENTRY_STREAM_READ_RECORD = 17,
    ENTRY_DO_SPECIAL = 18,
    ENTRY_MIN_SLOTS = 18,
    ENTRY_MAX_SLOTS = 22
};

#define WMFS_SAVE_AREA_BYTES 152

#ifdef __cplusplus
} /* extern "C" */

#include <cstddef>

/* The layouts that cross the host boundary, for every target. */
static_assert(sizeof(HostFile) == 5 * sizeof(void *), "HostFile places");
static_assert(offsetof(HostFile, read) == 1 * sizeof(void *), "read at place 1");
static_assert(offsetof(HostFile, seek) == 3 * sizeof(void *), "seek at place 3");
static_assert(offsetof(HostFile, tell) == 4 * sizeof(void *), "tell at place 4");
static_assert(offsetof(FilterInfo, name) == 8, "FilterInfo name");
static_assert(sizeof(PictureHeader) == 48, "PictureHeader");
static_assert(offsetof(PictureHeader, pictureFlags) == 28, "PictureHeader flags");
static_assert(offsetof(PictureHeader, colour2) == 40, "PictureHeader colour2");
static_assert(sizeof(TransformEntry) == 40, "TransformEntry");
static_assert(offsetof(TransformEntry, offsetX) == 12, "TransformEntry offsetX");
static_assert(offsetof(TransformEntry, scaleX) == 20, "TransformEntry scaleX");
static_assert(sizeof(TransformList) == 124, "TransformList");
static_assert(offsetof(TransformList, entries) == 4, "TransformList slot 0");
static_assert(sizeof(PenRecord) == 16, "PenRecord");
static_assert(sizeof(BrushRecord) == 12, "BrushRecord");
static_assert(sizeof(FontRecord) == 84, "FontRecord");
static_assert(offsetof(FontRecord, faceName) == 52, "FontRecord face name");
static_assert(sizeof(PointRecord) == 8, "PointRecord");
static_assert(sizeof(PolyStartRecord) == 8, "PolyStartRecord");
static_assert(sizeof(GroupRecord) == 24, "GroupRecord");
static_assert(sizeof(RectRecord) == 16, "RectRecord");
static_assert(sizeof(RoundRectRecord) == 24, "RoundRectRecord");
static_assert(sizeof(ArcRecord) == 32, "ArcRecord");
static_assert(sizeof(PixelRecord) == 12, "PixelRecord");
static_assert(sizeof(TextHeader) == 16, "TextHeader");
static_assert(sizeof(TextCpHeader) == 8, "TextCpHeader");
static_assert(sizeof(FrameRecord) == 36, "FrameRecord");
static_assert(offsetof(FrameRecord, spare) == 20, "FrameRecord spare");
static_assert(sizeof(EmbeddedPictureRecord) == 144, "EmbeddedPictureRecord");
static_assert(offsetof(EmbeddedPictureRecord, hostData) == 132, "host data at 132");
static_assert(sizeof(EmbeddedPlacementRecord) == 188, "EmbeddedPlacementRecord");
static_assert(sizeof(ExtRegionPart) == 24, "ExtRegionPart");
static_assert(sizeof(ExtSelectRegionRecord) == 12, "ExtSelectRegionRecord");
static_assert(sizeof(ExtRasterOpRecord) == 8, "ExtRasterOpRecord");
static_assert(sizeof(ExtBlitRecord) == 24, "ExtBlitRecord");
static_assert(sizeof(ExtBitmapSourceRecord) == 28, "ExtBitmapSourceRecord");
static_assert(sizeof(ExtDeviceBitmapRecord) == 68, "ExtDeviceBitmapRecord");
static_assert(offsetof(ExtDeviceBitmapRecord, width) == 40, "ExtDeviceBitmapRecord width");
static_assert(sizeof(ExtCharWidthsHeader) == 12, "ExtCharWidthsHeader");
static_assert(sizeof(ExtJustificationRecord) == 8, "ExtJustificationRecord");
static_assert(sizeof(ExtScaleRecord) == 16, "ExtScaleRecord");
static_assert(sizeof(ExtRegionFillRecord) == 32, "ExtRegionFillRecord");
static_assert(offsetof(ExtRegionFillRecord, frameWidth) == 24, "ExtRegionFillRecord frame");
static_assert(sizeof(ExtFloodFillRecord) == 16, "ExtFloodFillRecord");
static_assert(sizeof(ExtRegionPart) + EXT_REGION_PART_RECTS * sizeof(RectRecord) <= 0xFFFF,
              "a region part's size fits 16 bits");
static_assert(sizeof(ExtCharWidthsHeader) + EXT_CHAR_WIDTHS_PART * 4 <= 0xFFFF,
              "a width part's size fits 16 bits");
#endif

#endif /* WMFSLICE_WMFSLICE_H */
