/*
 * Turns the numbers of routines, codes and functions into readable text by searching constant
 * tables of value and name pairs. RoutineName, CodeName and FunctionName each try a table through
 * Find and, when the number has no entry, fall back to text that still shows the number, so the
 * caller gets a printable string either way. CodeName first picks the table by routine id, since a
 * code is only looked up among those of its own routine. The tables never change, so the functions
 * can be called in any order and from several threads.
 */
#include "wmfslice_host/names.h"

#include <cstdio>

#include "wmfslice/wmfslice.h"
#include "wmfslice_format/record_functions.h"

namespace wmfs::host {
namespace {

// The digits are a minimum width, not a limit: Hex(0x5, 3) gives "0x005" and Hex(0x12345, 3) gives
// "0x12345". Eight digits, the prefix and the terminator take 11 of the 16 bytes, so a full 32-bit
// value fits.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// The names are string literals, which live as long as the program, so the pointer Find returns
// needs no copy to stay valid.
struct Named {
    uint32_t value;
    const char *name;
};

// The array's length is deduced, so a table can grow without a count to update. The search runs
// from the front: of two entries with the same value the first wins, and null means no entry.
template <size_t N> const char *Find(const Named (&table)[N], uint32_t value) {
    for (const Named &entry : table)
        if (entry.value == value)
            return entry.name;
    return nullptr;
}

// The braces refuse narrowing, so a negative constant in any of these tables does not compile.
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

// Searched for both attribute routines, with the low 16 bits of the code; an entry above 0xFFFF
// would never be found.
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

// Shared by the graphic and the text drawing routines, again by the low 16 bits alone.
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
// Only one table is searched per routine, so a code that two routines carry, such as
// EXT_REGION_PART, needs an entry in both tables.
constexpr Named kFillCodes[] = {
    {XF_FILL_REGION, "XF_FILL_REGION"},       {XF_PAINT_REGION, "XF_PAINT_REGION"},
    {XF_FRAME_REGION, "XF_FRAME_REGION"},     {XF_INVERT_REGION, "XF_INVERT_REGION"},
    {XF_EXT_FLOOD_FILL, "XF_EXT_FLOOD_FILL"}, {EXT_REGION_PART, "EXT_REGION_PART"}};

// These codes and the tags below are compared in all 32 bits, without the mask used for the other
// tables.
constexpr Named kBreaks[] = {{BREAK_END, "BREAK_END"}, {BREAK_DRAWN, "BREAK_DRAWN"}};
constexpr Named kTags[] = {{TAG_DATARANGE, "TAG_DATARANGE"}, {TAG_DATAEND, "TAG_DATAEND"}};

// Every function the format names, from the list the filter dispatches by.
constexpr Named kFunctions[] = {
#define WMFSLICE_FUNCTION_NAME(name, function) {name, #name},
    WMFSLICE_RECORD_FUNCTIONS(WMFSLICE_FUNCTION_NAME)
#undef WMFSLICE_FUNCTION_NAME
};

} // namespace

// A negative id becomes a large unsigned value for the search, but the fallback prints the id as
// it came: without an entry, -1 gives "Routine-1".
std::string RoutineName(int id) {
    if (const char *name = Find(kRoutines, static_cast<uint32_t>(id)))
        return name;
    return "Routine" + std::to_string(id);
}

std::string CodeName(int routineId, uint32_t code) {
    const char *name = nullptr;
    switch (routineId) {
    case RTN_NOTIFY_BREAK: name = Find(kBreaks, code); break;
    // The upper 16 bits are masked off for the search alone: 0x20005 is looked up as 5, and a name
    // found that way does not show the upper half.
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
    // Either an unknown routine or an unknown code leaves name null. The whole code is printed
    // then, upper bits included, so nothing is lost.
    return name ? name : Hex(code, 3);
}

std::string FunctionName(uint16_t function) {
    if (const char *name = Find(kFunctions, function))
        return name;
    // Four digits hold any 16-bit value, so this text is always six characters long, such as
    // "0x001F".
    return Hex(function, 4);
}

} // namespace wmfs::host
