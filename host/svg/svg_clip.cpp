// Clipping, saved states, viewports and region fills from the extension.
//
// The clip is kept as the graphics interface keeps it, in device space: a
// list of disjoint rectangles in the SVG's user space, each rectangle mapped
// through the transform in force when it came, so that a later window change
// does not move it. Whatever is drawn under a clip goes into a group with
// that clip's path; the group is opened at the first drawing after the clip
// changed, so that a run of clip records costs one group at most.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "svg_host.h"

namespace wmfs::svg {
namespace {

using Rects = std::vector<UserRect>;

// Bounds that keep memory flat and the work linear in the records: saved
// states kept, rectangles of one region, and of one clip, which every clip
// record goes over (the corpus' largest has 693).
constexpr size_t kMaxSavedStates = 1024;
constexpr size_t kMaxRects = 1 << 16;
constexpr size_t kMaxClipRects = 4096;

template <typename T> T Load(const void *record) {
    T value;
    std::memcpy(&value, record, sizeof value);
    return value;
}

bool IsEmpty(const UserRect &r) { return !(r.left < r.right && r.top < r.bottom); }

UserRect Intersection(const UserRect &a, const UserRect &b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// a less b, appended to out: the bands above and below b, then the pieces
// left and right of it. Disjoint rectangles stay disjoint.
void Subtract(const UserRect &a, const UserRect &b, Rects &out) {
    if (b.left >= a.right || b.right <= a.left || b.top >= a.bottom || b.bottom <= a.top) {
        out.push_back(a);
        return;
    }
    if (a.top < b.top)
        out.push_back({a.left, a.top, a.right, b.top});
    if (b.bottom < a.bottom)
        out.push_back({a.left, b.bottom, a.right, a.bottom});
    const double top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
    if (a.left < b.left)
        out.push_back({a.left, top, b.left, bottom});
    if (b.right < a.right)
        out.push_back({b.right, top, a.right, bottom});
}

Rects SubtractAll(Rects from, const Rects &taken) {
    Rects next;
    for (const UserRect &b : taken) {
        next.clear();
        for (const UserRect &a : from)
            Subtract(a, b, next);
        from.swap(next);
    }
    return from;
}

Rects IntersectAll(const Rects &a, const Rects &b) {
    Rects out;
    for (const UserRect &x : a)
        for (const UserRect &y : b)
            if (const UserRect r = Intersection(x, y); !IsEmpty(r))
                out.push_back(r);
    return out;
}

Rects Shifted(const Rects &rects, double dx, double dy) {
    Rects out(rects);
    for (UserRect &r : out) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    return out;
}

// Rectangles stacked on each other with the same sides become one, which
// is what a region cut one scan line at a time needs to stay small.
Rects Coalesced(Rects rects) {
    std::sort(rects.begin(), rects.end(), [](const UserRect &a, const UserRect &b) {
        if (a.left != b.left)
            return a.left < b.left;
        if (a.right != b.right)
            return a.right < b.right;
        return a.top < b.top;
    });
    Rects out;
    for (const UserRect &r : rects) {
        if (!out.empty() && out.back().left == r.left && out.back().right == r.right &&
            out.back().bottom == r.top)
            out.back().bottom = r.bottom;
        else
            out.push_back(r);
    }
    return out;
}

// Rows on top of each other that overlap side to side, each list one
// outline: the region's rectangles, merged where their sides meet.
std::vector<Rects> Stacks(const Rects &rects) {
    Rects rows = Coalesced(rects);
    std::sort(rows.begin(), rows.end(), [](const UserRect &a, const UserRect &b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    std::vector<Rects> stacks;
    std::multimap<double, size_t> open; // the bottom of a stack's last row, the stack
    for (const UserRect &r : rows) {
        size_t chosen = stacks.size();
        const auto [first, last] = open.equal_range(r.top);
        for (auto it = first; it != last; ++it) {
            const UserRect &below = stacks[it->second].back();
            if (below.left < r.right && r.left < below.right) {
                chosen = it->second;
                open.erase(it);
                break;
            }
        }
        if (chosen == stacks.size())
            stacks.emplace_back();
        stacks[chosen].push_back(r);
        open.emplace(r.bottom, chosen);
    }
    return stacks;
}

struct Vertex {
    double x, y;
};

// A stack's outline, down its right edges and up its left ones, without the
// corners that lie on a straight edge.
std::vector<Vertex> Outline(const Rects &stack) {
    std::vector<Vertex> all;
    for (const UserRect &r : stack) {
        all.push_back({r.right, r.top});
        all.push_back({r.right, r.bottom});
    }
    for (auto r = stack.rbegin(); r != stack.rend(); ++r) {
        all.push_back({r->left, r->bottom});
        all.push_back({r->left, r->top});
    }
    std::vector<Vertex> out;
    for (const Vertex &v : all) {
        if (!out.empty() && out.back().x == v.x && out.back().y == v.y)
            continue;
        // The last corner is straight when it lines up with the one before.
        if (out.size() >= 2) {
            const Vertex &a = out[out.size() - 2], &b = out.back();
            if ((a.x == b.x && b.x == v.x) || (a.y == b.y && b.y == v.y))
                out.pop_back();
        }
        out.push_back(v);
    }
    return out;
}

// A region as a clip: within the clip's bound as it is, else its bounding box.
Rects ClipOfRegion(const Rects &region) {
    if (region.size() <= kMaxClipRects)
        return region;
    UserRect box = region.front();
    for (const UserRect &r : region)
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
    return {box};
}

ClipState Share(Rects rects) { return std::make_shared<ClipRegion>(ClipRegion{std::move(rects)}); }

// The part of the transform list that the window's origin sets, and the part
// its extent sets: a list that changes one of them was a new origin or extent,
// which undoes what the extension's offsets and scalings did to it.
struct WindowParts {
    bool hasOffset = false;
    int32_t x = 0, y = 0;
    uint32_t scales[4] = {0, 0, 0, 0};
};

WindowParts PartsOf(const TransformList &list) {
    WindowParts parts;
    int scale = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const TransformEntry &e = list.entries[slot];
        if (e.type == TF_OFFSET && !parts.hasOffset) {
            parts.hasOffset = true;
            parts.x = e.offsetX;
            parts.y = e.offsetY;
        } else if (e.type == TF_SCALE && slot < 2) {
            parts.scales[scale++] = e.scaleX;
            parts.scales[scale++] = e.scaleY;
        }
    }
    return parts;
}

// The frame's window extent, signed: frame units across the picture.
void FrameExtent(const PictureHeader &h, double &x, double &y) {
    x = h.boundsRight != h.boundsLeft ? double(h.boundsRight) - h.boundsLeft : 1.0;
    y = h.boundsBottom != h.boundsTop ? double(h.boundsBottom) - h.boundsTop : 1.0;
}

} // namespace

// ---- Clipping ----

// A rectangle of the file in user space: mapped now, with corners in any order.
UserRect SvgHost::ToUser(const RectRecord &r) const {
    const double x0 = map_.X(r.left), y0 = map_.Y(r.top), x1 = map_.X(r.right),
                 y1 = map_.Y(r.bottom);
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// A new clip; the open clip group ends where it changes.
namespace {

// A hash of a clip's rectangles, for finding one written before.
uint64_t HashOf(const std::vector<UserRect> &rects) {
    uint64_t h = 1469598103934665603ull; // FNV-1a over the coordinates' bits
    for (const UserRect &r : rects)
        for (double v : {r.left, r.top, r.right, r.bottom}) {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 1099511628211ull;
        }
    return h;
}

bool SameRects(const std::vector<UserRect> &a, const std::vector<UserRect> &b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(UserRect)) == 0);
}

} // namespace

// The clip written before with the same rectangles, or next itself.
ClipState SvgHost::Written(ClipState next) {
    if (!next)
        return next;
    if (clip_ && SameRects(clip_->rects, next->rects) && clip_->full == next->full)
        return clip_;
    const auto [first, last] = writtenClips_.equal_range(HashOf(next->rects));
    for (auto it = first; it != last; ++it)
        if (SameRects(it->second->rects, next->rects) && it->second->full == next->full)
            return it->second;
    return next;
}

void SvgHost::SetClip(ClipState next) {
    next = Written(std::move(next));
    if (next == clip_)
        return;
    ClipChanged();
    clip_ = std::move(next);
}

// What was drawn under the old clip is finished inside its group.
void SvgHost::ClipChanged() {
    Settle();
    LeaveClip();
}

// The clip's group, opened lazily: its path is written once per clip and
// used again by a restore that brings the same clip back.
void SvgHost::EnterClip() {
    drawn_ = true;
    if (clipOpen_ || !clip_ || !opened_ || closed_)
        return;
    if (clip_->id == 0) {
        clip_->id = ++nextId_;
        out_.Raw("<clipPath id=\"k").Int(static_cast<int64_t>(clip_->id)).Raw("\">");
        // An empty region clips everything: a clip path without children.
        if (!clip_->rects.empty()) {
            out_.Raw("<path d=\"");
            WriteRects(clip_->rects);
            out_.Raw("\"/>");
        }
        out_.Raw("</clipPath>\n");
        // Bounded, so that the clips kept cost no more than the picture.
        if (writtenClips_.size() >= 4096)
            writtenClips_.clear();
        writtenClips_.emplace(HashOf(clip_->rects), clip_);
    }
    out_.Raw("<g clip-path=\"url(#k").Int(static_cast<int64_t>(clip_->id)).Raw(")\">\n");
    clipOpen_ = true;
}

void SvgHost::LeaveClip() {
    if (!clipOpen_)
        return;
    out_.Raw("</g>\n");
    clipOpen_ = false;
}

// A region as one path, an outline per stack of rows, all turning the same
// way, so that the default fill rule takes their union; edges are level or
// upright, written as H and V.
void SvgHost::WriteRects(const std::vector<UserRect> &rects) {
    for (const Rects &stack : Stacks(rects)) {
        const std::vector<Vertex> outline = Outline(stack);
        out_.Char('M').Num(outline[0].x).Char(' ').Num(outline[0].y);
        for (size_t i = 1; i < outline.size(); ++i) {
            if (outline[i].x == outline[i - 1].x)
                out_.Char('V').Num(outline[i].y);
            else
                out_.Char('H').Num(outline[i].x);
        }
        out_.Char('Z');
    }
}

// A region's parts: mapped as they come, its first part starting a new region.
void SvgHost::RegionPart(uint32_t size, const void *record) {
    if (record == nullptr || size < sizeof(ExtRegionPart))
        return;
    const auto part = Load<ExtRegionPart>(record);
    if (regionDone_) {
        region_.clear();
        regionDone_ = false;
    }
    regionUnreadable_ = (part.flags & EXT_REGION_UNREADABLE) != 0;
    const size_t count =
        std::min<size_t>(part.count, (size - sizeof(ExtRegionPart)) / sizeof(RectRecord));
    const auto *bytes = static_cast<const uint8_t *>(record) + sizeof(ExtRegionPart);
    for (size_t i = 0; i < count; ++i) {
        const UserRect r = ToUser(Load<RectRecord>(bytes + i * sizeof(RectRecord)));
        if (IsEmpty(r))
            continue;
        if (region_.size() >= kMaxRects) {
            Warn("region size", "a region of more than 65536 rectangles was cut there");
            break;
        }
        region_.push_back(r);
    }
    if (part.flags & EXT_REGION_LAST)
        regionDone_ = true;
}

void SvgHost::OnClip(uint32_t code, uint32_t size, const void *record) {
    if (!opened_)
        return;
    if (code == EXT_REGION_PART) {
        RegionPart(size, record);
        return;
    }
    if (code == XC_SELECT_REGION) {
        if (record == nullptr || size < sizeof(ExtSelectRegionRecord))
            return;
        // The region becomes the clip as it is, an empty one clipping all
        // away; a slot without one means none. The graphics interface makes
        // no region of a record too short for its fields: the clip stays.
        if (Load<ExtSelectRegionRecord>(record).hasRegion != 1)
            SetClip(nullptr);
        else if (!regionUnreadable_)
            SetClip(Share(ClipOfRegion(region_)));
        regionDone_ = true;
        return;
    }
    if (code == XC_OFFSET) {
        if (record == nullptr || size < sizeof(PointRecord) || !clip_)
            return;
        const auto p = Load<PointRecord>(record);
        // The offset is logical: its device length is the transform's scale.
        const double dx = p.x * map_.ax, dy = p.y * map_.ay;
        if (dx != 0 || dy != 0)
            SetClip(Share(Shifted(clip_->rects, dx, dy)));
        return;
    }
    if ((code != XC_INTERSECT_RECT && code != XC_EXCLUDE_RECT) || record == nullptr ||
        size < sizeof(RectRecord))
        return;
    const UserRect r = ToUser(Load<RectRecord>(record));
    if (code == XC_INTERSECT_RECT) {
        SetClip(Share(clip_ ? IntersectAll(clip_->rects, {r}) : Rects{r}));
        return;
    }
    // Without a clip the whole device is drawn on: a frame around the picture
    // wider than anything it shows.
    if (clip_ && clip_->full)
        return;
    const Rects whole{{-frameWidth_, -frameHeight_, 2 * frameWidth_, 2 * frameHeight_}};
    Rects next = SubtractAll(clip_ ? clip_->rects : whole, {r});
    if (next.size() > kMaxClipRects) {
        // Left as it was, and so by every exclusion after this one.
        Warn("clip size", "a clip of more than 4096 rectangles was left as it was");
        if (clip_)
            clip_->full = true;
        return;
    }
    SetClip(Share(std::move(next)));
}

// ---- Saved states ----

// The state META_SAVEDC keeps: the clip and what the graphics interface
// saves with it (objects, colours, modes, the position, window and viewport).
void SvgHost::SaveState() {
    if (saved_.size() >= kMaxSavedStates) {
        ++savesPastLimit_;
        Warn("saved states", "more than 1024 saved states: the deeper ones are not kept");
        return;
    }
    SavedState s;
    s.clip = clip_;
    s.transforms = transforms_;
    s.mapping = mapping_;
    s.lateWindow = lateWindow_;
    // Swapped out and a copy swapped back: one list of the fields for both ways.
    ExchangeDrawingState(s);
    SavedState copy = s;
    ExchangeDrawingState(copy);
    saved_.push_back(std::move(s));
}

// The drawing state that a saved state holds, exchanged with the host's.
void SvgHost::ExchangeDrawingState(SavedState &s) {
    std::swap(pen_, s.pen);
    std::swap(brush_, s.brush);
    std::swap(font_, s.font);
    std::swap(fontSelected_, s.fontSelected);
    std::swap(penIsPatternPen_, s.penIsPatternPen);
    std::swap(textColour_, s.textColour);
    std::swap(bkColour_, s.bkColour);
    std::swap(bkMode_, s.bkMode);
    std::swap(evenOdd_, s.evenOdd);
    std::swap(charExtra_, s.charExtra);
    std::swap(raster_, s.raster);
    std::swap(cpX_, s.cpX);
    std::swap(cpY_, s.cpY);
}

// META_RESTOREDC: negative levels count back from the newest state, positive
// ones name the state of that save; any other level is refused, as the
// graphics interface refuses it, and changes nothing.
void SvgHost::RestoreState(int32_t level) {
    const int64_t depth = static_cast<int64_t>(saved_.size() + savesPastLimit_);
    const int64_t target = level < 0 ? depth + level : int64_t{level} - 1;
    if (level == 0 || target < 0 || target >= depth)
        return;
    if (target >= static_cast<int64_t>(saved_.size())) {
        // A state that was past the bound: dropped, not restored.
        savesPastLimit_ = static_cast<uint64_t>(target) - saved_.size();
        return;
    }
    savesPastLimit_ = 0;
    SavedState s = std::move(saved_[static_cast<size_t>(target)]);
    saved_.resize(static_cast<size_t>(target));
    Settle();
    // The same clip comes back as the same group, not as a new one.
    SetClip(std::move(s.clip));
    ExchangeDrawingState(s);
    // A window that came late changed the frame itself; states from before
    // it are in the other frame and keep the transform in force.
    if (s.lateWindow == lateWindow_) {
        transforms_ = s.transforms;
        mapping_ = s.mapping;
        Remap();
    }
}

void SvgHost::OnSavedState(uint32_t code, uint32_t size, const void *record) {
    if (!opened_)
        return;
    if (code == XS_SAVE)
        SaveState();
    else if (code == XS_RESTORE && record != nullptr && size >= 4)
        RestoreState(Load<int32_t>(record));
}

// ---- Viewports and the window's offsets and scalings ----

// A new transform list: a changed origin or extent stands as given, without
// the offsets and scalings that came before it.
void SvgHost::NoteTransforms(const TransformList &list) {
    const WindowParts before = PartsOf(transforms_), after = PartsOf(list);
    if (before.hasOffset != after.hasOffset || before.x != after.x || before.y != after.y)
        mapping_.windowDX = mapping_.windowDY = 0;
    if (!std::equal(std::begin(before.scales), std::end(before.scales), after.scales))
        mapping_.windowKX = mapping_.windowKY = 1;
    transforms_ = list;
}

// The extension's mapping composed with the list's: the window's origin moved
// and its extent scaled, then the viewport against the one the frame stands
// for, device = (p - window origin) * viewport extent / window extent
// + viewport origin, turned back into the frame's units.
void SvgHost::ComposeMapping(double &offX, double &offY, double &kx, double &ky, double &shiftX,
                             double &shiftY) const {
    const MappingState &m = mapping_;
    offX -= m.windowDX;
    offY -= m.windowDY;
    kx *= m.windowKX;
    ky *= m.windowKY;
    if (!m.extentKnown) {
        // Only origins so far: device units are the frame's.
        shiftX = m.viewOrgX - m.refOrgX;
        shiftY = m.viewOrgY - m.refOrgY;
        return;
    }
    kx *= m.viewExtX / m.refExtX;
    ky *= m.viewExtY / m.refExtY;
    // Frame units per device unit: the frame's window over the viewport it
    // stands for.
    double frameX, frameY;
    FrameExtent(header_, frameX, frameY);
    shiftX = (m.viewOrgX - m.refOrgX) * frameX / m.refExtX;
    shiftY = (m.viewOrgY - m.refOrgY) * frameY / m.refExtY;
}

void SvgHost::OnMapping(uint32_t code, uint32_t size, const void *record) {
    if (!opened_ || record == nullptr)
        return;
    MappingState &m = mapping_;
    if ((code == XM_VIEWPORT_EXT || code == XM_SCALE_VIEWPORT_EXT) && !m.extentKnown) {
        // Until an extent is given the viewport is the frame's own: one
        // device unit to a frame unit, the axes as the frame turns them.
        double frameX, frameY;
        FrameExtent(header_, frameX, frameY);
        m.viewExtX = m.refExtX = std::abs(frameX);
        m.viewExtY = m.refExtY = std::abs(frameY);
    }
    if (code == XM_SCALE_WINDOW_EXT || code == XM_SCALE_VIEWPORT_EXT) {
        if (size < sizeof(ExtScaleRecord))
            return;
        const auto s = Load<ExtScaleRecord>(record);
        // The graphics interface refuses a zero term, and so a zero extent.
        if (s.xNum == 0 || s.xDenom == 0 || s.yNum == 0 || s.yDenom == 0)
            return;
        if (code == XM_SCALE_WINDOW_EXT) {
            m.windowKX *= double(s.xDenom) / s.xNum;
            m.windowKY *= double(s.yDenom) / s.yNum;
        } else {
            m.viewExtX = m.viewExtX * s.xNum / s.xDenom;
            m.viewExtY = m.viewExtY * s.yNum / s.yDenom;
            m.extentKnown = true;
        }
    } else {
        if (size < sizeof(PointRecord))
            return;
        const auto p = Load<PointRecord>(record);
        switch (code) {
        case XM_VIEWPORT_ORG:
            m.viewOrgX = p.x;
            m.viewOrgY = p.y;
            break;
        case XM_VIEWPORT_EXT:
            if (p.x == 0 || p.y == 0)
                return;
            m.viewExtX = p.x;
            m.viewExtY = p.y;
            m.extentKnown = true;
            break;
        case XM_OFFSET_VIEWPORT_ORG:
            m.viewOrgX += p.x;
            m.viewOrgY += p.y;
            break;
        case XM_OFFSET_WINDOW_ORG:
            m.windowDX += p.x;
            m.windowDY += p.y;
            break;
        default: return;
        }
    }
    // Before the first drawing the viewport is the one the frame fills.
    if (!drawn_) {
        m.refOrgX = m.viewOrgX;
        m.refOrgY = m.viewOrgY;
        m.refExtX = m.viewExtX;
        m.refExtY = m.viewExtY;
    }
    Settle();
    Remap();
}

// The transform again from the list in force and the mapping records. The
// window's scale that fonts are taken back by stays the filter's: it scaled
// each font by its own window, which neither a restore nor the mapping
// records change.
void SvgHost::Remap() {
    const double fontScaleX = windowScaleX_, fontScaleY = windowScaleY_;
    ApplyTransforms(transforms_);
    windowScaleX_ = fontScaleX;
    windowScaleY_ = fontScaleY;
}

// ---- Region fills ----

// FillRgn, PaintRgn, FrameRgn and InvertRgn over the region just sent.
void SvgHost::FillRegion(uint32_t code, const ExtRegionFillRecord &fill) {
    regionDone_ = true;
    // A slot without a region draws nothing.
    if (fill.hasRegion != 1 || region_.empty())
        return;
    Settle();
    EnterClip();
    Rects area = region_;
    BrushState brush = brush_;
    if (code == XF_FILL_REGION || code == XF_FRAME_REGION)
        brush = BrushState{fill.brush.style, Resolve(fill.brush.colour), fill.brush.hatch};
    if (code == XF_FRAME_REGION) {
        // The frame is the region less the region shrunk by the frame's
        // width and height on every side.
        const double w = LengthX(std::abs(double(fill.frameWidth)));
        const double h = LengthY(std::abs(double(fill.frameHeight)));
        if (area.size() > 4096) {
            Warn("frame region", "a framed region of more than 4096 rectangles was not drawn");
            return;
        }
        Rects inner = IntersectAll(area, Shifted(area, w, 0));
        inner = IntersectAll(inner, Shifted(area, -w, 0));
        inner = IntersectAll(inner, Shifted(area, 0, h));
        inner = IntersectAll(inner, Shifted(area, 0, -h));
        area = SubtractAll(std::move(area), inner);
        if (area.empty())
            return;
    }
    if (code == XF_INVERT_REGION) {
        // White in difference mode turns every colour under it to its inverse.
        out_.Raw("<path d=\"");
        WriteRects(area);
        out_.Raw("\" fill=\"#ffffff\" style=\"mix-blend-mode:difference\"");
        EndElement();
        return;
    }
    if (brush.style != 0 && brush.style != 2)
        return; // a null brush paints nothing
    const BrushState kept = brush_;
    brush_ = brush;
    PrepareFill();
    out_.Raw("<path d=\"");
    WriteRects(area);
    out_.Char('"');
    WriteFill(true);
    EndElement();
    brush_ = kept;
}

void SvgHost::OnFill(uint32_t code, uint32_t size, const void *record) {
    if (!opened_ || record == nullptr)
        return;
    switch (code) {
    case EXT_REGION_PART: RegionPart(size, record); break;
    case XF_FILL_REGION:
    case XF_PAINT_REGION:
    case XF_FRAME_REGION:
    case XF_INVERT_REGION:
        if (size >= sizeof(ExtRegionFillRecord))
            FillRegion(code, Load<ExtRegionFillRecord>(record));
        break;
    case XF_EXT_FLOOD_FILL:
        if (size >= sizeof(ExtFloodFillRecord)) {
            // Drawn as the contract's flood fill is: it needs pixels.
            const auto f = Load<ExtFloodFillRecord>(record);
            Settle();
            FloodFill(PixelRecord{f.x, f.y, f.colour});
        }
        break;
    default: break;
    }
}

} // namespace wmfs::svg
