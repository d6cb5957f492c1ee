/*
 * Translates the numbers met in a host's calls and in metafile records into the names used for
 * them in the sources. Each kind of number has its own constant table, and all lookups go through
 * Find. CodeName first picks the table from the routine, because a code means something only
 * together with the routine that carries it. A number without an entry still yields readable text,
 * so callers need no error path.
 */
#include "wmfslice_host/names.h"

#include <cstdio>

#include "wmfslice/wmfslice.h"

namespace wmfs::host {
namespace {

// The digits are a minimum, not a limit: 0x42 with 3 digits gives 0x042, while a wider value is
// printed whole. The longest result, 0x and eight digits, fits the buffer.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The name must outlive every lookup, because Find hands out the pointer itself; string literals
// do.
struct Named {
    uint32_t value;
    const char *name;
};

// Takes the table by reference so that its length comes from its type. The scan returns the first
// match, so a value entered twice in one table would show only its first name. Null means no
// entry, and each caller supplies its own fallback.
template <size_t N> const char *Find(const Named (&table)[N], uint32_t value) {
    for (const Named &entry : table)
        if (entry.value == value)
            return entry.name;
    return nullptr;
}

// Holds both the contract's routines and the extension routines. A new routine needs an entry here
// and, if it carries codes, a case in CodeName too.
constexpr Named kRoutines[] = {
    {RTN_NOTIFY_BREAK, "NotifyBreak"},
    {RTN_START_SECTION, "StartSection"},
    {RTN_START_PALETTE, "StartPalette"},
    {RTN_PALETTE_ENTRY, "PaletteEntry"},
    {RTN_END_PALETTE, "EndPalette"},
    {RTN_SET_PICTURE_HEADER, "SetPictureHeader"},
    {RTN_DRAW_GRAPHIC_OBJECT, "DrawGraphicObject"},
    {RTN_SET_GRAPHIC_ATTRIBUTE, "SetGraphicAttribute"},
    {RTN_DESCRIBE_EMBEDDED_PICTURE, "DescribeEmbeddedPicture"},
    {RTN_BEGIN_EMBEDDED_OBJECT, "BeginEmbeddedObject"},
    {RTN_END_EMBEDDED_OBJECT, "EndEmbeddedObject"},
    {RTN_PLACE_EMBEDDED_OBJECT, "PlaceEmbeddedObject"},
    {RTN_DRAW_TEXT_OBJECT, "DrawTextObject"},
    {RTN_SET_TEXT_ATTRIBUTE, "SetTextAttribute"},
    {RTN_START_EMBEDDED_DATA, "StartEmbeddedData"},
    {RTN_DECLARE_EMBEDDED_DATA, "DeclareEmbeddedData"},
    {RTN_EXT_CLIP, "ExtClip"},
    {RTN_EXT_SAVED_STATE, "ExtSavedState"},
    {RTN_EXT_RASTER_OP, "ExtRasterOp"},
    {RTN_EXT_BITMAP, "ExtBitmap"},
    {RTN_EXT_TEXT, "ExtText"},
    {RTN_EXT_MAPPING, "ExtMapping"},
    {RTN_EXT_FILL, "ExtFill"},
};

// Serves the graphic and the text attribute routines, so an entry added here is named for both.
constexpr Named kAttributes[] = {
    {GA_FONT, "GA_FONT"},
    {GA_PEN, "GA_PEN"},
    {GA_BRUSH, "GA_BRUSH"},
    {GA_FILLMODE, "GA_FILLMODE"},
    {GA_TEXTCOLOR, "GA_TEXTCOLOR"},
    {GA_BKMODE, "GA_BKMODE"},
    {GA_BKCOLOR, "GA_BKCOLOR"},
    {GA_TRANSFORMS, "GA_TRANSFORMS"},
    {GA_TEXTCLIP, "GA_TEXTCLIP"},
    {GA_RELABS, "GA_RELABS"},
    {GA_FRAMEALIGN, "GA_FRAMEALIGN"},
};

// Shared in the same way by the graphic and the text object routines.
constexpr Named kObjects[] = {
    {GO_ARC, "GO_ARC"},
    {GO_CHORD, "GO_CHORD"},
    {GO_ELLIPSE, "GO_ELLIPSE"},
    {GO_FLOODFILL, "GO_FLOODFILL"},
    {GO_PIE, "GO_PIE"},
    {GO_POLYSTART, "GO_POLYSTART"},
    {GO_POLYEND, "GO_POLYEND"},
    {GO_RECTANGLE, "GO_RECTANGLE"},
    {GO_GROUPSTART, "GO_GROUPSTART"},
    {GO_GROUPEND, "GO_GROUPEND"},
    {GO_MEMBEREND, "GO_MEMBEREND"},
    {GO_GROUPTRAILER, "GO_GROUPTRAILER"},
    {GO_ROUNDRECT, "GO_ROUNDRECT"},
    {GO_PIXEL, "GO_PIXEL"},
    {GO_TEXT, "GO_TEXT"},
    {GO_POINTS, "GO_POINTS"},
    {GO_MOVETO, "GO_MOVETO"},
    {GO_LINETO, "GO_LINETO"},
    {GO_TEXTCP, "GO_TEXTCP"},
    {GO_FRAMESTART, "GO_FRAMESTART"},
    {GO_FRAMEEND, "GO_FRAMEEND"},
    {GO_FRAMETEXT, "GO_FRAMETEXT"},
    {GO_FRAMETEXTEND, "GO_FRAMETEXTEND"},
};

// The codes of the extension routines, each routine its own; regions travel
// through the clip and fill routines alike.
constexpr Named kClipCodes[] = {{XC_INTERSECT_RECT, "XC_INTERSECT_RECT"},
                                {XC_EXCLUDE_RECT, "XC_EXCLUDE_RECT"},
                                {XC_OFFSET, "XC_OFFSET"},
                                {XC_SELECT_REGION, "XC_SELECT_REGION"},
                                {EXT_REGION_PART, "EXT_REGION_PART"}};
// These short tables stay separate so that equal numbers in different routines cannot be confused.
constexpr Named kSavedStateCodes[] = {{XS_SAVE, "XS_SAVE"}, {XS_RESTORE, "XS_RESTORE"}};
constexpr Named kRasterOpCodes[] = {{XR_ROP2, "XR_ROP2"}, {XR_ROP3, "XR_ROP3"}};
constexpr Named kBitmapCodes[] = {{XB_PATTERN_BLT, "XB_PATTERN_BLT"},
                                  {XB_DEVICE_BITMAP, "XB_DEVICE_BITMAP"},
                                  {XB_BITMAP_SOURCE, "XB_BITMAP_SOURCE"}};
constexpr Named kTextCodes[] = {{XT_CHAR_WIDTHS, "XT_CHAR_WIDTHS"},
                                {XT_JUSTIFICATION, "XT_JUSTIFICATION"}};
constexpr Named kMappingCodes[] = {{XM_VIEWPORT_ORG, "XM_VIEWPORT_ORG"},
                                   {XM_VIEWPORT_EXT, "XM_VIEWPORT_EXT"},
                                   {XM_OFFSET_WINDOW_ORG, "XM_OFFSET_WINDOW_ORG"},
                                   {XM_OFFSET_VIEWPORT_ORG, "XM_OFFSET_VIEWPORT_ORG"},
                                   {XM_SCALE_WINDOW_EXT, "XM_SCALE_WINDOW_EXT"},
                                   {XM_SCALE_VIEWPORT_EXT, "XM_SCALE_VIEWPORT_EXT"}};
// EXT_REGION_PART is repeated from the clip table because a lookup for the fill routine searches
// this table alone.
constexpr Named kFillCodes[] = {
    {XF_FILL_REGION, "XF_FILL_REGION"},       {XF_PAINT_REGION, "XF_PAINT_REGION"},
    {XF_FRAME_REGION, "XF_FRAME_REGION"},     {XF_INVERT_REGION, "XF_INVERT_REGION"},
    {XF_EXT_FLOOD_FILL, "XF_EXT_FLOOD_FILL"}, {EXT_REGION_PART, "EXT_REGION_PART"}};

// Break codes and data tags are compared with all 32 bits, unlike the other codes.
constexpr Named kBreaks[] = {{BREAK_END, "BREAK_END"}, {BREAK_DRAWN, "BREAK_DRAWN"}};
constexpr Named kTags[] = {{TAG_DATARANGE, "TAG_DATARANGE"}, {TAG_DATAEND, "TAG_DATAEND"}};

// Entries are in ascending order for the reader's sake; Find does not depend on it. The whole
// 16-bit function is compared, so a record matches only if its high byte agrees too.
constexpr Named kFunctions[] = {
    {0x0000, "META_EOF"},
    {0x001E, "META_SAVEDC"},
    {0x0035, "META_REALIZEPALETTE"},
    {0x0037, "META_SETPALENTRIES"},
    {0x00F7, "META_CREATEPALETTE"},
    {0x0102, "META_SETBKMODE"},
    {0x0103, "META_SETMAPMODE"},
    {0x0104, "META_SETROP2"},
    {0x0105, "META_SETRELABS"},
    {0x0106, "META_SETPOLYFILLMODE"},
    {0x0107, "META_SETSTRETCHBLTMODE"},
    {0x0108, "META_SETTEXTCHAREXTRA"},
    {0x0127, "META_RESTOREDC"},
    {0x012A, "META_INVERTREGION"},
    {0x012B, "META_PAINTREGION"},
    {0x012C, "META_SELECTCLIPREGION"},
    {0x012D, "META_SELECTOBJECT"},
    {0x012E, "META_SETTEXTALIGN"},
    {0x0142, "META_DIBCREATEPATTERNBRUSH"},
    {0x01F0, "META_DELETEOBJECT"},
    {0x01F9, "META_CREATEPATTERNBRUSH"},
    {0x0201, "META_SETBKCOLOR"},
    {0x0209, "META_SETTEXTCOLOR"},
    {0x020A, "META_SETTEXTJUSTIFICATION"},
    {0x020B, "META_SETWINDOWORG"},
    {0x020C, "META_SETWINDOWEXT"},
    {0x020D, "META_SETVIEWPORTORG"},
    {0x020E, "META_SETVIEWPORTEXT"},
    {0x020F, "META_OFFSETWINDOWORG"},
    {0x0211, "META_OFFSETVIEWPORTORG"},
    {0x0213, "META_LINETO"},
    {0x0214, "META_MOVETO"},
    {0x0220, "META_OFFSETCLIPRGN"},
    {0x0228, "META_FILLREGION"},
    {0x0231, "META_SETMAPPERFLAGS"},
    {0x0234, "META_SELECTPALETTE"},
    {0x02FA, "META_CREATEPENINDIRECT"},
    {0x02FB, "META_CREATEFONTINDIRECT"},
    {0x02FC, "META_CREATEBRUSHINDIRECT"},
    {0x0324, "META_POLYGON"},
    {0x0325, "META_POLYLINE"},
    {0x0410, "META_SCALEWINDOWEXT"},
    {0x0412, "META_SCALEVIEWPORTEXT"},
    {0x0415, "META_EXCLUDECLIPRECT"},
    {0x0416, "META_INTERSECTCLIPRECT"},
    {0x0418, "META_ELLIPSE"},
    {0x0419, "META_FLOODFILL"},
    {0x041B, "META_RECTANGLE"},
    {0x041F, "META_SETPIXEL"},
    {0x0429, "META_FRAMEREGION"},
    {0x0436, "META_ANIMATEPALETTE"},
    {0x0521, "META_TEXTOUT"},
    {0x0538, "META_POLYPOLYGON"},
    {0x0548, "META_EXTFLOODFILL"},
    {0x061C, "META_ROUNDRECT"},
    {0x061D, "META_PATBLT"},
    {0x0626, "META_ESCAPE"},
    {0x062F, "META_DRAWTEXT"},
    {0x06FF, "META_CREATEREGION"},
    {0x0817, "META_ARC"},
    {0x081A, "META_PIE"},
    {0x0830, "META_CHORD"},
    {0x0922, "META_BITBLT"},
    {0x0940, "META_DIBBITBLT"},
    {0x0A32, "META_EXTTEXTOUT"},
    {0x0B23, "META_STRETCHBLT"},
    {0x0B41, "META_DIBSTRETCHBLT"},
    {0x0D33, "META_SETDIBTODEV"},
    {0x0F43, "META_STRETCHDIB"},
};

} // namespace

// The cast serves the lookup only. The fallback prints the id as it came, so an unlisted -1 reads
// Routine-1.
std::string RoutineName(int id) {
    if (const char *name = Find(kRoutines, static_cast<uint32_t>(id)))
        return name;
    return "Routine" + std::to_string(id);
}

// Where the code is masked, only its low 16 bits choose the name: 0x00030000 combined with GA_PEN
// still gives GA_PEN, and the upper half is not shown. A routine without a case here keeps a null
// name and falls through to hex.
std::string CodeName(int routineId, uint32_t code) {
    const char *name = nullptr;
    switch (routineId) {
    case RTN_NOTIFY_BREAK: name = Find(kBreaks, code); break;
    case RTN_SET_GRAPHIC_ATTRIBUTE:
    case RTN_SET_TEXT_ATTRIBUTE: name = Find(kAttributes, code & 0xFFFF); break;
    case RTN_DRAW_GRAPHIC_OBJECT:
    case RTN_DRAW_TEXT_OBJECT: name = Find(kObjects, code & 0xFFFF); break;
    case RTN_DECLARE_EMBEDDED_DATA: name = Find(kTags, code); break;
    case RTN_EXT_CLIP: name = Find(kClipCodes, code & 0xFFFF); break;
    case RTN_EXT_SAVED_STATE: name = Find(kSavedStateCodes, code & 0xFFFF); break;
    case RTN_EXT_RASTER_OP: name = Find(kRasterOpCodes, code & 0xFFFF); break;
    case RTN_EXT_BITMAP: name = Find(kBitmapCodes, code & 0xFFFF); break;
    case RTN_EXT_TEXT: name = Find(kTextCodes, code & 0xFFFF); break;
    case RTN_EXT_MAPPING: name = Find(kMappingCodes, code & 0xFFFF); break;
    case RTN_EXT_FILL: name = Find(kFillCodes, code & 0xFFFF); break;
    default: break;
    }
    // The fallback prints the unmasked code, so the upper half that the lookup ignored becomes
    // visible: an unknown 0x00010FFF gives 0x10FFF.
    return name ? name : Hex(code, 3);
}

// Four digits show every 16-bit function at the same width, so an unlisted 0x0999 keeps its
// leading zero.
std::string FunctionName(uint16_t function) {
    if (const char *name = Find(kFunctions, function))
        return name;
    return Hex(function, 4);
}

} // namespace wmfs::host
