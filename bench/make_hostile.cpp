// Writes small metafiles whose bitmaps declare far more pixels than they
// hold, to measure what a host spends on them:
//   wmfslice-make-hostile KIND COUNT OUT
// KIND is one of
//   empty    COUNT bitmaps of 16384 x 16384 at 24 bits with no pixel data
//   narrow   COUNT bitmaps of 1 x 65536 at 1 bit, each reading the rest of
//            the file as its rows
//   rle      COUNT run-length bitmaps of 8192 x 8192 with one code each
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wmfslice_builder/metafile_builder.h"

using namespace wmfs::build;

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: wmfslice-make-hostile empty|narrow|rle COUNT OUT\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    DibSpec dib;
    if (std::strcmp(argv[1], "empty") == 0) {
        dib.width = 16384;
        dib.height = 16384;
        dib.bitCount = 24;
        dib.sizeImage = 0;
        dib.bits = {0}; // padded away by the record: no pixel data at all
    } else if (std::strcmp(argv[1], "narrow") == 0) {
        dib.width = 1;
        dib.height = 65536;
        dib.bitCount = 1;
        dib.colourTable = {0, 0, 0, 0, 255, 255, 255, 0};
        // Declares every row, so that the rows are taken from what follows.
        dib.sizeImage = 4 * 65536;
        dib.bits = {0xFF, 0, 0, 0};
    } else if (std::strcmp(argv[1], "rle") == 0) {
        dib.width = 8192;
        dib.height = 8192;
        dib.bitCount = 8;
        dib.compression = 1;
        dib.clrUsed = 1;
        dib.colourTable = {0, 0, 255, 0};
        dib.bits = {0, 1}; // end of bitmap
    } else {
        std::fprintf(stderr, "unknown kind %s\n", argv[1]);
        return 2;
    }
    MetafileBuilder b;
    b.SetMapMode(8).SetWindowOrg(0, 0).SetWindowExt(1000, 1000);
    for (int i = 0; i < count; ++i)
        b.StretchDib({0, 0, 1000, 1000}, {0, 0, 1, 1}, dib);
    b.Eof();
    const std::vector<uint8_t> bytes = b.Bytes();
    std::FILE *out = std::fopen(argv[3], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
