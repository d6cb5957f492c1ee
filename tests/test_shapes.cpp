// Rectangles, ellipses, rounded rectangles, arcs, pies, chords, pixels,
// flood fills and pattern fills as the host receives them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;
using build::Colour;
using build::MetafileBuilder;

namespace {

// Writes short metafiles with the builder, drives them to the end and compares the text of the
// host calls with expected strings. SliceSummaries keeps the break notifications, so it also shows
// where playback yields, while DrawingSummaries is used where only the drawing and attribute calls
// matter. Tables of cases cover simple shapes and pattern fills, with separate tests for the
// effect of a palette on colours and for records cut short.
const std::string kDrawn = "NotifyBreak BREAK_DRAWN 0";
const std::string kEnd = "NotifyBreak BREAK_END 0";
// The four values follow the pattern of a created pen, where the second argument appears twice:
// CreatePen(2, 4, colour) is sent as {2,4,4,colour}. This one is therefore style 0, width 1 and
// colour 0.
const std::string kFillPen = "SetGraphicAttribute GA_PEN 16 {0,1,1,0}";

} // namespace

// The number after the object name is the parameter size in bytes, four for each value: 16 for a
// rectangle, 24 once the two corner values are added, 32 with the two extra points of an arc.
TEST(Shapes, ParametersArriveInCallOrderAndEachShapeYields) {
    struct Case {
        const char *label;
        std::function<void(MetafileBuilder &)> write;
        std::string sent;
    };
    const Case cases[] = {
        {"rectangle",
         [](MetafileBuilder &b) {
             b.Rectangle({10, 20, 30, 40});
         },
         "DrawGraphicObject GO_RECTANGLE 16 {10,20,30,40}"},
        {"rectangle, left right of right",
         [](MetafileBuilder &b) {
             // Left and right are passed on as given; nothing sorts them into ascending order.
             b.Rectangle({30, 20, 10, 40});
         },
         "DrawGraphicObject GO_RECTANGLE 16 {30,20,10,40}"},
        {"rectangle, extreme coordinates",
         [](MetafileBuilder &b) {
             // The ends of the 16-bit range check that coordinates are widened with their sign:
             // -32768 must not arrive as 32768.
             b.Rectangle({-32768, -1, 32767, 0});
         },
         "DrawGraphicObject GO_RECTANGLE 16 {-32768,-1,32767,0}"},
        {"ellipse",
         [](MetafileBuilder &b) {
             b.Ellipse({1, 2, 3, 4});
         },
         "DrawGraphicObject GO_ELLIPSE 16 {1,2,3,4}"},
        {"rounded rectangle",
         [](MetafileBuilder &b) {
             b.RoundRect({10, 20, 30, 40}, 5, 6);
         },
         "DrawGraphicObject GO_ROUNDRECT 24 {10,20,30,40,5,6}"},
        {"arc",
         [](MetafileBuilder &b) {
             b.Arc({1, 2, 3, 4}, {5, 6}, {7, 8});
         },
         "DrawGraphicObject GO_ARC 32 {1,2,3,4,5,6,7,8}"},
        {"pie",
         [](MetafileBuilder &b) {
             b.Pie({1, 2, 3, 4}, {5, 6}, {7, 8});
         },
         "DrawGraphicObject GO_PIE 32 {1,2,3,4,5,6,7,8}"},
        {"chord",
         [](MetafileBuilder &b) {
             b.Chord({1, 2, 3, 4}, {5, 6}, {7, 8});
         },
         "DrawGraphicObject GO_CHORD 32 {1,2,3,4,5,6,7,8}"},
        {"chord, negative",
         [](MetafileBuilder &b) {
             b.Chord({-1, -2, -3, -4}, {-5, -6}, {-7, -32768});
         },
         "DrawGraphicObject GO_CHORD 32 {-1,-2,-3,-4,-5,-6,-7,-32768}"},
        {"pixel",
         [](MetafileBuilder &b) {
             // Red goes into the lowest byte and blue into the third, so 0x10, 0x20, 0x30 becomes
             // 0x00302010.
             b.SetPixel(7, 5, {0x10, 0x20, 0x30, 0});
         },
         "DrawGraphicObject GO_PIXEL 12 {7,5," + std::to_string(0x00302010) + "}"},
        {"pixel, flag byte dropped",
         [](MetafileBuilder &b) {
             b.SetPixel(-7, -5, {0x10, 0x20, 0x30, 0xFF});
         },
         "DrawGraphicObject GO_PIXEL 12 {-7,-5," + std::to_string(0x00302010) + "}"},
        {"flood fill",
         [](MetafileBuilder &b) {
             b.FloodFill(7, 5, {0xFF, 0, 0x01, 0});
         },
         "DrawGraphicObject GO_FLOODFILL 12 {7,5," + std::to_string(0x000100FF) + "}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        c.write(b);
        // The line draws without yielding, so it runs straight into the final break. The shape's
        // own break before it shows that the shape ended a slice.
        b.LineTo(1, 2).Eof();
        EXPECT_EQ(SliceSummaries(Drive(b)),
                  (std::vector<std::string>{c.sent, kDrawn, "DrawGraphicObject GO_LINETO 8 {1,2}",
                                            kEnd}));
    }
}

TEST(Shapes, PixelColoursArePaletteRelativeInAPictureWithAPalette) {
    MetafileBuilder b;
    // The palette alone changes the colours below: their top byte becomes 2, where the same pixel
    // without a palette is sent as 0x00302010.
    b.CreatePalette({{1, 2, 3, 0}});
    b.SetPixel(7, 5, {0x10, 0x20, 0x30, 0}).FloodFill(1, 2, {0x10, 0x20, 0x30, 0}).Eof();
    EXPECT_EQ(DrawingSummaries(Drive(b)),
              (std::vector<std::string>{
                  "DrawGraphicObject GO_PIXEL 12 {7,5," + std::to_string(0x02302010) + "}",
                  "DrawGraphicObject GO_FLOODFILL 12 {1,2," + std::to_string(0x02302010) + "}"}));
}

// The restored pen is the one last selected, not the one last created. Its values outlive the
// object, so deleting the pen after selecting it does not alter what is put back.
TEST(Shapes, PatternFillDrawsWithTheFixedPenThenRestoresTheLastPen) {
    struct Case {
        const char *label;
        std::function<void(MetafileBuilder &)> before;
        std::string restored;
    };
    const Case cases[] = {
        {"no pen selected yet: an all-zero pen", [](MetafileBuilder &) {},
         "SetGraphicAttribute GA_PEN 16 {0,0,0,0}"},
        {"the pen last selected",
         [](MetafileBuilder &b) {
             // The second pen is created but not selected, so its width of 9 must not appear in
             // the restored attribute.
             b.CreatePen(2, 4, {0x10, 0x20, 0x30, 0}).CreatePen(0, 9, {}).SelectObject(0);
         },
         "SetGraphicAttribute GA_PEN 16 {2,4,4," + std::to_string(0x00302010) + "}"},
        {"the pen last selected, deleted since",
         [](MetafileBuilder &b) { b.CreatePen(5, 1, {}).SelectObject(0).DeleteObject(0); },
         "SetGraphicAttribute GA_PEN 16 {5,1,1,0}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        c.before(b);
        // Width and height are added to the corner: 7 + 20 = 27 and 5 - 10 = -5, with no
        // reordering of the negative height.
        b.PatBlt(7, 5, 20, -10).Eof();
        std::vector<std::string> drawn = DrawingSummaries(Drive(b));
        // What a selection sent before the fill is not the fill's.
        ASSERT_GE(drawn.size(), 3u);
        // Keeps the last three calls. The size check above is what makes stepping back three from
        // the end valid.
        drawn.erase(drawn.begin(), drawn.end() - 3);
        EXPECT_EQ(drawn,
                  (std::vector<std::string>{
                      kFillPen, "DrawGraphicObject GO_RECTANGLE 16 {7,5,27,-5}", c.restored}));
    }
}

TEST(Shapes, PatternFillIgnoresTheRasterOperationAndSumsIn32Bits) {
    struct Case {
        const char *label;
        // The inputs are 16-bit, but their sums need more room: 32767 + 32767 is 65534, which
        // would be -2 in 16 bits, and -32768 - 32768 is -65536, which would be 0.
        int16_t x, y, width, height;
        uint32_t rop;
        std::string rect;
    };
    const Case cases[] = {
        {"PATCOPY", 7, 5, 20, -10, 0x00F00021, "{7,5,27,-5}"},
        {"BLACKNESS", 7, 5, 20, -10, 0x00000042, "{7,5,27,-5}"},
        {"all ones", 7, 5, 20, -10, 0xFFFFFFFF, "{7,5,27,-5}"},
        {"sums past 16 bits", 32767, -32768, 32767, -32768, 0x00F00021,
         "{32767,-32768,65534,-65536}"},
        {"empty", 0, 0, 0, 0, 0x00F00021, "{0,0,0,0}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b;
        b.PatBlt(c.x, c.y, c.width, c.height, c.rop).Rectangle({1, 2, 3, 4}).Eof();
        // The old pen is restored before the break, so the fill yields once, as a whole, and the
        // next shape never meets the fixed pen. An empty fill goes through the same three calls.
        EXPECT_EQ(SliceSummaries(Drive(b)), (std::vector<std::string>{
                                                kFillPen,
                                                "DrawGraphicObject GO_RECTANGLE 16 " + c.rect,
                                                "SetGraphicAttribute GA_PEN 16 {0,0,0,0}",
                                                kDrawn,
                                                "DrawGraphicObject GO_RECTANGLE 16 {1,2,3,4}",
                                                kDrawn,
                                                kEnd,
                                            }));
    }
}

TEST(Shapes, ParametersMissingAtTheEndOfTheDataReadAsMinusOne) {
    // Records cut short by the end of the file: what is missing reads as -1.
    MetafileBuilder rectangle;
    // Parameters are stored last first, so 40 is the bottom and 30 the right; top and left are the
    // missing ones. There is no end record either, yet playback still finishes with the normal end
    // break.
    rectangle.Record(META_RECTANGLE, {40, 30});
    EXPECT_EQ(SliceSummaries(Drive(rectangle)),
              (std::vector<std::string>{"DrawGraphicObject GO_RECTANGLE 16 {-1,-1,30,40}", kDrawn,
                                        kEnd}));
    MetafileBuilder pixel;
    // The one word present is the low half of the colour. The missing high half reads as 0xFFFF,
    // and since the top byte is cleared the colour becomes 0x00FF2010.
    pixel.Record(META_SETPIXEL, {0x2010});
    EXPECT_EQ(SliceSummaries(Drive(pixel)),
              (std::vector<std::string>{"DrawGraphicObject GO_PIXEL 12 {-1,-1," +
                                            std::to_string(0x00FF2010) + "}",
                                        kDrawn, kEnd}));
}
