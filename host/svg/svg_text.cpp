// Fonts and text: at a point, at the current position, opaque and clipped
// extended text, and formatted text in its frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "svg_host.h"

namespace wmfs::svg {
namespace {

// Advance widths of the printable ASCII letters, in thousandths of an em, of
// the common sans-serif face (the widths of Arial and Helvetica).
constexpr uint16_t kSansWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

bool ContainsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size())
        return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size()) {
            char a = text[i + k];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (a != word[k])
                break;
            ++k;
        }
        if (k == word.size())
            return true;
    }
    return false;
}

enum class Generic { Sans, Serif, Mono, Script, Fancy };

Generic GuessGeneric(uint32_t pitchAndFamily, std::string_view face) {
    switch (pitchAndFamily & 0xF0) {
    case 0x10: return Generic::Serif;
    case 0x20: return Generic::Sans;
    case 0x30: return Generic::Mono;
    case 0x40: return Generic::Script;
    case 0x50: return Generic::Fancy;
    default: break;
    }
    static constexpr std::string_view kMono[] = {"courier", "mono",     "consol",
                                                 "fixed",   "terminal", "typewriter"};
    static constexpr std::string_view kSerif[] = {
        "times",   "roman",  "serif",       "garamond", "georgia", "bookman", "palatino", "century",
        "cambria", "minion", "baskerville", "mincho",   "batang",  "song",    "ming"};
    for (std::string_view w : kMono)
        if (ContainsNoCase(face, w))
            return Generic::Mono;
    if (ContainsNoCase(face, "sans"))
        return Generic::Sans;
    for (std::string_view w : kSerif)
        if (ContainsNoCase(face, w))
            return Generic::Serif;
    if ((pitchAndFamily & 3) == 1)
        return Generic::Mono;
    return Generic::Sans;
}

// Faces a Windows picture names most, with the metric-compatible ones that
// free systems carry.
const char *Companions(std::string_view face) {
    struct Alias {
        std::string_view face;
        const char *companions;
    };
    static constexpr Alias kAliases[] = {
        {"arial", "'Liberation Sans', Arimo"},
        {"helvetica", "'Liberation Sans', Arimo"},
        {"times new roman", "'Liberation Serif', Tinos"},
        {"times", "'Liberation Serif', Tinos"},
        {"courier new", "'Liberation Mono', Cousine"},
        {"courier", "'Liberation Mono', Cousine"},
        {"tahoma", "'DejaVu Sans'"},
        {"verdana", "'DejaVu Sans'"},
        {"ms sans serif", "'Liberation Sans', Arimo"},
        {"ms serif", "'Liberation Serif', Tinos"},
        {"symbol", "'OpenSymbol', 'DejaVu Sans'"},
    };
    for (const Alias &a : kAliases) {
        if (face.size() == a.face.size() && ContainsNoCase(face, a.face))
            return a.companions;
    }
    return nullptr;
}

// The average character width of the faces a picture names most, in ems,
// regular and bold: what a font's width is measured against. Measured once
// from the advance widths of Debian's fonts-liberation 2 and fonts-dejavu
// (hmtx over unitsPerEm), weighting the lowercase letters and the space by
// their frequency in English text, as the older average-width field of a
// face does. That is the figure the Windows faces carry (Arial 904/2048,
// Times New Roman 821/2048), while the Liberation files' own field averages
// every glyph and says 0.58. A name and its metric-compatible ones share a
// figure; no font file is read when drawing, so the SVG is the same anywhere.
struct FaceWidth {
    std::string_view face;
    double regular, bold;
};
constexpr FaceWidth kFaceWidths[] = {
    {"arial", 0.4416, 0.4786},
    {"helvetica", 0.4416, 0.4786},
    {"liberation sans", 0.4416, 0.4786},
    {"arimo", 0.4416, 0.4786},
    {"ms sans serif", 0.4416, 0.4786},
    {"times new roman", 0.4013, 0.4270},
    {"times", 0.4013, 0.4270},
    {"liberation serif", 0.4013, 0.4270},
    {"tinos", 0.4013, 0.4270},
    {"ms serif", 0.4013, 0.4270},
    {"courier new", 0.6001, 0.6001},
    {"courier", 0.6001, 0.6001},
    {"liberation mono", 0.6001, 0.6001},
    {"cousine", 0.6001, 0.6001},
    {"arial narrow", 0.3622, 0.3622},
    {"liberation sans narrow", 0.3622, 0.3622},
    {"dejavu sans", 0.5070, 0.5728},
    {"dejavu sans condensed", 0.4561, 0.5153},
    {"dejavu sans mono", 0.6021, 0.6021},
    {"dejavu serif", 0.5127, 0.5663},
    {"dejavu serif condensed", 0.4612, 0.5094},
};

// 0 when the face is not one of these.
double AverageWidth(std::string_view face, int32_t weight) {
    for (const FaceWidth &f : kFaceWidths) {
        if (face.size() == f.face.size() && ContainsNoCase(face, f.face))
            return weight >= 600 ? f.bold : f.regular;
    }
    return 0;
}

} // namespace

void SvgHost::SelectFont(const FontRecord &font) {
    fontSelected_ = true;
    FontState f;
    // The filter scaled the sizes by the window's horizontal ratio when it
    // selected the font; taking that off gives logical units, which the
    // mapping in force turns into device sizes when the text is drawn.
    const double ratio = std::abs(windowScaleX_) > 0 ? std::abs(windowScaleX_) : 1.0;
    f.height = std::abs(static_cast<double>(font.height)) / ratio;
    f.width = std::abs(static_cast<double>(font.width)) / ratio;
    f.escapement = font.escapement;
    f.weight = font.weight <= 0 ? 400 : std::clamp(font.weight, 1, 1000);
    f.italic = font.italic != 0;
    f.underline = font.underline != 0;
    f.strikeOut = font.strikeOut != 0;
    f.charSet = font.charSet & 0xFF;
    // The face name ends at its zero byte or at the end of its 32-byte field.
    const size_t length = strnlen(font.faceName, sizeof font.faceName);
    f.faceBytes.assign(font.faceName, length);

    // The face name is in the font's own character set, like its text.
    decoder_.Select(f.charSet == 2 ? 0 : f.charSet, "");
    std::string face;
    decoder_.Decode(reinterpret_cast<const uint8_t *>(f.faceBytes.data()), f.faceBytes.size(),
                    face);
    // Keep the family list well-formed CSS inside an XML attribute.
    std::string clean;
    for (char c : face) {
        if (c == '\'' || c == '"' || c == ';' || c == '\\' || c == '<' || c == '>' || c == '&' ||
            c == '{' || c == '}' || c == ',')
            continue;
        clean.push_back(c);
    }
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    const Generic generic = GuessGeneric(font.pitchAndFamily, clean);
    static constexpr const char *kGeneric[] = {"sans-serif", "serif", "monospace", "cursive",
                                               "fantasy"};
    f.family.clear();
    if (!clean.empty()) {
        f.family += '\'';
        f.family += clean;
        f.family += "', ";
        if (const char *more = Companions(clean)) {
            f.family += more;
            f.family += ", ";
        }
    }
    f.family += kGeneric[static_cast<int>(generic)];
    switch (generic) {
    case Generic::Serif:
        f.ascent = 0.891;
        f.descent = 0.216;
        f.advance = 0.92;
        break;
    case Generic::Mono:
        f.ascent = 0.833;
        f.descent = 0.300;
        f.advance = 0; // fixed 0.6 em
        break;
    default: break;
    }
    f.averageWidth = AverageWidth(clean, f.weight);
    font_ = std::move(f);
    decoder_.Select(font_.charSet, clean);
}

double SvgHost::FontSize() const {
    // Height 0 asks for the device's default size.
    if (!fontSelected_ || font_.height == 0)
        return 12 * px_;
    return LengthY(font_.height);
}

double SvgHost::TextWidth(std::string_view utf8, size_t) const {
    double ems = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        char32_t code = b;
        size_t n = 1;
        if (b >= 0xF0) {
            n = 4;
            code = b & 7;
        } else if (b >= 0xE0) {
            n = 3;
            code = b & 15;
        } else if (b >= 0xC0) {
            n = 2;
            code = b & 31;
        }
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<uint8_t>(utf8[i + k]) & 63);
        i += n;
        if (font_.advance == 0) {
            ems += code >= 0x1100 ? 1.0 : 0.6;
        } else if (code >= 0x20 && code < 0x7F) {
            ems += kSansWidths[code - 0x20] / 1000.0 * font_.advance;
        } else if (code >= 0x1100) {
            ems += 1.0; // the wide letters of East Asian scripts
        } else {
            ems += 0.556 * font_.advance;
        }
    }
    return ems;
}

// Holds the text back for the widths that may follow it.
void SvgHost::Text(double x, double y, bool atCurrentPosition, int32_t alignment,
                   const uint8_t *chars, size_t count) {
    // Held back: the widths of extended text follow its text call. Every
    // other call writes it first, so the state it is drawn with is the
    // state in force now.
    FlushText();
    HeldText &t = heldText_;
    t.held = true;
    t.x = x;
    t.y = y;
    t.atCurrentPosition = atCurrentPosition;
    t.alignment = alignment;
    t.bytes.assign(reinterpret_cast<const char *>(chars), count);
    t.widths.clear();
    t.rises.clear();
}

// Writes a held text, with whatever widths came for it.
void SvgHost::FlushText() {
    if (!heldText_.held)
        return;
    heldText_.held = false;
    WriteText(heldText_);
}

// One text: placed by its widths or justification, or as one string.
void SvgHost::WriteText(const HeldText &held) {
    const auto *chars = reinterpret_cast<const uint8_t *>(held.bytes.data());
    const size_t count = held.bytes.size();
    const double x = held.x, y = held.y;
    const bool atCurrentPosition = held.atCurrentPosition;
    const int32_t alignment = held.alignment;
    // Widths place each character; justification places each word.
    const size_t breaks = held.widths.empty() ? JustifiedBreaks(held.bytes) : 0;
    const bool placed = !held.widths.empty() || breaks != 0;
    text_.clear();
    spans_.clear();
    if (placed)
        decoder_.DecodeCharacters(chars, count, text_, spans_);
    else
        decoder_.Decode(chars, count, text_);
    const double size = FontSize();
    const double X = map_.X(x), Y = map_.Y(y);
    // Escapement turns the line counterclockwise as seen on the device;
    // letters stay upright against the mapping's axes.
    const double degrees = fontSelected_ ? font_.escapement / 10.0 : 0;
    const double angle = degrees * std::numbers::pi / 180;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    double drop = 0; // from the reference point down to the baseline
    switch (alignment & 24) {
    case 24: break;
    case 8: drop = -font_.descent * size; break;
    default: drop = font_.ascent * size; break;
    }
    const double bx = X + sinA * drop, by = Y + cosA * drop;

    // A width for the font asks for narrower or wider letters than the face's
    // own average; a face that is not known is taken by its generic family.
    double stretch = 1;
    if (fontSelected_ && font_.width > 0 && size > 0) {
        double average = font_.averageWidth;
        if (average == 0)
            average = font_.advance == 0 ? 0.6 : 0.45 * font_.advance;
        stretch = std::clamp(LengthX(font_.width) / (size * average), 0.2, 5.0);
        if (std::abs(stretch - 1) < 0.05)
            stretch = 1;
    }
    // Widths, where they came, replace the spacing.
    double spacing = 0, width = 0;
    rise_ = 0;
    if (!held.widths.empty()) {
        width = PlaceCharacters(held, size * stretch);
    } else {
        spacing = LengthX(charExtra_);
        if (breaks != 0)
            width = JustifyWords(held, size * stretch, spacing,
                                 LengthX(double(raster_.breakExtra) / raster_.breakCount));
        else
            width = TextWidth(text_, count) * size * stretch + spacing * static_cast<double>(count);
    }
    const char *anchor = nullptr;
    double startShift = 0;
    switch (alignment & 6) {
    case 2:
        anchor = "end";
        startShift = -width;
        break;
    case 6:
        anchor = "middle";
        startShift = -width / 2;
        break;
    default: break;
    }
    // Placed characters carry their own positions: the shift is theirs.
    if (placed)
        anchor = nullptr;

    // A clipped text is clipped whole, its letters and the cell behind them,
    // in a group of its own: a clip path on an element with a transform would
    // be moved by that transform.
    const bool rect = textRectReady_;
    const bool clip = rect && textClip_ && !text_.empty();
    if (clip) {
        const uint64_t clipId = ++nextId_;
        out_.Raw("<clipPath id=\"c").Int(static_cast<int64_t>(clipId)).Raw("\"><rect");
        out_.Attr("x").Num(textRect_[0]).Char('"').Attr("y").Num(textRect_[1]).Char('"');
        out_.Attr("width").Num(textRect_[2] - textRect_[0]).Char('"');
        out_.Attr("height").Num(textRect_[3] - textRect_[1]).Raw("\"/></clipPath>\n");
        out_.Raw("<g clip-path=\"url(#c").Int(static_cast<int64_t>(clipId)).Raw(")\">\n");
    }
    // The cell behind the letters, in the background colour, when the text
    // is opaque. For an opaque rectangle that was filled already, only a
    // mode that was opaque before asks for the cell as well.
    const bool opaque = rect && textRectOpaque_ ? bkModeBefore_ == 2 : bkMode_ == 2;
    if (opaque && width > 0 && !text_.empty()) {
        out_.Raw("<rect").Attr("x").Num(bx + startShift).Char('"');
        out_.Attr("y").Num(by - font_.ascent * size).Char('"');
        out_.Attr("width").Num(width).Char('"');
        out_.Attr("height").Num((font_.ascent + font_.descent) * size).Char('"');
        out_.Attr("fill").Colour(bkColour_).Char('"');
        if (degrees != 0)
            out_.Attr("transform")
                .Raw("rotate(")
                .Num(-degrees)
                .Char(' ')
                .Num(bx)
                .Char(' ')
                .Num(by)
                .Raw(")\"");
        EndElement();
    }
    textRectReady_ = false;

    if (!text_.empty()) {
        out_.Raw("<text");
        if (stretch != 1) {
            out_.Raw(" x=\"0\" y=\"0\"")
                .Attr("transform")
                .Raw("translate(")
                .Num(bx)
                .Char(' ')
                .Num(by)
                .Char(')');
            if (degrees != 0)
                out_.Raw(" rotate(").Fixed(-degrees, 2).Char(')');
            out_.Raw(" scale(").Fixed(stretch, 4).Raw(" 1)\"");
        } else {
            out_.Attr("x").Num(bx).Char('"').Attr("y").Num(by).Char('"');
            if (degrees != 0)
                out_.Attr("transform")
                    .Raw("rotate(")
                    .Fixed(-degrees, 2)
                    .Char(' ')
                    .Num(bx)
                    .Char(' ')
                    .Num(by)
                    .Raw(")\"");
        }
        WriteFont(size);
        if (anchor != nullptr)
            out_.Attr("text-anchor").Raw(anchor).Char('"');
        if (spacing != 0)
            out_.Attr("letter-spacing").Num(spacing / stretch).Char('"');
        out_.Attr("fill").Colour(textColour_).Raw("\" xml:space=\"preserve\">");
        if (placed) {
            // In the text's own frame: from the reference point, or from the
            // origin of a stretched text.
            const double originX = stretch != 1 ? 0 : bx, originY = stretch != 1 ? 0 : by;
            WriteCharacters(originX + startShift / stretch, originY, stretch);
        } else {
            out_.Escaped(text_);
        }
        out_.Raw("</text>\n");
        ++result.elements;
    }
    if (clip)
        out_.Raw("</g>\n");

    if (atCurrentPosition) {
        // The current position moves past the letters, along the line.
        const double advance = (alignment & 6) == 6 ? 0 : (alignment & 6) == 2 ? -width : width;
        if (map_.ax != 0)
            cpX_ += cosA * advance / map_.ax;
        if (map_.ay != 0)
            cpY_ += (-sinA * advance + rise_) / map_.ay;
    }
}

// Each character's offset on its line from the widths of its bytes.
double SvgHost::PlaceCharacters(const HeldText &text, double em) {
    // Each character stands where the widths of the bytes before it lead;
    // a double-byte character advances by the widths of both its bytes.
    // Bytes past the widths sent advance by the face's own estimate.
    const std::vector<int32_t> &widths = text.widths;
    const std::vector<int32_t> &rises = text.rises;
    offsets_.assign(spans_.size(), 0);
    rises_.assign(spans_.size(), 0);
    double at = 0, rise = 0;
    size_t k = 0;
    for (size_t i = 0; i < text.bytes.size();) {
        if (k < spans_.size() && spans_[k].first == i) {
            const TextDecoder::Span &span = spans_[k];
            offsets_[k] = at;
            rises_[k] = rise;
            if (i + span.count <= widths.size()) {
                for (size_t j = i; j < i + span.count; ++j)
                    at += LengthX(widths[j]);
                // A y advance moves the next character up the font's
                // vertical, against the logical y axis.
                for (size_t j = i; j < i + span.count && j < rises.size(); ++j)
                    rise -= rises[j] * std::abs(map_.ay);
            } else {
                const std::string_view glyph(text_.data() + span.textBegin,
                                             span.textEnd - span.textBegin);
                at += TextWidth(glyph, 1) * em;
            }
            i += span.count;
            ++k;
            continue;
        }
        // A control character is not drawn, but its width still counts.
        if (i < widths.size())
            at += LengthX(widths[i]);
        if (i < rises.size())
            rise -= rises[i] * std::abs(map_.ay);
        ++i;
    }
    rise_ = rise;
    return at;
}

// A positioned <tspan> for each placed character or word.
void SvgHost::WriteCharacters(double x, double y, double stretch) {
    // One positioned span a character: every renderer applies a span's own
    // x, not all apply a list of them.
    const bool decorated = fontSelected_ && (font_.underline || font_.strikeOut);
    for (size_t k = 0; k < spans_.size(); ++k) {
        const std::string_view glyph(text_.data() + spans_[k].textBegin,
                                     spans_[k].textEnd - spans_[k].textBegin);
        // A space shows nothing unless a line runs through it.
        if (glyph == " " && !decorated)
            continue;
        out_.Raw("<tspan").Attr("x").Num(x + offsets_[k] / stretch).Char('"');
        out_.Attr("y").Num(k < rises_.size() ? y + rises_[k] : y).Raw("\">");
        out_.Escaped(glyph);
        out_.Raw("</tspan>");
    }
}

// Each word's offset, widened by the break extra at every space.
double SvgHost::JustifyWords(const HeldText &text, double em, double spacing, double extra) {
    // Each word where the face's estimate and the break extra put it: not
    // every renderer applies word spacing. Letters within a word are laid
    // out by the renderer.
    std::vector<TextDecoder::Span> words;
    offsets_.clear();
    rises_.clear();
    double at = 0;
    bool inWord = false;
    for (const TextDecoder::Span &span : spans_) {
        const std::string_view glyph(text_.data() + span.textBegin, span.textEnd - span.textBegin);
        at += spacing;
        if (text.bytes[span.first] == ' ') {
            at += TextWidth(glyph, 1) * em + extra;
            inWord = false;
            continue;
        }
        if (!inWord) {
            words.push_back(span);
            offsets_.push_back(at - spacing);
            inWord = true;
        } else {
            words.back().textEnd = span.textEnd;
        }
        at += TextWidth(glyph, 1) * em;
    }
    spans_ = std::move(words);
    return at;
}

// The spaces that the justification in force widens.
size_t SvgHost::JustifiedBreaks(std::string_view bytes) const {
    // The break extra is shared among breakCount break characters, each of
    // which gets its part wherever it stands; the break character of the
    // faces pictures use is the space.
    if (raster_.breakCount <= 0 || raster_.breakExtra == 0)
        return 0;
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), ' '));
}

void SvgHost::WriteFont(double size) {
    out_.Attr("font-size").Num(size).Char('"');
    out_.Attr("font-family").Escaped(fontSelected_ ? font_.family : "sans-serif").Char('"');
    if (!fontSelected_)
        return;
    if (font_.weight != 400)
        out_.Attr("font-weight").Int(font_.weight).Char('"');
    if (font_.italic)
        out_.Raw(" font-style=\"italic\"");
    if (font_.underline || font_.strikeOut) {
        out_.Attr("text-decoration");
        if (font_.underline)
            out_.Raw("underline");
        if (font_.strikeOut)
            out_.Raw(font_.underline ? " line-through" : "line-through");
        out_.Char('"');
    }
}

void SvgHost::FrameText(const uint8_t *chars, size_t count) {
    // The frame's rectangle, taken as left, top, right, bottom; the text goes
    // line by line from its top, aligned as the frame says.
    const double x0 = map_.X(frameWords_[0]), y0 = map_.Y(frameWords_[1]);
    const double x1 = map_.X(frameWords_[2]), y1 = map_.Y(frameWords_[3]);
    const double left = std::min(x0, x1), right = std::max(x0, x1), top = std::min(y0, y1);
    const double size = FontSize();
    const double lineHeight = (font_.ascent + font_.descent) * size;
    const char *anchor = frameAlign_ == 3 ? "middle" : frameAlign_ == 2 ? "end" : nullptr;
    const double x = frameAlign_ == 3 ? (left + right) / 2 : frameAlign_ == 2 ? right : left;
    size_t line = 0;
    size_t from = 0;
    while (from <= count) {
        size_t to = from;
        while (to < count && chars[to] != '\r' && chars[to] != '\n')
            ++to;
        text_.clear();
        decoder_.Decode(chars + from, to - from, text_);
        if (!text_.empty()) {
            out_.Raw("<text").Attr("x").Num(x).Char('"');
            out_.Attr("y")
                .Num(top + font_.ascent * size + static_cast<double>(line) * lineHeight)
                .Char('"');
            WriteFont(size);
            if (anchor != nullptr)
                out_.Attr("text-anchor").Raw(anchor).Char('"');
            out_.Attr("fill").Colour(textColour_).Raw("\" xml:space=\"preserve\">");
            out_.Escaped(text_);
            out_.Raw("</text>\n");
            ++result.elements;
        }
        if (to >= count)
            break;
        // CR LF counts as one break.
        if (chars[to] == '\r' && to + 1 < count && chars[to + 1] == '\n')
            ++to;
        from = to + 1;
        ++line;
    }
}

} // namespace wmfs::svg
