// The SVG host's text: fonts, alignment, rotation, the current position,
// opaque and clipped extended text, formatted text, and characters decoded
// from the font's character set to UTF-8.
#include <gtest/gtest.h>

#include "svg_support.h"

using namespace wmfs;
using namespace wmfs::svgtest;
using build::LogFont;
using build::MetafileBuilder;

namespace {

// The 1000 by 1000 window with its origin at zero makes one logical unit come out as one SVG unit,
// so the positions and sizes expected below can be read straight off the records: a height of -120
// is expected as font-size 120. Tests that need another window build their own or change this one
// afterwards.
MetafileBuilder Picture() {
    MetafileBuilder b;
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(1000, 1000);
    return b;
}

// A negative height in a Windows font record is the em size, not the height of the cell. The
// default of -100 therefore makes one em 100 units, and face metrics read as percentages: an
// ascent of 0.905 em shows up as 90.5.
LogFont Font(int16_t height = -100, std::string face = "Arial") {
    LogFont f;
    f.height = height;
    f.faceName = std::move(face);
    return f;
}

std::vector<Element> Texts(const Rendered &r) { return Named(Drawn(r.elements), "text"); }

Element OneText(const Rendered &r) {
    const std::vector<Element> all = Texts(r);
    // This has to be EXPECT, because ASSERT returns without a value and does not compile in a
    // function that returns an Element. The blank Element for an empty list keeps front() from
    // being called on an empty vector.
    EXPECT_EQ(all.size(), 1u) << r.svg;
    return all.empty() ? Element{} : all.front();
}

} // namespace

TEST(SvgText, FontAttributes) {
    LogFont f = Font(-120, "Times New Roman");
    f.weight = 700;
    f.italic = 1;
    f.underline = 1;
    f.strikeOut = 1;
    MetafileBuilder b = Picture();
    // The font is the first object created, so it takes slot 0 of the object table, the slot
    // SelectObject names. Alignment 24 puts the baseline at the given point, so y comes out as 500
    // with no font metric added.
    b.CreateFont(f).SelectObject(0).SetTextColor({0x11, 0x22, 0x33}).SetTextAlign(24);
    b.TextOut(10, 500, "Hello").Eof();
    const Element t = OneText(Render(b));
    EXPECT_EQ(t.text, "Hello");
    EXPECT_EQ(t.at("font-size"), "120");
    EXPECT_EQ(t.at("font-family"), "'Times New Roman', 'Liberation Serif', Tinos, serif");
    EXPECT_EQ(t.at("font-weight"), "700");
    EXPECT_EQ(t.at("font-style"), "italic");
    EXPECT_EQ(t.at("text-decoration"), "underline line-through");
    EXPECT_EQ(t.at("fill"), "#112233");
    EXPECT_EQ(t.at("xml:space"), "preserve");
    EXPECT_DOUBLE_EQ(t.num("x"), 10);
    EXPECT_DOUBLE_EQ(t.num("y"), 500);
}

TEST(SvgText, GenericFamilyFromThePitchAndFamilyOrTheName) {
    struct Case {
        const char *face;
        uint8_t pitchAndFamily;
        const char *family;
    };
    // Family bits in the high half of the byte give serif for 0x10 and monospace for 0x31. With
    // those bits clear, the fixed pitch in 0x01 still gives monospace, and with the whole byte
    // zero the name is the clue, as for Lucida Console and Bookman. A quote or semicolon is
    // dropped from the name, since the name is written between quotes in a CSS list.
    const Case cases[] = {
        {"Whatever", 0x10, "'Whatever', serif"},
        {"Whatever", 0x31, "'Whatever', monospace"},
        {"Lucida Console", 0, "'Lucida Console', monospace"},
        {"Bookman Old Style", 0, "'Bookman Old Style', serif"},
        {"Whatever", 0x01, "'Whatever', monospace"},
        {"Whatever", 0, "'Whatever', sans-serif"},
        {"Quote'Semi;colon", 0, "'QuoteSemicolon', sans-serif"},
        {"", 0, "sans-serif"},
    };
    for (const Case &c : cases) {
        LogFont f = Font(-100, c.face);
        f.pitchAndFamily = c.pitchAndFamily;
        MetafileBuilder b = Picture();
        b.CreateFont(f).SelectObject(0).TextOut(0, 0, "x").Eof();
        EXPECT_EQ(OneText(Render(b)).at("font-family"), c.family) << c.face;
    }
}

TEST(SvgText, AlignmentGivesAnchorAndBaseline) {
    struct Case {
        uint16_t mode;
        const char *anchor;
        double y; // the baseline, for a 100-unit sans-serif font at y = 500
    };
    // The sans-serif ascent is 0.905 em and the descent 0.212 em. At 100 units, top alignment puts
    // the baseline at 500 + 90.5 = 590.5 and bottom alignment at 500 - 21.2 = 478.8. Horizontally
    // nothing is added: x stays at 300 and text-anchor says how the string lies around it.
    const Case cases[] = {
        {0, "", 590.5}, // left, top: the top of the letters at y
        {24, "", 500},  // baseline
        {8, "", 478.8}, // bottom: the bottom of the descenders at y
        {6 | 24, "middle", 500}, {2 | 24, "end", 500},
    };
    for (const Case &c : cases) {
        MetafileBuilder b = Picture();
        b.CreateFont(Font()).SelectObject(0).SetTextAlign(c.mode).TextOut(300, 500, "Hi").Eof();
        const Element t = OneText(Render(b));
        EXPECT_EQ(t.at("text-anchor"), c.anchor) << c.mode;
        EXPECT_NEAR(t.num("y"), c.y, 0.05) << c.mode;
        EXPECT_DOUBLE_EQ(t.num("x"), 300) << c.mode;
    }
}

TEST(SvgText, EscapementTurnsTheLineCounterclockwise) {
    LogFont f = Font();
    // Escapement counts tenths of a degree counterclockwise, so 900 is a quarter turn. SVG's
    // rotate turns clockwise for positive angles, which is why -90 is expected. The centre has to
    // be the text's own point, 300 500; a turn about the origin would carry the line elsewhere.
    f.escapement = 900;
    MetafileBuilder b = Picture();
    b.CreateFont(f).SelectObject(0).SetTextAlign(24).TextOut(300, 500, "Up").Eof();
    EXPECT_EQ(OneText(Render(b)).at("transform"), "rotate(-90 300 500)");
}

TEST(SvgText, LettersStayUprightInAPictureWithYUp) {
    MetafileBuilder b;
    // With origin 1000 and extent -1000, y = 900 lands at (900 - 1000) / -1000 of the picture's
    // height, which is 100 from the top. The negative scale may act on positions but not on the
    // letters, which it would mirror.
    b.SetMapMode(8).SetWindowOrg(0, 1000).SetWindowExt(1000, -1000);
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24).TextOut(100, 900, "Up").Eof();
    const Element t = OneText(Render(b));
    EXPECT_FALSE(t.has("transform"));
    EXPECT_DOUBLE_EQ(t.num("y"), 100);
    EXPECT_EQ(t.at("font-size"), "100");
}

TEST(SvgText, FontSizeFollowsTheWindowInForceWhenDrawn) {
    MetafileBuilder b = Picture();
    for (int i = 0; i < 50; ++i)
        b.Escape(0, {}); // past the pre-scan, so that the window change counts
    // Selected under a window of twice the picture's extent, drawn under it.
    b.SetWindowExt(2000, 2000).CreateFont(Font(-100)).SelectObject(0).TextOut(0, 0, "a");
    // Still the same logical height when the window is back to the picture's.
    b.SetWindowExt(1000, 1000).TextOut(0, 0, "b").Eof();
    const std::vector<Element> texts = Texts(Render(b));
    ASSERT_EQ(texts.size(), 2u);
    // A window of 2000 over the same picture halves the scale, so 100 logical units come out as
    // 50. The second text uses the same selected font and gives 100, so the size has to be worked
    // out at drawing and not kept from the selection.
    EXPECT_EQ(texts[0].at("font-size"), "50");
    EXPECT_EQ(texts[1].at("font-size"), "100");
}

TEST(SvgText, WidthForTheFontStretchesTheLettersAgainstTheFacesAverage) {
    // Each face's own average character width where the face is known, its
    // generic family's otherwise.
    struct Case {
        const char *face;
        int16_t weight, width;
        double stretch;
    };
    // The factor is the width asked for over the face's average width at 100 units: Arial at 88
    // gives 88 / 44.16, about 1.99, and 22 for Liberation Sans gives about 0.5, a narrowing. Bold
    // Arial has an average of its own, 47.86, so the weight matters in the lookup as well as the
    // name.
    const Case cases[] = {
        {"Arial", 400, 88, 88 / 44.16},
        {"Liberation Sans", 400, 22, 22 / 44.16},
        {"Arial", 700, 96, 96 / 47.86},
        {"Times New Roman", 400, 80, 80 / 40.13},
        {"Courier New", 400, 120, 120 / 60.01},
        {"DejaVu Sans", 400, 101, 101 / 50.70},
        {"Whatever", 400, 90, 2}, // sans-serif: 0.45 em
    };
    for (const Case &c : cases) {
        LogFont f = Font(-100, c.face);
        f.weight = c.weight;
        f.width = c.width;
        MetafileBuilder b = Picture();
        b.CreateFont(f).SelectObject(0).SetTextAlign(24).TextOut(10, 20, "wide").Eof();
        const std::string transform = OneText(Render(b)).at("transform");
        // Moving to the text's point first and scaling there leaves the start of the line in
        // place; a scale alone would stretch the position too.
        const std::string start = "translate(10 20) scale(";
        // rfind from position 0 is a test for a prefix. It must stop the test on failure, because
        // the next check reads the string from start.size() onwards.
        ASSERT_EQ(transform.rfind(start, 0), 0u) << c.face << ": " << transform;
        EXPECT_NEAR(std::strtod(transform.c_str() + start.size(), nullptr), c.stretch, 1e-4)
            << c.face << " " << c.weight;
    }
}

TEST(SvgText, CurrentPositionMovesPastTheText) {
    MetafileBuilder b = Picture();
    // The 1 added to the alignment makes text start at the current position, so the points 0, 0 in
    // both TextOut records must have no effect on the output.
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24 | 1).MoveTo(100, 500);
    b.TextOut(0, 0, "ab").TextOut(0, 0, "c").Eof();
    const std::vector<Element> texts = Texts(Render(b));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_DOUBLE_EQ(texts[0].num("x"), 100);
    EXPECT_DOUBLE_EQ(texts[0].num("y"), 500);
    // "ab" in the sans-serif widths is 1.112 em.
    EXPECT_NEAR(texts[1].num("x"), 100 + 111.2, 0.05);
    EXPECT_DOUBLE_EQ(texts[1].num("y"), 500);
}

TEST(SvgText, OpaqueBackgroundBehindTheLetters) {
    MetafileBuilder b = Picture();
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24);
    b.SetBkMode(2).SetBkColor({0xFF, 0xFF, 0x00}).TextOut(100, 500, "ab").Eof();
    const Rendered r = Render(b);
    // SVG paints in document order, so the rectangle has to come before the text or it would hide
    // the letters.
    const std::vector<Element> drawn = Drawn(r.elements);
    ASSERT_EQ(drawn.size(), 2u) << r.svg;
    EXPECT_EQ(drawn[0].name, "rect");
    EXPECT_EQ(drawn[0].at("fill"), "#ffff00");
    EXPECT_DOUBLE_EQ(drawn[0].num("x"), 100);
    // The cell reaches from the ascent above the baseline, 500 - 90.5 = 409.5, to the descent
    // below it, and is 90.5 + 21.2 = 111.7 high. Its width is the advance of "ab", 1.112 em.
    EXPECT_NEAR(drawn[0].num("y"), 500 - 90.5, 0.05);
    EXPECT_NEAR(drawn[0].num("height"), 111.7, 0.05);
    EXPECT_NEAR(drawn[0].num("width"), 111.2, 0.05);
    EXPECT_EQ(drawn[1].name, "text");
}

TEST(SvgText, ExtendedTextWithOpaqueRectangle) {
    MetafileBuilder b = Picture();
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24).SetBkColor({0, 0, 0xFF});
    // The rectangle is given as left, top, right, bottom, so its width is 450 - 50 = 400. Option 2
    // fills it but does not clip, hence the check below that the text carries no clip-path.
    b.ExtTextOut(100, 500, 2, {50, 400, 450, 550}, "ab", {50, 50}).Eof();
    const Rendered r = Render(b);
    const std::vector<Element> drawn = Drawn(r.elements);
    ASSERT_EQ(drawn.size(), 2u) << r.svg;
    // The rectangle in the background colour, then the text alone: the mode
    // before the record was not opaque.
    EXPECT_EQ(drawn[0].name, "rect");
    EXPECT_EQ(drawn[0].at("fill"), "#0000ff");
    EXPECT_DOUBLE_EQ(drawn[0].num("x"), 50);
    EXPECT_DOUBLE_EQ(drawn[0].num("width"), 400);
    EXPECT_FALSE(drawn[0].has("stroke"));
    EXPECT_EQ(drawn[1].name, "text");
    EXPECT_FALSE(drawn[1].has("clip-path"));
}

TEST(SvgText, ExtendedTextClippedToItsRectangle) {
    // Clipped whole: in opaque mode the letters' cell as well as the letters,
    // and a stretched text too, whose own transform must not move the clip.
    LogFont wide = Font();
    wide.width = 90;
    for (const bool stretched : {false, true}) {
        MetafileBuilder b = Picture();
        // The mode before the font: a mode right before the record would read
        // as the opaque option.
        b.SetBkMode(2).CreateFont(stretched ? wide : Font()).SelectObject(0).SetTextAlign(24);
        b.ExtTextOut(100, 500, 4, {50, 400, 450, 550}, "clipped");
        // A second text outside the clipped record shows that the clip ends with that record. The
        // background mode is still opaque, so this text brings a rectangle of its own.
        b.TextOut(0, 0, "free").Eof();
        const Rendered r = Render(b);
        const std::vector<Element> &all = r.elements;
        std::vector<size_t> groups; // the groups that clip, by their place
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].name == "g" && all[i].has("clip-path"))
                groups.push_back(i);
        ASSERT_EQ(groups.size(), 1u) << r.svg;
        const Element &group = all[groups[0]];
        // The stretch of the wide font has to stay on the text element inside. On the group it
        // would scale the clip path as well, and the box would no longer match the record's
        // rectangle.
        EXPECT_FALSE(group.has("transform"));
        const std::string ref = group.at("clip-path");
        ASSERT_EQ(ref.rfind("url(#", 0), 0u) << r.svg;
        // The id lies between the five characters of "url(#" and the closing bracket, so six are
        // taken off the length: "url(#c1)" has eight characters and leaves the two of "c1".
        const std::string id = ref.substr(5, ref.size() - 6);
        const Element *box = nullptr;
        for (const Element &e : all)
            if (e.name == "rect" && e.under == "clipPath" && all[e.parent].at("id") == id)
                box = &e;
        ASSERT_NE(box, nullptr) << r.svg;
        EXPECT_DOUBLE_EQ(box->num("x"), 50);
        EXPECT_DOUBLE_EQ(box->num("width"), 400);
        std::vector<std::string> inside, outside;
        for (const Element &e : all) {
            // Direct children of the clipping group count as inside, and text or rectangles in
            // another group as outside. The clip's own box falls in neither list, because it lies
            // under a clipPath.
            if (e.parent == groups[0])
                inside.push_back(e.name + ":" + e.text);
            else if (e.under == "g" && (e.name == "text" || e.name == "rect"))
                outside.push_back(e.name + ":" + e.text);
        }
        EXPECT_EQ(inside, (std::vector<std::string>{"rect:", "text:clipped"})) << r.svg;
        EXPECT_EQ(outside, (std::vector<std::string>{"rect:", "text:free"})) << r.svg;
    }
}

TEST(SvgText, ExtendedTextInAnOpaqueModeKeepsTheLettersBackground) {
    // Opaque already: the rectangle with the opaque option and the letters'
    // cell are both filled.
    MetafileBuilder b = Picture();
    b.CreateFont(Font()).SelectObject(0).SetTextAlign(24).SetBkMode(2);
    b.ExtTextOut(100, 500, 2, {50, 400, 450, 550}, "ab").Eof();
    // Two rectangles here against one in ExtendedTextWithOpaqueRectangle: an opaque mode set by
    // the picture itself must survive the record's own opaque option.
    EXPECT_EQ(Named(Drawn(Render(b).elements), "rect").size(), 2u);
}

TEST(SvgText, FormattedTextLineByLineInItsFrame) {
    MetafileBuilder b = Picture();
    b.CreateFont(Font()).SelectObject(0);
    // The carriage return and line feed make a single break, so two texts come out and no blank
    // one between them. Centring puts x at the middle of the frame, (100 + 500) / 2 = 300.
    b.DrawText(1, {100, 200, 500, 600}, "one\r\ntwo").Eof();
    const std::vector<Element> texts = Texts(Render(b));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "one");
    EXPECT_EQ(texts[1].text, "two");
    for (const Element &t : texts) {
        EXPECT_EQ(t.at("text-anchor"), "middle");
        EXPECT_DOUBLE_EQ(t.num("x"), 300);
    }
    // The first baseline is the frame's top plus the ascent, 200 + 90.5. The next line follows one
    // cell height lower, 111.7, at 402.2.
    EXPECT_NEAR(texts[0].num("y"), 290.5, 0.05);
    EXPECT_NEAR(texts[1].num("y"), 290.5 + 111.7, 0.05);
}

TEST(SvgText, CharactersDecodedByCharacterSet) {
    struct Case {
        const char *label;
        uint8_t charSet;
        const char *face;
        std::string bytes;
        const char *utf8;
    };
    // The bytes mean different things under different sets: 0xB9 is U+0105 only in the Central
    // European one. In symbol fonts the face decides as well: Symbol turns "a" into alpha, while
    // Wingdings has no Unicode letters to offer and "J" (0x4A) goes to the private code U+F04A. A
    // lead byte at the end of the string becomes U+FFFD instead of drawing in a byte from beyond
    // it.
    const Case cases[] = {
        {"Windows-1252", 0, "Arial", "\x80 caf\xE9 \x93q\x94", "\u20AC caf\u00E9 \u201Cq\u201D"},
        {"Cyrillic", 204, "Arial", "\xCF\xF0\xE8", "\u041F\u0440\u0438"},
        {"Greek", 161, "Arial", "\xE1\xE2", "\u03B1\u03B2"},
        {"Central European", 238, "Arial", "\xB9", "\u0105"},
        {"Shift-JIS", 128, "MS Mincho", "\x82\xA0\x82\xA2", "\u3042\u3044"},
        {"GBK", 134, "SimSun", "\xC4\xE3", "\u4F60"},
        {"a lead byte without its trail", 128, "MS Mincho", "a\x82", "a\uFFFD"},
        {"symbol font", 2, "Symbol", "abg\xA5", "\u03B1\u03B2\u03B3\u221E"},
        {"a face in the symbol font's layout", 2, "Euclid Symbol", "\xEC\xEF", "\u23A7\u23AA"},
        {"picture font", 2, "Wingdings", "J", "\uF04A"},
        {"control characters dropped", 0, "Arial", "a\x01\tb", "a b"},
        {"markup escaped", 0, "Arial", "<&>\"", "<&>\""},
    };
    for (const Case &c : cases) {
        LogFont f = Font();
        f.charSet = c.charSet;
        f.faceName = c.face;
        MetafileBuilder b = Picture();
        b.CreateFont(f).SelectObject(0).TextOut(0, 0, c.bytes).Eof();
        const Rendered r = Render(b);
        // Checked before the text, since characters read from a document that does not parse would
        // say nothing about the decoding.
        ASSERT_TRUE(r.xmlError.empty()) << c.label << ": " << r.xmlError;
        EXPECT_EQ(OneText(r).text, c.utf8) << c.label;
    }
}

TEST(SvgText, FaceNameOfThirtyTwoBytesWithoutItsZero) {
    // The face name field of a Windows font record is 32 bytes long, so a name that fills it has
    // no terminator. Reading must stop at the end of the field and keep all 32 characters.
    const std::string face(32, 'F');
    MetafileBuilder b = Picture();
    b.CreateFont(Font(-100, face)).SelectObject(0).TextOut(0, 0, "x").Eof();
    EXPECT_EQ(OneText(Render(b)).at("font-family"), "'" + face + "', sans-serif");
}

TEST(SvgText, NoFontSelectedDrawsInTheDefaultFace) {
    // Picture() is not used here: the window is 640 by 480, and no font is created or selected, so
    // face and size both have to come from the defaults.
    MetafileBuilder b;
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(640, 480).SetTextAlign(24);
    b.TextOut(0, 100, "plain").Eof();
    const Element t = OneText(Render(b));
    EXPECT_EQ(t.at("font-family"), "sans-serif");
    EXPECT_EQ(t.at("font-size"), "12"); // twelve device pixels
}
