// The SVG host's use of the extended raster operations, blits and character
// widths: characters placed by their widths (aligned, rotated, double-byte,
// justified), the binary raster operations of pens and brushes, transparent
// bitmap pairs, blits without a bitmap, and the bitmaps of META_DIBBITBLT,
// META_SETDIBTODEV and the device-dependent blits.
#include <gtest/gtest.h>

#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
using build::Box;
using build::DibSpec;
using build::LogFont;
using build::MetafileBuilder;

namespace {

// The byte above the low 16 bits is the operation's truth table over pattern 0xF0, source 0xCC and
// destination 0xAA: SRCAND is 0xCC & 0xAA = 0x88, SRCINVERT is 0xCC ^ 0xAA = 0x66, and PATINVERT
// is 0xF0 ^ 0xAA = 0x5A.
constexpr uint32_t kSrcAnd = 0x008800C6, kSrcInvert = 0x00660046, kSrcPaint = 0x00EE0086,
                   kPatCopy = 0x00F00021, kDstInvert = 0x00550009, kBlackness = 0x00000042,
                   kWhiteness = 0x00FF0062, kPatInvert = 0x005A0049;

// Renders with the extension switched off, so a test can show from one builder what the raster
// operations, widths and source rectangles add. The other options keep their defaults.
Rendered RenderPlain(const MetafileBuilder &b) {
    svg::RenderOptions options;
    options.extended = false;
    return RenderWith(b.Bytes(), options);
}

// The negative height asks for a character height of 100 units and not a cell height. The
// escapement is in tenths of a degree, counterclockwise, so 900 is a quarter turn.
LogFont Font(uint8_t charSet = 0, int16_t escapement = 0) {
    LogFont f;
    f.height = -100;
    f.charSet = charSet;
    f.escapement = escapement;
    return f;
}

// An empty result means that the text was written as one string: placed characters or words get a
// tspan each.
std::vector<Element> Spans(const Rendered &r) { return Named(r.elements, "tspan"); }

// The positions come in document order, which the tests rely on when they compare them with the
// characters of the string.
std::vector<double> SpanXs(const Rendered &r) {
    std::vector<double> xs;
    for (const Element &e : Spans(r))
        xs.push_back(e.num("x"));
    return xs;
}

// A 2 x 2 bitmap of one colour, 24 bits.
DibSpec Solid(uint32_t rgb) {
    // Size and depth are left at the defaults of DibSpec, which the bytes below have to fit; a
    // caller that changes the height must supply the further rows.
    DibSpec d;
    const auto r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
               b = static_cast<uint8_t>(rgb);
    // Pixels are stored blue, green, red, and each row is padded to a multiple of four bytes: 2 x
    // 3 = 6 bytes of colour and 2 of zeros, 16 bytes for both rows.
    d.bits = {b, g, r, b, g, r, 0, 0, b, g, r, b, g, r, 0, 0};
    return d;
}

// A 2 x 2 monochrome bitmap, white on the left column and black on the right.
DibSpec HalfMask() {
    DibSpec d;
    d.bitCount = 1;
    // Entries are blue, green, red and an unused byte: index 0 is black and index 1 is white.
    d.colourTable = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    // The highest bit is the leftmost pixel, so 0x80 gives index 1 and then index 0. Each row
    // takes four bytes though only two bits of it count. Both rows are equal, so the row order
    // does not matter.
    d.bits = {0x80, 0, 0, 0, 0x80, 0, 0, 0};
    return d;
}

// The blend mode in an element's style, "" for none.
std::string Blend(const Element &e) {
    const std::string style = e.at("style");
    const std::string key = "mix-blend-mode:";
    const size_t at = style.find(key);
    if (at == std::string::npos)
        return "";
    // The search starts at the key, so that a semicolon ending an earlier property is not taken
    // for the end of this one.
    const size_t end = style.find(';', at);
    // Without a closing semicolon npos is passed on as the count and the rest of the style is
    // taken. In "mix-blend-mode:screen;" the key is 15 long and the semicolon at 21, which leaves
    // 21 - 0 - 15 = 6 characters.
    return style.substr(at + key.size(), end == std::string::npos ? end : end - at - key.size());
}

// A monochrome device bitmap of zero bits.
build::DeviceBitmap Mono(int16_t width, int16_t height, int16_t widthBytes) {
    // The bytes a line are passed in and not worked out, because callers raise bitsPixel
    // afterwards: two pixels need 2 bytes a line at 1 bit (lines are whole 16-bit words), 6 at 24
    // bits and 8 at 32.
    build::DeviceBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.widthBytes = widthBytes;
    return bitmap;
}

} // namespace

// ---- Character widths ----

TEST(SvgRasterText, WidthsPlaceEachCharacterByAlignment) {
    struct Case {
        const char *label;
        uint16_t align;
        std::vector<double> xs; // of A, B and C
    };
    // Widths 100, 200 and 300 from x = 600: the line is 600 long.
    const Case cases[] = {
        {"left", 24, {600, 700, 900}},
        {"right", 24 | 2, {0, 100, 300}},
        {"centre", 24 | 6, {300, 400, 600}},
    };
    // Right alignment ends the line at 600, so A starts at 600 - 600 = 0; centring starts it at
    // 600 - 300 = 300. In each case B follows 100 after A, and C another 200 after B. The width of
    // C moves no character here but counts in the length of the line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b = SquarePicture();
        b.CreateFont(Font()).SelectObject(0).SetTextAlign(c.align);
        b.ExtTextOut(600, 500, 0, {}, "ABC", {100, 200, 300}).Eof();
        const Rendered r = Render(b);
        const std::vector<Element> texts = Named(r.elements, "text");
        ASSERT_EQ(texts.size(), 1u) << r.svg;
        // The shift is in the positions, not in an anchor that would move
        // each positioned span again.
        EXPECT_FALSE(texts[0].has("text-anchor"));
        // Whole numbers are exact in a double, so the lists can be compared without a tolerance.
        EXPECT_EQ(SpanXs(r), c.xs) << r.svg;
        for (const Element &s : Spans(r))
            EXPECT_DOUBLE_EQ(s.num("y"), 500);
        // One span must hold one character; right positions alone would not show that.
        EXPECT_EQ(Spans(r)[1].text, "B");
    }
}

TEST(SvgRasterText, WithoutTheExtensionTheTextIsOneString) {
    MetafileBuilder b = SquarePicture();
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24 | 2);
    b.ExtTextOut(500, 500, 0, {}, "ABC", {100, 200, 300}).Eof();
    const Rendered r = RenderPlain(b);
    EXPECT_TRUE(Spans(r).empty());
    const std::vector<Element> texts = Named(r.elements, "text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "ABC");
    // With no positions written, the viewer has to measure the string itself, and the anchor is
    // what makes it end at x = 500.
    EXPECT_EQ(texts[0].at("text-anchor"), "end");
}

TEST(SvgRasterText, DoubleByteCharacterAdvancesByBothOfItsWidths) {
    // Shift-JIS: U+3042 in two bytes, then "A"; a width a byte.
    MetafileBuilder b = SquarePicture();
    // The character set selects the code page, and with it which bytes are read as the first half
    // of a pair.
    b.CreateFont(Font(128)).SelectObject(0).SetTextAlign(24);
    // The string below is in two pieces because a hexadecimal escape takes every hex digit that
    // follows it: joined, the A would become part of the escape before it.
    b.ExtTextOut(100, 500, 0, {},
                 "\x82\xA0"
                 "A",
                 {60, 40, 70})
        .Eof();
    const Rendered r = Render(b);
    const std::vector<Element> spans = Spans(r);
    ASSERT_EQ(spans.size(), 2u) << r.svg;
    EXPECT_EQ(spans[0].text, "\xE3\x81\x82");
    EXPECT_EQ(spans[1].text, "A");
    EXPECT_DOUBLE_EQ(spans[0].num("x"), 100);
    // 100 + 60 + 40 = 200. Using the width of the first byte alone would put the A at 160, and
    // would leave the 40 to be taken for the A's own width.
    EXPECT_DOUBLE_EQ(spans[1].num("x"), 200);
}

TEST(SvgRasterText, RotatedTextKeepsItsPositionsOnTheTurnedLine) {
    MetafileBuilder b = SquarePicture();
    b.CreateFont(Font(0, 900)).SelectObject(0).SetTextAlign(24);
    b.ExtTextOut(300, 600, 0, {}, "AB", {150, 150}).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> texts = Named(r.elements, "text");
    ASSERT_EQ(texts.size(), 1u) << r.svg;
    // The sign changes because escapement turns counterclockwise while SVG's rotate turns
    // clockwise on a y axis that points down. The centre is the text's own reference point, so the
    // start of the line stays where it is.
    EXPECT_EQ(texts[0].at("transform"), "rotate(-90 300 600)");
    // These positions are those before the turn. The transform carries B from (450, 600) to (300,
    // 450), 150 units up the page from A.
    EXPECT_EQ(SpanXs(r), (std::vector<double>{300, 450}));
}

TEST(SvgRasterText, OpaqueCellSpansTheWidths) {
    MetafileBuilder b = SquarePicture();
    // Background mode 2 is opaque: the cell behind the characters is filled with the background
    // colour set next.
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24).SetBkMode(2);
    b.SetBkColor({0, 0, 0xFF});
    b.ExtTextOut(100, 500, 0, {}, "AB", {300, 300}).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> rects = Named(Drawn(r.elements), "rect");
    ASSERT_EQ(rects.size(), 1u) << r.svg;
    EXPECT_DOUBLE_EQ(rects[0].num("x"), 100);
    // 300 + 300 = 600: the width comes from the record's widths and not from an estimate of the
    // font.
    EXPECT_DOUBLE_EQ(rects[0].num("width"), 600);
}

TEST(SvgRasterText, AClippedTextIsClippedWithItsPlacedCharacters) {
    // The widths come before the record ends its clip: the characters are
    // still drawn inside it.
    MetafileBuilder b = SquarePicture();
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24);
    // Option 4 clips to the rectangle given, which ends at x = 250. B is placed at 200 and is 100
    // wide, so it would reach 300 without the clip.
    b.ExtTextOut(100, 500, 4, {100, 400, 250, 600}, "AB", {100, 100}).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> texts = Named(r.elements, "text");
    ASSERT_EQ(texts.size(), 1u) << r.svg;
    // Checked before the next line uses the parent, which is an index into the complete element
    // list and not into a filtered one.
    ASSERT_EQ(texts[0].under, "g");
    EXPECT_TRUE(r.elements[texts[0].parent].has("clip-path")) << r.svg;
    EXPECT_EQ(SpanXs(r), (std::vector<double>{100, 200}));
}

TEST(SvgRasterText, TheCurrentPositionMovesByTheWidths) {
    MetafileBuilder b = SquarePicture();
    // Alignment bit 1 makes text start at the current position and move it on, so the 0, 0 of both
    // records below is ignored. The line starts at 100, and C at 100 + 250 + 250 = 600.
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24 | 1).MoveTo(100, 500);
    b.ExtTextOut(0, 0, 0, {}, "AB", {250, 250});
    b.ExtTextOut(0, 0, 0, {}, "C", {10}).Eof();
    const Rendered r = Render(b);
    EXPECT_EQ(SpanXs(r), (std::vector<double>{100, 350, 600})) << r.svg;
}

// With ETO_PDY each character has an x and a y advance; the y advances
// raise the characters after it and the current position.
TEST(SvgRasterText, XAndYAdvancesRaiseTheCharactersAfterThem) {
    MetafileBuilder b = SquarePicture();
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24 | 1).MoveTo(100, 500);
    // The list holds pairs of x and y: A advances by 250 and 40, B by 250 and 60. From y = 500
    // this puts B at 460 and leaves the current position at (600, 400), where the next record
    // draws C.
    b.ExtTextOut(0, 0, 0x2000, {}, "AB", {250, 40, 250, 60});
    b.ExtTextOut(0, 0, 0, {}, "C", {10}).Eof();
    const Rendered r = Render(b);
    std::vector<double> ys;
    for (const Element &e : Spans(r))
        ys.push_back(e.num("y"));
    EXPECT_EQ(SpanXs(r), (std::vector<double>{100, 350, 600})) << r.svg;
    EXPECT_EQ(ys, (std::vector<double>{500, 460, 400})) << r.svg;
}

TEST(SvgRasterText, JustificationWidensTheBreaks) {
    // The same line at two break extras: each break moves the words after
    // it by its share of the difference.
    auto xs = [](int16_t extra) {
        // TextOut carries no widths, so the absolute positions depend on how the host measures
        // characters. Two renderings that differ only in the extra let the test compare
        // differences instead.
        MetafileBuilder b = SquarePicture();
        b.CreateFont(Font()).SelectObject(0).SetTextAlign(24).SetTextJustification(extra, 2);
        b.TextOut(100, 500, "ab cd ef").Eof();
        return SpanXs(Render(b));
    };
    const std::vector<double> narrow = xs(100), wide = xs(300);
    ASSERT_EQ(narrow.size(), 3u);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_DOUBLE_EQ(narrow[0], 100);
    EXPECT_DOUBLE_EQ(wide[0], 100);
    // The extra is shared between two breaks: 50 each for 100 and 150 each for 300. The second
    // word follows one break and moves by 100, the third follows both and moves by 200.
    EXPECT_NEAR(wide[1] - narrow[1], 100, 1e-9);
    EXPECT_NEAR(wide[2] - narrow[2], 200, 1e-9);
    // Cleared, it draws the line as one string again.
    MetafileBuilder b = SquarePicture();
    // A justification of zero has to undo the one before it, or later text would still be split at
    // its breaks.
    b.CreateFont(Font()).SelectObject(0).SetTextJustification(300, 2).SetTextJustification(0, 0);
    b.TextOut(100, 500, "ab cd").Eof();
    EXPECT_TRUE(Spans(Render(b)).empty());
}

// ---- Binary raster operations ----

TEST(SvgRasterOps, BinaryOperationsColourOrBlendPensAndBrushes) {
    struct Case {
        int16_t mode;
        const char *fill, *stroke; // the brush is red, the pen blue
        const char *blend;
        bool hidden;
        bool warned;
    };
    // NOTCOPYPEN inverts the colours, red to cyan and blue to yellow. Difference with a channel of
    // 255 inverts what is below, and with 0 leaves it, which is XOR for such colours. NOTXORPEN is
    // XOR with the inverted colour, and NOT is XOR with white. MASKPEN, an AND, becomes multiply,
    // and MERGEPEN, an OR, becomes screen. MERGEPENNOT is drawn in its plain colours, with a
    // warning.
    const Case cases[] = {
        {13, "#ff0000", "#0000ff", "", false, false},           // COPYPEN
        {1, "#000000", "#000000", "", false, false},            // BLACK
        {16, "#ffffff", "#ffffff", "", false, false},           // WHITE
        {4, "#00ffff", "#ffff00", "", false, false},            // NOTCOPYPEN
        {7, "#ff0000", "#0000ff", "difference", false, false},  // XORPEN
        {10, "#00ffff", "#ffff00", "difference", false, false}, // NOTXORPEN
        {6, "#ffffff", "#ffffff", "difference", false, false},  // NOT
        {9, "#ff0000", "#0000ff", "multiply", false, false},    // MASKPEN
        {15, "#ff0000", "#0000ff", "screen", false, false},     // MERGEPEN
        {11, "#ff0000", "#0000ff", "", true, false},            // NOP
        {14, "#ff0000", "#0000ff", "", false, true},            // MERGEPENNOT
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        MetafileBuilder b = SquarePicture();
        // Created objects take the lowest free slot of the metafile's object table: the pen gets 0
        // and the brush 1, which is what SelectObject refers to. Swapping the two creations would
        // change these numbers.
        b.CreatePen(0, 5, {0, 0, 0xFF}).SelectObject(0);
        b.CreateBrush(0, {0xFF, 0, 0}, 0).SelectObject(1);
        // The mode is part of the drawing state, so the second ellipse shows that setting 13 again
        // leaves nothing of the tested mode behind.
        b.SetRop2(c.mode).Ellipse({100, 100, 300, 300}).SetRop2(13);
        b.Ellipse({400, 400, 500, 500}).Eof();
        const Rendered r = Render(b);
        const std::vector<Element> shapes = Named(r.elements, "ellipse");
        ASSERT_EQ(shapes.size(), 2u) << r.svg;
        EXPECT_EQ(shapes[0].at("fill"), c.fill);
        EXPECT_EQ(shapes[0].at("stroke"), c.stroke);
        EXPECT_EQ(Blend(shapes[0]), c.blend);
        // NOP keeps its shape in the SVG and hides it, which is why two ellipses are counted for
        // this case too.
        EXPECT_EQ(shapes[0].at("display") == "none", c.hidden);
        // Looked up for every case, so a mode that has an SVG equivalent must not raise this
        // warning either.
        EXPECT_EQ(r.result.warningKinds.count("raster operation 14"), c.warned ? 1u : 0u);
        // R2_COPYPEN again draws as before.
        EXPECT_EQ(shapes[1].at("fill"), "#ff0000");
        EXPECT_FALSE(shapes[1].has("style"));
    }
}

TEST(SvgRasterOps, XorColoursAreRoundedSoThatDrawingTwiceCancels) {
    // A difference cancels itself only with channels of 0 or 255.
    MetafileBuilder b = SquarePicture();
    // Pen style 5 is no pen, so only the fills are compared. The channels are chosen around the
    // rounding limit: 0x80 goes up to 255, 0x7F down to 0.
    b.CreatePen(5, 0, {}).SelectObject(0).CreateBrush(0, {0x80, 0x7F, 0xC0}, 0).SelectObject(1);
    b.SetRop2(7).Rectangle({100, 100, 300, 300}).SetRop2(10).Rectangle({100, 100, 300, 300});
    b.Eof();
    const std::vector<Element> rects = Named(Drawn(Render(b).elements), "rect");
    ASSERT_EQ(rects.size(), 2u);
    // Unrounded, a channel of 0x80 over 255 would give 127 and, drawn again, 1 instead of 255. A
    // channel of 255 gives 0 and then 255 again.
    EXPECT_EQ(rects[0].at("fill"), "#ff00ff");
    // Mode 10 inverts the colour after rounding it: ff00ff becomes 00ff00.
    EXPECT_EQ(rects[1].at("fill"), "#00ff00");
    EXPECT_EQ(Blend(rects[1]), "difference");
}

TEST(SvgRasterOps, ALineRunTakesTheOperationItWasDrawnWith) {
    MetafileBuilder b = SquarePicture();
    b.CreatePen(0, 1, {0, 0, 0xFF}).SelectObject(0);
    // The second line goes on from the end of the first with the same pen. The change of mode must
    // still end the run, since one path can carry only one blend mode.
    b.SetRop2(7).MoveTo(0, 0).LineTo(500, 500).SetRop2(13).LineTo(900, 0).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> paths = Named(r.elements, "path");
    ASSERT_EQ(paths.size(), 2u) << r.svg;
    EXPECT_EQ(Blend(paths[0]), "difference");
    EXPECT_FALSE(paths[1].has("style"));
}

// ---- Blits ----

TEST(SvgRasterBlits, TransparentPairsDrawTheImageThroughTheMask) {
    // The mask bitmap is white on the left, black on the right; a luminance
    // mask shows the image where it is white.
    struct Case {
        const char *label;
        uint32_t maskRop, imageRop;
        DibSpec mask;
        bool filtered;     // inverted by the filter, not by its colour table
        uint32_t leftSide; // the mask's left column as the <mask> holds it
    };
    // A white bitmap whose right pixel is made black in both rows: bytes 3 to 5 of the first row
    // and, as a row is 8 bytes long, 11 to 13 of the second.
    DibSpec trueColour = Solid(0xFFFFFF);
    trueColour.bits[3] = trueColour.bits[4] = trueColour.bits[5] = 0;
    trueColour.bits[11] = trueColour.bits[12] = trueColour.bits[13] = 0;
    // SRCAND keeps the destination under white and clears it under black, so the image belongs
    // where the mask is black and the mask must be inverted: its white left column becomes 0.
    // SRCPAINT first makes the white part white, and SRCAND then puts the image there, so that
    // mask is used as it is. A 24-bit mask has no colour table to invert; its pixels stay and a
    // filter does it.
    const Case cases[] = {
        {"SRCAND then SRCINVERT", kSrcAnd, kSrcInvert, HalfMask(), false, 0},
        {"SRCAND then SRCPAINT", kSrcAnd, kSrcPaint, HalfMask(), false, 0},
        {"SRCPAINT then SRCAND", kSrcPaint, kSrcAnd, HalfMask(), false, 0xFFFFFF},
        {"SRCAND, a true-colour mask", kSrcAnd, kSrcInvert, trueColour, true, 0xFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b = SquarePicture();
        b.DibStretchBlt({100, 100, 400, 400}, {0, 0, 2, 2}, c.mask, c.maskRop);
        b.DibStretchBlt({100, 100, 400, 400}, {0, 0, 2, 2}, Solid(0x00FF00), c.imageRop).Eof();
        const Rendered r = Render(b);
        const std::vector<Element> masks = Named(r.elements, "mask");
        ASSERT_EQ(masks.size(), 1u) << r.svg;
        const std::vector<Element> images = Named(r.elements, "image");
        ASSERT_EQ(images.size(), 2u);
        // The mask's bitmap comes first in the document, inside the mask element; the picture's
        // own image follows.
        EXPECT_EQ(images[0].under, "mask");
        EXPECT_EQ(images[0].has("filter"), c.filtered);
        const Image mask = ImageOf(images[0]);
        ASSERT_EQ(mask.width, 2u);
        EXPECT_EQ(mask.pixel(0, 0), c.leftSide);
        // The right column must be the opposite of the left one, which shows that the whole mask
        // was inverted or kept.
        EXPECT_EQ(mask.pixel(1, 1), c.leftSide ^ 0xFFFFFFu);
        EXPECT_EQ(images[1].at("mask"), "url(#" + masks[0].at("id") + ")");
        EXPECT_EQ(ImageOf(images[1]).pixel(0, 0), 0x00FF00u);
        EXPECT_DOUBLE_EQ(images[1].num("width"), 400);
        // The mask has taken the place of both operations, so the image itself is drawn plainly.
        EXPECT_EQ(Blend(images[1]), "");
        EXPECT_EQ(r.result.elements, 1u) << "the mask is not drawn";
    }
}

TEST(SvgRasterBlits, AMaskWithoutItsImageIsBlendedAlone) {
    // Another destination: not the pair's image. The mask multiplies, the
    // next bitmap is drawn over a white backdrop with its difference.
    MetafileBuilder b = SquarePicture();
    b.DibStretchBlt({100, 100, 400, 400}, {0, 0, 2, 2}, HalfMask(), kSrcAnd);
    // Only the x of the destination differs from the mask's, 500 against 100. That is enough for
    // the two not to be a pair.
    b.DibStretchBlt({500, 100, 400, 400}, {0, 0, 2, 2}, Solid(0x00FF00), kSrcInvert);
    b.Rectangle({0, 0, 10, 10}).Eof();
    const Rendered r = Render(b);
    EXPECT_TRUE(Named(r.elements, "mask").empty()) << r.svg;
    const std::vector<Element> drawn = Drawn(r.elements);
    // The image of the mask, the backdrop, the second image and the rectangle, in the order of the
    // records: holding a mask back must not let later drawing get in front of it in the list.
    ASSERT_EQ(drawn.size(), 4u) << r.svg;
    EXPECT_EQ(drawn[0].name, "image");
    EXPECT_EQ(Blend(drawn[0]), "multiply");
    EXPECT_EQ(drawn[1].name, "rect");
    // Darken with white leaves painted areas as they are and gives white where nothing is painted
    // yet, so the difference that follows has something to work on.
    EXPECT_EQ(Blend(drawn[1]), "darken");
    EXPECT_EQ(drawn[1].at("fill"), "#ffffff");
    EXPECT_DOUBLE_EQ(drawn[1].num("x"), 500);
    EXPECT_EQ(drawn[2].name, "image");
    EXPECT_EQ(Blend(drawn[2]), "difference");
    EXPECT_EQ(drawn[3].name, "rect");
}

TEST(SvgRasterBlits, AMaskAtTheEndOfThePictureIsStillDrawn) {
    MetafileBuilder b = SquarePicture();
    // Whether a mask belongs to a pair is known only from what comes after it. Here the picture
    // ends first, and the end has to draw the mask that is waiting.
    b.DibStretchBlt({100, 100, 400, 400}, {0, 0, 2, 2}, HalfMask(), kSrcAnd).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> images = Named(Drawn(r.elements), "image");
    ASSERT_EQ(images.size(), 1u) << r.svg;
    EXPECT_EQ(Blend(images[0]), "multiply");
}

TEST(SvgRasterBlits, BlitsWithoutABitmapFillByTheirOperation) {
    struct Case {
        uint32_t rop;
        const char *fill;
        const char *blend;
        bool backdrop;
    };
    // The operations that ignore the destination become plain fills. DSTINVERT is a difference
    // with white and PATINVERT one with the brush's red; both depend on what is below and so need
    // the backdrop.
    const Case cases[] = {
        {kPatCopy, "#ff0000", "", false},
        {kBlackness, "#000000", "", false},
        {kWhiteness, "#ffffff", "", false},
        {kDstInvert, "#ffffff", "difference", true},
        {kPatInvert, "#ff0000", "difference", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rop);
        // Both records must give the same rectangles, as a blit without a bitmap has only the
        // brush and the destination to work with.
        for (const bool patBlt : {false, true}) {
            SCOPED_TRACE(patBlt ? "META_PATBLT" : "META_DIBBITBLT without a bitmap");
            MetafileBuilder b = SquarePicture();
            b.CreateBrush(0, {0xFF, 0, 0}, 0).SelectObject(0);
            if (patBlt)
                b.PatBlt(100, 200, 300, 400, c.rop);
            else
                b.BlitWithoutBitmap(META_DIBBITBLT, {100, 200, 300, 400}, {0, 0, 300, 400}, c.rop);
            b.Eof();
            const Rendered r = Render(b);
            const std::vector<Element> rects = Named(Drawn(r.elements), "rect");
            ASSERT_EQ(rects.size(), c.backdrop ? 2u : 1u) << r.svg;
            // The backdrop, if there is one, is written first, so the last rectangle is the fill
            // in every case.
            const Element &fill = rects.back();
            EXPECT_EQ(fill.at("fill"), c.fill);
            EXPECT_EQ(Blend(fill), c.blend);
            if (c.backdrop) {
                EXPECT_EQ(Blend(rects[0]), "darken");
            }
            EXPECT_DOUBLE_EQ(fill.num("x"), 100);
            EXPECT_DOUBLE_EQ(fill.num("y"), 200);
            EXPECT_DOUBLE_EQ(fill.num("width"), 300);
            EXPECT_DOUBLE_EQ(fill.num("height"), 400);
            // A blit has no outline, whatever pen is selected.
            EXPECT_FALSE(fill.has("stroke"));
        }
    }
}

TEST(SvgRasterBlits, WithoutTheExtensionAPatternBlitIsTheBrush) {
    MetafileBuilder b = SquarePicture();
    // BLACKNESS would fill with black if the operation were followed; the red of the brush shows
    // that it is not.
    b.CreateBrush(0, {0xFF, 0, 0}, 0).SelectObject(0).PatBlt(100, 200, 300, 400, kBlackness).Eof();
    const std::vector<Element> rects = Named(Drawn(RenderPlain(b).elements), "rect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].at("fill"), "#ff0000");
}

TEST(SvgRasterBlits, DibBitBltAndSetDibToDevAreDrawn) {
    MetafileBuilder b = SquarePicture();
    // A blit does not stretch: its source is as large as its destination.
    b.DibBitBlt({100, 100, 2, 2}, {0, 0}, Solid(0x0000FF));
    b.SetDibToDev({500, 500, 2, 2}, {0, 0}, 0, 2, Solid(0xFF0000)).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> images = Named(Drawn(r.elements), "image");
    ASSERT_EQ(images.size(), 2u) << r.svg;
    EXPECT_DOUBLE_EQ(images[0].num("x"), 100);
    EXPECT_DOUBLE_EQ(images[0].num("width"), 2);
    EXPECT_DOUBLE_EQ(images[0].num("height"), 2);
    EXPECT_EQ(ImageOf(images[0]).pixel(1, 1), 0x0000FFu);
    EXPECT_DOUBLE_EQ(images[1].num("x"), 500);
    EXPECT_DOUBLE_EQ(images[1].num("width"), 2);
    EXPECT_EQ(ImageOf(images[1]).pixel(0, 0), 0xFF0000u);
    // Without the extension neither record is drawn.
    EXPECT_TRUE(Named(RenderPlain(b).elements, "image").empty());
}

// Icons blit half of a bitmap twice their height: the source rectangle
// says which half, counted from the top for a blit from a device and from
// the bottom row of a bottom-up bitmap for the DIB calls.
TEST(SvgRasterBlits, OnlyTheSourceRectangleOfABitmapIsDrawn) {
    DibSpec tall = Solid(0x00FF00);
    tall.height = 4;
    tall.bits.insert(tall.bits.end(), tall.bits.begin(), tall.bits.end());
    struct Case {
        const char *label;
        std::function<void(MetafileBuilder &)> blit;
        // The part of the bitmap shown, counted from the top of the image, or null where no nested
        // viewport is expected.
        const char *viewBox;
    };
    const Case cases[] = {
        {"the top half, by a stretching blit",
         [&](MetafileBuilder &b) {
             b.DibStretchBlt({0, 0, 100, 100}, {0, 0, 2, 2}, tall);
         },
         "0 0 2 2"},
        {"the lower half of a bottom-up bitmap, by a DIB call",
         [&](MetafileBuilder &b) {
             // The source y of 0 is counted from the bottom here: in a bitmap 4 high, the 2 rows
             // from there begin 4 - 0 - 2 = 2 rows below the top.
             b.StretchDib({0, 0, 100, 100}, {0, 0, 2, 2}, tall);
         },
         "0 2 2 2"},
        {"the whole: no viewport",
         [&](MetafileBuilder &b) {
             b.DibStretchBlt({0, 0, 100, 100}, {0, 0, 2, 4}, tall);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b = SquarePicture();
        c.blit(b);
        b.Eof();
        const Rendered r = Render(b);
        const std::vector<Element> parts = Named(r.elements, "svg");
        // The picture's root element is an svg too, so one means no viewport and two means the
        // blit added its own.
        if (c.viewBox == nullptr) {
            EXPECT_EQ(parts.size(), 1u) << r.svg; // the picture's own
            continue;
        }
        ASSERT_EQ(parts.size(), 2u) << r.svg;
        EXPECT_EQ(parts[1].at("viewBox"), c.viewBox);
        // The viewport has the size of the destination, and its viewBox scales the 2 x 2 part up
        // to fill it.
        EXPECT_DOUBLE_EQ(parts[1].num("width"), 100);
        // Without the extension the whole bitmap fills the destination.
        EXPECT_EQ(Named(RenderPlain(b).elements, "svg").size(), 1u);
    }
}

TEST(SvgRasterBlits, UnknownOperationsDrawAsACopyWithOneWarning) {
    MetafileBuilder b = SquarePicture();
    b.DibStretchBlt({0, 0, 100, 100}, {0, 0, 2, 2}, Solid(0xFF0000), 0x00BB0226);
    b.DibStretchBlt({0, 0, 100, 100}, {0, 0, 2, 2}, Solid(0xFF0000), 0x00BB0226).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> images = Named(Drawn(r.elements), "image");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(Blend(images[0]), "");
    // Both blits are counted under a single kind, whose name contains the operation's code.
    EXPECT_EQ(r.result.warningKinds.at("raster operation 0x00BB0226"), 2u);
}

// ---- Device-dependent bitmaps ----

TEST(SvgRasterBlits, DeviceBitmapsDecodeByTheirBitsAPixel) {
    struct Case {
        const char *label;
        build::DeviceBitmap bitmap;
        uint32_t pixels[4]; // top left, top right, bottom left, bottom right
    };
    // Monochrome: a 1 bit takes the background colour (blue here), a 0 bit
    // the text colour (red); scan lines are top first.
    build::DeviceBitmap mono = Mono(2, 2, 2);
    // A line is 2 bytes, of which the two highest bits count. 0x80 is 1 then 0, so blue and red;
    // 0x40 is 0 then 1, so red and blue.
    mono.bits = {0x80, 0, 0x40, 0};
    build::DeviceBitmap rgb = Mono(2, 2, 6);
    rgb.bitsPixel = 24;
    // Pixels are blue, green, red as in a DIB, but lines are padded only to 2 bytes: 2 x 3 = 6
    // needs no padding, where a DIB row would take 8.
    rgb.bits = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF};
    build::DeviceBitmap rgbx = Mono(2, 2, 8);
    rgbx.bitsPixel = 32;
    // The fourth byte of each pixel carries no colour, and its zero must not make the pixel
    // transparent or dark.
    rgbx.bits = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"1 bit", mono, {0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF}},
        {"24 bits", rgb, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
        {"32 bits", rgbx, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b = SquarePicture();
        // Red and blue are set for every case, though only the monochrome bitmap takes its colours
        // from them; the others must come out unchanged by them.
        b.SetTextColor({0xFF, 0, 0}).SetBkColor({0, 0, 0xFF});
        b.BitBlt({100, 100, 2, 2}, {0, 0}, c.bitmap).Eof();
        const Rendered r = Render(b);
        const std::vector<Element> images = Named(Drawn(r.elements), "image");
        ASSERT_EQ(images.size(), 1u) << r.svg;
        EXPECT_DOUBLE_EQ(images[0].num("x"), 100);
        EXPECT_DOUBLE_EQ(images[0].num("width"), 2);
        const Image image = ImageOf(images[0]);
        ASSERT_EQ(image.width, 2u);
        ASSERT_EQ(image.height, 2u);
        EXPECT_EQ(image.pixel(0, 0), c.pixels[0]);
        EXPECT_EQ(image.pixel(1, 0), c.pixels[1]);
        EXPECT_EQ(image.pixel(0, 1), c.pixels[2]);
        EXPECT_EQ(image.pixel(1, 1), c.pixels[3]);
    }
}

TEST(SvgRasterBlits, PartOfADeviceBitmapIsShownThroughAViewport) {
    const build::DeviceBitmap bitmap = Mono(16, 2, 2);
    MetafileBuilder b = SquarePicture();
    // The source is the right half of a bitmap 16 wide: 8 columns from x = 8, both rows.
    b.StretchBlt({100, 100, 400, 200}, {8, 0, 8, 2}, bitmap).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> viewports = Named(r.elements, "svg");
    ASSERT_EQ(viewports.size(), 2u) << r.svg; // the picture's and the blit's
    EXPECT_EQ(viewports[1].at("viewBox"), "8 0 8 2");
    EXPECT_DOUBLE_EQ(viewports[1].num("width"), 400);
    const std::vector<Element> images = Named(r.elements, "image");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].under, "svg");
    // The image keeps the bitmap's full width of 16 inside the viewport, and the viewBox does the
    // cutting. No pixels are cut out of the bitmap itself.
    EXPECT_DOUBLE_EQ(images[0].num("width"), 16);
}

TEST(SvgRasterBlits, DeviceBitmapsTheHostCannotDecodeAreSkipped) {
    build::DeviceBitmap fourPlanes;
    fourPlanes.planes = 4;
    build::DeviceBitmap sixteenBits = Mono(2, 2, 4);
    sixteenBits.bitsPixel = 16;
    build::DeviceBitmap shortLines;
    shortLines.width = 32; // 4 bytes a line, in 2
    for (const build::DeviceBitmap &bitmap : {fourPlanes, sixteenBits, shortLines}) {
        MetafileBuilder b = SquarePicture();
        b.BitBlt({100, 100, 300, 200}, {0, 0}, bitmap).Eof();
        const Rendered r = Render(b);
        EXPECT_TRUE(Named(r.elements, "image").empty()) << r.svg;
        // Skipping must leave a trace: each of the three bitmaps raises the same kind of warning,
        // in a picture of its own.
        EXPECT_EQ(r.result.warningKinds.count("device bitmap"), 1u);
    }
}

TEST(SvgRasterBlits, DeviceBitmapsKeepThePixelBudget) {
    const build::DeviceBitmap bitmap = Mono(64, 64, 8);
    MetafileBuilder b = SquarePicture();
    b.BitBlt({0, 0, 100, 100}, {0, 0}, bitmap).BitBlt({0, 0, 100, 100}, {0, 0}, bitmap).Eof();
    svg::RenderOptions options;
    // One bitmap has 64 x 64 = 4096 pixels and fits; the second would bring the total to 8192. The
    // first image must remain, and the result must name the budget that was passed.
    options.maxDecodedPixels = 5000;
    const Rendered r = RenderWith(b.Bytes(), options);
    EXPECT_EQ(r.result.budgetPassed, svg::Budget::DecodedPixels);
    EXPECT_EQ(Named(r.elements, "image").size(), 1u) << r.svg;
}
