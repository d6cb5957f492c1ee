// The SVG host's state and its output routines. The filter calls the
// routines; each writes its part of the picture at once, so that the SVG is
// streamed out as the records arrive and nothing of the picture is kept.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dib_image.h"
#include "svg_writer.h"
#include "text_encoding.h"
#include "wmfslice/wmfslice.h"
#include "wmfslice_svg/render.h"

namespace wmfs::svg {

// Logical coordinates to the SVG's user space: an axis-aligned map, since
// every transform the filter sends is an offset or a scale.
struct AxisMap {
    double ax = 1, bx = 0, ay = 1, by = 0;
    double X(double x) const { return ax * x + bx; }
    double Y(double y) const { return ay * y + by; }
};

struct PenState {
    uint32_t style = 0;
    int32_t width = 0;
    uint32_t colour = 0;
};

// What META_SETROP2 and META_SETTEXTJUSTIFICATION set (svg_raster.cpp): part
// of the drawing state, in one piece so that a saved state can keep it whole.
struct RasterState {
    uint32_t rop2 = 13; // R2_COPYPEN
    int32_t breakExtra = 0;
    int32_t breakCount = 0;
};

struct BrushState {
    uint32_t style = 0;
    uint32_t colour = 0xFFFFFF;
    uint32_t hatch = 0;
};

struct FontState {
    double height = 0; // logical units at the time of selection
    double width = 0;
    int32_t escapement = 0;
    int32_t weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    uint32_t charSet = 0;
    std::string faceBytes; // as the record holds it, up to 32 bytes
    std::string family;    // the CSS font-family list, escaped for an attribute
    // Metrics in ems for the generic family: ascent, descent, width scale.
    double ascent = 0.905, descent = 0.212, advance = 1.0;
    double averageWidth = 0; // the face's average character width in ems, 0 unknown
};

// ---- Clipping, saved states and viewports (svg_clip.cpp) ----

// A rectangle in the SVG's user space, ordered (left <= right, top <= bottom).
struct UserRect {
    double left, top, right, bottom;
};

// The clip: a region of disjoint rectangles in user space, where the
// graphics interface keeps it in device space; no region is no clip. A
// region is shared by the saved states that hold the same clip, with the
// <clipPath> written for it; an operation makes a new one.
struct ClipRegion {
    std::vector<UserRect> rects;
    uint64_t id = 0;   // its <clipPath> once written, 0 before
    bool full = false; // an exclusion would have passed the bound on rectangles
};
using ClipState = std::shared_ptr<ClipRegion>;

// What the extension's mapping records add to the filter's transform list:
// window origins moved and extents scaled since the list, and the viewport
// against the one the picture's frame stands for.
struct MappingState {
    double windowDX = 0, windowDY = 0; // logical units added to the window origin
    double windowKX = 1, windowKY = 1; // scale on the logical-to-frame mapping
    bool extentKnown = false;          // a viewport extent came (else the frame's own)
    double viewOrgX = 0, viewOrgY = 0, viewExtX = 1, viewExtY = 1;
    double refOrgX = 0, refOrgY = 0, refExtX = 1, refExtY = 1;
};

// One META_SAVEDC: the clip and the drawing state the graphics interface saves.
struct SavedState {
    ClipState clip;
    PenState pen;
    BrushState brush;
    FontState font;
    bool fontSelected = false;
    bool penIsPatternPen = false;
    uint32_t textColour = 0, bkColour = 0, bkMode = 0;
    bool evenOdd = true;
    int32_t charExtra = 0;
    RasterState raster;
    double cpX = 0, cpY = 0;
    TransformList transforms{};
    MappingState mapping;
    bool lateWindow = false;
};

// ---- end of clipping state ----

class SvgHost {
public:
    SvgHost(host::HostFileObject &file, const RenderOptions &options, Sink &sink);

    // Installs the routines and the user words that lead back here.
    void Install(void *instance, const host::FilterApi &api);
    // Closes what is open and the SVG itself.
    void Finish();
    bool WriteFailed() const { return out_.failed(); }
    // Cuts the picture when its SVG has passed the byte budget; true once cut.
    bool CheckSvgBytes();
    bool IsCut() const { return result.budgetPassed != Budget::None; }

    bool endAcknowledged = false;
    RenderResult result;

    // The routines, by what the filter calls.
    uint32_t NotifyBreak(uint32_t code);
    void StartPalette();
    void PaletteEntry(uint32_t red, uint32_t green, uint32_t blue);
    void SetPictureHeader(const void *record);
    void DrawGraphicObject(uint32_t code, uint32_t size, const void *record);
    void SetGraphicAttribute(uint32_t code, uint32_t size, const void *record);
    void DrawTextObject(uint32_t code, uint32_t size, const void *record);
    void SetTextAttribute(uint32_t code, uint32_t size, const void *record);
    void BeginEmbeddedObject(uint32_t index);
    void DeclareEmbeddedData(uint32_t tag, uint32_t value1, uint32_t value2);
    void DescribeEmbeddedPicture(const void *record);
    void PlaceEmbeddedObject(uint32_t index, const void *record);
    // The extension routines (RTN_EXT_*), by their id.
    void Extension(int id, uint32_t code, uint32_t size, const void *record);

    void Warn(const std::string &kind, const std::string &message);

private:
    // Closes the SVG here with a comment that says why, and drops whatever
    // the rest of the picture would write.
    void Cut(Budget budget, const std::string &note);
    void Close(const std::string &note);

    // A colour as drawn: a palette index looked up in the palette sent,
    // every other value RGB.
    uint32_t Resolve(uint32_t colour) const;

    // The choices the filter leaves to hosts, one function each (svg_host.cpp;
    // docs/svg-host.md points to each): the palette colour of an index, the
    // frame and size, the device pixel, and how the list's entries compose.
    uint32_t PaletteColour(uint32_t index) const;
    void ChooseFrame(const PictureHeader &h, double &widthInches, double &heightInches);
    double DevicePixel() const;
    void ComposeList(const TransformList &list, double &offX, double &offY, double &kx, double &ky);

    // Frame and transforms (svg_host.cpp).
    void ApplyTransforms(const TransformList &list);
    double PenWidth() const; // in user units
    double LengthX(double logical) const { return logical * std::abs(map_.ax); }
    double LengthY(double logical) const { return logical * std::abs(map_.ay); }

    // What is still open from earlier calls: a run of lines, a rectangle that
    // may turn out to be a pattern fill (svg_shapes.cpp).
    void Settle();
    void CloseLineRun();
    void FlushPendingRectangle(bool patternFill);

    // Shapes (svg_shapes.cpp).
    void MoveTo(const PointRecord &p);
    void LineTo(const PointRecord &p);
    void PolyStart(const PolyStartRecord &start);
    void Points(const PointRecord *points, size_t count);
    void PolyEnd();
    void GroupStart(const GroupRecord &group);
    void GroupEnd();
    void Rectangle(const RectRecord &r);
    void DrawRectangle(double x0, double y0, double x1, double y1, bool patternFill);
    // The box of a rectangle or rounded rectangle, shrunk for an inside-frame pen.
    void InsideFrame(double &left, double &top, double &right, double &bottom) const;
    void Ellipse(const RectRecord &r);
    void RoundRect(const RoundRectRecord &r);
    void ArcShape(uint32_t code, const ArcRecord &a);
    void Pixel(const PixelRecord &p);
    void FloodFill(const PixelRecord &p);
    // Fill and outline attributes; PrepareFill writes any pattern first.
    void PrepareFill();
    void WriteFill(bool closed);
    void WriteStroke();
    void WriteFillRule();
    void EndElement();

    // Text (svg_text.cpp).
    void SelectFont(const FontRecord &font);
    void Text(double x, double y, bool atCurrentPosition, int32_t alignment, const uint8_t *chars,
              size_t count);
    void FrameText(const uint8_t *chars, size_t count);
    double TextWidth(std::string_view utf8, size_t count) const; // in ems
    double FontSize() const;
    void WriteFont(double size);

    // Clipping, saved states, viewports and region fills (svg_clip.cpp).
    void OnClip(uint32_t code, uint32_t size, const void *record);
    void OnSavedState(uint32_t code, uint32_t size, const void *record);
    void OnMapping(uint32_t code, uint32_t size, const void *record);
    void OnFill(uint32_t code, uint32_t size, const void *record);
    void RegionPart(uint32_t size, const void *record);
    UserRect ToUser(const RectRecord &r) const;
    void SetClip(ClipState next);
    void ClipChanged();
    void EnterClip(); // before anything is drawn: the clip's group, opened when needed
    void LeaveClip(); // closes the clip's group
    void WriteRects(const std::vector<UserRect> &rects);
    void SaveState();
    void ExchangeDrawingState(SavedState &s);
    void RestoreState(int32_t level);
    void FillRegion(uint32_t code, const ExtRegionFillRecord &fill);
    void NoteTransforms(const TransformList &list);
    void Remap();
    void ComposeMapping(double &offX, double &offY, double &kx, double &ky, double &shiftX,
                        double &shiftY) const;

    // Raster operations, the other blits and character widths (svg_raster.cpp).
    void OnRasterOp(uint32_t code, uint32_t size, const void *record);
    void OnBitmap(uint32_t code, uint32_t size, const void *record);
    void OnExtendedText(uint32_t code, uint32_t size, const void *record);

    host::HostFileObject &file_;
    RenderOptions options_;
    SvgWriter out_;
    TextDecoder decoder_;
    std::string text_; // reused for every string

    // The picture.
    bool opened_ = false;
    bool closed_ = false;
    PictureHeader header_{};
    double frameWidth_ = 1, frameHeight_ = 1; // user units
    double px_ = 1;                           // user units per device pixel
    // Frame edges and directions: user x = (frame x - edgeX_) * dirX_.
    double edgeX_ = 0, edgeY_ = 0, dirX_ = 1, dirY_ = 1;
    double originX_ = 0, originY_ = 0; // the picture's window origin
    AxisMap map_;
    double windowScaleX_ = 1, windowScaleY_ = 1; // the window's part of the list
    // A placeable file whose window the filter did not find: drawn in the
    // placeable rectangle until a window extent arrives, then in the filter's
    // own frame (0, 0, 100, 100), stretched over the placeable rectangle.
    bool placeableNoWindow_ = false;
    bool lateWindow_ = false;
    // The palette the section sent, RGB in the low 24 bits as colours hold it.
    std::vector<uint32_t> palette_;

    // Drawing state.
    PenState pen_;
    BrushState brush_{1, 0, 0};
    FontState font_;
    bool fontSelected_ = false;
    uint32_t textColour_ = 0;
    uint32_t bkColour_ = 0xFFFFFF;
    uint32_t bkMode_ = 0;
    uint32_t bkModeBefore_ = 0; // the mode in force before the last GA_BKMODE
    bool lastWasOpaqueMode_ = false;
    bool sliceOpening_ = false; // the next GA_BKMODE is the one that opens a slice
    bool evenOdd_ = true;
    int32_t charExtra_ = 0;
    double cpX_ = 0, cpY_ = 0; // current position, logical

    // Open elements.
    bool lineRun_ = false;
    double runEndX_ = 0, runEndY_ = 0;
    bool rectPending_ = false;
    double pendingRect_[4] = {0, 0, 0, 0};
    bool penIsPatternPen_ = false;
    enum class Group { None, Waiting, Path, TextRect };
    Group group_ = Group::None;
    bool groupOpaque_ = false;
    int32_t polyKind_ = 0;
    bool polyOpen_ = false; // an element or path figure has been started
    bool textRectReady_ = false;
    double textRect_[4] = {0, 0, 0, 0}; // user units, ordered
    bool textRectOpaque_ = false;
    bool textClip_ = false;
    uint64_t nextId_ = 0;
    std::unordered_map<uint64_t, size_t> patterns_; // hatch patterns already defined
    size_t nextPattern_ = 0;
    size_t hatchId_ = 0; // the pattern of the brush in force

    // Formatted text.
    int32_t frameWords_[4] = {0, 0, 0, 0};
    uint32_t frameAlign_ = 1;

    // Embedded bitmaps: only the latest declaration is needed, since its
    // placement follows at once.
    uint32_t embeddedIndex_ = 0;
    bool rangeDeclared_ = false;
    uint32_t rangeStart_ = 0;
    uint32_t rangeLength_ = 0;

    // ---- Raster operations, the other blits and character widths ----
    // (svg_raster.cpp; the text's part in svg_text.cpp)
    RasterState raster_;
    // The ternary raster operation sent before the blit record in hand.
    bool rop3Pending_ = false;
    ExtRasterOpRecord rop3_{};
    // A text is held back until the next call, which may bring its widths.
    struct HeldText {
        bool held = false;
        double x = 0, y = 0;
        bool atCurrentPosition = false;
        int32_t alignment = 0;
        std::string bytes;
        std::vector<int32_t> widths; // one a byte, as far as they came
        std::vector<int32_t> rises;  // the y advances of ETO_PDY, likewise
    };
    HeldText heldText_;
    // The first half of a transparent bitmap (a mask blitted with SRCAND or
    // SRCPAINT), held back to see whether its image follows.
    struct HeldBlit {
        bool held = false;
        uint32_t rop = 0;
        uint32_t start = 0, length = 0; // the bitmap's data range
        int32_t x = 0, y = 0, width = 0, height = 0;
        ExtBitmapSourceRecord source{};
        bool hasSource = false;
    };
    HeldBlit heldBlit_;
    // The part of the next embedded bitmap that its record draws (XB_BITMAP_SOURCE).
    ExtBitmapSourceRecord nextSource_{};
    bool nextSourceKnown_ = false;

    bool invertFilter_ = false;            // the filter that inverts colours is defined
    std::vector<TextDecoder::Span> spans_; // the characters of a placed text
    std::vector<double> offsets_;          // and where each stands on its line
    std::vector<double> rises_;            // and how far it stands off it (ETO_PDY)
    double rise_ = 0;                      // the line's whole y advance, in user units

    // Text (svg_text.cpp).
    void WriteText(const HeldText &text);
    void FlushText();
    // Offsets of the characters from the widths; the line's length.
    double PlaceCharacters(const HeldText &text, double em);
    void WriteCharacters(double x, double y, double stretch);
    // Offsets of the words of a justified text; the line's length.
    double JustifyWords(const HeldText &text, double em, double spacing, double extra);
    // The break characters that the justification in force widens.
    size_t JustifiedBreaks(std::string_view bytes) const;

    // Raster operations (svg_raster.cpp).
    static constexpr uint32_t kSrcCopy = 0x00CC0020, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086,
                              kPatCopy = 0x00F00021;
    // What SVG makes of a ternary raster operation.
    enum class RopKind {
        Copy,
        And,
        Paint,
        Xor,
        NotCopy,
        Pattern,
        PatInvert,
        Invert,
        Black,
        White,
        Nothing,
        Other
    };
    static RopKind KindOf(uint32_t rop);
    static bool KindUsesSource(RopKind kind);
    // How a source bitmap is drawn for its operation: a blend mode (null
    // for none) and further attributes; a white backdrop is written first
    // where the blend needs one.
    struct BlitLook {
        const char *blend = nullptr;
        std::string attributes;
    };
    BlitLook LookOf(uint32_t rop, double left, double top, double width, double height);
    void TransparentBitmap(const HeldBlit &mask, uint32_t start, uint32_t length, double left,
                           double top, double width, double height,
                           const ExtBitmapSourceRecord *part);
    // Settle, but keep a held mask for the blit that may follow it.
    void SettleBeforeBlit();
    void FlushHeldBlit();
    // The binary raster operation's part of a shape's fill and stroke.
    uint32_t Rop2Colour(uint32_t colour) const;
    void WriteRop2();
    // The ternary raster operation the blit in hand takes: the one sent
    // for META_PATBLT or for a bitmap record, else PATCOPY or SRCCOPY.
    uint32_t TakeRop3(bool patternBlit);
    // A blit whose operation leaves the bitmap out: the brush, black,
    // white, the destination inverted or nothing, in user units.
    void PatternBlit(uint32_t rop, double x0, double y0, double x1, double y1);
    // A bitmap blit with its raster operation, from its data range.
    // part: the source rectangle its record draws, null for the whole bitmap.
    void Blit(uint32_t rop, uint32_t start, uint32_t length, int32_t x, int32_t y, int32_t width,
              int32_t height, const ExtBitmapSourceRecord *part);
    // A white rectangle that the next blended element blends with where
    // nothing was drawn yet, as a device's white page would.
    void WriteBackdrop(double left, double top, double width, double height);
    const char *InvertFilter();

    // Bitmaps of the extension (svg_bitmaps.cpp).
    struct Box {
        double left, top, width, height;
    };
    Box Destination(double x0, double y0, double x1, double y1) const;
    void DeviceBitmap(const ExtDeviceBitmapRecord &r);
    // Inspects a bitmap, keeps the pixel budget and decodes run-length data:
    // false (with a warning or the cut) when it is not drawn.
    bool PrepareDib(ByteSource &source, uint32_t start, uint32_t length, DibPlan &plan,
                    const std::string &at);
    bool WithinPixelBudget(const DibPlan &plan, const std::string &at);
    // The <image> of a prepared bitmap over a destination in user units,
    // with attributes of its own.
    // The part of a bitmap a record draws, in the picture's rows (0 at the
    // top): false for the whole bitmap.
    static bool SourcePart(const ExtBitmapSourceRecord &s, const DibPlan &plan, int32_t &x,
                           int32_t &y, int32_t &w, int32_t &h);
    void WriteImagePart(ByteSource &source, const DibPlan &plan, const std::string &at,
                        const Box &box, const BlitLook &look, const ExtBitmapSourceRecord *part);
    void WriteImage(ByteSource &source, const DibPlan &plan, const std::string &at, double left,
                    double top, double width, double height, const BlitLook &look);
    Deflater deflater_{0}; // every bitmap's PNG, one after another

    std::map<std::string, size_t> warningCounts_;

    uint64_t maxPixels_;
    uint64_t maxSvgBytes_;

    // ---- Clipping, saved states, viewports and region fills (svg_clip.cpp) ----
    ClipState clip_;
    bool clipOpen_ = false; // a <g clip-path> of clip_ is open
    // Clips already written, by a hash of their rectangles: a clip made again
    // (a region selected over and over) takes the written one's path.
    std::unordered_multimap<uint64_t, ClipState> writtenClips_;
    ClipState Written(ClipState next);
    std::vector<SavedState> saved_; // META_SAVEDC's stack, newest last
    uint64_t savesPastLimit_ = 0;   // saves beyond the stack's bound, not kept
    std::vector<UserRect> region_;  // the region whose parts are arriving
    bool regionDone_ = true;        // its last part came: the next part starts another
    bool regionUnreadable_ = false; // its record was too short for a region
    TransformList transforms_{};    // the filter's latest list
    MappingState mapping_;
    bool drawn_ = false; // something was drawn: viewports from now on move it
    // ---- end of clipping state ----
};

} // namespace wmfs::svg
