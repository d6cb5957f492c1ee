/*
 * Turns one recorded host call into named, typed fields, and those into a line of trace text.
 * Decode chooses a layout by the call's id, then by its code where the call carries one, and the
 * layout helpers append to a single Fields list whose order is the order of the trace. View's
 * number reads check nothing, so the layouts test the record's length first and fall back to the
 * raw bytes when it is too short. Values keep the number as sent beside any name found for it,
 * which lets TraceValue and TraceLine print unknown values too. No state is kept from one call to
 * the next.
 */
#include "wmfslice_host/decode.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "wmfslice/wmfslice.h"
#include "wmfslice_host/names.h"

namespace wmfs::host {

// Sets no kind, so it relies on Int being the default kind of a Value.
Value Value::Int(int64_t v) {
    Value out;
    out.number = v;
    return out;
}
// The meaning may be empty, as for a raster operation missing from the table; TraceValue then
// prints the eight hex digits alone.
Value Value::Hex(uint32_t v, std::string meaning) {
    Value out;
    out.kind = Kind::Hex;
    out.number = v;
    out.name = std::move(meaning);
    return out;
}
// Pass an empty meaning for a number without a name: TraceValue then prints 7 rather than 7(name),
// so unknown values stay visible.
Value Value::Enum(int64_t v, std::string meaning) {
    Value out;
    out.kind = Kind::Enum;
    out.number = v;
    out.name = std::move(meaning);
    return out;
}
Value Value::Colour(uint32_t v) {
    Value out;
    out.kind = Kind::Colour;
    out.number = v;
    return out;
}
// The two parts are kept as sent, neither reduced nor divided, so a denominator of zero does no
// harm here and prints as 1/0.
Value Value::Ratio(int64_t numerator, int64_t denominator) {
    Value out;
    out.kind = Kind::Ratio;
    out.number = numerator;
    out.second = denominator;
    return out;
}
Value Value::Point(int64_t x, int64_t y) {
    Value out;
    out.kind = Kind::Point;
    out.number = x;
    out.second = y;
    return out;
}
Value Value::Text(std::string characters) {
    Value out;
    out.kind = Kind::Text;
    out.bytes = std::move(characters);
    return out;
}
Value Value::Bytes(std::string raw) {
    Value out;
    out.kind = Kind::Bytes;
    out.bytes = std::move(raw);
    return out;
}
Value Value::List(std::vector<Value> items) {
    Value out;
    out.kind = Kind::List;
    out.items = std::move(items);
    return out;
}
Value Value::Object(std::vector<Field> fields) {
    Value out;
    out.kind = Kind::Object;
    out.fields = std::move(fields);
    return out;
}

namespace {

// Little-endian reads from a record copy; the caller checks the length.
struct View {
    // Borrowed, not copied: the record has to outlive the View and stay unchanged while it is
    // read.
    const std::vector<uint8_t> &bytes;
    // Takes the offset just past the last byte wanted, not a length counted from some position: a
    // 40-byte slot at 44 needs Has(84).
    bool Has(size_t end) const { return bytes.size() >= end; }
    // Reads four bytes without a check, so Has(at + 4) must already hold. The copy through memcpy
    // avoids any alignment demand on the record's buffer.
    uint32_t U32(size_t at) const {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    uint16_t U16(size_t at) const {
        return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }
    // Unlike the number reads, this clamps to the record, so it can take any offsets. A text that
    // starts at 16 in a 16-byte record comes out empty.
    std::string Slice(size_t from, size_t to) const {
        if (to > bytes.size())
            to = bytes.size();
        if (from >= to)
            return {};
        return std::string(reinterpret_cast<const char *>(bytes.data()) + from, to - from);
    }
    // Bytes past the end of the record count as zero, so an empty record is all zero and the
    // callers then show nothing for it.
    bool Zero(size_t from, size_t to) const {
        for (size_t i = from; i < to && i < bytes.size(); ++i)
            if (bytes[i] != 0)
                return false;
        return true;
    }
};

// Collects fields in the order they are added. The adders return the object itself so that calls
// can be chained, and the finished list is moved out by the caller, after which the object is
// spent.
class Fields {
public:
    Fields &Add(std::string name, Value value) {
        list.push_back({std::move(name), std::move(value)});
        return *this;
    }
    Fields &Int(std::string name, int64_t v) { return Add(std::move(name), Value::Int(v)); }
    // A field the filter always sends as expected: shown only when it differs.
    Fields &Unless(std::string name, int64_t v, int64_t expected) {
        // The chain goes on either way; an expected value just leaves no field behind.
        return v == expected ? *this : Int(std::move(name), v);
    }
    std::vector<Field> list;
};

// Maps consecutive numbers to names, the first name standing for the value first. A value outside
// the list gives an empty string, not an error. The names must be string literals, because the
// pointer is returned after the list itself is gone.
const char *Pick(int64_t v, std::initializer_list<const char *> names, int64_t first = 0) {
    const int64_t index = v - first;
    if (index < 0 || index >= static_cast<int64_t>(names.size()))
        return "";
    return names.begin()[index];
}

Value PenStyle(uint32_t v) {
    return Value::Enum(
        v, Pick(v, {"solid", "dash", "dot", "dashdot", "dashdotdot", "null", "insideframe"}));
}
Value BrushStyle(uint32_t v) { return Value::Enum(v, Pick(v, {"solid", "null", "hatched"})); }
Value Hatch(uint32_t v) {
    return Value::Enum(
        v, Pick(v, {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"}));
}
// Counts from 1, so 1 is transparent, 2 is opaque, and 0 has no name and prints as a bare 0.
Value BkMode(uint32_t v) { return Value::Enum(v, Pick(v, {"transparent", "opaque"}, 1)); }
Value PolyKind(int32_t v) { return Value::Enum(v, Pick(v, {"open", "closed"}, 1)); }
Value FrameAlign(uint32_t v) { return Value::Enum(v, Pick(v, {"left", "right", "centre"}, 1)); }

std::string Join(const std::vector<std::string> &parts) {
    std::string out;
    for (const std::string &part : parts)
        out += (out.empty() ? "" : "|") + part;
    return out;
}

// Two characters for the prefix, at most eight digits and the terminator make 11 bytes, which fit
// the buffer.
std::string HexText(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Splits the word into a horizontal choice (mask 6) and a vertical one (mask 24). Zero is a real
// choice in both, so 0 reads as left|top, and 30 as centre|baseline.
Value TextAlignment(int32_t v) {
    const uint32_t bits = static_cast<uint32_t>(v);
    std::vector<std::string> parts;
    // The masked bits are one number, not two flags: 6 means centre, not right plus something. The
    // value 4 has no name and is left to the test below.
    switch (bits & 6) {
    case 0: parts.push_back("left"); break;
    case 2: parts.push_back("right"); break;
    case 6: parts.push_back("centre"); break;
    default: break;
    }
    switch (bits & 24) {
    case 0: parts.push_back("top"); break;
    case 8: parts.push_back("bottom"); break;
    case 24: parts.push_back("baseline"); break;
    default: break;
    }
    // Catches bits outside both masks and the two unnamed choices, 4 and 16. The whole word is
    // shown, not just the odd bits: 1 gives left|top|other=0x1.
    if ((bits & ~30u) != 0 || (bits & 6) == 4 || (bits & 24) == 16)
        parts.push_back("other=" + HexText(bits));
    return Value::Enum(v, Join(parts));
}

struct Flag {
    uint32_t bit;
    const char *name;
};

// The names of the bits set, then other= for the bits without a name.
Value Flags(uint32_t v, std::initializer_list<Flag> flags) {
    std::vector<std::string> parts;
    // Gathers the bits of the whole table, set or not, so that what remains of v outside it is
    // exactly the part without a name.
    uint32_t named = 0;
    for (const Flag &flag : flags) {
        named |= flag.bit;
        if (v & flag.bit)
            parts.push_back(flag.name);
    }
    if (v & ~named)
        parts.push_back("other=" + HexText(v & ~named));
    // With no bit set the joined text is empty, so a zero word prints as plain 0.
    return Value::Enum(v, Join(parts));
}

Value PictureFlags(uint32_t v) {
    return Flags(
        v,
        {{PICTURE_NO_PALETTE, "no-palette"}, {PICTURE_PALETTE, "palette"}, {PICTURE_Y_UP, "y-up"}});
}

// A type added here must also be added to the known test in TransformSlot, or its slot goes on
// showing both offsets and scales.
Value TransformType(uint32_t v) {
    switch (v) {
    case TF_NONE: return Value::Enum(v, "TF_NONE");
    case TF_OFFSET: return Value::Enum(v, "TF_OFFSET");
    case TF_SCALE: return Value::Enum(v, "TF_SCALE");
    default: return Value::Enum(v, "");
    }
}

// The numerator carries the sign in the high half; the denominator is never negative.
Value PackedRatio(uint32_t packed) {
    // The cast to 16 bits restores the sign: 0xFFFF0002 has 0xFFFF on top, which becomes -1, and 2
    // below, so it reads -1/2.
    return Value::Ratio(static_cast<int16_t>(packed >> 16), packed & 0xFFFF);
}

void RawRecord(Fields &f, const View &r) {
    f.Add("record", Value::Bytes(r.Slice(0, r.bytes.size())));
}

// A record too short for its layout is shown as the bytes it has.
bool Need(Fields &f, const View &r, size_t bytes) {
    // The length is a minimum. Longer records pass, and a layout that cares about the extra bytes
    // has to show them itself.
    if (r.Has(bytes))
        return true;
    // The field gives the length found, not the one wanted, followed by the bytes themselves. The
    // caller must return on false, since its reads would run past the end.
    f.Int("shortRecord", static_cast<int64_t>(r.bytes.size()));
    RawRecord(f, r);
    return false;
}

// Reads 16 bytes from the offset; the caller checks that they are there.
void Rect(Fields &f, const View &r, size_t at) {
    f.Int("left", r.I32(at)).Int("top", r.I32(at + 4));
    f.Int("right", r.I32(at + 8)).Int("bottom", r.I32(at + 12));
}

// A BrushRecord at the offset; the caller checks the length.
void BrushFields(Fields &f, const View &r, size_t at) {
    // Kept in a variable because it also decides how the third word is shown: as a named hatch for
    // style 2, as a plain number otherwise.
    const uint32_t style = r.U32(at);
    f.Add("style", BrushStyle(style)).Add("colour", Value::Colour(r.U32(at + 4)));
    // The hatch means something only for a hatched brush.
    f.Add("hatch", style == 2 ? Hatch(r.U32(at + 8)) : Value::Int(r.U32(at + 8)));
}

void PictureHeaderFields(Fields &f, const View &r) {
    // The last field read starts at 44, so 48 bytes cover every read below.
    if (!Need(f, r, 48))
        return;
    f.Int("headerSize", r.U32(0));
    f.Int("boundsLeft", r.I32(4)).Int("boundsTop", r.I32(8));
    f.Int("boundsRight", r.I32(12)).Int("boundsBottom", r.I32(16));
    f.Int("unitsPerInchX", r.U32(20)).Int("unitsPerInchY", r.U32(24));
    f.Add("pictureFlags", PictureFlags(r.U32(28)));
    f.Add("colour1", Value::Colour(r.U32(32)));
    f.Unless("reserved1", r.U32(36), 0);
    f.Add("colour2", Value::Colour(r.U32(40)));
    f.Unless("reserved2", r.U32(44), 0);
}

// Shows one 40-byte slot as a nested object. The caller must have checked that the whole slot lies
// within the record.
void TransformSlot(Fields &f, const View &r, size_t at) {
    const uint32_t type = r.U32(at);
    Fields slot;
    slot.Add("type", TransformType(type));
    // An unknown type shows both the offsets and the scales, since nothing tells which of them
    // count; a TF_NONE slot shows its type alone.
    const bool known = type == TF_NONE || type == TF_OFFSET || type == TF_SCALE;
    if (type == TF_OFFSET || !known)
        slot.Int("offsetX", r.I32(at + 12)).Int("offsetY", r.I32(at + 16));
    if (type == TF_SCALE || !known)
        slot.Add("scaleX", PackedRatio(r.U32(at + 20))).Add("scaleY", PackedRatio(r.U32(at + 24)));
    // Slots follow a 4-byte count, so the offsets 4, 44 and 84 become slot0, slot1 and slot2.
    f.Add("slot" + std::to_string((at - 4) / 40), Value::Object(std::move(slot.list)));
}

void FontFields(Fields &f, const View &r) {
    // Thirteen 4-byte fields end at 52, and the 32 bytes of the face name bring the record to 84.
    if (!Need(f, r, 84))
        return;
    f.Int("height", r.I32(0)).Int("width", r.I32(4)).Int("escapement", r.I32(8));
    f.Int("orientation", r.I32(12)).Int("weight", r.I32(16));
    f.Int("italic", r.U32(20)).Int("underline", r.U32(24)).Int("strikeOut", r.U32(28));
    f.Int("charSet", r.U32(32)).Int("outPrecision", r.U32(36));
    f.Int("clipPrecision", r.U32(40)).Int("quality", r.U32(44));
    f.Int("pitchAndFamily", r.U32(48));
    // The name ends at its first zero byte; a 32-byte name has none.
    size_t end = 52;
    // The limit is tested before the byte is read, so a name that fills all 32 bytes stops at 84
    // without reading beyond it.
    while (end < 84 && r.bytes[end] != 0)
        ++end;
    f.Add("faceName", Value::Text(r.Slice(52, end)));
}

// Serves both the graphic and the text attribute calls, which share these codes. A code without a
// layout is shown as raw bytes, so nothing is lost.
void AttributeFields(Fields &f, uint32_t code, const View &r) {
    switch (code) {
    case GA_FONT: FontFields(f, r); return;
    case GA_PEN:
        if (!Need(f, r, 16))
            return;
        f.Add("style", PenStyle(r.U32(0))).Int("widthX", r.I32(4)).Int("widthY", r.I32(8));
        f.Add("colour", Value::Colour(r.U32(12)));
        return;
    case GA_BRUSH:
        if (Need(f, r, 12))
            BrushFields(f, r, 0);
        return;
    case GA_FILLMODE:
        if (Need(f, r, 4))
            f.Int("value", r.I32(0));
        return;
    case GA_TEXTCOLOR:
    case GA_BKCOLOR:
        if (Need(f, r, 4))
            f.Add("colour", Value::Colour(r.U32(0)));
        return;
    case GA_BKMODE:
        if (Need(f, r, 4))
            f.Add("mode", BkMode(r.U32(0)));
        return;
    case GA_TEXTCLIP:
        if (Need(f, r, 4))
            f.Int("clip", r.U32(0));
        return;
    case GA_RELABS:
        if (Need(f, r, 4))
            f.Int("mode", r.U32(0));
        return;
    case GA_FRAMEALIGN:
        if (Need(f, r, 4))
            f.Add("alignment", FrameAlign(r.U32(0)));
        return;
    case GA_TRANSFORMS:
        if (!Need(f, r, 4))
            return;
        f.Int("count", r.U32(0));
        // The list holds all three slots whatever the count says; an entry
        // can stand in a slot past the count (the mapping-mode slot 2 with a
        // count of 1, an origin in slot 0 with a count of 0).
        for (size_t at = 4; at + 40 <= sizeof(TransformList) && r.Has(at + 40); at += 40)
            TransformSlot(f, r, at);
        return;
    default: RawRecord(f, r); return;
    }
}

// The number of points comes from the record's length; the count announced by GO_POLYSTART arrives
// in another call and is not used here. An empty record gives an empty list.
void Points(Fields &f, const View &r) {
    std::vector<Value> points;
    for (size_t at = 0; at + 8 <= r.bytes.size(); at += 8)
        points.push_back(Value::Point(r.I32(at), r.I32(at + 4)));
    f.Add("points", Value::List(std::move(points)));
    // Rounding down to a multiple of 8 finds where the odd bytes start: 20 bytes give two points,
    // then a rest of 4 bytes from offset 16.
    if (r.bytes.size() % 8 != 0)
        f.Add("rest", Value::Bytes(r.Slice(r.bytes.size() / 8 * 8, r.bytes.size())));
}

void GraphicFields(Fields &f, uint32_t code, const View &r) {
    switch (code) {
    case GO_MOVETO:
    case GO_LINETO:
        if (Need(f, r, 8))
            f.Int("x", r.I32(0)).Int("y", r.I32(4));
        return;
    case GO_POLYSTART:
        if (Need(f, r, 8))
            f.Add("kind", PolyKind(r.I32(0))).Int("count", r.I32(4));
        return;
    case GO_POINTS: Points(f, r); return;
    case GO_POLYEND:
    case GO_GROUPEND:
    case GO_MEMBEREND:
        // Nothing is expected with these codes, so an empty record adds no field and a record that
        // does hold bytes is shown whole.
        if (!r.bytes.empty())
            RawRecord(f, r);
        return;
    case GO_GROUPSTART:
        if (!Need(f, r, 24))
            return;
        // The record carries its own size, which is worth a field only when it is not 24.
        f.Unless("recordSize", r.U32(0), 24);
        Rect(f, r, 4);
        f.Unless("reserved", r.U32(20), 0);
        return;
    case GO_GROUPTRAILER:
        if (Need(f, r, 4))
            f.Int("value", r.U32(0));
        return;
    case GO_RECTANGLE:
    case GO_ELLIPSE:
        if (Need(f, r, 16))
            Rect(f, r, 0);
        return;
    case GO_ROUNDRECT:
        if (!Need(f, r, 24))
            return;
        // The rectangle takes the first 16 bytes, so the fields after it start at 16. Arc, pie and
        // chord below are laid out the same way.
        Rect(f, r, 0);
        f.Int("cornerWidth", r.I32(16)).Int("cornerHeight", r.I32(20));
        return;
    case GO_ARC:
    case GO_PIE:
    case GO_CHORD:
        if (!Need(f, r, 32))
            return;
        Rect(f, r, 0);
        f.Int("startX", r.I32(16)).Int("startY", r.I32(20));
        f.Int("endX", r.I32(24)).Int("endY", r.I32(28));
        return;
    case GO_PIXEL:
    case GO_FLOODFILL:
        if (!Need(f, r, 12))
            return;
        f.Int("x", r.I32(0)).Int("y", r.I32(4)).Add("colour", Value::Colour(r.U32(8)));
        return;
    default: RawRecord(f, r); return;
    }
}

void TextFields(Fields &f, uint32_t code, const View &r) {
    switch (code) {
    case GO_TEXT:
        if (!Need(f, r, 16))
            return;
        // The count is shown as sent while the text runs to the end of the record, so a mismatch
        // between the two can be seen in the trace.
        f.Int("x", r.I32(0)).Int("y", r.I32(4)).Add("alignment", TextAlignment(r.I32(8)));
        f.Int("count", r.I32(12)).Add("text", Value::Text(r.Slice(16, r.bytes.size())));
        return;
    case GO_TEXTCP:
        if (!Need(f, r, 8))
            return;
        f.Add("alignment", TextAlignment(r.I32(0))).Int("count", r.I32(4));
        f.Add("text", Value::Text(r.Slice(8, r.bytes.size())));
        return;
    case GO_FRAMESTART:
        if (!Need(f, r, 36))
            return;
        // The four leading words are shown by position only, as word0 to word3, and as signed
        // numbers.
        for (size_t i = 0; i < 4; ++i)
            f.Int("word" + std::to_string(i), r.I32(i * 4));
        f.Unless("reserved", r.U32(16), 0);
        if (!r.Zero(20, 36))
            f.Add("spare", Value::Bytes(r.Slice(20, 36)));
        return;
    case GO_FRAMETEXT:
        if (!Need(f, r, 2))
            return;
        // The count is only two bytes here and signed: 0xFFFF shows as -1. The text follows at
        // once, at offset 2.
        f.Int("count", static_cast<int16_t>(r.U16(0)));
        f.Add("text", Value::Text(r.Slice(2, r.bytes.size())));
        return;
    case GO_FRAMEEND:
    case GO_FRAMETEXTEND:
        if (!r.bytes.empty())
            RawRecord(f, r);
        return;
    default: RawRecord(f, r); return;
    }
}

// The constant fields of the two embedded-bitmap records, by byte offset.
struct Constant {
    // Must be a multiple of 4, because Deviations steps through the record in 32-bit fields and
    // compares offsets for equality.
    size_t offset;
    uint32_t value;
};
constexpr Constant kPictureConstants[] = {{8, 1}, {56, 1}, {76, 1}, {116, 1}, {128, 2}};
constexpr Constant kPlacementConstants[] = {{0, 1}, {4, 2}, {72, 1}, {176, 1}};

// Every 32-bit field outside the named ones that differs from its constant.
template <size_t N>
void Deviations(Fields &f, const View &r, size_t end, const Constant (&constants)[N],
                std::initializer_list<size_t> named) {
    // The caller must have checked that the record reaches end. Fields in named are skipped
    // because the caller shows them itself, whatever their value.
    for (size_t at = 0; at + 4 <= end; at += 4) {
        bool skip = false;
        for (size_t n : named)
            skip = skip || n == at;
        if (skip)
            continue;
        // A field missing from the table is expected to be zero. With kPictureConstants, a 0 at
        // offset 56 is reported as field56=0, while a 0 at offset 60 is silent.
        uint32_t expected = 0;
        for (const Constant &c : constants)
            if (c.offset == at)
                expected = c.value;
        if (r.U32(at) != expected)
            f.Int("field" + std::to_string(at), r.U32(at));
    }
}

void EmbeddedPictureFields(Fields &f, const View &r) {
    if (!Need(f, r, 144))
        return;
    f.Int("length", r.U32(0)).Int("fileType", r.U32(12));
    // The height comes before the width in the record, here and in the destination size, but the
    // trace puts the width first.
    f.Int("bitmapWidth", r.U32(20)).Int("bitmapHeight", r.U32(16));
    f.Int("destWidth", r.U32(44)).Int("destHeight", r.U32(40));
    // Stops at 132 because the last 12 bytes are treated as plain bytes and shown below as one
    // run. A field newly shown above needs its offset in this list, or a nonzero one would appear
    // twice.
    Deviations(f, r, 132, kPictureConstants, {0, 12, 16, 20, 40, 44});
    if (!r.Zero(132, 144))
        f.Add("hostData", Value::Bytes(r.Slice(132, 144)));
}

void PlacementFields(Fields &f, const View &r) {
    if (!Need(f, r, 188))
        return;
    f.Int("x", r.I32(8)).Int("y", r.I32(12));
    f.Int("width", r.U32(76)).Int("height", r.U32(80));
    Deviations(f, r, 188, kPlacementConstants, {8, 12, 76, 80});
}

// ------------------------------------------------------------------
// The extension routines' records (wmfslice.h, "Extended reporting").

Value RectObject(const View &r, size_t at) {
    // A list of its own, so that the four edges end up nested under one name instead of among the
    // fields of the record.
    Fields rect;
    Rect(rect, r, at);
    return Value::Object(std::move(rect.list));
}

Value FunctionValue(uint32_t function) {
    // Only the lookup is cut to 16 bits; the number shown keeps all 32, so stray high bits remain
    // visible.
    return Value::Enum(function, FunctionName(static_cast<uint16_t>(function)));
}

// The modes count from 1, so 1 is black, 13 is copypen and 16 is white; 0 has no name.
Value BinaryRasterOp(uint32_t v) {
    return Value::Enum(v, Pick(v,
                               {"black", "notmergepen", "masknotpen", "notcopypen", "maskpennot",
                                "not", "xorpen", "notmaskpen", "maskpen", "notxorpen", "nop",
                                "mergenotpen", "copypen", "mergepennot", "mergepen", "white"},
                               1));
}

constexpr struct {
    // Compared as a full 32-bit value, so a code that differs from an entry only in its low word
    // gets no name.
    uint32_t rop;
    const char *name;
} kTernaryRasterOps[] = {
    {0x00CC0020, "SRCCOPY"},     {0x00EE0086, "SRCPAINT"},  {0x008800C6, "SRCAND"},
    {0x00660046, "SRCINVERT"},   {0x00440328, "SRCERASE"},  {0x00330008, "NOTSRCCOPY"},
    {0x001100A6, "NOTSRCERASE"}, {0x00C000CA, "MERGECOPY"}, {0x00BB0226, "MERGEPAINT"},
    {0x00F00021, "PATCOPY"},     {0x00FB0A09, "PATPAINT"},  {0x005A0049, "PATINVERT"},
    {0x00550009, "DSTINVERT"},   {0x00000042, "BLACKNESS"}, {0x00FF0062, "WHITENESS"},
};

Value TernaryRasterOp(uint32_t v) {
    for (const auto &known : kTernaryRasterOps)
        if (known.rop == v)
            return Value::Hex(v, known.name);
    return Value::Hex(v);
}

Value RegionFlags(uint32_t v) {
    return Flags(v, {{EXT_REGION_LAST, "last"}, {EXT_REGION_UNREADABLE, "unreadable"}});
}

// Items of itemBytes from the offset to the end of the record, and whatever
// bytes are left after the last whole one.
template <typename Item>
void Items(Fields &f, const View &r, size_t from, size_t itemBytes, const std::string &name,
           Item item) {
    std::vector<Value> items;
    // Declared outside the loop because its final value marks where the leftover bytes begin. The
    // callback gets an offset and can read itemBytes from there without a check.
    size_t at = from;
    for (; at + itemBytes <= r.bytes.size(); at += itemBytes)
        items.push_back(item(at));
    f.Add(name, Value::List(std::move(items)));
    if (at < r.bytes.size())
        f.Add("rest", Value::Bytes(r.Slice(at, r.bytes.size())));
}

void RegionPartFields(Fields &f, const View &r) {
    if (!Need(f, r, sizeof(ExtRegionPart)))
        return;
    Rect(f, r, 0);
    // The count is the one the record states; the rectangles listed below are as many as its
    // length holds, so the two can differ in the trace.
    f.Int("count", r.U32(16)).Add("flags", RegionFlags(r.U32(20)));
    Items(f, r, sizeof(ExtRegionPart), sizeof(RectRecord), "rects",
          [&r](size_t at) { return RectObject(r, at); });
}

void PointFields(Fields &f, const View &r) {
    if (Need(f, r, sizeof(PointRecord)))
        f.Int("x", r.I32(0)).Int("y", r.I32(4));
}

void ClipFields(Fields &f, uint32_t code, const View &r) {
    switch (code) {
    case XC_INTERSECT_RECT:
    case XC_EXCLUDE_RECT:
        if (Need(f, r, sizeof(RectRecord)))
            Rect(f, r, 0);
        return;
    case XC_OFFSET: PointFields(f, r); return;
    case XC_SELECT_REGION:
        if (!Need(f, r, sizeof(ExtSelectRegionRecord)))
            return;
        f.Add("function", FunctionValue(r.U32(0))).Int("slot", r.U32(4));
        f.Int("hasRegion", r.U32(8));
        return;
    case EXT_REGION_PART: RegionPartFields(f, r); return;
    default: RawRecord(f, r); return;
    }
}

void SavedStateFields(Fields &f, uint32_t code, const View &r) {
    if (code == XS_RESTORE) {
        if (Need(f, r, 4))
            f.Int("level", r.I32(0));
    } else if (code != XS_SAVE || !r.bytes.empty()) {
        // Reached by an unknown code, and by XS_SAVE with a record that is not empty. A plain save
        // adds no field at all.
        RawRecord(f, r);
    }
}

void RasterOpFields(Fields &f, uint32_t code, const View &r) {
    if (code == XR_ROP2) {
        if (Need(f, r, 4))
            f.Add("mode", BinaryRasterOp(r.U32(0)));
    } else if (code == XR_ROP3) {
        if (Need(f, r, sizeof(ExtRasterOpRecord)))
            f.Add("function", FunctionValue(r.U32(0))).Add("rop", TernaryRasterOp(r.U32(4)));
    } else {
        RawRecord(f, r);
    }
}

void BitmapFields(Fields &f, uint32_t code, const View &r, const DecodeContext &context) {
    if (code == XB_PATTERN_BLT) {
        if (!Need(f, r, sizeof(ExtBlitRecord)))
            return;
        f.Add("function", FunctionValue(r.U32(0))).Add("rop", TernaryRasterOp(r.U32(4)));
        f.Add("destination", RectObject(r, 8));
    } else if (code == XB_DEVICE_BITMAP) {
        if (!Need(f, r, sizeof(ExtDeviceBitmapRecord)))
            return;
        f.Add("function", FunctionValue(r.U32(0))).Add("rop", TernaryRasterOp(r.U32(4)));
        f.Add("destination", RectObject(r, 8)).Add("source", RectObject(r, 24));
        f.Int("width", r.I32(40)).Int("height", r.I32(44)).Int("widthBytes", r.I32(48));
        f.Int("planes", r.U32(52)).Int("bitsPixel", r.U32(56));
        f.Int("bitsPosition", r.U32(60)).Int("bitsLength", r.U32(64));
        // An origin of 0 means there is no offset to add. The sum is made in 64 bits, so a
        // position near the top of the 32-bit range cannot wrap: position 100 with origin 22 gives
        // 122.
        if (context.origin != 0)
            f.Int("fileOffset", int64_t{r.U32(60)} + context.origin);
    } else if (code == XB_BITMAP_SOURCE) {
        if (!Need(f, r, sizeof(ExtBitmapSourceRecord)))
            return;
        f.Add("function", FunctionValue(r.U32(0))).Add("source", RectObject(r, 4));
        f.Int("startScan", r.U32(20)).Int("scanCount", r.U32(24));
    } else {
        RawRecord(f, r);
    }
}

// A META_EXTTEXTOUT's options word.
Value TextOptions(uint32_t v) {
    return Flags(v, {{2, "opaque"}, {4, "clipped"}, {ETO_PDY, "pdy"}});
}

void ExtTextFields(Fields &f, uint32_t code, const View &r) {
    if (code == XT_CHAR_WIDTHS) {
        if (!Need(f, r, sizeof(ExtCharWidthsHeader)))
            return;
        // Also settles the size of the items that follow, 8 bytes with ETO_PDY and 4 without, so
        // reading it wrongly would split the whole list wrongly.
        const uint32_t options = r.U32(8);
        f.Int("first", r.U32(0)).Int("count", r.U32(4)).Add("options", TextOptions(options));
        // With ETO_PDY an x and a y advance per character.
        if (options & ETO_PDY)
            Items(f, r, sizeof(ExtCharWidthsHeader), 8, "advances",
                  [&r](size_t at) { return Value::Point(r.I32(at), r.I32(at + 4)); });
        else
            Items(f, r, sizeof(ExtCharWidthsHeader), 4, "widths",
                  [&r](size_t at) { return Value::Int(r.I32(at)); });
    } else if (code == XT_JUSTIFICATION) {
        if (Need(f, r, sizeof(ExtJustificationRecord)))
            f.Int("breakExtra", r.I32(0)).Int("breakCount", r.I32(4));
    } else {
        RawRecord(f, r);
    }
}

void MappingFields(Fields &f, uint32_t code, const View &r) {
    switch (code) {
    case XM_VIEWPORT_ORG:
    case XM_VIEWPORT_EXT:
    case XM_OFFSET_WINDOW_ORG:
    case XM_OFFSET_VIEWPORT_ORG: PointFields(f, r); return;
    case XM_SCALE_WINDOW_EXT:
    case XM_SCALE_VIEWPORT_EXT:
        if (!Need(f, r, sizeof(ExtScaleRecord)))
            return;
        f.Int("xNum", r.I32(0)).Int("xDenom", r.I32(4));
        f.Int("yNum", r.I32(8)).Int("yDenom", r.I32(12));
        return;
    default: RawRecord(f, r); return;
    }
}

void FillFields(Fields &f, uint32_t code, const View &r) {
    switch (code) {
    case EXT_REGION_PART: RegionPartFields(f, r); return;
    case XF_FILL_REGION:
    case XF_PAINT_REGION:
    case XF_FRAME_REGION:
    case XF_INVERT_REGION: {
        if (!Need(f, r, sizeof(ExtRegionFillRecord)))
            return;
        f.Int("regionSlot", r.U32(0)).Int("hasRegion", r.U32(4));
        // Paint and invert name no brush of their own.
        const bool ownBrush = code == XF_FILL_REGION || code == XF_FRAME_REGION;
        // For the other two codes 0xFFFFFFFF is the expected slot, so only another value is worth
        // showing.
        if (ownBrush)
            f.Int("brushSlot", r.U32(8));
        else
            f.Unless("brushSlot", r.U32(8), 0xFFFFFFFF);
        // Theirs is all zero: the host's current brush, or none.
        if (ownBrush || !r.Zero(12, 24)) {
            // The brush gets a list of its own because its style and colour would otherwise stand
            // among the region's fields. The length check above covers the reads from 12 to 24.
            Fields brush;
            BrushFields(brush, r, 12);
            f.Add("brush", Value::Object(std::move(brush.list)));
        }
        // Only framing uses the two sizes; with the other codes they show up only when they are
        // not zero.
        if (code == XF_FRAME_REGION)
            f.Int("frameWidth", r.I32(24)).Int("frameHeight", r.I32(28));
        else
            f.Unless("frameWidth", r.I32(24), 0).Unless("frameHeight", r.I32(28), 0);
        return;
    }
    case XF_EXT_FLOOD_FILL:
        if (!Need(f, r, sizeof(ExtFloodFillRecord)))
            return;
        f.Int("x", r.I32(0)).Int("y", r.I32(4)).Add("colour", Value::Colour(r.U32(8)));
        // Counts from 0, so 0 is border and 1 is surface; higher values print as bare numbers.
        f.Add("mode", Value::Enum(r.U32(12), Pick(r.U32(12), {"border", "surface"})));
        return;
    default: RawRecord(f, r); return;
    }
}

// The id has to be settled before the code, since a code belongs to its routine; EXT_REGION_PART,
// for one, is accepted under both clip and fill. The context matters only to the bitmap records.
void ExtensionFields(Fields &f, int id, uint32_t code, const View &r,
                     const DecodeContext &context) {
    switch (id) {
    case RTN_EXT_CLIP: ClipFields(f, code, r); return;
    case RTN_EXT_SAVED_STATE: SavedStateFields(f, code, r); return;
    case RTN_EXT_RASTER_OP: RasterOpFields(f, code, r); return;
    case RTN_EXT_BITMAP: BitmapFields(f, code, r, context); return;
    case RTN_EXT_TEXT: ExtTextFields(f, code, r); return;
    case RTN_EXT_MAPPING: MappingFields(f, code, r); return;
    case RTN_EXT_FILL: FillFields(f, code, r); return;
    default: RawRecord(f, r); return;
    }
}

// A missing argument reads as 0, so a call with fewer arguments than its layout names decodes
// without a fault, but looks the same as one that sent zeros.
uint32_t Arg(const HostCall &call, size_t i) { return i < call.args.size() ? call.args[i] : 0; }

} // namespace

// Never refuses a call: unknown ids, unknown codes and short records end up as numbered arguments
// or raw bytes. The result holds its own strings and arguments, while the View inside refers to
// call.record.
DecodedCall Decode(const HostCall &call, const DecodeContext &context) {
    DecodedCall out;
    out.id = call.id;
    out.routine = RoutineName(call.id);
    out.args = call.args;
    Fields f;
    const View r{call.record};
    switch (call.id) {
    case RTN_NOTIFY_BREAK:
        // Marks the code as present, which makes the lookup after the switch run and TraceLine
        // print the name.
        out.coded = true;
        out.code = Arg(call, 0);
        f.Unless("second", Arg(call, 1), 0);
        break;
    case RTN_START_SECTION:
        f.Int("kind", Arg(call, 0));
        f.Unless("arg2", Arg(call, 1), 0).Unless("arg3", Arg(call, 2), 0);
        break;
    case RTN_START_PALETTE:
    case RTN_END_PALETTE: break;
    case RTN_PALETTE_ENTRY:
        // Each component is an 8-bit value in a 32-bit place.
        f.Int("red", Arg(call, 0) & 0xFF).Int("green", Arg(call, 1) & 0xFF);
        f.Int("blue", Arg(call, 2) & 0xFF);
        break;
    case RTN_SET_PICTURE_HEADER: PictureHeaderFields(f, r); break;
    case RTN_DRAW_GRAPHIC_OBJECT:
    case RTN_SET_GRAPHIC_ATTRIBUTE:
    case RTN_DRAW_TEXT_OBJECT:
    case RTN_SET_TEXT_ATTRIBUTE:
    case RTN_EXT_CLIP:
    case RTN_EXT_SAVED_STATE:
    case RTN_EXT_RASTER_OP:
    case RTN_EXT_BITMAP:
    case RTN_EXT_TEXT:
    case RTN_EXT_MAPPING:
    case RTN_EXT_FILL: {
        // Both flags must be set with the values below, since TraceLine goes by the flags, not by
        // whether code or size is zero.
        out.coded = out.sized = true;
        out.code = call.code() & 0xFFFF;
        out.size = call.size() & 0xFFFF;
        if (!call.hasRecord) {
            // Without a record only a nonzero size is remarkable, and shows as record=0(null).
            // Leaving here keeps the layouts from reporting the absent record as a short one.
            if (out.size != 0)
                f.Add("record", Value::Enum(0, "null"));
            break;
        }
        if (call.id == RTN_DRAW_GRAPHIC_OBJECT)
            GraphicFields(f, out.code, r);
        else if (call.id == RTN_DRAW_TEXT_OBJECT)
            TextFields(f, out.code, r);
        else if (call.id == RTN_SET_GRAPHIC_ATTRIBUTE || call.id == RTN_SET_TEXT_ATTRIBUTE)
            AttributeFields(f, out.code, r);
        else
            ExtensionFields(f, call.id, out.code, r, context);
        break;
    }
    case RTN_DESCRIBE_EMBEDDED_PICTURE: EmbeddedPictureFields(f, r); break;
    case RTN_BEGIN_EMBEDDED_OBJECT:
        f.Add("kind", Value::Hex(Arg(call, 0))).Int("index", Arg(call, 1));
        f.Unless("arg3", Arg(call, 2), 0);
        break;
    case RTN_END_EMBEDDED_OBJECT:
        f.Add("kind", Value::Hex(Arg(call, 0))).Int("index", Arg(call, 1));
        break;
    case RTN_PLACE_EMBEDDED_OBJECT:
        f.Unless("arg1", Arg(call, 0), 0).Int("index", Arg(call, 1));
        PlacementFields(f, r);
        break;
    case RTN_START_EMBEDDED_DATA:
        // Data that is empty or all zero leaves no field, so the line then holds just the
        // routine's name.
        if (!r.Zero(0, r.bytes.size()))
            f.Add("hostData", Value::Bytes(r.Slice(0, r.bytes.size())));
        break;
    case RTN_DECLARE_EMBEDDED_DATA:
        out.coded = out.sized = true;
        out.code = Arg(call, 0);
        out.size = Arg(call, 1) & 0xFFFF;
        // Only under this tag are the last two arguments a position and a length; under other tags
        // they are shown only when not zero.
        if (out.code == TAG_DATARANGE) {
            f.Int("position", Arg(call, 2)).Int("length", Arg(call, 3));
            if (context.origin != 0)
                f.Int("fileOffset", int64_t{Arg(call, 2)} + context.origin);
        } else {
            f.Unless("value1", Arg(call, 2), 0).Unless("value2", Arg(call, 3), 0);
        }
        break;
    default:
        // Numbered from 1, in line with the arg1 to arg3 names used above.
        for (size_t i = 0; i < call.args.size(); ++i)
            f.Int("arg" + std::to_string(i + 1), call.args[i]);
        if (call.hasRecord)
            RawRecord(f, r);
        break;
    }
    // Done after the switch because the name depends on the id and the code together, and several
    // cases set the code.
    if (out.coded)
        out.codeName = CodeName(call.id, out.code);
    out.fields = std::move(f.list);
    return out;
}

// Makes text fit between quotes on one line. Quotes and backslashes get a backslash, and bytes
// outside printable ASCII become \x and two digits: a newline gives \x0A. As a real backslash is
// always doubled, the original bytes can be told from the result.
std::string EscapeText(const std::string &bytes) {
    std::string out;
    out.reserve(bytes.size() + 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

namespace {

std::string HexBytes(const std::string &bytes) {
    std::string out;
    char hex[4];
    for (const char ch : bytes) {
        // Without the cast a byte such as 0xE9 could be a negative char, widen to FFFFFFE9 and be
        // cut to FFF by the small buffer.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(ch));
        out += hex;
    }
    return out;
}

void AppendFields(std::string &out, const std::vector<Field> &fields) {
    for (const Field &field : fields) {
        // No space goes at the very start or straight after an opening brace, so the same loop
        // serves both a whole line and a nested object.
        if (!out.empty() && out.back() != '{')
            out += ' ';
        out += field.name;
        out += '=';
        out += TraceValue(field.value);
    }
}

} // namespace

// Calls itself for list items and, through AppendFields, for the fields of an object, so nested
// values such as a brush print in place.
std::string TraceValue(const Value &value) {
    char text[48];
    switch (value.kind) {
    case Value::Kind::Int: return std::to_string(value.number);
    case Value::Kind::Hex:
        std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(value.number));
        return value.name.empty() ? std::string(text) : text + ("(" + value.name + ")");
    case Value::Kind::Enum:
        if (value.name.empty())
            return std::to_string(value.number);
        return std::to_string(value.number) + "(" + value.name + ")";
    case Value::Kind::Colour: {
        const auto v = static_cast<uint32_t>(value.number);
        // Tested first, because such a value holds an index and its bytes would make no sense as
        // red, green and blue.
        if (COLOR_IS_PALETTE_INDEX(v))
            return "palette[" + std::to_string(COLOR_PALETTE_INDEX(v)) + "]";
        // Red is the lowest byte, so the bytes are turned round for print: 0x00332211 becomes
        // #112233.
        std::snprintf(text, sizeof text, "#%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF,
                      (v >> 16) & 0xFF);
        std::string out = text;
        // The top byte is not part of the colour and is added as a suffix: 2 gives +pal, any other
        // nonzero value its hex digits, and zero nothing.
        if ((v >> 24) == 0x02)
            out += "+pal";
        else if ((v >> 24) != 0) {
            std::snprintf(text, sizeof text, "+flags=0x%02X", v >> 24);
            out += text;
        }
        return out;
    }
    case Value::Kind::Ratio:
        return std::to_string(value.number) + "/" + std::to_string(value.second);
    case Value::Kind::Point:
        return "(" + std::to_string(value.number) + "," + std::to_string(value.second) + ")";
    case Value::Kind::Text: return "\"" + EscapeText(value.bytes) + "\"";
    case Value::Kind::Bytes: return HexBytes(value.bytes);
    case Value::Kind::List: {
        std::string out = "[";
        for (size_t i = 0; i < value.items.size(); ++i)
            out += (i ? " " : "") + TraceValue(value.items[i]);
        return out + "]";
    }
    case Value::Kind::Object: {
        std::string out = "{";
        AppendFields(out, value.fields);
        return out + "}";
    }
    }
    // Reached only by a kind the switch does not name; such a value prints as empty text.
    return {};
}

// Builds the routine's name, then the code and size if the call has them, then the fields in the
// order Decode added them, with single spaces between.
std::string TraceLine(const DecodedCall &call) {
    std::string out = call.routine;
    if (call.coded)
        out += " " + call.codeName;
    if (call.sized)
        out += " size=" + std::to_string(call.size);
    AppendFields(out, call.fields);
    return out;
}

} // namespace wmfs::host
