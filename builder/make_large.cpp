// Writes large deterministic metafiles of one record mix, for benchmarks:
//   wmfslice-make-large MIX SIZE OUT [SEED]
// MIX is polyline, small, text or bitmap; SIZE in bytes with an optional
// K, M or G suffix. The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wmfslice_builder/large_mix.h"
#include "wmfslice_builder/metafile_builder.h"

using namespace wmfs::build;

namespace {

// Compares the whole name, case included, and leaves mix untouched when nothing matches.
bool ParseMix(const char *name, Mix &mix) {
    const struct {
        const char *name;
        Mix mix;
    } mixes[] = {{"polyline", Mix::Polyline},
                 {"small", Mix::Small},
                 {"text", Mix::Text},
                 {"bitmap", Mix::Bitmap}};
    for (const auto &m : mixes)
        if (std::strcmp(name, m.name) == 0) {
            mix = m.mix;
            return true;
        }
    return false;
}

// Accepts fractions and decimal multiples: "1.5M" gives 1500000, not a multiple of 1024. Text
// without a leading number, zero and negative values are refused, as are sizes that do not stay
// below 0xFFFFFFFF.
bool ParseSize(const char *text, uint64_t &size) {
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || value <= 0)
        return false;
    double scale = 1;
    if (*end == 'K' || *end == 'k')
        scale = 1e3;
    else if (*end == 'M' || *end == 'm')
        scale = 1e6;
    else if (*end == 'G' || *end == 'g')
        scale = 1e9;
    size = static_cast<uint64_t>(value * scale);
    return size < 0xFFFFFFFFull;
}

} // namespace

int main(int argc, char **argv) {
    Mix mix;
    uint64_t target = 0;
    if (argc < 4 || argc > 5 || !ParseMix(argv[1], mix) || !ParseSize(argv[2], target)) {
        std::fprintf(
            stderr,
            "usage: wmfslice-make-large polyline|small|text|bitmap SIZE[K|M|G] OUT [SEED]\n");
        return 2;
    }
    Random random(argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1);
    std::FILE *out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    // The header needs the total size and the largest record, both known only at the end. These 18
    // bytes hold its place until then.
    const std::vector<uint8_t> placeholder = MetafileBuilder::Header(0, 0, 0);
    std::fwrite(placeholder.data(), 1, placeholder.size(), out);
    uint64_t written = placeholder.size();
    uint32_t maxRecord = 3;

    MetafileBuilder b;
    StartMix(b, mix);
    // The size is tested once per batch of 256 steps, so the file ends somewhat past the target,
    // while memory holds one batch at most. With a target of 18 or less the loop is skipped and
    // the opening records go out together with the end record.
    while (written < target) {
        for (int i = 0; i < 256; ++i)
            AddMixStep(b, mix, random);
        const std::vector<uint8_t> records = b.TakeRecords();
        std::fwrite(records.data(), 1, records.size(), out);
        written += records.size();
    }
    b.Eof();
    const std::vector<uint8_t> end = b.TakeRecords();
    std::fwrite(end.data(), 1, end.size(), out);
    written += end.size();
    // TakeRecords empties the buffer but keeps this maximum, so it covers every batch.
    maxRecord = b.MaxRecordWords();

    const std::vector<uint8_t> header = MetafileBuilder::Header(
        static_cast<uint32_t>(written / 2), mix == Mix::Text ? 3 : 2, maxRecord);
    // The final header has the same 18 bytes as the placeholder, so it overwrites that and no
    // record.
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), out);
    if (std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
