// The record handlers of the record loop. Each is called with the record's
// size and function read (the reader just past the 6-byte header) and
// returns whether it sent drawing output, which earns the host a break notice.
#pragma once

#include "interface/instance.h"

namespace wmfs {

using RecordHandler = bool (*)(FilterInstance &self);

// Drawing-state attributes.
bool HandleSetBkMode(FilterInstance &self);
bool HandleSetPolyFillMode(FilterInstance &self);
bool HandleSetTextCharExtra(FilterInstance &self);
bool HandleSetBkColor(FilterInstance &self);

// Mapping mode, window and the transform list.
bool HandleSetMapMode(FilterInstance &self);
bool HandleSetWindowOrg(FilterInstance &self);
bool HandleSetWindowExt(FilterInstance &self);

// The object table and graphic objects.
bool HandleCreateObject(FilterInstance &self);
bool HandleSelectObject(FilterInstance &self);
bool HandleDeleteObject(FilterInstance &self);
void ClearObjectTable(StreamState &state);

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

// Text alignment, colour and simple text.
bool HandleSetTextAlign(FilterInstance &self);
bool HandleSetTextColor(FilterInstance &self);
bool HandleTextOut(FilterInstance &self);

// Extended and formatted text.
bool HandleExtTextOut(FilterInstance &self);
bool HandleDrawText(FilterInstance &self);

// Escapes.
bool HandleEscape(FilterInstance &self);

// Embedded bitmaps (META_DIBSTRETCHBLT and META_STRETCHDIB).
bool HandleEmbeddedBitmap(FilterInstance &self);

} // namespace wmfs
