// PNG written by the host itself: a zlib stream of its own deflate and the
// chunks around it, fed one row at a time. The same source on every target
// gives the same bytes on every target, so every integer here has a fixed
// width and nothing depends on the word size, on addresses or on floating
// point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace wmfs::svg {

using ByteOut = std::function<void(const uint8_t *data, size_t size)>;

uint32_t Crc32(uint32_t crc, const uint8_t *data, size_t size);
uint32_t Adler32(uint32_t adler, const uint8_t *data, size_t size);

// Huffman code lengths of at most limit bits (limit 7 or more, n 286 at most)
// for the n symbols' counts. Every symbol used gets a length; so do two at
// least, since a code of one symbol of no bits is not one every decoder
// takes. Ties are broken by the symbol's number, so that equal counts give
// equal codes everywhere.
void CodeLengths(const uint32_t *freq, uint32_t n, uint32_t limit, uint8_t *lengths);

// A zlib stream: LZ77 over a hash table with short chains, as a fast deflate
// level does it, each block sent with dynamic or fixed Huffman codes or
// stored, whichever is shortest. Memory is bounded whatever the length: a
// window of at most 32 KB and a block of at most 64 KB.
class Deflater {
public:
    // expected: the bytes the stream will take, or 0 when not known. A short
    // stream gets a window and hash table no larger than it needs.
    explicit Deflater(uint64_t expected) { Start(expected); }
    // Begins a new stream, keeping the memory of the last one: a picture of
    // many small bitmaps would otherwise spend more time getting and
    // clearing fresh pages than compressing.
    void Start(uint64_t expected);
    void Write(const uint8_t *data, size_t size);
    // Ends the stream; afterwards nothing more may be written.
    void Finish();
    // The compressed bytes made so far; the caller takes them away.
    std::vector<uint8_t> &Out() { return out_; }

private:
    void Tokenize(uint32_t end);
    void FlushBlock(bool last);
    void Slide();
    void PutBits(uint32_t bits, uint32_t count);
    void AlignToByte();
    void SendStored(bool last);
    void SendTokens(const uint8_t *litLen, const uint16_t *litCodes, const uint8_t *distLen,
                    const uint16_t *distCodes);

    uint32_t window_ = 0;   // the farthest a match reaches back
    uint32_t capacity_ = 0; // the buffer: window plus block
    uint32_t hashBits_ = 0;
    std::vector<uint8_t> buffer_;
    std::vector<int32_t> head_;    // the last position of each hash, -1 for none
    std::vector<int32_t> prev_;    // the position before, of the same hash
    uint32_t fill_ = 0;            // bytes in buffer_
    uint32_t pos_ = 0;             // the first byte not yet tokenized
    uint32_t blockStart_ = 0;      // the first byte of the block being made
    std::vector<uint32_t> tokens_; // one per byte of the buffer at most
    uint32_t tokenCount_ = 0;
    uint32_t litFreq_[286] = {};
    uint32_t distFreq_[30] = {};
    uint32_t adler_ = 1;
    uint64_t bitBuffer_ = 0;
    uint32_t bitCount_ = 0;
    bool headerDone_ = false;
    bool finished_ = false;
    std::vector<uint8_t> out_;
};

// A PNG of 8-bit RGB (rows filtered with Sub) or of palette indices of 1, 2,
// 4 or 8 bits (rows unfiltered, packed high bits first).
class PngWriter {
public:
    // palette: entries red, green, blue triples; ignored for RGB. The
    // deflater is the writer's until Finish; its last stream is dropped.
    PngWriter(const ByteOut &out, Deflater &deflater, uint32_t width, uint32_t height,
              uint8_t depth, bool paletted, const uint8_t *palette, uint32_t entries);
    // One row of the picture, top first: 3 bytes a pixel for RGB, the packed
    // indices for a palette.
    void Row(const uint8_t *row);
    // Writes what is left and the end; call once, after the last row.
    void Finish();

private:
    void Chunk(const char *type, const uint8_t *data, size_t size);
    void SendIdat(bool all);

    const ByteOut &out_;
    bool paletted_;
    uint32_t rowBytes_;
    std::vector<uint8_t> line_; // the filter byte and the filtered row
    Deflater &deflater_;
};

} // namespace wmfs::svg
