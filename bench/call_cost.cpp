// What a small file can make the filter do: host calls (routine calls and
// host file calls) per byte of file, for files built to cost the most, under
// each build of the library given:
//   wmfslice-call-cost LIB.so [LIB.so...]
//   wmfslice-call-cost --write DIR     (the files themselves, for the tool)
// The host answers every break notice with 1 (a slice per drawing) and the
// file delivers whole windows.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "load_library.h"
#include "wmfslice_builder/metafile_builder.h"
#include "wmfslice_host/host_file.h"
#include "wmfslice_host/session.h"

using namespace wmfs;
using namespace wmfs::host;
using build::MetafileBuilder;

namespace {

struct Costly {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Le16(uint16_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

void Append32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// A stretched bitmap record that declares a 16384 x 16384 bitmap of 24 bits
// and holds its 40-byte header alone.
std::vector<uint8_t> HugeBitmapWithoutPixels() {
    std::vector<uint8_t> p;
    Append32(p, 0x00CC0020); // copy
    p.insert(p.end(), {0, 0});
    for (int i = 0; i < 8; ++i) // source and destination boxes
        p.insert(p.end(), {0x00, 0x40});
    Append32(p, 40);
    Append32(p, 16384);
    Append32(p, 16384);
    p.insert(p.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) // compression, image size, resolution, colours
        Append32(p, 0);
    return p;
}

std::vector<Costly> CostlyFiles() {
    std::vector<Costly> files;
    {
        MetafileBuilder b; // 28 bytes in all
        b.RecordWithSize(5, META_CREATEPALETTE, {0x00, 0x03, 0xFF, 0x7F});
        files.push_back({"palette of 32767 entries, 28-byte file", b.Bytes()});
    }
    {
        MetafileBuilder b;
        for (int i = 0; i < 100; ++i)
            b.RecordWithSize(4, META_POLYGON, Le16(0x7FFF));
        files.push_back({"100 polygons of 32767 points in 8-byte records", b.Bytes()});
    }
    {
        MetafileBuilder b;
        std::vector<uint8_t> counts = Le16(100);
        for (int i = 0; i < 100; ++i)
            counts.insert(counts.end(), {0xFF, 0x7F});
        b.RecordWithSize(static_cast<uint32_t>(3 + counts.size() / 2), META_POLYPOLYGON, counts);
        files.push_back({"polygon set of 100 counts of 32767", b.Bytes()});
    }
    {
        MetafileBuilder b;
        b.RecordWithSize(4 + 32767, META_POLYLINE, Le16(0x7FFF));
        files.push_back({"32767 points past the end of the data", b.Bytes()});
    }
    for (const uint16_t function : {uint16_t{0x0521}, uint16_t{0x0A32}, uint16_t{0x062F}}) {
        MetafileBuilder b;
        std::vector<uint8_t> params;
        if (function == META_EXTTEXTOUT)
            params = {0, 0, 0, 0};
        if (function == META_DRAWTEXT)
            params = Le16(0);
        const std::vector<uint8_t> count = Le16(0x7FFF);
        params.insert(params.end(), count.begin(), count.end());
        if (function == META_EXTTEXTOUT)
            params.insert(params.end(), {0, 0});
        if (function == META_DRAWTEXT)
            params.insert(params.end(), 8, 0);
        for (int i = 0; i < 20; ++i)
            b.RecordWithSize(static_cast<uint32_t>(3 + params.size() / 2), function, params);
        files.push_back({"20 strings of 32767 in records of " + std::to_string(6 + params.size()) +
                             " bytes, function " + std::to_string(function),
                         b.Bytes()});
    }
    {
        // The record holds the string; the data ends after its header.
        MetafileBuilder b;
        b.RecordWithSize(7 + 32767 / 2 + 1, META_EXTTEXTOUT, {0, 0, 0, 0, 0xFF, 0x7F, 0, 0});
        files.push_back({"extended text of 32767 past the end of the data", b.Bytes()});
    }
    {
        MetafileBuilder b;
        b.PolyPolygon(std::vector<std::vector<build::Point>>(2000));
        files.push_back({"polygon set of 2000 members of no points", b.Bytes()});
    }
    {
        MetafileBuilder b;
        for (int i = 0; i < 20; ++i)
            b.RecordBytes(META_STRETCHDIB, HugeBitmapWithoutPixels());
        files.push_back({"20 bitmaps of 16384 x 16384 without pixels", b.Bytes()});
    }
    return files;
}

uint64_t HostCalls(const FilterApi &api, const std::vector<uint8_t> &bytes) {
    MemoryHostFile file(bytes);
    Session session(file.file(), api);
    Recorder &recorder = session.recorder();
    recorder.keepCalls = false;
    recorder.answer = AnswerEveryRecord();
    if (session.Open(FILE_TYPE_WORD_METAFILE) == WMFS_STATUS_OK) {
        session.Section();
        session.ReadToEnd(1u << 22);
    }
    session.Close();
    return recorder.callCount + file.calls(FileOp::Read) + file.calls(FileOp::Seek) +
           file.calls(FileOp::Tell);
}

} // namespace

// The files, named by their place in the table, for runs of the tool.
int WriteFiles(const std::string &folder) {
    int n = 0;
    for (const Costly &costly : CostlyFiles()) {
        const std::string path = folder + "/costly-" + std::to_string(++n) + ".wmf";
        std::FILE *out = std::fopen(path.c_str(), "wb");
        if (out == nullptr ||
            std::fwrite(costly.bytes.data(), 1, costly.bytes.size(), out) != costly.bytes.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "wmfslice-call-cost: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\t%s\n", path.c_str(), costly.name.c_str());
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wmfslice-call-cost LIB.so [LIB.so...] | --write DIR\n");
        return 2;
    }
    if (std::string(argv[1]) == "--write")
        return argc == 3 ? WriteFiles(argv[2]) : 2;
    std::vector<FilterApi> builds;
    for (int i = 1; i < argc; ++i)
        builds.push_back(LoadLibrary(argv[i], "wmfslice-call-cost"));
    std::printf("| file | bytes |");
    for (int i = 1; i < argc; ++i)
        std::printf(" host calls per byte, %s |", argv[i]);
    std::printf("\n|---|---:|");
    for (int i = 1; i < argc; ++i)
        std::printf("---:|");
    std::printf("\n");
    for (const Costly &costly : CostlyFiles()) {
        std::printf("| %s | %zu |", costly.name.c_str(), costly.bytes.size());
        for (const FilterApi &api : builds)
            std::printf(" %.2f |", static_cast<double>(HostCalls(api, costly.bytes)) /
                                       static_cast<double>(costly.bytes.size()));
        std::printf("\n");
    }
    return 0;
}
