// Writes a large metafile of records of random kinds and sizes, a second
// source of benchmark files beside wmfslice-make-large's four mixes:
//   wmfslice-make-random small|small-objects|mixed SIZE OUT SEED
// small draws from the short records (attributes, points, shapes, short
// polylines and strings, saved states); small-objects adds pens and brushes
// created, selected and deleted among them; mixed adds to those long
// polylines, polygon sets, long text, fonts, bitmaps and escapes. The file
// has a placeable header.
// Its own generator (the standard's 64-bit Mersenne twister, whose sequence
// is fixed for a seed), so that nothing it writes follows the other
// generator's choices; the same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wmfslice_builder/large_mix.h"
#include "wmfslice_builder/metafile_builder.h"

using namespace wmfs::build;

namespace {

constexpr uint16_t kObjects = 16;

class Picker {
public:
    explicit Picker(uint64_t seed) : engine_(seed) {}
    // Uniform enough in [low, high] for a benchmark, and the same everywhere
    // (the standard's distributions are not).
    int In(int low, int high) {
        return low + static_cast<int>(engine_() % static_cast<uint64_t>(high - low + 1));
    }
    int16_t Coord() { return static_cast<int16_t>(In(-2000, 12000)); }
    Point AnyPoint() { return {Coord(), Coord()}; }
    Rect AnyRect() { return {Coord(), Coord(), Coord(), Coord()}; }
    Colour AnyColour() {
        return {static_cast<uint8_t>(In(0, 255)), static_cast<uint8_t>(In(0, 255)),
                static_cast<uint8_t>(In(0, 255)), 0};
    }
    std::string Letters(int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.push_back(static_cast<char>(In(0x20, 0x7E)));
        return text;
    }
    std::vector<Point> Points(int count) {
        std::vector<Point> points(static_cast<size_t>(count));
        for (Point &p : points)
            p = AnyPoint();
        return points;
    }

private:
    std::mt19937_64 engine_;
};

// Which object slots hold an object; a new one takes the lowest free slot,
// as the filter numbers them.
class Slots {
public:
    // Creates an object, deleting one first when the table is full.
    template <typename Create> void Make(MetafileBuilder &b, Picker &pick, Create create) {
        if (count_ == kObjects)
            Delete(b, pick);
        create();
        for (bool &used : used_)
            if (!used) {
                used = true;
                break;
            }
        ++count_;
    }
    void Select(MetafileBuilder &b, Picker &pick) {
        if (count_ != 0)
            b.SelectObject(AnyUsed(pick));
    }
    void Delete(MetafileBuilder &b, Picker &pick) {
        if (count_ == 0)
            return;
        const uint16_t slot = AnyUsed(pick);
        b.DeleteObject(slot);
        used_[slot] = false;
        --count_;
    }

private:
    uint16_t AnyUsed(Picker &pick) {
        int skip = pick.In(0, count_ - 1);
        for (uint16_t slot = 0;; ++slot)
            if (used_[slot] && skip-- == 0)
                return slot;
    }

    bool used_[kObjects] = {};
    int count_ = 0;
};

struct State {
    Picker pick;
    Slots slots;
    int savedStates = 0;
};

void AddObjectStep(MetafileBuilder &b, State &s) {
    Picker &pick = s.pick;
    switch (pick.In(0, 5)) {
    case 0:
        s.slots.Make(b, pick, [&] {
            b.CreatePen(static_cast<int16_t>(pick.In(0, 6)), static_cast<int16_t>(pick.In(0, 8)),
                        pick.AnyColour());
        });
        break;
    case 1:
        s.slots.Make(b, pick, [&] {
            b.CreateBrush(static_cast<int16_t>(pick.In(0, 2)), pick.AnyColour(),
                          static_cast<int16_t>(pick.In(0, 5)));
        });
        break;
    case 2: s.slots.Delete(b, pick); break;
    default: s.slots.Select(b, pick); break;
    }
}

// One short record: three to a dozen words, or with objects a step of
// object churn.
void AddSmallRecord(MetafileBuilder &b, State &s, bool objects) {
    Picker &pick = s.pick;
    switch (pick.In(0, objects ? 25 : 22)) {
    case 0: b.SetBkMode(static_cast<int16_t>(pick.In(1, 2))); break;
    case 1: b.SetPolyFillMode(static_cast<int16_t>(pick.In(1, 2))); break;
    case 2: b.SetRop2(static_cast<int16_t>(pick.In(1, 16))); break;
    case 3: b.SetTextAlign(static_cast<uint16_t>(pick.In(0, 3) * 8)); break;
    case 4: b.SetTextCharExtra(static_cast<int16_t>(pick.In(0, 4))); break;
    case 5: b.SetTextColor(pick.AnyColour()); break;
    case 6: b.SetBkColor(pick.AnyColour()); break;
    case 7:
    case 8: b.MoveTo(pick.Coord(), pick.Coord()); break;
    case 9:
    case 10: b.LineTo(pick.Coord(), pick.Coord()); break;
    case 11: b.Rectangle(pick.AnyRect()); break;
    case 12: b.Ellipse(pick.AnyRect()); break;
    case 13:
        b.RoundRect(pick.AnyRect(), static_cast<int16_t>(pick.In(1, 200)),
                    static_cast<int16_t>(pick.In(1, 200)));
        break;
    case 14: b.Arc(pick.AnyRect(), pick.AnyPoint(), pick.AnyPoint()); break;
    case 15: b.Pie(pick.AnyRect(), pick.AnyPoint(), pick.AnyPoint()); break;
    case 16: b.Chord(pick.AnyRect(), pick.AnyPoint(), pick.AnyPoint()); break;
    case 17: b.SetPixel(pick.Coord(), pick.Coord(), pick.AnyColour()); break;
    case 18: b.Polyline(pick.Points(pick.In(2, 4))); break;
    case 19: b.Polygon(pick.Points(pick.In(3, 4))); break;
    case 20: b.TextOut(pick.Coord(), pick.Coord(), pick.Letters(pick.In(1, 8))); break;
    case 21: b.OffsetWindowOrg(static_cast<int16_t>(pick.In(-5, 5)), 0); break;
    case 22:
        // Saved states stay balanced, as a writer's are.
        if (s.savedStates > 0 && pick.In(0, 1) == 0) {
            b.RestoreDc(-1);
            --s.savedStates;
        } else {
            b.SaveDc();
            ++s.savedStates;
        }
        break;
    default: AddObjectStep(b, s); break;
    }
}

DibSpec AnyDib(Picker &pick) {
    DibSpec dib;
    dib.width = pick.In(1, 64);
    dib.height = pick.In(1, 64);
    const uint16_t depths[] = {1, 4, 8, 24};
    dib.bitCount = depths[pick.In(0, 3)];
    if (dib.bitCount <= 8) {
        dib.colourTable.resize(4u << dib.bitCount);
        for (uint8_t &c : dib.colourTable)
            c = static_cast<uint8_t>(pick.In(0, 255));
    }
    const uint32_t row = ((static_cast<uint32_t>(dib.width) * dib.bitCount + 31) / 32) * 4;
    dib.bits.resize(row * static_cast<uint32_t>(dib.height));
    for (uint8_t &c : dib.bits)
        c = static_cast<uint8_t>(pick.In(0, 255));
    return dib;
}

// Any record: mostly short ones, with long runs of points, text, bitmaps
// and escapes among them.
void AddMixedRecord(MetafileBuilder &b, State &s) {
    Picker &pick = s.pick;
    const int pick100 = pick.In(0, 99);
    if (pick100 < 60) {
        AddSmallRecord(b, s, true);
    } else if (pick100 < 72) {
        const std::vector<Point> points = pick.Points(pick.In(2, 1000));
        if (pick.In(0, 1) == 0)
            b.Polyline(points);
        else
            b.Polygon(points);
    } else if (pick100 < 76) {
        std::vector<std::vector<Point>> polygons(static_cast<size_t>(pick.In(1, 6)));
        for (auto &polygon : polygons)
            polygon = pick.Points(pick.In(3, 60));
        b.PolyPolygon(polygons);
    } else if (pick100 < 84) {
        b.TextOut(pick.Coord(), pick.Coord(), pick.Letters(pick.In(1, 120)));
    } else if (pick100 < 91) {
        const std::string text = pick.Letters(pick.In(1, 120));
        std::vector<int16_t> widths;
        if (pick.In(0, 1) == 0)
            widths.assign(text.size(), static_cast<int16_t>(pick.In(4, 12)));
        b.ExtTextOut(pick.Coord(), pick.Coord(), static_cast<uint16_t>(pick.In(0, 3) * 2),
                     pick.AnyRect(), text, widths);
    } else if (pick100 < 93) {
        LogFont font;
        font.height = static_cast<int16_t>(-pick.In(6, 96));
        font.weight = static_cast<int16_t>(pick.In(1, 9) * 100);
        font.italic = static_cast<uint8_t>(pick.In(0, 1));
        font.faceName = pick.In(0, 1) ? "Liberation Sans" : "DejaVu Serif";
        s.slots.Make(b, pick, [&] { b.CreateFont(font); });
    } else if (pick100 < 97) {
        const DibSpec dib = AnyDib(pick);
        b.StretchDib({pick.Coord(), pick.Coord(), static_cast<int16_t>(dib.width * pick.In(1, 20)),
                      static_cast<int16_t>(dib.height * pick.In(1, 20))},
                     {0, 0, static_cast<int16_t>(dib.width), static_cast<int16_t>(dib.height)},
                     dib);
    } else {
        std::vector<uint8_t> data(static_cast<size_t>(pick.In(0, 400)));
        for (uint8_t &c : data)
            c = static_cast<uint8_t>(pick.In(0, 255));
        // A private escape, which a reader passes over.
        b.Escape(static_cast<int16_t>(pick.In(0x1000, 0x7FFF)), data);
    }
}

} // namespace

int main(int argc, char **argv) {
    uint64_t target = 0;
    const char *const flavours[] = {"small", "small-objects", "mixed"};
    int flavour = -1;
    for (int i = 0; argc == 5 && i < 3; ++i)
        if (std::strcmp(argv[1], flavours[i]) == 0)
            flavour = i;
    if (flavour < 0 || !ParseFileSize(argv[2], target)) {
        std::fprintf(
            stderr, "usage: wmfslice-make-random small|small-objects|mixed SIZE[K|M|G] OUT SEED\n");
        return 2;
    }
    State state{Picker(std::strtoull(argv[4], nullptr, 10)), {}, 0};
    // A placeable header in front: the framing most files written today have.
    const std::vector<uint8_t> whole = MetafileBuilder()
                                           .PlaceableBounds({-2000, -2000, 12000, 12000}, 1440)
                                           .Bytes(Framing::Placeable);
    constexpr size_t kPlaceableBytes = 22;
    const std::vector<uint8_t> placeable(whole.begin(), whole.begin() + kPlaceableBytes);
    MetafileBuilder b;
    b.SetWindowOrg(-2000, -2000).SetWindowExt(14000, 14000);
    const bool written = WriteLargeMetafile(argv[3], target, placeable, kObjects, b, [&] {
        if (flavour == 2)
            AddMixedRecord(b, state);
        else
            AddSmallRecord(b, state, flavour == 1);
    });
    if (!written) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
