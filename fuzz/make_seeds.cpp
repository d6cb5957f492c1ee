// Writes the fuzzer's seed corpus: wmfslice-fuzz-seeds OUT [FILE-OR-FOLDER...]
//
// Every builder-made test metafile and a set of random ones, each under a few
// host behaviours (control bytes in front), with and without the extension
// routines. Files or folders named after OUT
// (real metafiles, read where they are) are added the same way; a placeable
// one also without its 22-byte placeable header, so that it is interpreted.
// The regression cases of tests/crashers come under their own control bytes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "crashers/cases.h"
#include "metafile_set.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte 0 of the control bytes for each file-type code.
uint8_t TypeSelector(uint16_t fileType) {
    switch (fileType) {
    case FILE_TYPE_WORD6_PICTURE: return 5;
    case FILE_TYPE_WINDOWS_METAFILE: return 15;
    default: return 0;
    }
}

// A stop after every drawing record; one slice for the whole picture; a
// checkpoint restored two slices later; a garbled save area at once; the
// object table's allocation failing; its growth failing.
const uint8_t kBehaviours[][3] = {{0, 0xFF, 0},       {3, 0x00, 0},    {1, 0x55, 0x21},
                                  {0x12, 0xFF, 0x02}, {0x60, 0xFF, 0}, {0xA0, 0x0F, 0x13}};

// The same with the extension routines installed (bit 4 of byte 0), all of
// them or all but one (bits 5-6), each under one of the behaviours above.
const struct {
    uint8_t extension;
    size_t behaviour;
} kExtended[] = {{0x10, 0}, {0x10, 1}, {0x10, 2}, {0x30, 0}, {0x50, 3}, {0x70, 0}};

bool Write(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool AddSeeds(const std::filesystem::path &out, const std::string &name, const Bytes &file,
              uint16_t fileType) {
    int variant = 0;
    for (const auto &behaviour : kBehaviours) {
        Bytes seed{TypeSelector(fileType), behaviour[0], behaviour[1], behaviour[2]};
        seed.insert(seed.end(), file.begin(), file.end());
        if (!Write(out / (name + "-" + std::to_string(variant++)), seed))
            return false;
    }
    for (const auto &extended : kExtended) {
        const uint8_t *behaviour = kBehaviours[extended.behaviour];
        Bytes seed{static_cast<uint8_t>(TypeSelector(fileType) | extended.extension), behaviour[0],
                   behaviour[1], behaviour[2]};
        seed.insert(seed.end(), file.begin(), file.end());
        if (!Write(out / (name + "-" + std::to_string(variant++)), seed))
            return false;
    }
    return true;
}

bool AddRealFile(const std::filesystem::path &out, const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string name = "real-" + path.stem().string();
    if (!AddSeeds(out, name, bytes, FILE_TYPE_WORD_METAFILE))
        return false;
    constexpr size_t kPlaceableHeader = 22;
    const bool placeable = bytes.size() > kPlaceableHeader && bytes[0] == 0xD7 &&
                           bytes[1] == 0xCD && bytes[2] == 0xC6 && bytes[3] == 0x9A;
    if (placeable)
        return AddSeeds(out, name + "-inner", Bytes(bytes.begin() + kPlaceableHeader, bytes.end()),
                        FILE_TYPE_WORD_METAFILE);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wmfslice-fuzz-seeds OUT [FILE-OR-FOLDER...]\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(out, error);
    bool ok = true;
    for (const auto &metafile : wmfs::fuzz::HandledRecordMetafiles())
        ok = AddSeeds(out, metafile.name, metafile.bytes, metafile.fileType) && ok;
    // A regression case only under its own control bytes: some are slow to
    // render, and the test replays them under the other behaviours.
    int number = 0;
    for (const wmfs::crashers::Case &c : wmfs::crashers::Cases()) {
        Bytes seed = c.control;
        seed.insert(seed.end(), c.file.begin(), c.file.end());
        ok = Write(out / ("crasher-" + std::to_string(number++)), seed) && ok;
    }
    for (uint32_t seed = 1; seed <= 40; ++seed)
        ok = AddSeeds(out, "random-" + std::to_string(seed), wmfs::fuzz::RandomMetafile(seed),
                      FILE_TYPE_WORD_METAFILE) &&
             ok;
    size_t real = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path, error)) {
            for (const auto &entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file() && entry.path().extension() == ".wmf") {
                    ok = AddRealFile(out, entry.path()) && ok;
                    ++real;
                }
            }
        } else if (std::filesystem::is_regular_file(path, error)) {
            ok = AddRealFile(out, path) && ok;
            ++real;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "wmfslice-fuzz-seeds: cannot write into %s\n", out.c_str());
        return 1;
    }
    std::printf("seeds written to %s (%zu real files)\n", out.c_str(), real);
    return 0;
}
