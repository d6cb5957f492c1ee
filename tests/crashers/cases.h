// Inputs that once made the filter or the SVG host slow, crash or run on,
// rebuilt with the builder so that each reads as what it is. Fuzzing finds
// them as raw bytes; each is reduced and written here as a described case,
// replayed by tests/test_crashers.cpp and added to the fuzzer's seeds by
// fuzz/make_seeds.cpp. A case keeps the control bytes it was found with
// (fuzz/include/wmfslice_fuzz/drive.h); the replay adds a few host behaviours of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wmfslice_builder/metafile_builder.h"

namespace wmfs::crashers {

struct Case {
    std::string name;
    std::vector<uint8_t> file;
    // The four control bytes the fuzzer found it with.
    std::vector<uint8_t> control = {0, 0, 0, 0};
};

namespace detail {

inline void Put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The parameters of a StretchDIBits record up to its bitmap: raster
// operation, colour usage, source and destination.
inline std::vector<uint8_t> StretchDibPlacement() {
    std::vector<uint8_t> p = {0x20, 0x00, 0xCC, 0x00, 0, 0};
    for (int v : {16, 16, 0, 0, 64, 64, 0, 0})
        Put16(p, static_cast<uint32_t>(v));
    return p;
}

} // namespace detail

inline std::vector<Case> Cases() {
    using build::DibSpec;
    using build::MetafileBuilder;
    std::vector<Case> cases;

    // Polygons and polylines whose record sizes hold 32767 points that the
    // data does not: every point is read past the end.
    for (const uint16_t function : {uint16_t{0x0324}, uint16_t{0x0325}}) {
        MetafileBuilder b;
        b.RecordWithSize(4 + 2 * 32767, function, {0xFF, 0x7F, 1, 0, 2, 0});
        cases.push_back(
            {"32767 points past the end, function " + std::to_string(function), b.Bytes()});
    }

    // A polygon set whose record holds 2000 counts of 32767 and no points.
    {
        std::vector<uint8_t> params;
        detail::Put16(params, 2000);
        for (int i = 0; i < 2000; ++i)
            detail::Put16(params, 32767);
        MetafileBuilder b;
        b.RecordBytes(META_POLYPOLYGON, params).Eof();
        cases.push_back({"polygon set of 2000 counts of 32767", b.Bytes()});
        // The same counts, the record's size claiming all their points too.
        MetafileBuilder c;
        c.RecordWithSize(4 + 2000 + 2000 * 2 * 32767, META_POLYPOLYGON, params);
        cases.push_back({"polygon set of 2000 counts of 32767, points past the end", c.Bytes()});
    }

    // Strings of 32767 characters past the end: plain, extended (clipped and
    // opaque) and formatted text.
    {
        MetafileBuilder b;
        b.RecordWithSize(3 + 1 + 16384 + 2, META_TEXTOUT, {0xFF, 0x7F, 'a', 'b'});
        cases.push_back({"text of 32767 characters past the end", b.Bytes()});
        MetafileBuilder e;
        e.RecordWithSize(11 + 16384, META_EXTTEXTOUT,
                         {0, 0, 0, 0, 0xFF, 0x7F, 6, 0, 0, 0, 0, 0, 9, 0, 9, 0});
        cases.push_back({"clipped opaque string of 32767 past the end", e.Bytes()});
        MetafileBuilder d;
        d.RecordWithSize(9 + 16384, META_DRAWTEXT, {1, 0, 0xFF, 0x7F, 0, 0, 0, 0, 50, 0, 50, 0});
        cases.push_back({"formatted text of 32767 past the end", d.Bytes()});
    }

    // The header and a palette that announces 32767 entries: 28 bytes.
    {
        MetafileBuilder b;
        b.RecordWithSize(5, META_CREATEPALETTE, {0x00, 0x03, 0xFF, 0x7F});
        cases.push_back({"palette of 32767 entries in 28 bytes", b.Bytes()});
    }

    // Records whose counts pass their own small records, many in a row.
    {
        MetafileBuilder b;
        for (int i = 0; i < 1500; ++i) {
            b.RecordWithSize(4, META_POLYLINE, {0xFF, 0x7F});
            b.RecordWithSize(4, META_POLYPOLYGON, {0xFF, 0x7F});
            b.RecordWithSize(4, META_TEXTOUT, {0xFF, 0x7F});
            b.RecordWithSize(5, META_CREATEPALETTE, {0x00, 0x03, 0xFF, 0x7F});
        }
        b.Eof();
        cases.push_back({"6000 over-counted records in a row", b.Bytes()});
    }

    // A bitmap that declares 16384 by 16384 pixels of 24 bits and brings
    // four bytes of them: once in a record of that size, once in a record
    // whose size claims all 768 MiB.
    {
        DibSpec dib;
        dib.width = 16384;
        dib.height = 16384;
        dib.sizeImage = int64_t{16384} * 16384 * 3;
        dib.bits = {1, 2, 3, 4};
        MetafileBuilder b;
        b.StretchDib({0, 0, 64, 64}, {0, 0, 16, 16}, dib).Eof();
        cases.push_back({"bitmap of 16384 x 16384 without its pixels", b.Bytes()});

        std::vector<uint8_t> params = detail::StretchDibPlacement();
        const std::vector<uint8_t> bitmap = MetafileBuilder::DibBytes(dib);
        params.insert(params.end(), bitmap.begin(), bitmap.end());
        const uint32_t claimedWords = 3 + (22 + 40 + 16384u * 16384u * 3u) / 2;
        MetafileBuilder c;
        c.RecordWithSize(claimedWords, META_STRETCHDIB, params);
        cases.push_back({"bitmap of 16384 x 16384, its pixels past the end", c.Bytes()});
    }
    // A region of 3000 spans that do not merge, selected as the clip 150
    // times with a shape under each: every selection wrote the region's
    // path again, so that the SVG grew with the square of the file.
    {
        std::vector<build::RegionScan> scans;
        for (int row = 0; row < 30; ++row) {
            build::RegionScan scan{static_cast<int16_t>(row), static_cast<int16_t>(row + 1), {}};
            for (int k = 0; k < 100; ++k)
                scan.spans.push_back({static_cast<int16_t>(3 * k + (row % 3) * 1000),
                                      static_cast<int16_t>(3 * k + 1 + (row % 3) * 1000)});
            scans.push_back(scan);
        }
        MetafileBuilder b;
        b.CreateRegion({0, 0, 4000, 30}, scans);
        for (int i = 0; i < 150; ++i)
            b.SelectObject(0).Rectangle({0, 0, 100, 100});
        cases.push_back({"one large region selected as the clip again and again",
                         b.Eof().Bytes(),
                         {0x10, 0, 0, 0}});
    }

    return cases;
}

} // namespace wmfs::crashers
