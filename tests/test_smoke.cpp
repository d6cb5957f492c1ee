// End to end through the entry points: a small picture from open to close.
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;

// Drives a one-rectangle picture and checks the full list of host calls in order, including the
// section start and header that the slice-only comparisons elsewhere leave out.
TEST(Smoke, RectangleBetweenSectionAndEnd) {
    build::MetafileBuilder b;
    b.Rectangle({10, 20, 30, 40}).Eof();
    const Picture picture = Drive(b);
    ASSERT_EQ(picture.openStatus, WMFS_STATUS_OK);
    // The background mode appears twice because each slice opens with it: the yield after the
    // rectangle starts a second slice.
    EXPECT_EQ(Summaries(picture.calls),
              (std::vector<std::string>{
                  "StartSection 6 0 0",
                  "SetPictureHeader {48,0,0,100,100,72,72,1,50331647,0,0,0}",
                  "SetGraphicAttribute GA_RELABS 4 {0}",
                  "SetGraphicAttribute GA_BRUSH 12 {1,0,0}",
                  "SetGraphicAttribute GA_BKMODE 4 {0}",
                  "DrawGraphicObject GO_RECTANGLE 16 {10,20,30,40}",
                  "NotifyBreak BREAK_DRAWN 0",
                  "SetGraphicAttribute GA_BKMODE 4 {0}",
                  "NotifyBreak BREAK_END 0",
              }));
}
