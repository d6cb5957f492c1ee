// The record functions of the format, by the format's own names: the one
// list that the filter's dispatch table, pre-scan and handlers, the builder
// of test pictures, the hosts' decoders and the tests all use.
//
// <windows.h> (its GDI part) defines the same names as macros: a file that
// includes it leaves this header out.
#pragma once

#include <cstdint>

// X(name, function) once per function, in the order of the numbers.
#define WMFSLICE_RECORD_FUNCTIONS(X)                                                               \
    X(META_EOF, 0x0000)                                                                            \
    X(META_SAVEDC, 0x001E)                                                                         \
    X(META_REALIZEPALETTE, 0x0035)                                                                 \
    X(META_SETPALENTRIES, 0x0037)                                                                  \
    X(META_CREATEPALETTE, 0x00F7)                                                                  \
    X(META_SETBKMODE, 0x0102)                                                                      \
    X(META_SETMAPMODE, 0x0103)                                                                     \
    X(META_SETROP2, 0x0104)                                                                        \
    X(META_SETRELABS, 0x0105)                                                                      \
    X(META_SETPOLYFILLMODE, 0x0106)                                                                \
    X(META_SETSTRETCHBLTMODE, 0x0107)                                                              \
    X(META_SETTEXTCHAREXTRA, 0x0108)                                                               \
    X(META_RESTOREDC, 0x0127)                                                                      \
    X(META_INVERTREGION, 0x012A)                                                                   \
    X(META_PAINTREGION, 0x012B)                                                                    \
    X(META_SELECTCLIPREGION, 0x012C)                                                               \
    X(META_SELECTOBJECT, 0x012D)                                                                   \
    X(META_SETTEXTALIGN, 0x012E)                                                                   \
    X(META_DIBCREATEPATTERNBRUSH, 0x0142)                                                          \
    X(META_DELETEOBJECT, 0x01F0)                                                                   \
    X(META_CREATEPATTERNBRUSH, 0x01F9)                                                             \
    X(META_SETBKCOLOR, 0x0201)                                                                     \
    X(META_SETTEXTCOLOR, 0x0209)                                                                   \
    X(META_SETTEXTJUSTIFICATION, 0x020A)                                                           \
    X(META_SETWINDOWORG, 0x020B)                                                                   \
    X(META_SETWINDOWEXT, 0x020C)                                                                   \
    X(META_SETVIEWPORTORG, 0x020D)                                                                 \
    X(META_SETVIEWPORTEXT, 0x020E)                                                                 \
    X(META_OFFSETWINDOWORG, 0x020F)                                                                \
    X(META_OFFSETVIEWPORTORG, 0x0211)                                                              \
    X(META_LINETO, 0x0213)                                                                         \
    X(META_MOVETO, 0x0214)                                                                         \
    X(META_OFFSETCLIPRGN, 0x0220)                                                                  \
    X(META_FILLREGION, 0x0228)                                                                     \
    X(META_SETMAPPERFLAGS, 0x0231)                                                                 \
    X(META_SELECTPALETTE, 0x0234)                                                                  \
    X(META_CREATEPENINDIRECT, 0x02FA)                                                              \
    X(META_CREATEFONTINDIRECT, 0x02FB)                                                             \
    X(META_CREATEBRUSHINDIRECT, 0x02FC)                                                            \
    X(META_POLYGON, 0x0324)                                                                        \
    X(META_POLYLINE, 0x0325)                                                                       \
    X(META_SCALEWINDOWEXT, 0x0410)                                                                 \
    X(META_SCALEVIEWPORTEXT, 0x0412)                                                               \
    X(META_EXCLUDECLIPRECT, 0x0415)                                                                \
    X(META_INTERSECTCLIPRECT, 0x0416)                                                              \
    X(META_ELLIPSE, 0x0418)                                                                        \
    X(META_FLOODFILL, 0x0419)                                                                      \
    X(META_RECTANGLE, 0x041B)                                                                      \
    X(META_SETPIXEL, 0x041F)                                                                       \
    X(META_FRAMEREGION, 0x0429)                                                                    \
    X(META_ANIMATEPALETTE, 0x0436)                                                                 \
    X(META_TEXTOUT, 0x0521)                                                                        \
    X(META_POLYPOLYGON, 0x0538)                                                                    \
    X(META_EXTFLOODFILL, 0x0548)                                                                   \
    X(META_ROUNDRECT, 0x061C)                                                                      \
    X(META_PATBLT, 0x061D)                                                                         \
    X(META_ESCAPE, 0x0626)                                                                         \
    X(META_DRAWTEXT, 0x062F)                                                                       \
    X(META_CREATEREGION, 0x06FF)                                                                   \
    X(META_ARC, 0x0817)                                                                            \
    X(META_PIE, 0x081A)                                                                            \
    X(META_CHORD, 0x0830)                                                                          \
    X(META_BITBLT, 0x0922)                                                                         \
    X(META_DIBBITBLT, 0x0940)                                                                      \
    X(META_EXTTEXTOUT, 0x0A32)                                                                     \
    X(META_STRETCHBLT, 0x0B23)                                                                     \
    X(META_DIBSTRETCHBLT, 0x0B41)                                                                  \
    X(META_SETDIBTODEV, 0x0D33)                                                                    \
    X(META_STRETCHDIB, 0x0F43)

namespace wmfs {

// Turns one list entry into a typed constant: X(META_ARC, 0x0817) becomes inline constexpr
// uint16_t META_ARC = 0x0817; with its own semicolon, because the list puts no separator between
// entries. Being inline, a constant is one entity however many sources include the header. The
// name is macro-expanded before it is substituted, so where META_ARC is already a macro for 0x0817
// the declaration would read uint16_t 0x0817 = 0x0817 and fail to compile; the namespace is no
// help against that. The initialiser has no braces, so a number above 0xFFFF would be reduced to
// its low 16 bits instead of being rejected: 0x10817 would give 0x0817.
#define WMFSLICE_RECORD_FUNCTION_CONSTANT(name, function) inline constexpr uint16_t name = function;
// Expands the whole list here, so a new entry in the list gets its constant in wmfs without a
// second edit. A name entered twice stops the build as a redefinition, but a number entered twice
// under different names compiles at this point; it is an error only where both constants become
// case labels of one switch. The constants don't depend on the order of the entries, though
// another expansion of the list may. The helper macro is dropped right after this use, while
// WMFSLICE_RECORD_FUNCTIONS stays defined so that a source including the header can expand it with
// an X of its own; as a macro it is visible outside the namespace too.
WMFSLICE_RECORD_FUNCTIONS(WMFSLICE_RECORD_FUNCTION_CONSTANT)
#undef WMFSLICE_RECORD_FUNCTION_CONSTANT

} // namespace wmfs
