// Lines, polygons, polygon sets, rectangles, ellipses, arcs, pixels and
// fills, with the pen and brush in force.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "svg_host.h"

namespace wmfs::svg {
namespace {

constexpr uint32_t kPenNull = 5, kPenInsideFrame = 6;
constexpr uint32_t kBrushSolid = 0, kBrushHatched = 2;

// The device's dash patterns for thin styled pens, in pixels.
struct Dashes {
    // How many entries of length are in use; the rest are zero and are not written.
    int count;
    int length[6];
};
// Indexed directly by pen style. Entry 0 stands for the solid pen and only keeps styles 1 to 4 at
// their own index; WriteStroke checks that range before it looks here.
constexpr Dashes kDashes[5] = {
    {0, {}}, {2, {18, 6}}, {2, {3, 3}}, {4, {9, 6, 3, 6}}, {6, {9, 3, 3, 3, 3, 3}}};

} // namespace

double SvgHost::PenWidth() const {
    // A zero or negative width counts as 0 here, so the floor below turns it into one pixel.
    const double width = pen_.width > 0 ? LengthX(pen_.width) : 0;
    // A pen narrower than a pixel still draws one.
    return std::max(width, px_);
}

// Adds attributes to a tag that is still open. The blend goes first, ahead of the null pen's
// return, because it applies to the whole element: a filled shape without an outline still needs
// it.
void SvgHost::WriteStroke() {
    WriteRop2();
    if (pen_.style == kPenNull)
        return;
    const double width = PenWidth();
    out_.Attr("stroke").Colour(Rop2Colour(pen_.colour)).Char('"');
    out_.Attr("stroke-width").Num(width).Char('"');
    // Styles hold only for pens of one pixel; wider ones draw solid.
    if (pen_.style >= 1 && pen_.style <= 4 && width <= px_ * 1.5) {
        const Dashes &d = kDashes[pen_.style];
        out_.Attr("stroke-dasharray");
        for (int i = 0; i < d.count; ++i) {
            if (i != 0)
                out_.Char(' ');
            // Lengths are scaled from pixels to picture units: with px_ at 0.5, style 3 gives "4.5
            // 3 1.5 3".
            out_.Num(d.length[i] * px_);
        }
        out_.Raw("\" stroke-linecap=\"butt\"");
    }
}

// Must run before the shape's own tag is opened, since it may write a whole defs element. It
// leaves the pattern's number in hatchId_, which WriteFill then refers to.
void SvgHost::PrepareFill() {
    if (brush_.style != kBrushHatched)
        return;
    const bool opaque = bkMode_ == 2;
    const uint32_t colour = Rop2Colour(brush_.colour);
    // The hatch (0 to 5) takes bits 0 to 2, a 24-bit colour bits 3 to 26, the opaque flag bit 27,
    // and the background the bits from 28 up. Hatch 1 in colour 0x0000FF on a transparent
    // background gives 1 + 255 * 8 = 2041. The background is left out when transparent, so
    // changing it then does not create a new pattern.
    const uint64_t key = uint64_t{brush_.hatch % 6} | (uint64_t{colour} << 3) |
                         (opaque ? (uint64_t{1} << 27) | (uint64_t{bkColour_} << 28) : 0);
    // The definition is already in the output, so its number is enough.
    if (const auto found = patterns_.find(key); found != patterns_.end()) {
        hatchId_ = found->second;
        return;
    }
    // The number advances even when the table is full. A brush that was not remembered is then
    // defined again under a fresh id, so ids stay unique.
    hatchId_ = nextPattern_++;
    // Remember a bounded number, so that memory stays flat on any file.
    if (patterns_.size() < 4096)
        patterns_.emplace(key, hatchId_);
    // Hatching is drawn on the device's pixel grid: lines one pixel wide,
    // eight pixels apart, whatever the mapping.
    const double s = 8 * px_;
    out_.Raw("<defs><pattern id=\"h").Int(static_cast<int64_t>(hatchId_));
    out_.Raw("\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\"");
    out_.Attr("width").Num(s).Char('"').Attr("height").Num(s).Raw("\">");
    // An opaque background is painted inside the tile; without this the gaps between the lines
    // show what lies beneath.
    if (opaque) {
        out_.Raw("<rect").Attr("width").Num(s).Char('"').Attr("height").Num(s).Char('"');
        out_.Attr("fill").Colour(bkColour_).Raw("\"/>");
    }
    out_.Raw("<path d=\"");
    // Straight lines run through the middle of the tile: with px_ at 1, s is 8 and c is 4, so
    // hatch 1 draws "M4 0V8". Diagonals run from corner to corner and so join up with the
    // neighbouring tiles.
    const double c = s / 2;
    switch (brush_.hatch) {
    case 1: out_.Raw("M").Num(c).Raw(" 0V").Num(s); break;
    case 2: out_.Raw("M0 0L").Num(s).Char(' ').Num(s); break;
    case 3: out_.Raw("M0 ").Num(s).Raw("L").Num(s).Raw(" 0"); break;
    case 4: out_.Raw("M0 ").Num(c).Raw("H").Num(s).Raw("M").Num(c).Raw(" 0V").Num(s); break;
    case 5:
        out_.Raw("M0 0L").Num(s).Char(' ').Num(s).Raw("M0 ").Num(s).Raw("L").Num(s).Raw(" 0");
        break;
    default: out_.Raw("M0 ").Num(c).Raw("H").Num(s); break;
    }
    out_.Raw("\" fill=\"none\"").Attr("stroke").Colour(colour).Char('"');
    out_.Attr("stroke-width").Num(px_).Raw("\" stroke-linecap=\"square\"/></pattern></defs>\n");
}

// An open shape must say "none" explicitly, because SVG fills with black when the attribute is
// absent. A hatched fill relies on PrepareFill having run for the current brush.
void SvgHost::WriteFill(bool closed) {
    if (!closed || (brush_.style != kBrushSolid && brush_.style != kBrushHatched)) {
        out_.Raw(" fill=\"none\"");
        return;
    }
    if (brush_.style == kBrushSolid)
        out_.Attr("fill").Colour(Rop2Colour(brush_.colour)).Char('"');
    else
        out_.Raw(" fill=\"url(#h").Int(static_cast<int64_t>(hatchId_)).Raw(")\"");
}

// Without the attribute SVG uses its nonzero rule.
void SvgHost::WriteFillRule() {
    if (evenOdd_)
        out_.Raw(" fill-rule=\"evenodd\"");
}

void SvgHost::EndElement() {
    out_.Raw("/>\n");
    ++result.elements;
}

// Unlike SettleBeforeBlit alone, this also writes the held blit, after everything that was open.
void SvgHost::Settle() {
    SettleBeforeBlit();
    FlushHeldBlit();
}

// While a run is open, the path's d attribute is still unfinished, so this must come before any
// other element is written. The stroke is written only here, from the pen in force now, so a run
// also has to be closed before the pen changes.
void SvgHost::CloseLineRun() {
    if (!lineRun_)
        return;
    lineRun_ = false;
    out_.Raw("\" fill=\"none\"");
    WriteStroke();
    EndElement();
}

void SvgHost::MoveTo(const PointRecord &p) {
    cpX_ = p.x;
    cpY_ = p.y;
}

// A null pen draws nothing but still moves the current position, so a later visible line starts at
// the right place.
void SvgHost::LineTo(const PointRecord &p) {
    if (pen_.style != kPenNull) {
        if (!lineRun_) {
            out_.Raw("<path d=\"M").Num(map_.X(cpX_)).Char(' ').Num(map_.Y(cpY_));
            lineRun_ = true;
        } else if (cpX_ != runEndX_ || cpY_ != runEndY_) {
            out_.Raw("M").Num(map_.X(cpX_)).Char(' ').Num(map_.Y(cpY_));
        }
        out_.Raw("L").Num(map_.X(p.x)).Char(' ').Num(map_.Y(p.y));
        runEndX_ = p.x;
        runEndY_ = p.y;
    }
    cpX_ = p.x;
    cpY_ = p.y;
}

// In a group the first polygon opens one shared path and later ones add subpaths to it. Outside a
// group the tag waits for the first point, but a closed polygon's hatch must be defined now,
// before that tag.
void SvgHost::PolyStart(const PolyStartRecord &start) {
    polyKind_ = start.kind;
    polyOpen_ = false;
    if (group_ == Group::Waiting) {
        PrepareFill();
        out_.Raw("<path d=\"");
        group_ = Group::Path;
    } else if (group_ != Group::Path && polyKind_ == 2) {
        PrepareFill();
    }
}

// May be called several times for one polygon; polyOpen_ carries over whether the tag or subpath
// has begun. In a path, pairs that follow an M are implied lines, so "M1 2 3 4" needs no L.
void SvgHost::Points(const PointRecord *points, size_t count) {
    const bool inPath = group_ == Group::Path;
    for (size_t i = 0; i < count; ++i) {
        PointRecord p;
        std::memcpy(&p, points + i, sizeof p);
        if (!polyOpen_) {
            polyOpen_ = true;
            if (inPath) {
                out_.Char('M');
            } else {
                out_.Raw(polyKind_ == 2 ? "<polygon points=\"" : "<polyline points=\"");
            }
        } else {
            out_.Char(' ');
        }
        out_.Num(map_.X(p.x)).Char(inPath ? ' ' : ',').Num(map_.Y(p.y));
    }
}

// A polygon that received no points wrote nothing, so there is nothing to close. Within a group
// only the subpath ends; GroupEnd finishes the element.
void SvgHost::PolyEnd() {
    if (!polyOpen_)
        return;
    polyOpen_ = false;
    if (group_ == Group::Path) {
        out_.Char('Z');
        return;
    }
    out_.Char('"');
    WriteFill(polyKind_ == 2);
    if (polyKind_ == 2)
        WriteFillRule();
    WriteStroke();
    EndElement();
}

// The next call decides what the group is: PolyStart makes it a path, Rectangle makes it the
// text's rectangle. If neither comes, GroupEnd writes nothing.
void SvgHost::GroupStart(const GroupRecord &) { group_ = Group::Waiting; }

void SvgHost::GroupEnd() {
    if (group_ == Group::Path) {
        if (polyOpen_) {
            out_.Char('Z');
            polyOpen_ = false;
        }
        out_.Char('"');
        WriteFill(true);
        WriteFillRule();
        WriteStroke();
        EndElement();
    } else if (group_ == Group::TextRect) {
        // The rectangle of extended text: filled with the background colour
        // when the text is opaque, and the text's clip when it is clipped.
        textRectReady_ = true;
        textRectOpaque_ = groupOpaque_;
        if (groupOpaque_) {
            out_.Raw("<rect").Attr("x").Num(textRect_[0]).Char('"');
            out_.Attr("y").Num(textRect_[1]).Char('"');
            out_.Attr("width").Num(textRect_[2] - textRect_[0]).Char('"');
            out_.Attr("height").Num(textRect_[3] - textRect_[1]).Char('"');
            out_.Attr("fill").Colour(bkColour_).Char('"');
            EndElement();
        }
    }
    group_ = Group::None;
}

void SvgHost::Rectangle(const RectRecord &r) {
    const double x0 = map_.X(r.left), y0 = map_.Y(r.top), x1 = map_.X(r.right),
                 y1 = map_.Y(r.bottom);
    if (group_ == Group::Waiting) {
        textRect_[0] = std::min(x0, x1);
        textRect_[1] = std::min(y0, y1);
        textRect_[2] = std::max(x0, x1);
        textRect_[3] = std::max(y0, y1);
        group_ = Group::TextRect;
        return;
    }
    if (penIsPatternPen_) {
        // Perhaps a pattern fill: the next call tells.
        rectPending_ = true;
        pendingRect_[0] = x0;
        pendingRect_[1] = y0;
        pendingRect_[2] = x1;
        pendingRect_[3] = y1;
        return;
    }
    DrawRectangle(x0, y0, x1, y1, false);
}

void SvgHost::FlushPendingRectangle(bool patternFill) {
    rectPending_ = false;
    DrawRectangle(pendingRect_[0], pendingRect_[1], pendingRect_[2], pendingRect_[3], patternFill);
}

// An inside-frame pen keeps its outline within the box: the box shrinks by half
// the pen's width on every side, at most to its middle.
void SvgHost::InsideFrame(double &left, double &top, double &right, double &bottom) const {
    if (pen_.style != kPenInsideFrame)
        return;
    // Expects sorted edges, or half would turn negative. A 10 by 4 box with a pen 6 wide gives
    // min(3, 2) = 2, leaving 6 by 0.
    const double half = std::min(PenWidth() / 2, std::min(right - left, bottom - top) / 2);
    left += half;
    right -= half;
    top += half;
    bottom -= half;
}

void SvgHost::DrawRectangle(double x0, double y0, double x1, double y1, bool patternFill) {
    double left = std::min(x0, x1), right = std::max(x0, x1);
    double top = std::min(y0, y1), bottom = std::max(y0, y1);
    // TakeRop3 yields a pending operation only if it was sent for a pattern blit, otherwise
    // PATCOPY, and uses it up either way.
    if (patternFill) {
        // A pattern fill paints the brush alone, without an outline, by
        // the raster operation of its record.
        PatternBlit(TakeRop3(true), left, top, right, bottom);
        return;
    }
    InsideFrame(left, top, right, bottom);
    PrepareFill();
    out_.Raw("<rect").Attr("x").Num(left).Char('"').Attr("y").Num(top).Char('"');
    out_.Attr("width").Num(right - left).Char('"').Attr("height").Num(bottom - top).Char('"');
    WriteFill(true);
    WriteStroke();
    EndElement();
}

void SvgHost::Ellipse(const RectRecord &r) {
    const double x0 = map_.X(r.left), y0 = map_.Y(r.top), x1 = map_.X(r.right),
                 y1 = map_.Y(r.bottom);
    double rx = std::abs(x1 - x0) / 2, ry = std::abs(y1 - y0) / 2;
    if (pen_.style == kPenInsideFrame) {
        // SVG centres a stroke on the outline, so half the pen is taken off: a radius of 5 with a
        // pen 4 wide becomes 3, and the outer edge stays at 5. The floor of 0 keeps a wide pen
        // from making the radius negative.
        rx = std::max(0.0, rx - PenWidth() / 2);
        ry = std::max(0.0, ry - PenWidth() / 2);
    }
    PrepareFill();
    out_.Raw("<ellipse").Attr("cx").Num((x0 + x1) / 2).Char('"').Attr("cy").Num((y0 + y1) / 2);
    out_.Char('"').Attr("rx").Num(rx).Char('"').Attr("ry").Num(ry).Char('"');
    WriteFill(true);
    WriteStroke();
    EndElement();
}

void SvgHost::RoundRect(const RoundRectRecord &r) {
    const double x0 = map_.X(r.rect.left), y0 = map_.Y(r.rect.top), x1 = map_.X(r.rect.right),
                 y1 = map_.Y(r.rect.bottom);
    double left = std::min(x0, x1), right = std::max(x0, x1);
    double top = std::min(y0, y1), bottom = std::max(y0, y1);
    InsideFrame(left, top, right, bottom);
    // The corner values are the width and height of the corner's ellipse.
    const double rx = std::min(LengthX(std::abs(double(r.cornerWidth))) / 2, (right - left) / 2);
    // Capped at half the box: a corner 20 high in a box 12 high gets a radius of 6, not 10.
    const double ry = std::min(LengthY(std::abs(double(r.cornerHeight))) / 2, (bottom - top) / 2);
    PrepareFill();
    out_.Raw("<rect").Attr("x").Num(left).Char('"').Attr("y").Num(top).Char('"');
    out_.Attr("width").Num(right - left).Char('"').Attr("height").Num(bottom - top).Char('"');
    out_.Attr("rx").Num(rx).Char('"').Attr("ry").Num(ry).Char('"');
    WriteFill(true);
    WriteStroke();
    EndElement();
}

void SvgHost::ArcShape(uint32_t code, const ArcRecord &a) {
    const double x0 = map_.X(a.rect.left), y0 = map_.Y(a.rect.top), x1 = map_.X(a.rect.right),
                 y1 = map_.Y(a.rect.bottom);
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double rx = std::abs(x1 - x0) / 2, ry = std::abs(y1 - y0) / 2;
    // A flat box has no arc, and the radii are divisors below.
    if (rx == 0 || ry == 0)
        return;
    // Where each radial meets the ellipse. Arcs run counterclockwise as
    // seen on the device, whatever the mapping does to the axes.
    const double a0 = std::atan2((map_.Y(a.startY) - cy) / ry, (map_.X(a.startX) - cx) / rx);
    const double a1 = std::atan2((map_.Y(a.endY) - cy) / ry, (map_.X(a.endX) - cx) / rx);
    constexpr double kTurn = 2 * std::numbers::pi;
    // The device's y axis points down, so counterclockwise means a falling angle and the sweep is
    // a0 - a1. From the right (0) to the top (-pi/2) it is pi/2; the other way round it is -pi/2,
    // which becomes 3pi/2. Equal angles give 0, which becomes a full turn.
    double sweep = std::fmod(a0 - a1, kTurn);
    if (sweep <= 1e-12)
        sweep += kTurn;
    const double px0 = cx + rx * std::cos(a0), py0 = cy + ry * std::sin(a0);
    const double px1 = cx + rx * std::cos(a1), py1 = cy + ry * std::sin(a1);
    // The last flag, 0, makes SVG draw towards falling angles, matching the sweep above.
    auto arcTo = [&](double large, double x, double y) {
        out_.Raw("A").Num(rx).Char(' ').Num(ry).Raw(" 0 ").Int(large > 0 ? 1 : 0).Raw(" 0 ");
        out_.Num(x).Char(' ').Num(y);
    };
    const bool closed = code != GO_ARC;
    if (closed)
        PrepareFill();
    out_.Raw("<path d=\"");
    // A pie starts at the centre, so closing it draws both radials. Any other closed shape is
    // joined by a straight chord from end to start.
    if (code == GO_PIE)
        out_.Raw("M").Num(cx).Char(' ').Num(cy).Raw("L");
    else
        out_.Raw("M");
    out_.Num(px0).Char(' ').Num(py0);
    // SVG leaves out an arc whose two ends coincide, so a single arc would draw nothing; the first
    // half ends at the point opposite the start.
    if (sweep >= kTurn - 1e-9) {
        // Start and end on the same radial: the whole ellipse, in two halves.
        arcTo(0, cx - (px0 - cx), cy - (py0 - cy));
        arcTo(0, px0, py0);
    } else {
        arcTo(sweep > std::numbers::pi ? 1 : 0, px1, py1);
    }
    if (closed)
        out_.Char('Z');
    out_.Char('"');
    WriteFill(closed);
    WriteStroke();
    EndElement();
}

// One device pixel as a small square, independent of pen, brush and raster operation.
void SvgHost::Pixel(const PixelRecord &p) {
    out_.Raw("<rect").Attr("x").Num(map_.X(p.x)).Char('"').Attr("y").Num(map_.Y(p.y)).Char('"');
    out_.Attr("width").Num(px_).Char('"').Attr("height").Num(px_).Char('"');
    out_.Attr("fill").Colour(Resolve(p.colour)).Char('"');
    EndElement();
}

void SvgHost::FloodFill(const PixelRecord &p) {
    // A flood fill needs the pixels drawn so far, which a vector picture
    // does not have: it is noted, not drawn.
    out_.Raw("<!-- flood fill at ").Num(map_.X(p.x)).Char(',').Num(map_.Y(p.y));
    out_.Raw(" up to ").Colour(Resolve(p.colour)).Raw(": not drawn -->\n");
    // Only a comment was written, so the element count is left as it is.
    Warn("flood fill", "flood fills are not drawn");
}

} // namespace wmfs::svg
