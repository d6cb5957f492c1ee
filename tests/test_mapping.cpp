// Mapping mode, window origin and window extent changes after the section,
// as the transform list the host receives. The host's SetGraphicAttribute is
// replaced by one that keeps all 124 bytes of every list, so that the slots
// past the announced count are checked as well.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"

using namespace wmfs;
using namespace wmfs::test;
using build::MetafileBuilder;

namespace {

using Entry = std::array<uint32_t, 10>;

// A slot as the host reads it: type, two reserved words, the offsets, the
// ratios and three reserved words.
Entry E(uint32_t type, int32_t offsetX = 0, int32_t offsetY = 0, uint32_t scaleX = 0,
        uint32_t scaleY = 0) {
    return {
        type, 0, 0, static_cast<uint32_t>(offsetX), static_cast<uint32_t>(offsetY), scaleX, scaleY,
        0,    0, 0};
}
const Entry kNone = E(TF_NONE);

struct List {
    uint32_t size = 0; // the size argument
    std::array<uint32_t, 31> fields{};
    bool operator==(const List &) const = default;
};

List L(uint32_t size, uint32_t count, const Entry &slot0, const Entry &slot1, const Entry &slot2) {
    List list;
    list.size = size;
    list.fields[0] = count;
    for (int i = 0; i < 10; ++i) {
        list.fields[1 + i] = slot0[i];
        list.fields[11 + i] = slot1[i];
        list.fields[21 + i] = slot2[i];
    }
    return list;
}

std::ostream &operator<<(std::ostream &out, const List &list) {
    out << "size " << list.size << " {";
    for (size_t i = 0; i < list.fields.size(); ++i)
        out << (i ? (i % 10 == 1 ? " | " : ",") : "") << std::hex << "0x" << list.fields[i]
            << std::dec;
    return out << "}";
}

std::vector<List> *gLists = nullptr;

uint32_t WMFS_CALL KeepTransforms(uint32_t code, uint32_t size, const void *record, uint32_t,
                                  uint32_t) {
    if ((code & 0xFFFF) == GA_TRANSFORMS && gLists != nullptr) {
        List list;
        list.size = size & 0xFFFF;
        std::memcpy(list.fields.data(), record, sizeof list.fields);
        gLists->push_back(list);
    }
    return 0;
}

// One stream whose transform lists are kept, driven by the test.
struct MapSession {
    explicit MapSession(const MetafileBuilder &b) : file(b.Bytes()), session(file.file()) {
        gLists = &lists;
        session.api().SetSoRtn(RTN_SET_GRAPHIC_ATTRIBUTE, reinterpret_cast<void *>(&KeepTransforms),
                               session.instance());
        EXPECT_EQ(session.Open(FILE_TYPE_WORD_METAFILE), WMFS_STATUS_OK);
        session.Section();
    }
    ~MapSession() { gLists = nullptr; }

    host::Checkpoint Save() { return session.Save(); }

    host::MemoryHostFile file;
    host::Session session;
    std::vector<List> lists;
};

int32_t SavedLong(const host::Checkpoint &at, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, at.saveArea.data() + offset, sizeof value);
    return value;
}

struct Outcome {
    std::vector<List> lists;
    int32_t fontScaleDivisor = 0;
    int32_t fontScaleEnabled = 0;
};

Outcome RunToEnd(const MetafileBuilder &b) {
    MapSession s(b);
    s.session.ReadToEnd();
    const host::Checkpoint at = s.Save();
    return {s.lists, SavedLong(at, 20), SavedLong(at, 24)};
}

// Records that neither the section's pre-scan nor the loop acts on, so that
// what follows lies beyond the 50 records the pre-scan reads.
void PastThePreScan(MetafileBuilder &b) {
    for (int k = 0; k < 50; ++k)
        b.Record(META_SETROP2, {13});
}

// A picture of the given mode and nothing else.
MetafileBuilder PictureOfMode(int16_t mode) {
    MetafileBuilder b;
    b.SetMapMode(mode);
    PastThePreScan(b);
    return b;
}

// The picture of the examples: mode 8, origin (0, 0), extent 800 x 600, and
// the default 72 units per inch.
MetafileBuilder Frame() {
    MetafileBuilder b;
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(800, 600);
    PastThePreScan(b);
    return b;
}

constexpr uint32_t kHalf = 0x03200190;     // 800 over 400
constexpr uint32_t kHalfY = 0x0258012C;    // 600 over 300
constexpr uint32_t kTextMode = 0x004805A0; // 72 over 1440

} // namespace

TEST(Mapping, PicturesOwnFrameSendsNothing) {
    // The frame's own records are met again by the record loop: same mode,
    // same origin, same extent.
    MetafileBuilder b = Frame();
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(800, 600).Eof();
    const Outcome run = RunToEnd(b);
    EXPECT_TRUE(run.lists.empty());
    EXPECT_EQ(run.fontScaleDivisor, 0);
    EXPECT_EQ(run.fontScaleEnabled, 0);
}

TEST(Mapping, FirstExtentChangeIsOneScaleWithPackedRatios) {
    struct Case {
        const char *label;
        int16_t width, height;
        uint32_t scaleX, scaleY;
    };
    const Case cases[] = {
        {"half size", 400, 300, kHalf, kHalfY},
        {"negative height: sign in the numerator", 400, -300, kHalf, 0xFDA8012C},
        {"both negative", -400, -300, 0xFCE00190, 0xFDA8012C},
        {"zero width: denominator 0", 0, 300, 0x03200000, kHalfY},
        {"larger than the picture", 1600, 1200, 0x03200640, 0x025804B0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b = Frame();
        b.SetWindowExt(c.width, c.height).Eof();
        const Outcome run = RunToEnd(b);
        EXPECT_EQ(run.lists, (std::vector<List>{
                                 L(44, 1, E(TF_SCALE, 0, 0, c.scaleX, c.scaleY), kNone, kNone)}));
        EXPECT_EQ(run.fontScaleDivisor, c.width);
        EXPECT_EQ(run.fontScaleEnabled, c.height);
    }
}

TEST(Mapping, ExtentBackAtThePicturesFreesSlotZeroAndTheFontScale) {
    MetafileBuilder b = Frame();
    b.SetWindowExt(400, 300).SetWindowExt(800, 600).Eof();
    const Outcome run = RunToEnd(b);
    const Entry scale = E(TF_SCALE, 0, 0, kHalf, kHalfY);
    // Slot 0 is freed but the count stays 1: only a move from slot 1 lowers it.
    EXPECT_EQ(run.lists, (std::vector<List>{
                             L(44, 1, scale, kNone, kNone),
                             L(44, 1, E(TF_NONE, 0, 0, kHalf, kHalfY), kNone, kNone),
                         }));
    EXPECT_EQ(run.fontScaleDivisor, 0);
    EXPECT_EQ(run.fontScaleEnabled, 0);
}

TEST(Mapping, OriginAfterExtentMovesTheScaleToSlotOneAndBack) {
    MetafileBuilder b = Frame();
    b.SetWindowExt(400, 300).SetWindowOrg(50, 20).SetWindowOrg(0, 0).Eof();
    const Entry scale = E(TF_SCALE, 0, 0, kHalf, kHalfY);
    // The offset entry keeps the ratios its slot held before.
    EXPECT_EQ(RunToEnd(b).lists, (std::vector<List>{
                                     L(44, 1, scale, kNone, kNone),
                                     L(84, 2, E(TF_OFFSET, -50, -20, kHalf, kHalfY), scale, kNone),
                                     L(44, 1, scale, E(TF_NONE, 0, 0, kHalf, kHalfY), kNone),
                                 }));
}

TEST(Mapping, FirstOriginChangeLeavesTheCountAtZero) {
    MetafileBuilder b = Frame();
    b.SetWindowOrg(50, 20).SetWindowExt(200, 150).SetWindowExt(200, 100).SetWindowOrg(0, 0).Eof();
    const Entry offset = E(TF_OFFSET, -50, -20);
    EXPECT_EQ(
        RunToEnd(b).lists,
        (std::vector<List>{
            L(4, 0, offset, kNone, kNone),
            // The extent takes slot 0 and moves the offset to slot 1.
            L(84, 2, E(TF_SCALE, -50, -20, 0x032000C8, 0x02580096), offset, kNone),
            // A further extent replaces the scale and sets the count to
            // 1, slot 1 still holding the offset.
            L(44, 1, E(TF_SCALE, -50, -20, 0x032000C8, 0x02580064), offset, kNone),
            // Back at the picture's origin: the offset leaves slot 1.
            L(4, 0, E(TF_SCALE, -50, -20, 0x032000C8, 0x02580064), E(TF_NONE, -50, -20), kNone),
        }));
}

TEST(Mapping, ModeChangeRatiosUseTheModesUnitsPerInch) {
    struct Case {
        const char *label;
        int16_t pictureMode, mode;
        uint32_t ratio;
    };
    const Case cases[] = {
        {"72 over MM_TEXT", 8, 1, kTextMode},
        {"72 over MM_LOMETRIC", 8, 2, 0x00480100},
        {"72 over MM_HIMETRIC", 8, 3, 0x00480A00},
        {"72 over MM_LOENGLISH", 8, 4, 0x00480064},
        {"72 over MM_HIENGLISH", 8, 5, 0x004803E8},
        {"72 over MM_TWIPS", 8, 6, 0x004805A0},
        {"mode 7: the picture's own units", 8, 7, 0x00480048},
        {"unknown mode: the picture's own units", 8, 99, 0x00480048},
        {"MM_TEXT picture, MM_LOENGLISH", 1, 4, 0x05A00064},
        {"MM_TEXT picture, mode 8", 1, 8, 0x05A005A0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MetafileBuilder b = PictureOfMode(c.pictureMode);
        b.SetMapMode(c.mode).Eof();
        EXPECT_EQ(RunToEnd(b).lists,
                  (std::vector<List>{L(44, 1, kNone, kNone, E(TF_SCALE, 0, 0, c.ratio, c.ratio))}));
    }
}

TEST(Mapping, ModeBackAtThePicturesFreesSlotTwoWithoutSending) {
    MetafileBuilder b = PictureOfMode(1);
    b.SetMapMode(1).SetMapMode(4).SetMapMode(1).SetMapMode(4).Eof();
    const Entry loEnglish = E(TF_SCALE, 0, 0, 0x05A00064, 0x05A00064);
    // The second MM_LOENGLISH finds the count lowered to 0 and raises it to 1.
    EXPECT_EQ(RunToEnd(b).lists, (std::vector<List>{
                                     L(44, 1, kNone, kNone, loEnglish),
                                     L(44, 1, kNone, kNone, loEnglish),
                                 }));
}

TEST(Mapping, AfterAModeChangeOriginsAreIgnoredButExtentsAreNot) {
    MetafileBuilder b = Frame();
    b.SetMapMode(1).SetWindowOrg(50, 20).SetWindowOrg(0, 0).SetWindowExt(400, 300).Eof();
    const Entry text = E(TF_SCALE, 0, 0, kTextMode, kTextMode);
    EXPECT_EQ(RunToEnd(b).lists, (std::vector<List>{
                                     L(44, 1, kNone, kNone, text),
                                     // A new extent sets the count to 1 whatever else is held.
                                     L(44, 1, E(TF_SCALE, 0, 0, kHalf, kHalfY), kNone, text),
                                 }));
}

TEST(Mapping, ExtentsAreIgnoredOutsideTheScalableModes) {
    for (const int16_t mode : {int16_t{1}, int16_t{4}, int16_t{6}}) {
        SCOPED_TRACE(mode);
        MetafileBuilder b = PictureOfMode(mode);
        b.SetWindowExt(400, 300).Eof();
        const Outcome run = RunToEnd(b);
        EXPECT_TRUE(run.lists.empty());
        EXPECT_EQ(run.fontScaleDivisor, 0);
        EXPECT_EQ(run.fontScaleEnabled, 0);
    }
}

TEST(Mapping, CountNeverGoesBelowZero) {
    // Step by step this lowers the count to 0 with slot 2 still held, so the
    // next mode record would take it below 0; it stays at 0, and the mode
    // change after that announces one entry.
    MetafileBuilder b = Frame();
    b.SetWindowOrg(50, 20).SetMapMode(1).SetWindowExt(400, 300).SetWindowExt(200, 100);
    b.SetWindowExt(800, 600).SetMapMode(8).SetMapMode(1).Eof();
    const Entry offset = E(TF_OFFSET, -50, -20);
    const Entry text = E(TF_SCALE, 0, 0, kTextMode, kTextMode);
    EXPECT_EQ(RunToEnd(b).lists,
              (std::vector<List>{
                  L(4, 0, offset, kNone, kNone),
                  L(44, 1, offset, kNone, text),
                  L(84, 2, E(TF_SCALE, -50, -20, kHalf, kHalfY), offset, text),
                  L(44, 1, E(TF_SCALE, -50, -20, 0x032000C8, 0x02580064), offset, text),
                  L(4, 0, offset, E(TF_NONE, -50, -20), text),
                  L(44, 1, offset, E(TF_NONE, -50, -20), text),
              }));
}

TEST(Mapping, RestoredCountAboveThreeIsSentAsThree) {
    for (const uint16_t restored : {uint16_t{4}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(restored);
        MetafileBuilder b = PictureOfMode(8);
        b.Polygon({}).SetWindowOrg(50, 20).SetMapMode(1).SetMapMode(4).Eof();
        MapSession s(b);
        s.session.Read(); // up to the polygon
        host::Checkpoint at = s.Save();
        std::memcpy(at.saveArea.data() + 28, &restored, sizeof restored);
        s.session.Restore(at);
        s.session.ReadToEnd();
        const Entry offset = E(TF_OFFSET, -50, -20);
        EXPECT_EQ(s.lists, (std::vector<List>{
                               L(124, 3, offset, kNone, kNone),
                               L(124, 3, offset, kNone, E(TF_SCALE, 0, 0, kTextMode, kTextMode)),
                               L(124, 3, offset, kNone, E(TF_SCALE, 0, 0, 0x00480064, 0x00480064)),
                           }));
    }
}

TEST(Mapping, ModeChangesOutliveACheckpointRestore) {
    MetafileBuilder b = Frame();
    b.Polygon({}).SetWindowOrg(60, 30).SetMapMode(1).Eof();
    MapSession s(b);
    s.session.Read(); // up to the polygon
    const host::Checkpoint at = s.Save();
    s.session.ReadToEnd();
    s.session.Restore(at);
    s.session.ReadToEnd();
    const Entry offset = E(TF_OFFSET, -60, -30);
    const Entry text = E(TF_SCALE, 0, 0, kTextMode, kTextMode);
    // The second pass starts from the saved slots, and its origin record is
    // ignored: the mode change of the first pass still counts.
    EXPECT_EQ(s.lists, (std::vector<List>{
                           L(4, 0, offset, kNone, kNone),
                           L(44, 1, offset, kNone, text),
                           L(44, 1, kNone, kNone, text),
                       }));
}

TEST(Mapping, ModeChangeCounterStopsAtItsTop) {
    // 65536 mode changes would wrap a 16-bit counter back to 0 and let the
    // origin record through.
    MetafileBuilder b = Frame();
    for (int k = 0; k < 65536; ++k)
        b.SetMapMode(static_cast<int16_t>(k % 2 ? 4 : 1));
    b.SetWindowOrg(50, 20).Eof();
    const Outcome run = RunToEnd(b);
    ASSERT_EQ(run.lists.size(), 65536u);
    EXPECT_EQ(run.lists.back(), L(44, 1, kNone, kNone, E(TF_SCALE, 0, 0, 0x00480064, 0x00480064)));
}
