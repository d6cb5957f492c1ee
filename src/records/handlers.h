// The record handlers of the record loop. Each is called with the record's
// size and function read (the reader just past the 6-byte header) and
// returns whether it sent drawing output, which earns the host a break notice.
#pragma once

#include "interface/instance.h"

namespace wmfs {

using RecordHandler = bool (*)(FilterInstance &self);

// Passes over the rest of a record, as the loop does for those it does not
// handle: what a record the extension covers gets when its routine is not
// installed.
bool PassOver(FilterInstance &self);
// Whether to read a record that the extension routine covers: only for a
// host that installed it (otherwise the record is passed over) and when the
// record holds bytes of parameters (otherwise it is left unread).
bool TakesExtendedRecord(FilterInstance &self, int routine, uint32_t bytes);

// Drawing-state attributes.
bool HandleSetBkMode(FilterInstance &self);
bool HandleSetPolyFillMode(FilterInstance &self);
bool HandleSetTextCharExtra(FilterInstance &self);
bool HandleSetBkColor(FilterInstance &self);
// Extended reporting: saved states and the binary raster operation.
bool HandleSaveDc(FilterInstance &self);
bool HandleRestoreDc(FilterInstance &self);
bool HandleSetRop2(FilterInstance &self);

// Mapping mode, window and the transform list.
bool HandleSetMapMode(FilterInstance &self);
bool HandleSetWindowOrg(FilterInstance &self);
bool HandleSetWindowExt(FilterInstance &self);
// Extended reporting: viewports and offset or scaled origins and extents.
bool HandleViewportOrOffset(FilterInstance &self);
bool HandleScaleExtent(FilterInstance &self);

// The object table and graphic objects.
bool HandleCreateObject(FilterInstance &self);
bool HandleSelectObject(FilterInstance &self);
bool HandleDeleteObject(FilterInstance &self);
void ClearObjectTable(StreamState &state);
// Whether slot lies within the table and holds an object's position.
bool SlotInUse(const StreamState &state, uint16_t slot);
// What a slot holds, as a brush: decoded as selecting it would, without
// selecting it; style 1 (null) when it holds no brush.
BrushRecord BrushInSlot(FilterInstance &self, uint16_t slot);

// Extended reporting: regions, clipping and region fills.
// Sends the region in slot as EXT_REGION_PART calls through routine;
// returns false, sending nothing, when the slot holds no region.
bool SendRegion(FilterInstance &self, int routine, uint16_t slot);
// XC_SELECT_REGION for the region in slot, its parts first.
void SelectClipRegion(FilterInstance &self, uint16_t function, uint16_t slot);
bool HandleClipRect(FilterInstance &self);
bool HandleOffsetClipRgn(FilterInstance &self);
bool HandleSelectClipRegion(FilterInstance &self);
bool HandleRegionFill(FilterInstance &self);

// Lines and polygons.
bool HandleMoveTo(FilterInstance &self);
bool HandleLineTo(FilterInstance &self);
bool HandlePolyline(FilterInstance &self);
bool HandlePolygon(FilterInstance &self);
bool HandlePolyPolygon(FilterInstance &self);

// Rectangles, ellipses, arcs and fills.
bool HandleRectangle(FilterInstance &self);
bool HandleEllipse(FilterInstance &self);
bool HandleRoundRect(FilterInstance &self);
bool HandleArc(FilterInstance &self);
bool HandlePie(FilterInstance &self);
bool HandleChord(FilterInstance &self);
bool HandleSetPixel(FilterInstance &self);
bool HandleFloodFill(FilterInstance &self);
bool HandlePatBlt(FilterInstance &self);
bool HandleExtFloodFill(FilterInstance &self); // extended reporting

// Text alignment, colour and simple text.
bool HandleSetTextAlign(FilterInstance &self);
bool HandleSetTextColor(FilterInstance &self);
bool HandleTextOut(FilterInstance &self);
bool HandleSetTextJustification(FilterInstance &self); // extended reporting

// Extended and formatted text.
bool HandleExtTextOut(FilterInstance &self);
bool HandleDrawText(FilterInstance &self);

// Escapes.
bool HandleEscape(FilterInstance &self);

// Embedded bitmaps (META_DIBSTRETCHBLT and META_STRETCHDIB; with the
// extension also META_DIBBITBLT and META_SETDIBTODEV).
bool HandleEmbeddedBitmap(FilterInstance &self);
// Extended reporting: blits without a bitmap and device-dependent bitmaps.
bool HandleDeviceBlit(FilterInstance &self);
// A blit record of one of the four bitmap functions that holds no bitmap.
bool IsBlitWithoutBitmap(const StreamState &state);
bool SendPatternBlt(FilterInstance &self);
// XR_ROP3 for a blit record, when the host installed RTN_EXT_RASTER_OP.
void SendRasterOp(FilterInstance &self, uint32_t rop);

} // namespace wmfs
