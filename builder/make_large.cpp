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

} // namespace

int main(int argc, char **argv) {
    Mix mix;
    uint64_t target = 0;
    if (argc < 4 || argc > 5 || !ParseMix(argv[1], mix) || !ParseFileSize(argv[2], target)) {
        std::fprintf(
            stderr,
            "usage: wmfslice-make-large polyline|small|text|bitmap SIZE[K|M|G] OUT [SEED]\n");
        return 2;
    }
    Random random(argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1);
    MetafileBuilder b;
    StartMix(b, mix);
    if (!WriteLargeMetafile(argv[3], target, {}, MixObjects(mix), b,
                            [&] { AddMixStep(b, mix, random); })) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
